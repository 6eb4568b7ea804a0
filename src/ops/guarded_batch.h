// Merge and split as a person runs them, from the window or the shell: both
// libraries are looked at first, so a batch that cannot run at all does
// nothing, says why and is marked as failed as a whole. The exported
// functions keep their own behaviour (batch.h).
#pragma once

#include <string>

#include "ops/batch.h"

namespace kestav {

// Fails as a whole, without touching anything, when the source is not a
// container (missing, unreadable, malformed), the target is missing, not a
// container or read-only, or both are one file. A batch that ran, failed
// and changed nothing is marked as failed as a whole, too.
BatchReport GuardedMerge(const std::string& source, const std::string& target,
                         const BatchProgress& progress = {});
BatchReport GuardedSplit(const std::string& source, const std::string& target,
                         const BatchProgress& progress = {});

// The look at both libraries that a guarded batch takes first: a source
// that is a container, a target that is one and may be written, two files.
Status CheckBatchLibraries(const std::string& source, const std::string& target);

}  // namespace kestav
