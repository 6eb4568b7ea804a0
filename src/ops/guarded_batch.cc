#include "ops/guarded_batch.h"

#include "ops/input_kind.h"
#include "platform/file_system.h"

namespace kestav {

namespace {

using Batch = BatchReport (*)(const std::string&, const std::string&, const BatchProgress&);

Status CheckBatchLibraries(const std::string& source, const std::string& target) {
  if (fs::SameFile(source, target)) return Status(Fault::kSameFile, target);
  Status s = CheckContainer(source);
  return s.ok() ? CheckLibraryToChange(target) : s;
}

BatchReport RunGuarded(Batch batch, const std::string& source, const std::string& target,
                       const BatchProgress& progress) {
  BatchReport report;
  report.status = CheckBatchLibraries(source, target);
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
