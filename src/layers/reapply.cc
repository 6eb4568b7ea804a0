#include "layers/reapply.h"

#include "container/scratch_files.h"
#include "layers/recorded_batch.h"
#include "layers/recorded_run.h"
#include "platform/file_system.h"
#include "platform/library_lock.h"

namespace kestav::layers {

Status RecordedRun::StartAfresh(const std::vector<std::string>& stale) {
  Record fresh;
  fresh.library = fingerprint_;
  fresh.stale_layers = stale;
  Status s = folder_.Save(fresh);
  if (s.ok()) folder_.RemoveUnused(fresh);
  record_ = fresh;
  return s;
}

namespace {

// The layers to add again: those marked stale, else those of a library
// that was replaced.
std::vector<std::string> ToAddAgain(const RecordedRun& run) {
  if (!run.record().stale_layers.empty()) return run.record().stale_layers;
  return run.replaced_layers();
}

}  // namespace

Status Reapply(const std::string& library, bool dry_run, const BatchProgress& progress,
               ReapplyReport* report) {
  *report = ReapplyReport();
  fs::LibraryLock lock;
  Status s = dry_run ? Status::Ok() : lock.Acquire(library, LockWait());
  const std::string dir = fs::DirectoryOf(library);
  {
    // The run holds the library open: it is closed before the Adds put a
    // new library in its place, which Windows refuses over an open file.
    RecordedRun run(library, dry_run);
    if (s.ok()) s = run.Open();
    if (!s.ok()) return s;
    report->notices = run.notices();
    report->layers = ToAddAgain(run);
    for (const std::string& layer : report->layers) {
      if (!fs::FileExists(fs::JoinPath(dir, layer))) report->missing.push_back(layer);
    }
    if (dry_run || report->layers.empty()) return s;
    s = run.StartAfresh({});
  }
  for (const std::string& layer : report->layers) {
    if (!s.ok()) break;
    const std::string path = fs::JoinPath(dir, layer);
    if (!fs::FileExists(path)) continue;
    report->added.emplace_back(layer, RecordedMerge(path, library, progress));
    const BatchReport& added = report->added.back().second;
    if (added.failed_whole) s = added.status;
  }
  return s;
}

Status MarkStale(const std::string& library, std::vector<std::string>* notices) {
  fs::LibraryLock lock;
  Status s = lock.Acquire(library, LockWait());
  RecordedRun run(library, false);
  if (s.ok()) s = run.Open();
  if (!s.ok()) return s;
  *notices = run.notices();
  std::vector<std::string> stale = run.record().stale_layers;
  for (const std::string& layer : run.replaced_layers()) stale.push_back(layer);
  if (run.replaced_layers().empty()) return s;
  return run.StartAfresh(stale);
}

}  // namespace kestav::layers
