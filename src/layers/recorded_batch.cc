#include "layers/recorded_batch.h"

#include <algorithm>
#include <exception>

#include "container/entry_read.h"
#include "container/scratch_files.h"
#include "ops/guarded_batch.h"
#include "ops/input_kind.h"
#include "layers/record_folder.h"
#include "layers/recorded_run.h"
#include "platform/file_system.h"
#include "platform/library_lock.h"

namespace kestav::layers {

namespace {

// The checks a dry run makes instead of the guarded batch's: nothing
// needs to be writable.
Status CheckForDryRun(const std::string& source, const std::string& library, bool need_source) {
  if (fs::SameFile(source, library)) return Status(Fault::kSameFile, library);
  Status s = need_source ? CheckContainer(source) : Status::Ok();
  return s.ok() ? CheckContainer(library) : s;
}

// The library's lock for a run that changes it; none for a dry run.
Status Lock(fs::LibraryLock* lock, const std::string& library, bool dry_run) {
  return dry_run ? Status::Ok() : lock->Acquire(library, LockWait());
}

BatchReport FailedWhole(const Status& status) {
  BatchReport report;
  report.status = status;
  report.failed_whole = true;
  return report;
}

BatchReport Merge(const std::string& source, const std::string& library,
                  const BatchProgress& progress, bool dry_run, Plan* plan_out) {
  fs::LibraryLock lock;
  Status s = Lock(&lock, library, dry_run);
  if (s.ok()) s = dry_run ? CheckForDryRun(source, library, true) : CheckBatchLibraries(source, library);
  RecordedRun run(library, dry_run);
  if (s.ok()) s = run.Open();
  if (s.ok()) s = run.OpenSource(source, progress);
  if (!s.ok()) return FailedWhole(s);
  BatchReport report;
  report.count = ReadEntryCount(source);
  report.notices = run.notices();
  if (report.count <= 0) return report;  // nothing to add, nothing to record

  const std::string file = fs::BaseName(source);
  std::set<std::string> names = run.SourceNames();
  for (const std::string& name : run.record().NamesOf(file)) names.insert(name);
  LibraryState state;
  s = run.State(names, &state);
  if (!s.ok()) return FailedWhole(s);
  Planner planner(run.record(), state);
  planner.Add(file, run.gobs(), run.entry_names(), run.Checker());
  Plan plan = planner.Finish();
  if (plan_out) *plan_out = plan;
  run.Execute(std::move(plan), Operation::kAdd, file, planner.layers_before(), &report);
  return report;
}

// Whether the custom library now puts in other gobs than the record says
// it did.
bool ChangedSince(RecordedRun& run, const std::string& file) {
  std::vector<std::string> recorded = run.record().NamesOf(file);
  std::vector<std::string> now;
  for (const SourceGob& g : run.gobs()) {
    now.push_back(g.name);
    const auto stack = run.record().stacks.find(g.name);
    if (stack == run.record().stacks.end()) return true;
    const bool same = std::any_of(stack->second.begin(), stack->second.end(), [&](const Version& v) {
      return v.origin == Origin::kLayer && SameLibraryFile(v.layer, file) && v.block == g.block;
    });
    if (!same) return true;
  }
  std::sort(now.begin(), now.end());
  return now != recorded;
}

// Opens the custom library of a split where it is needed: a layer comes out
// whatever its file holds now, or whether it exists at all.
Status OpenSplitSource(RecordedRun& run, const std::string& source, const std::string& library,
                       bool known, bool dry_run, const BatchProgress& progress) {
  if (known && !fs::FileExists(source)) return Status::Ok();
  Status s = known || dry_run ? CheckContainer(source) : CheckBatchLibraries(source, library);
  if (s.ok()) s = run.OpenSource(source, progress);
  return known ? Status::Ok() : s;  // a layer's damaged file is not needed
}

BatchReport Split(const std::string& source, const std::string& library,
                  const BatchProgress& progress, bool dry_run, Plan* plan_out) {
  fs::LibraryLock lock;
  Status s = Lock(&lock, library, dry_run);
  RecordedRun run(library, dry_run);
  if (s.ok()) s = dry_run ? CheckForDryRun(source, library, false) : CheckLibraryToChange(library);
  if (s.ok() && fs::SameFile(source, library)) s = Status(Fault::kSameFile, library);
  if (s.ok()) s = run.Open();
  const std::string file = fs::BaseName(source);
  const bool known = s.ok() && run.record().HasLayer(file);
  if (s.ok()) s = OpenSplitSource(run, source, library, known, dry_run, progress);
  if (!s.ok()) return FailedWhole(s);

  BatchReport report;
  report.notices = run.notices();
  const std::vector<std::string> names = known ? run.record().NamesOf(file) : run.entry_names();
  report.count = known && !fs::FileExists(source) ? static_cast<int32_t>(names.size())
                                                  : ReadEntryCount(source);
  if (known && !run.gobs().empty() && ChangedSince(run, file)) {
    report.notices.push_back(file + " has changed since it was added; what it put in was taken out");
  }
  LibraryState state;
  s = run.State({names.begin(), names.end()}, &state);
  if (!s.ok()) return FailedWhole(s);
  Planner planner(run.record(), state);
  if (known) {
    planner.Remove(file, run.Checker());
  } else {
    planner.Split(file, run.entry_names());
  }
  Plan plan = planner.Finish();
  if (plan_out) *plan_out = plan;
  run.Execute(std::move(plan), known ? Operation::kRemove : Operation::kSplit, file,
              planner.layers_before(), &report);
  return report;
}

// Merge and Split themselves, as a dry run shows them without a record.
DryRun WithoutRecord(BatchReport report, const Plan& plan) {
  DryRun result{std::move(report), plan.gobs};
  result.report.notes.clear();
  result.report.notices.clear();
  return result;
}

}  // namespace

bool HasRecord(const std::string& library) { return RecordFolder(library).Exists(); }

Status TidyRecord(const std::string& library, std::vector<std::string>* notices) {
  notices->clear();
  const RecordFolder folder(library);
  if (!folder.FolderExists()) return Status::Ok();
  fs::LibraryLock lock;
  Status s = lock.Acquire(library, LockWait());
  RecordedRun run(library, /*dry_run=*/false);
  if (s.ok()) s = run.Open();
  if (s.ok()) {
    *notices = run.notices();
    folder.RemoveUnused(run.record());
  }
  return s;
}

BatchReport RecordedMerge(const std::string& source, const std::string& library,
                          const BatchProgress& progress) {
  return Merge(source, library, progress, false, nullptr);
}

BatchReport RecordedSplit(const std::string& source, const std::string& library,
                          const BatchProgress& progress) {
  return Split(source, library, progress, false, nullptr);
}

DryRun DryRunMerge(const std::string& source, const std::string& library, bool with_record) {
  Plan plan;
  BatchReport report = Merge(source, library, {}, true, &plan);
  if (!with_record) return WithoutRecord(std::move(report), plan);
  return {std::move(report), plan.gobs};
}

DryRun DryRunSplit(const std::string& source, const std::string& library, bool with_record) {
  Plan plan;
  BatchReport report = Split(source, library, {}, true, &plan);
  if (!with_record) return WithoutRecord(std::move(report), plan);
  return {std::move(report), plan.gobs};
}

}  // namespace kestav::layers
