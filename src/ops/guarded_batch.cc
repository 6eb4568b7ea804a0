#include "ops/guarded_batch.h"

#include <utility>

#include "container/scratch_files.h"
#include "platform/library_lock.h"

namespace kestav {

namespace {

using Batch = BatchReport (*)(const std::string&, const std::string&, const BatchProgress&);

// Both were looked at before the target is locked, so that a refused batch
// makes no lock file; the batch reads them under the lock, through the
// exported batch's own reading (batch.h), once the handles are closed:
// Windows replaces no file that is open.
BatchReport RunGuarded(Batch batch, CheckedLibrary source, CheckedLibrary target,
                       const BatchProgress& progress) {
  BatchReport report;
  report.status = source.looked();
  if (report.status.ok()) report.status = target.looked();
  source.file().Close();
  target.file().Close();
  fs::LibraryLock lock;
  if (report.status.ok()) report.status = lock.AcquireLooked(target.path(), LockWait());
  if (report.status.ok()) report = batch(source.path(), target.path(), progress);
  const bool changed = report.replaced + report.added + report.removed > 0;
  report.failed_whole = !report.status.ok() && !changed;
  return report;
}

}  // namespace

BatchReport GuardedMerge(CheckedLibrary source, CheckedLibrary target,
                         const BatchProgress& progress) {
  return RunGuarded(Merge, std::move(source), std::move(target), progress);
}

BatchReport GuardedSplit(CheckedLibrary source, CheckedLibrary target,
                         const BatchProgress& progress) {
  return RunGuarded(Split, std::move(source), std::move(target), progress);
}

}  // namespace kestav
