// Comparing objects read by two readers, bit for bit.
#pragma once

#include <cstring>
#include <vector>

#include "geo/layout_object.h"

namespace kestav::fuzz {

// Compares the stored bytes, not values: two NaNs with the same bits count as equal, while 0.0 and
// -0.0 differ.
inline bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

inline bool SameObject(const geo::LayoutObject& a, const geo::LayoutObject& b) {
  return a.name == b.name && SameBits(a.latitude, b.latitude) &&
         SameBits(a.longitude, b.longitude) && SameBits(a.heading, b.heading) &&
         SameBits(a.east, b.east) && SameBits(a.north, b.north);
}

inline bool SameObjects(const std::vector<geo::LayoutObject>& a, const std::vector<geo::LayoutObject>& b,
                        size_t count) {
  // A count beyond either vector's size is a mismatch, e.g. sizes 3 and 5 with count 4 give false.
  if (a.size() < count || b.size() < count) return false;
  for (size_t i = 0; i < count; ++i) {
    if (!SameObject(a[i], b[i])) return false;
  }
  return true;
}

}  // namespace kestav::fuzz
