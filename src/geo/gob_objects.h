// The objects of a gob inside a library or gob file, read from its directory
// entry by the reading rules of the conversion to a layout.
#pragma once

#include <vector>

#include "container/gsl_format.h"
#include "geo/layout_object.h"
#include "geo/object_record.h"
#include "platform/byte_stream.h"
#include "platform/status.h"

namespace kestav::geo {

// The records of `entry`: from dataOffset while inside dataSize bytes, up to
// a record with a zero name length or one that the end of the file cuts.
// Unlike the conversion, which keeps 500, this reads them all.
Status ReadEntryRecords(io::FileReader& file, const gsl::GslDirEntry& entry,
                        std::vector<GobObjectRecord>* records);

// The same records as objects (ObjectOfRecord).
Status ReadEntryObjects(io::FileReader& file, const gsl::GslDirEntry& entry,
                        std::vector<LayoutObject>* objects);

}  // namespace kestav::geo
