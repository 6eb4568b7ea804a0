// A gob's object records as the conversion to a layout reads them (500 at
// most), as show, plot and diff read them (every record), and the layout
// written from them. Properties:
//   - both readers take the same objects, as far as the first goes;
//   - the bytes taken as a library, its first gob reads the same whether
//     its block past the end of the bytes is written whole, in zeros, or
//     as the pipelines write it;
//   - the layout, read back, has the objects' names again wherever no name
//     holds a character that separates fields or lines.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "container/gsl_format.h"
#include "fuzz_objects.h"
#include "fuzz_short_gob.h"
#include "fuzz_support.h"
#include "geo/gob_objects.h"
#include "geo/gob_to_layout.h"
#include "geo/layout_file.h"
#include "platform/byte_stream.h"
#include "platform/text_file.h"

namespace kestav::fuzz {
namespace {

// A name the layout text carries through unchanged.
bool PlainName(const std::string& name) {
  return name.find_first_of(",\r\n\x1a ") == std::string::npos;
}

void CompareReaders(io::FileReader& file, const std::vector<geo::LayoutObject>& objects) {
  gsl::GslHeader header;
  gsl::GslDirEntry entry;
  if (!gsl::ReadGobEntry(file, &header, &entry).ok()) return;
  std::vector<geo::LayoutObject> all;
  Expect(geo::ReadEntryObjects(file, entry, &all).ok(), "bytes in memory fail to read");
  Expect(objects.size() == std::min(all.size(), geo::kMaxLayoutObjects),
         "the readers take different numbers of objects");
  Expect(SameObjects(objects, all, objects.size()), "the readers take different objects");
}

// The input as a library: its first gob, whatever the bytes hold.
void CompareShortGob(io::FileReader& file) {
  gsl::Directory dir;
  if (!gsl::ReadDirectory(file, &dir).ok() || dir.entries.empty()) return;
  ExpectShortGobReadsAsWhole(file, dir.entries[0]);
}

void RoundTrip(std::vector<geo::LayoutObject> objects) {
  const geo::ReferencePoint reference = MeanPosition(objects);
  SetOffsets(reference, &objects);
  std::vector<uint8_t> text;
  io::TextWriter out;
  out.CreateInMemory("fuzzed.lay", &text);
  WriteLayout(out, reference, objects);
  Expect(out.Close().ok(), "writing into memory failed");
  if (!std::all_of(objects.begin(), objects.end(),
                   [](const geo::LayoutObject& o) { return PlainName(o.name); })) {
    return;
  }
  // The first line holds numbers only, the others after the name (which
  // holds no separator here).
  const std::string written(text.begin(), text.end());
  for (size_t at = 0; at < written.size();) {
    const size_t end = std::min(written.find('\n', at), written.size());
    std::string_view numbers(written.data() + at, end - at);
    if (at > 0) numbers.remove_prefix(std::min(numbers.find(','), numbers.size()));
    Expect(!HoldsNonFinite(numbers), "a number that is not finite");
    at = end + 1;
  }
  io::TextReader in;
  in.OpenMemory("fuzzed.lay", text.data(), text.size());
  geo::ReferencePoint read_reference;
  std::vector<geo::LayoutObject> read;
  Expect(geo::ReadLayout(in, &read_reference, &read).ok(), "a written layout does not read");
  Expect(read.size() == objects.size(), "a written layout reads back another number of objects");
  for (size_t i = 0; i < read.size(); ++i) {
    Expect(read[i].name == objects[i].name, "a written layout reads back another name");
  }
}

}  // namespace
}  // namespace kestav::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestav;
  fuzz::TrappingFloatingPoint traps;
  io::FileReader file;
  file.OpenMemory("fuzzed.gob", data, size);
  std::vector<geo::LayoutObject> objects;
  fuzz::Expect(ReadGobObjects(file, &objects).ok(), "bytes in memory fail to read");
  fuzz::Expect(objects.size() <= geo::kMaxLayoutObjects, "more objects than a layout holds");
  fuzz::CompareReaders(file, objects);
  fuzz::CompareShortGob(file);
  if (!objects.empty()) fuzz::RoundTrip(std::move(objects));
  return 0;
}
