#include "ops/guarded_batch.h"

#include "container/scratch_files.h"
#include "ops/input_kind.h"
#include "platform/file_system.h"
#include "platform/library_lock.h"

namespace kestav {

Status CheckBatchLibraries(const std::string& source, const std::string& target) {
  if (fs::SameFile(source, target)) return Status(Fault::kSameFile, target);
  Status s = CheckContainer(source);
  return s.ok() ? CheckLibraryToChange(target) : s;
}

namespace {

using Batch = BatchReport (*)(const std::string&, const std::string&, const BatchProgress&);

BatchReport RunGuarded(Batch batch, const std::string& source, const std::string& target,
                       const BatchProgress& progress) {
  BatchReport report;
  // The target is looked at under its lock: no other writer changes it
  // between the checks and the batch.
  fs::LibraryLock lock;
  report.status = lock.Acquire(target, LockWait());
  if (report.status.ok()) report.status = CheckBatchLibraries(source, target);
  if (report.status.ok()) report = batch(source, target, progress);
  const bool changed = report.replaced + report.added + report.removed > 0;
  report.failed_whole = !report.status.ok() && !changed;
  return report;
}

}  // namespace

BatchReport GuardedMerge(const std::string& source, const std::string& target,
                         const BatchProgress& progress) {
  return RunGuarded(Merge, source, target, progress);
}

BatchReport GuardedSplit(const std::string& source, const std::string& target,
                         const BatchProgress& progress) {
  return RunGuarded(Split, source, target, progress);
}

}  // namespace kestav
