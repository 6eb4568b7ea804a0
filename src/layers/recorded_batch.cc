/*
 * Runs Merge and Split through the library's record of layers, and their dry runs. Both follow one
 * path: check the libraries, lock unless dry, open a RecordedRun on the library and then on the
 * source, and collect every name the operation can touch. The state of those names is read, a
 * Planner turns record and state into a Plan, and RecordedRun::Execute carries it out into the
 * report. Path-taking entry points first check both libraries, then pass them to the
 * CheckedLibrary overloads. Any failure before planning comes back as a report marked
 * failed_whole.
 */
#include "layers/recorded_batch.h"

#include <algorithm>
#include <exception>
#include <map>
#include <set>
#include <utility>

#include "container/entry_read.h"
#include "container/scratch_files.h"
#include "ops/checked_library.h"
#include "layers/record_folder.h"
#include "layers/recorded_run.h"
#include "platform/file_system.h"
#include "platform/library_lock.h"

namespace kestav::layers {

namespace {

// The library's lock for a run that changes it, taken after the look; a new
// library that another process put in its place meanwhile is looked at
// again. None for a dry run.
Status Lock(fs::LibraryLock* lock, CheckedLibrary* library, bool dry_run) {
  // The look's result comes first, so a library that could not be looked at is never locked.
  Status s = library->looked();
  if (s.ok() && !dry_run) s = lock->AcquireLooked(library->path(), LockWait());
  // && binds tighter than ?:, so Current() runs only for a run that changes the library and locked
  // it; a dry run returns the look's status unchanged.
  return s.ok() && !dry_run ? library->Current() : s;
}

// Only status and failed_whole are set; count, notices and notes keep their defaults.
BatchReport FailedWhole(const Status& status) {
  BatchReport report;
  report.status = status;
  report.failed_whole = true;
  return report;
}

// The entry count as the specified batches return it.
int32_t EntryCount(const RecordedRun& run) {
  // The header's entryCount is narrowed to int32_t to fit BatchReport::count.
  return static_cast<int32_t>(run.source_directory().header.entryCount);
}

std::string TakenAs(const std::string& file, const std::string& layer) {
  return file + " holds exactly the gobs that " + layer + " put in, so it is taken as " + layer;
}

BatchReport Merge(CheckedLibrary source, CheckedLibrary library, const BatchProgress& progress,
                  bool dry_run, Plan* plan_out) {
  fs::LibraryLock lock;
  // The source is checked before the lock, so a bad source fails without taking the library's
  // lock.
  Status s = source.looked();
  if (s.ok()) s = Lock(&lock, &library, dry_run);
  // The run is built even after a failure, but each later step only runs while s is still ok.
  RecordedRun run(library.path(), dry_run);
  if (s.ok()) s = run.Open(std::move(library));
  if (s.ok()) s = run.OpenSource(std::move(source), progress);
  if (!s.ok()) return FailedWhole(s);
  BatchReport report;
  report.count = EntryCount(run);
  report.notices = run.notices();
  const SourceLibrary& added = run.source();
  bool renamed = false;
  // LayerOf gives the recorded layer for the file. renamed means the layer was matched by the gobs
  // the file holds, not by its name. Empty means no layer, and the file name becomes the new
  // layer's name.
  std::string layer = run.LayerOf(added.file, &renamed);
  if (layer.empty()) layer = added.file;
  if (renamed) report.notices.push_back(TakenAs(added.file, layer));
  // Nothing to add and no layer to replace: nothing to record.
  if (added.gobs.empty() && !run.record().HasLayer(layer)) return report;

  // The names cover unreadable entries, the source's gobs and everything the layer put in before.
  // A name the old layer added but the source no longer holds still gets its state read, so the
  // plan can give back what it replaced.
  std::set<std::string> names(added.unreadable.begin(), added.unreadable.end());
  for (const SourceGob& g : added.gobs) names.insert(g.name);
  for (const std::string& name : run.record().NamesOf(layer)) names.insert(name);
  LibraryState state;
  s = run.State(names, &state);
  if (!s.ok()) return FailedWhole(s);
  Planner planner(run.record(), state);
  planner.Add(layer, added, run.Checker());
  Plan plan = planner.Finish();
  if (plan_out) *plan_out = plan;
  // layers_before is taken from the planner after Finish and passed along with the plan.
  run.Execute(std::move(plan), Operation::kAdd, layer, planner.layers_before(), &report);
  return report;
}

// Whether the custom library now holds other gobs than its layer put in.
bool ChangedSince(const RecordedRun& run, const std::string& layer) {
  const SourceLibrary& source = run.source();
  // Unreadable names are dropped from the recorded side because they can never appear in now. For
  // example, if the layer recorded A and B, the file still holds A with the same block and B
  // cannot be read, the comparison is {A} against {A}, which counts as unchanged.
  std::map<std::string, Block> recorded = run.record().LayerGobs(layer), now;
  for (const std::string& name : source.unreadable) recorded.erase(name);
  for (const SourceGob& g : source.gobs) now.emplace(g.name, g.block);
  return now != recorded;
}

// The names of the custom library (its gobs and the entries that cannot be
// read), and those its layer put in.
std::set<std::string> SplitNames(const RecordedRun& run, const std::string& layer) {
  const SourceLibrary& source = run.source();
  std::set<std::string> names(source.unreadable.begin(), source.unreadable.end());
  for (const SourceGob& g : source.gobs) names.insert(g.name);
  // With an empty layer, only the file's own names are returned. PlanSplit uses this to find names
  // the layer never put in.
  if (!layer.empty()) {
    for (const std::string& name : run.record().NamesOf(layer)) names.insert(name);
  }
  return names;
}

// Reads the custom library of a split where it is needed: a layer known by
// its file name comes out whatever its file holds now, or whether it exists.
Status OpenSplitSource(RecordedRun& run, CheckedLibrary source, bool known,
                       const BatchProgress& progress) {
  // For a known layer, a file that is gone needs no reading. Any error opening it is ignored too,
  // since the record alone says what comes out.
  if (known && !source.is_open()) return Status::Ok();
  const Status s = run.OpenSource(std::move(source), progress);
  return known ? Status::Ok() : s;  // a layer's damaged file is not needed
}

// What a split plans: a plain split, the removal of a layer, or of a
// custom library that the record does not know.
Operation PlanSplit(RecordedRun& run, const std::string& file, bool plain, Planner* planner,
                    BatchReport* report) {
  const SourceLibrary& source = run.source();
  const std::string shown = fs::BaseName(run.folder().library());
  // A plain split, or a library with no record, uses SplitPlain. Only the non-plain case adds a
  // notice that nothing could be given back.
  if (plain || !run.record_exists()) {
    if (!plain) {
      report->notices.push_back(shown + " keeps no record of layers, so nothing could be given back "
                                "(gsltool layers " + shown + " --base CLEAN.gsl starts one from a "
                                "clean copy)");
    }
    planner->SplitPlain(source);
    return Operation::kSplit;
  }
  bool renamed = false;
  const std::string layer = run.LayerOf(file, &renamed);
  // The file is not a current layer but belonged to the replaced library. RemoveStale plans its
  // removal and the notice says nothing was taken out.
  if (layer.empty() && run.record().IsStale(file)) {
    report->notices.push_back(file + " was in the library that was replaced; nothing of it was "
                              "taken out");
    planner->RemoveStale(file, source);
    return Operation::kSplit;
  }
  if (layer.empty()) {
    planner->RemoveUnknown(source, run.Checker());
    return Operation::kSplit;
  }
  if (renamed) report->notices.push_back(TakenAs(file, layer));
  // The check runs only when the file was read and matched by name. A layer matched by content is
  // by definition unchanged.
  if (run.source_open() && !renamed && ChangedSince(run, layer)) {
    report->notices.push_back(file + " has changed since it was added; what it put in was taken out");
  }
  planner->Remove(layer, run.Checker());
  const std::vector<std::string> recorded = run.record().NamesOf(layer);
  std::vector<std::string> only_in_file;
  for (const std::string& name : SplitNames(run, "")) {
    // binary_search takes recorded as sorted ascending. Names the file holds but the layer never
    // recorded go to NotInLayer, so the notes can say why they stay.
    if (!std::binary_search(recorded.begin(), recorded.end(), name)) only_in_file.push_back(name);
  }
  planner->NotInLayer(file, only_in_file);
  return Operation::kRemove;
}

BatchReport Split(CheckedLibrary source, CheckedLibrary library, const BatchProgress& progress,
                  bool dry_run, bool plain, Plan* plan_out) {
  fs::LibraryLock lock;
  Status s = Lock(&lock, &library, dry_run);
  RecordedRun run(library.path(), dry_run);
  if (s.ok()) s = run.Open(std::move(library));
  const std::string file = fs::BaseName(source.path());
  // A layer is known by the file's name, current or stale, and only when the library opened and
  // the split is not plain. This decides whether a missing or damaged source is tolerated.
  const bool known = s.ok() && !plain && (run.record().HasLayer(file) || run.record().IsStale(file));
  if (s.ok()) s = OpenSplitSource(run, std::move(source), known, progress);
  if (!s.ok()) return FailedWhole(s);

  BatchReport report;
  report.notices = run.notices();
  bool renamed = false;
  const std::string layer = plain ? std::string() : run.LayerOf(file, &renamed);
  // With the file unread, the count is the number of names the record gives the layer. For
  // example, a missing file whose layer put in 3 gobs reports 3.
  report.count = run.source_open() ? EntryCount(run)
                                   : static_cast<int32_t>(run.record().NamesOf(layer).size());
  LibraryState state;
  s = run.State(SplitNames(run, layer), &state);
  if (!s.ok()) return FailedWhole(s);
  Planner planner(run.record(), state);
  const Operation operation = PlanSplit(run, file, plain, &planner, &report);
  Plan plan = planner.Finish();
  if (plan_out) *plan_out = plan;
  // With no layer found, the operation is recorded under the file's name.
  run.Execute(std::move(plan), operation, layer.empty() ? file : layer, planner.layers_before(),
              &report);
  return report;
}

// Merge and Split themselves, as a dry run shows them without a record.
DryRun WithoutRecord(BatchReport report, const Plan& plan) {
  // Counts, outcomes and the planned gobs stay. Notes and notices are dropped, since they refer to
  // the record.
  DryRun result{std::move(report), plan.gobs};
  result.report.notes.clear();
  result.report.notices.clear();
  return result;
}

}  // namespace

bool HasRecord(const std::string& library) { return RecordFolder(library).Exists(); }

Status TidyRecord(const std::string& library, std::vector<std::string>* notices) {
  // Notices are cleared first, so the caller never sees stale ones, even on failure.
  notices->clear();
  const RecordFolder folder(library);
  if (!folder.Exists()) return Status::Ok();
  fs::LibraryLock lock;
  // Acquire takes the lock by path, since no CheckedLibrary was looked at here.
  Status s = lock.Acquire(library, LockWait());
  RecordedRun run(library, /*dry_run=*/false);
  if (s.ok()) s = run.Open();
  if (s.ok()) {
    *notices = run.notices();
    // Unused files are removed only after the record opened, which settles any pending operation
    // first.
    folder.RemoveUnused(run.record());
  }
  return s;
}

// The three CheckedLibrary entry points run for real (dry_run false). They differ only in
// operation and the plain flag.
BatchReport RecordedMerge(CheckedLibrary source, CheckedLibrary library,
                          const BatchProgress& progress) {
  return Merge(std::move(source), std::move(library), progress, false, nullptr);
}

BatchReport RecordedSplit(CheckedLibrary source, CheckedLibrary library,
                          const BatchProgress& progress) {
  return Split(std::move(source), std::move(library), progress, false, false, nullptr);
}

BatchReport PlainSplit(CheckedLibrary source, CheckedLibrary library,
                       const BatchProgress& progress) {
  return Split(std::move(source), std::move(library), progress, false, true, nullptr);
}

BatchReport RecordedMerge(const std::string& source, const std::string& library,
                          const BatchProgress& progress) {
  CheckedLibrary checked_source, checked_library;
  const Status s = CheckBatchLibraries(source, library, true, &checked_source, &checked_library);
  if (!s.ok()) return FailedWhole(s);
  return RecordedMerge(std::move(checked_source), std::move(checked_library), progress);
}

BatchReport RecordedSplit(const std::string& source, const std::string& library,
                          const BatchProgress& progress) {
  CheckedLibrary checked_source, checked_library;
  const Status s = CheckSplitLibraries(source, library, true, &checked_source, &checked_library);
  if (!s.ok()) return FailedWhole(s);
  return RecordedSplit(std::move(checked_source), std::move(checked_library), progress);
}

BatchReport PlainSplit(const std::string& source, const std::string& library,
                       const BatchProgress& progress) {
  CheckedLibrary checked_source, checked_library;
  const Status s = CheckSplitLibraries(source, library, true, &checked_source, &checked_library);
  if (!s.ok()) return FailedWhole(s);
  return PlainSplit(std::move(checked_source), std::move(checked_library), progress);
}

DryRun DryRunMerge(const std::string& source, const std::string& library, bool with_record) {
  CheckedLibrary checked_source, checked_library;
  const Status s = CheckBatchLibraries(source, library, false, &checked_source, &checked_library);
  // A failed check gives an empty gob list along with the failed report.
  if (!s.ok()) return {FailedWhole(s), {}};
  Plan plan;
  BatchReport report = Merge(std::move(checked_source), std::move(checked_library), {}, true, &plan);
  if (!with_record) return WithoutRecord(std::move(report), plan);
  return {std::move(report), plan.gobs};
}

DryRun DryRunSplit(const std::string& source, const std::string& library, bool with_record,
                   bool plain) {
  CheckedLibrary checked_source, checked_library;
  const Status s = CheckSplitLibraries(source, library, false, &checked_source, &checked_library);
  if (!s.ok()) return {FailedWhole(s), {}};
  Plan plan;
  BatchReport report = Split(std::move(checked_source), std::move(checked_library), {}, true,
                             plain || !with_record, &plan);
  if (!with_record) return WithoutRecord(std::move(report), plan);
  return {std::move(report), plan.gobs};
}

}  // namespace kestav::layers
