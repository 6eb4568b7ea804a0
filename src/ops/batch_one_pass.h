// The batch operations computed in one pass: the directories are read once,
// every edit is replayed in memory, and the target is written once through an
// atomic replacement. Each function returns false, having changed nothing,
// when it cannot be sure to agree with the step-by-step composition; the
// caller then runs that instead. An interrupted one-pass batch leaves the
// target as it was.
#pragma once

#include <string>

#include "ops/batch.h"
#include "ops/checked_library.h"

namespace kestav::one_pass {

bool Merge(const std::string& source, const std::string& target, const BatchProgress& progress,
           BatchReport* report);
bool Split(const std::string& source, const std::string& target, const BatchProgress& progress,
           BatchReport* report);
// The same on libraries that passed the caller's look (checked_library.h):
// the batch reads them through their handles, which it takes and closes.
bool MergeLooked(CheckedLibrary& source, CheckedLibrary& target, const BatchProgress& progress,
                 BatchReport* report);
bool SplitLooked(CheckedLibrary& source, CheckedLibrary& target, const BatchProgress& progress,
                 BatchReport* report);
bool SplitList(const std::string& list_file, const std::string& library, Status* status);
bool ExtractList(const std::string& list_file, const std::string& library,
                 const std::string& out_library, Status* status);

// Replaces (or adds) the gob of gob_file in library: the removal of its name
// and its insertion as one replacement, so that a failed insertion cannot
// leave the library without the gob.
bool ReplaceGob(const std::string& gob_file, const std::string& library, Status* status);

}  // namespace kestav::one_pass
