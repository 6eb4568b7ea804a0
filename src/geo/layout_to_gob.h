// Layouts to a gob file: every object line becomes an object record.
#pragma once

#include <string>
#include <vector>

#include "geo/layout_object.h"
#include "platform/status.h"

namespace kestav {

// The gob is named after the position of its first object, or after the
// reference point when the layout has no objects. A layout without a first
// line fails with kEmptyLayout. The layout is closed before the gob is
// created, so both may be one file.
Status Lay2Gob(const std::string& layout_file, const std::string& gob_file);

// The name Lay2Gob gives the gob of a layout read into memory.
std::string GobNameForLayout(const geo::ReferencePoint& reference,
                             const std::vector<geo::LayoutObject>& objects);

// The objects of layout_a, then those of layout_b, each placed from its own
// reference point, 500 at most in all. The gob is named after the reference
// point of layout_a, whatever the objects.
Status Lays2Gob(const std::string& layout_a, const std::string& layout_b,
                const std::string& gob_file);

// A gob file named `name` holding one object record for each object.
Status WriteObjectsGob(const std::string& gob_file, const std::string& name,
                       const std::vector<geo::LayoutObject>& objects);

}  // namespace kestav
