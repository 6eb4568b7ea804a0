// Mission files: a one-aircraft mission whose player flies across a
// layout's reference point, every object of the layout placed as a unit.
#pragma once

#include <string>
#include <vector>

#include "geo/layout_object.h"
#include "platform/status.h"
#include "platform/text_file.h"

namespace kestav {

// The title is written as it stands, unquoted. A layout without a first line
// fails with kEmptyLayout and writes nothing. The layout is closed before the
// mission is created, so both may be one file.
Status Lay2Mis(const std::string& layout_file, const std::string& mission_file,
               const std::string& title);

// Writes the mission of a layout read into memory.
Status WriteMission(io::TextWriter& out, const geo::ReferencePoint& reference,
                    const std::vector<geo::LayoutObject>& objects, const std::string& title);

}  // namespace kestav
