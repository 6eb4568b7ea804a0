#include "ops/guarded_batch.h"

#include "container/gsl_format.h"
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
  // Both are looked at before the target is locked, so that a refused
  // batch makes no lock file; the batch reads the target again under the
  // lock.
  report.status = CheckBatchLibraries(source, target);
  fs::LibraryLock lock;
  if (report.status.ok()) report.status = lock.Acquire(target, LockWait(), gsl::CheckIsContainer);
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
