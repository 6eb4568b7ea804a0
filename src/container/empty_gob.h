// A new gob file that holds one fixed placeholder record.
#pragma once

#include <string>

#include "platform/status.h"

namespace kestav {

// Writes the 114-byte gob file named gob_name (at most 19 bytes; a longer
// name is refused). Deletes any scratch files left by earlier calls.
Status CreateEmptyGob(const std::string& gob_name, const std::string& gob_file);

}  // namespace kestav
