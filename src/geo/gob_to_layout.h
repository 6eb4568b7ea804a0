// A gob's objects as a layout: metres east and north of their mean position.
#pragma once

#include <string>
#include <vector>

#include "geo/layout_object.h"
#include "platform/byte_stream.h"
#include "platform/status.h"
#include "platform/text_file.h"

namespace kestav {

// The objects of the first directory entry, in record order: at most 500,
// up to the first record with a zero name length, the end of the entry's data
// or the end of the file, whichever comes first. A record cut by the end of
// the file is not read. Header and sizes are not checked. No objects is not
// an error here; latitude, longitude, heading and name are set.
Status ReadGobObjects(const std::string& gob_file, std::vector<geo::LayoutObject>* objects);
Status ReadGobObjects(io::FileReader& file, std::vector<geo::LayoutObject>* objects);

// The plain mean of the latitudes and of the longitudes (no wrap at the
// 180-degree meridian). The table must not be empty.
geo::ReferencePoint MeanPosition(const std::vector<geo::LayoutObject>& objects);

// Sets east and north of every object, in metres from the reference point.
void SetOffsets(const geo::ReferencePoint& reference, std::vector<geo::LayoutObject>* objects);

// Writes a layout: the reference point, then one line per object with its
// east and north as set (SetOffsets).
Status WriteLayout(io::TextWriter& out, const geo::ReferencePoint& reference,
                   const std::vector<geo::LayoutObject>& objects);

// Creates or replaces a layout file and writes the layout into it.
Status WriteLayoutFile(const std::string& layout_file, const geo::ReferencePoint& reference,
                       const std::vector<geo::LayoutObject>& objects);

// Writes the layout of a gob, its reference point the mean position of the
// objects. A gob without objects fails with kNoObjects and writes nothing.
// The gob is closed before the layout is created, so both may be one file.
Status Gob2Lay(const std::string& gob_file, const std::string& layout_file);

}  // namespace kestav
