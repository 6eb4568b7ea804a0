// The layout reader and its diagnostics, then the records and the gob name
// that a layout becomes, all with floating-point traps enabled. The
// diagnostics only look: reading with them gives the same reference point,
// objects and status as reading without them, bit for bit. The records, in
// a library cut short inside them, read the same as the pipelines write
// their gob and as the gob completed with zeros.
#include <string>
#include <vector>

#include "fuzz_objects.h"
#include "fuzz_short_gob.h"
#include "fuzz_support.h"
#include "geo/gob_name.h"
#include "geo/layout_file.h"
#include "geo/object_record.h"
#include "platform/text_file.h"

namespace kestav::fuzz {

// The records as the one gob of a library, the library cut at a place the
// input chooses: inside a name, a number or between records.
void CompareCutLibrary(const std::vector<uint8_t>& block, const uint8_t* data, size_t size) {
  const auto length = static_cast<uint32_t>(block.size());
  std::vector<uint8_t> library(gsl::kGobDataOffset);
  gsl::GslHeader::ForNewGob(length + gsl::kGobDataOffset).Encode(library.data());
  gsl::GslDirEntry entry;
  entry.dataOffset = gsl::kGobDataOffset;
  entry.dataSize = entry.dataLength = length;
  entry.SetName("000000.gob");
  entry.Encode(library.data() + gsl::kHeaderSize);
  library.insert(library.end(), block.begin(), block.end());
  uint32_t choice = 0;
  for (size_t i = 0; i < size; ++i) choice = choice * 31 + data[i];
  library.resize(gsl::kGobDataOffset + choice % (length + 1));
  io::FileReader cut;
  cut.OpenMemory("cut.gsl", library.data(), library.size());
  ExpectShortGobReadsAsWhole(cut, entry);
}

}  // namespace kestav::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestav;
  fuzz::TrappingFloatingPoint traps;
  io::TextReader plain, watched;
  plain.OpenMemory("fuzzed.lay", data, size);
  watched.OpenMemory("fuzzed.lay", data, size);
  geo::ReferencePoint reference, watched_reference;
  std::vector<geo::LayoutObject> objects, watched_objects;
  std::vector<io::LineFinding> findings;
  const Status read = geo::ReadLayout(plain, &reference, &objects);
  const Status watched_read = geo::ReadLayout(watched, &watched_reference, &watched_objects, &findings);
  fuzz::Expect(read.fault() == watched_read.fault(), "the diagnostics change the status");
  fuzz::Expect(fuzz::SameBits(reference.latitude, watched_reference.latitude) &&
                   fuzz::SameBits(reference.longitude, watched_reference.longitude),
               "the diagnostics change the reference point");
  fuzz::Expect(objects.size() == watched_objects.size() &&
                   fuzz::SameObjects(objects, watched_objects, objects.size()),
               "the diagnostics change the objects");
  fuzz::Expect(objects.size() <= geo::kMaxLayoutObjects, "more objects than a layout holds");
  for (const io::LineFinding& finding : findings) {
    fuzz::Expect(finding.line >= 0 && !finding.text.empty(), "a finding without line or text");
  }
  if (!read.ok()) return 0;
  // What the layout becomes in a gob.
  std::vector<uint8_t> block;
  for (const geo::LayoutObject& object : objects) geo::WriteGobObjectRecord(&block, object);
  const geo::ReferencePoint named = objects.empty() ? reference : geo::ReferencePoint{objects[0].latitude, objects[0].longitude};
  fuzz::Expect(geo::GobNameForPosition(named.latitude, named.longitude).size() == 10,
               "a gob name that is not ten characters long");
  fuzz::CompareCutLibrary(block, data, size);
  return 0;
}
