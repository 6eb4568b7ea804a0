// Insertion of a gob file into a library.
#pragma once

#include <string>

#include "platform/status.h"

namespace kestav {

// Inserts the gob held in gob_file into library: its entry at its place in
// name order, its block after all existing data. A name already present in
// front of the insertion point is refused. The library must exist. Scratch
// files 3 and 4 are left behind.
Status AddGob(const std::string& gob_file, const std::string& library);

}  // namespace kestav
