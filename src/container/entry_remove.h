// Removal of one gob from a library.
#pragma once

#include <string>

#include "platform/status.h"

namespace kestav {

// Removes the first entry named gob_name and its block, and closes the gap.
// Scratch files 3 and 4 are left behind.
Status RemGob(const std::string& gob_name, const std::string& library);

}  // namespace kestav
