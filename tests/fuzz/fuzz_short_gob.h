// A gob whose block runs past the end of its library, as the pipelines read
// it and as the complete gob reads: the objects, their bits and the status
// must be the same.
#pragma once

#include <cstdint>
#include <vector>

#include "container/entry_read.h"
#include "container/gsl_format.h"
#include "fuzz_objects.h"
#include "fuzz_support.h"
#include "geo/gob_to_layout.h"
#include "geo/object_record.h"
#include "platform/byte_stream.h"

namespace kestav::fuzz {

// Longer blocks are left out: the complete gob is written into memory.
inline constexpr uint32_t kLongestComparedBlock = 1 << 20;

// The objects of the gob file that WriteGobOf makes of `entry` with `zeros`.
inline Status ObjectsOfGob(io::FileReader& library, const gsl::GslDirEntry& entry, uint64_t zeros,
                           std::vector<geo::LayoutObject>* objects) {
  std::vector<uint8_t> gob;
  io::FileWriter out;
  out.CreateInMemory("fuzzed.gob", &gob);
  WriteGobOf(library, entry, out, zeros);
  Expect(out.Close().ok(), "writing a gob into memory failed");
  io::FileReader file;
  file.OpenMemory("fuzzed.gob", gob.data(), gob.size());
  return ReadGobObjects(file, objects);
}

inline void ExpectShortGobReadsAsWhole(io::FileReader& library, const gsl::GslDirEntry& entry) {
  if (entry.dataLength > kLongestComparedBlock) return;
  std::vector<geo::LayoutObject> as_read, whole;
  const Status read = ObjectsOfGob(library, entry, geo::kLongestRecord, &as_read);
  const Status read_whole = ObjectsOfGob(library, entry, kWholeBlock, &whole);
  Expect(read.fault() == read_whole.fault(), "a short gob reads with another status");
  Expect(as_read.size() == whole.size() && SameObjects(as_read, whole, whole.size()),
         "a short gob reads other objects than the gob completed with zeros");
}

}  // namespace kestav::fuzz
