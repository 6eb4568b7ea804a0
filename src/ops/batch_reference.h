// The batch operations composed step by step from the single-gob operations,
// exactly as callers of the exported functions have always seen them: every
// removal and insertion rewrites the target. The one-pass batches must agree
// with these in every byte; where they cannot be sure to, these run instead.
#pragma once

#include <string>

#include "ops/batch.h"

namespace kestav::reference {

BatchReport Merge(const std::string& source, const std::string& target,
                  const BatchProgress& progress);
BatchReport Split(const std::string& source, const std::string& target,
                  const BatchProgress& progress);
Status SplitList(const std::string& list_file, const std::string& library);
Status ExtractList(const std::string& list_file, const std::string& library,
                   const std::string& out_library);

}  // namespace kestav::reference
