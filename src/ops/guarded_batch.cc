#include "ops/guarded_batch.h"

#include <utility>

#include "container/scratch_files.h"
#include "platform/library_lock.h"

namespace kestav {

namespace {

using Batch = BatchReport (*)(CheckedLibrary&, CheckedLibrary&, const BatchProgress&);

// Both were looked at before the target is locked, so that a refused batch
// makes no lock file; the batch then reads them through their handles.
BatchReport RunGuarded(Batch batch, CheckedLibrary source, CheckedLibrary target,
                       const BatchProgress& progress) {
  BatchReport report;
  report.status = source.looked();
  if (report.status.ok()) report.status = target.looked();
  fs::LibraryLock lock;
  if (report.status.ok()) report.status = lock.AcquireLooked(target.path(), LockWait());
  // Another process may have put a new library in the target's place
  // between the look and the lock.
  if (report.status.ok()) report.status = target.Current();
  if (report.status.ok()) report = batch(source, target, progress);
  const bool changed = report.replaced + report.added + report.removed > 0;
  report.failed_whole = !report.status.ok() && !changed;
  return report;
}

}  // namespace

BatchReport GuardedMerge(CheckedLibrary source, CheckedLibrary target,
                         const BatchProgress& progress) {
  return RunGuarded(MergeLooked, std::move(source), std::move(target), progress);
}

BatchReport GuardedSplit(CheckedLibrary source, CheckedLibrary target,
                         const BatchProgress& progress) {
  return RunGuarded(SplitLooked, std::move(source), std::move(target), progress);
}

}  // namespace kestav
