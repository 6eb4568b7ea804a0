// The mission writer fed from a fuzzed layout: the input up to its first
// NUL is the title, the rest the layout. Property: the mission has a unit and a unit type for every object
// and the player's, and every line ends in CR LF.
#include <algorithm>
#include <cstring>
#include <string_view>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "geo/layout_file.h"
#include "mission/mission_writer.h"
#include "platform/text_file.h"

namespace kestav::fuzz {
namespace {

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

void CheckMission(const std::vector<uint8_t>& bytes, const std::string& title,
                  const std::vector<geo::LayoutObject>& objects) {
  const std::string text(bytes.begin(), bytes.end());
  Expect(Count(text, "\n") == Count(text, "\r\n"), "a line end without its CR");
  // The title is written as it stands: one with a line feed may add
  // headers of its own. Names never hold one (the layout's lines end there).
  if (title.find('\n') != std::string::npos) return;
  // The lines of positions hold numbers only (and the title no line of its own).
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line(text.data() + at, end - at);
    if (line.rfind("position_", 0) == 0 || line.rfind("waypoint.", 0) == 0) {
      Expect(!HoldsNonFinite(line.substr(line.find('=') + 1)), "a number that is not finite");
    }
    at = end + 1;
  }
  Expect(Count(text, "\n[unit.") == objects.size() + 1, "not one unit per object and the player's");
  Expect(Count(text, "\n[unit_type.") == objects.size() + 1,
         "not one unit type per object and the player's");
}

}  // namespace
}  // namespace kestav::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestav;
  const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t title_size = nul ? static_cast<size_t>(nul - data) : 0;
  const std::string title(reinterpret_cast<const char*>(data), title_size);
  const uint8_t* layout = nul ? nul + 1 : data;
  const size_t layout_size = nul ? size - title_size - 1 : size;

  fuzz::TrappingFloatingPoint traps;
  io::TextReader in;
  in.OpenMemory("fuzzed.lay", layout, layout_size);
  geo::ReferencePoint reference;
  std::vector<geo::LayoutObject> objects;
  if (!geo::ReadLayout(in, &reference, &objects).ok()) return 0;
  std::vector<uint8_t> mission;
  io::TextWriter out;
  out.CreateInMemory("fuzzed.mis", &mission);
  WriteMission(out, reference, objects, title);
  fuzz::Expect(out.Close().ok(), "writing into memory failed");
  fuzz::CheckMission(mission, title, objects);
  return 0;
}
