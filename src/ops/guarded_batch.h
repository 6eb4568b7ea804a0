// Merge and split as a person runs them, from the window or the shell: both
// libraries are looked at first, so a batch that cannot run at all does
// nothing, says why and is marked as failed as a whole. The exported
// functions keep their own behaviour (batch.h).
#pragma once

#include <string>

#include "ops/batch.h"
#include "ops/checked_library.h"

namespace kestav {

// Both libraries were looked at by CheckBatchLibraries (checked_library.h),
// which refuses a source that is not a container (missing, unreadable,
// malformed), a target that is missing, not a container or read-only, and
// both being one file; a refusal it hands in fails the batch as a whole,
// without touching anything. The batch then reads them through their
// handles, under the target's lock. A batch that ran, failed and changed
// nothing is marked as failed as a whole, too.
BatchReport GuardedMerge(CheckedLibrary source, CheckedLibrary target,
                         const BatchProgress& progress = {});
BatchReport GuardedSplit(CheckedLibrary source, CheckedLibrary target,
                         const BatchProgress& progress = {});

}  // namespace kestav
