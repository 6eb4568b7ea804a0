// The last steps that insertion and removal share: the scratch library is
// assembled from the new header and the finished scratch body, and then
// replaces the library.
#pragma once

#include <string>

#include "container/gsl_format.h"
#include "ops/platform/status.h"

namespace kestav {

Status FinishLibraryRewrite(const gsl::GslHeader& header, const std::string& library);

}  // namespace kestav
