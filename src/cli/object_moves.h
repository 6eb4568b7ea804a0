// Objects that moved a little: a gob put through a layout and back comes
// out with every object some centimetres from where it was, which a
// comparison of stored bytes takes for an object removed and another added.
#pragma once

#include <vector>

#include "geo/object_record.h"

namespace kestav::cli {

struct MovedObject {
  geo::GobObjectRecord from, to;
  double metres = 0;  // how far it moved
};

// Pairs each record of `removed` with the nearest record of `added` of the
// same name that lies no more than `tolerance` metres from it, in the order
// of `removed`; the pairs leave both lists.
std::vector<MovedObject> PairMovedObjects(std::vector<geo::GobObjectRecord>* removed,
                                          std::vector<geo::GobObjectRecord>* added,
                                          double tolerance);

// The distance between two positions in metres, on the scales of layout
// offsets at their middle latitude, the shorter way round the meridian.
double DistanceMetres(const geo::LayoutObject& a, const geo::LayoutObject& b);

}  // namespace kestav::cli
