// Merge and split as a person runs them, from the window or the shell: both
// libraries are looked at first, so a batch that cannot run at all does
// nothing, says why and is marked as failed as a whole. The exported
// functions keep their own behaviour (batch.h).
#pragma once

#include <string>

#include "ops/batch.h"
#include "ops/checked_library.h"

namespace kestav {

// Fails as a whole, without touching anything, when the source is not a
// container (missing, unreadable, malformed), the target is missing, not a
// container or read-only, or both are one file. A batch that ran, failed
// and changed nothing is marked as failed as a whole, too.
BatchReport GuardedMerge(const std::string& source, const std::string& target,
                         const BatchProgress& progress = {});
BatchReport GuardedSplit(const std::string& source, const std::string& target,
                         const BatchProgress& progress = {});

// The same, where the caller has looked at both libraries already
// (CheckBatchLibraries, checked_library.h), which are then only read by
// the batch under the target's lock.
BatchReport GuardedMerge(CheckedLibrary source, CheckedLibrary target,
                         const BatchProgress& progress = {});
BatchReport GuardedSplit(CheckedLibrary source, CheckedLibrary target,
                         const BatchProgress& progress = {});

}  // namespace kestav
