// Small look-ups the verbs make before an operation that would otherwise
// leave a damaged or empty output behind.
#pragma once

#include <string>

#include "container/gsl_format.h"
#include "platform/status.h"

namespace kestav::cli {

// Reads the directory of library and finds the first entry named gob_name.
// Fails with the reason when the library cannot be read, is malformed or
// holds no such gob.
Status FindGob(const std::string& library, const std::string& gob_name,
               gsl::GslDirEntry* found = nullptr);

}  // namespace kestav::cli
