// A library that the simulator's update or file check replaced holds none
// of the custom libraries its record lists. Its layers can be added again in
// their recorded order, with the new library's gobs as the new base
// (Reapply), or the record marked stale (MarkStale): its layers are kept by
// name only, a Remove of one takes nothing out, and Reapply later adds them.
#pragma once

#include <string>
#include <vector>

#include "ops/batch.h"
#include "platform/status.h"

namespace kestav::layers {

struct ReapplyReport {
  std::vector<std::string> layers;   // to add again, in order
  std::vector<std::string> missing;  // of those, the ones whose file is gone: not added
  std::vector<std::pair<std::string, BatchReport>> added;  // each Add, in order
  std::vector<std::string> notices;
};

// Adds the layers of a replaced library (or those marked stale) again from
// the library's folder. With dry_run only fills `layers` and `missing`.
// Nothing to do where the library was not replaced.
Status Reapply(const std::string& library, bool dry_run, const BatchProgress& progress,
               ReapplyReport* report);

// Marks the record of a replaced library stale.
Status MarkStale(const std::string& library, std::vector<std::string>* notices);

}  // namespace kestav::layers
