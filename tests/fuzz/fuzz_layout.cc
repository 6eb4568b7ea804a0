// The layout reader and its diagnostics, then the records and the gob name
// that a layout becomes, all with floating-point traps enabled. The
// diagnostics only look: reading with them gives the same reference point,
// objects and status as reading without them, bit for bit.
#include <string>
#include <vector>

#include "fuzz_objects.h"
#include "fuzz_support.h"
#include "geo/gob_name.h"
#include "geo/layout_file.h"
#include "geo/object_record.h"
#include "platform/text_file.h"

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
  return 0;
}
