/*
 * Puts the library's backup back over it. Undo takes the library's lock (not on a dry run), opens
 * a RecordedRun and calls PutBackBackup. PutBackBackup compares every gob name known to the
 * library, the backup, the record or the backup's generation, and reports those whose blocks
 * differ. On a real run it saves the current record as a generation and saves a record with a
 * pending undo. Swap then replaces the library with the backup's bytes, and once it is replaced,
 * the backup's generation becomes the record.
 */
#include "layers/undo.h"

#include <set>

#include "container/scratch_files.h"
#include "layers/block_hash.h"
#include "layers/recorded_run.h"
#include "ops/write_replacement.h"
#include "platform/backup.h"
#include "platform/file_system.h"
#include "platform/library_lock.h"

namespace kestav::layers {

namespace {

// A whole file written as it is, as the library's replacement.
struct WholeFile {
  // size is the backup's whole size; WriteTo copies it from offset 0 of the first reader, so the
  // backup file must come first in `files`.
  uint64_t size = 0;
  uint64_t length() const { return size; }
  Status WriteTo(io::FileWriter& out, const std::vector<io::FileReader*>& files) const {
    return out.CopyFrom(*files[0], 0, size);
  }
};

// A name the container lacks gives an empty Block and Ok, so a gob on only one side compares
// unequal to the other.
Status BlockOf(OpenedContainer& library, const std::string& name, Block* out) {
  *out = Block();
  auto it = library.first.find(name);
  if (it == library.first.end()) return Status::Ok();
  const gsl::GslDirEntry& e = *it->second;
  return HashEntryBlock(library.file, e.dataOffset, e.dataSize, e.dataLength, out);
}

// nullopt where the record keeps no stack for the name.
std::optional<Stack> StackOf(const Record& record, const std::string& name) {
  auto it = record.stacks.find(name);
  return it == record.stacks.end() ? std::nullopt : std::optional<Stack>(it->second);
}

}  // namespace

Status RecordedRun::PutBackBackup(UndoReport* report) {
  const std::string bak_path = folder_.BackupPath();
  if (!fs::FileExists(bak_path)) {
    return Status(Fault::kNothingDone, library_path_, 0,
                  "there is no " + fs::BaseName(bak_path) + " to put back");
  }
  OpenedContainer bak;
  Fingerprint bak_fingerprint;
  Status s = bak.Open(bak_path);
  if (s.ok()) s = DirectoryFingerprint(bak.file, bak.dir, &bak_fingerprint);
  if (!s.ok()) return s;
  Record generation;
  bool found = false;
  // Without a record, found stays false and generation stays an empty Record.
  if (record_exists_) {
    s = folder_.LoadGeneration(bak_fingerprint, &generation, &found);
    if (!s.ok()) return s;
    if (!found) {
      return Status(Fault::kNothingDone, library_path_, 0,
                    fs::BaseName(bak_path) + " was not kept by a change through the record of "
                    "layers, so its record is not known; to put it back anyway, copy it over " +
                    fs::BaseName(library_path_) + " and move " + fs::BaseName(folder_.dir()) +
                    " aside to start a new record");
    }
    // Clearing pending means the record saved after the swap carries no pending operation.
    generation.pending.reset();
  }
  report->with_record = found;
  // Every name either library or either record knows.
  std::set<std::string> names;
  for (const auto& [name, e] : library_.first) names.emplace(name);
  for (const auto& [name, e] : bak.first) names.emplace(name);
  for (const auto& [name, stack] : record_.stacks) names.insert(name);
  for (const auto& [name, stack] : generation.stacks) names.insert(name);
  std::vector<PendingGob> pending;
  for (const std::string& name : names) {
    PendingGob g{name, {}, {}, StackOf(record_, name)};
    s = BlockOf(library_, name, &g.before);
    if (s.ok()) s = BlockOf(bak, name, &g.after);
    if (!s.ok()) return s;
    // The report lists only gobs whose blocks differ. The pending list also takes gobs whose stack
    // differs between the current record and the backup's generation.
    if (!(g.before == g.after)) report->changed.push_back(g);
    if (!(g.before == g.after) || g.stack_before != StackOf(generation, name)) pending.push_back(g);
  }
  // A dry run stops here, before anything is saved or moved.
  if (dry_run_) return s;

  if (record_exists_) {
    // Fingerprinted with the current library, which becomes the backup: a second undo finds this
    // generation by it.
    Record now = record_;  // the new backup's generation
    now.library = fingerprint_;
    s = folder_.SaveGeneration(now);
    Record with_pending = generation;
    with_pending.library = fingerprint_;  // until the library is replaced
    with_pending.pending = Pending{Operation::kUndo, fs::BaseName(bak_path), record_.layers, pending};
    if (s.ok()) s = folder_.Save(with_pending);
    if (!s.ok()) return s;
    generation.library = bak_fingerprint;
    bool replaced = false;
    s = Swap(bak, with_pending, &replaced);
    // When nothing was replaced, Swap has already settled the pending record.
    if (!replaced) return s;
    Status saved = folder_.Save(generation);
    if (saved.ok()) folder_.RemoveUnused(generation);
    // Swap's failure is reported before a failure to save.
    return s.ok() ? saved : s;
  }
  bool replaced = false;
  // An empty Record has no pending part, so a failed swap settles nothing.
  return Swap(bak, Record(), &replaced);
}

// The library is set aside, the backup's bytes replace it, and what was set
// aside becomes the backup: a crash before the replacement leaves both as
// they were, one after it the backup in place. *replaced is set once the
// library is replaced, even where its old bytes could not become the backup
// (the status then says where they are).
Status RecordedRun::Swap(OpenedContainer& bak, const Record& pending, bool* replaced) {
  *replaced = false;
  std::string aside;
  Status s = fs::SetAside(folder_.library(), &aside);
  if (s.ok()) {
    // The library's reader is closed before its path is written over.
    library_.file.Close();
    s = WriteReplacement(library_path_, WholeFile{bak.file.size()}, {&bak.file});
    if (!s.ok()) fs::RemoveFile(aside);
  }
  if (!s.ok()) {
    if (pending.pending) SettleAfterFailure(pending);
    return s;
  }
  *replaced = true;
  s = fs::BackupFromAside(aside, folder_.library());
  if (!s.ok()) {
    return Status(s.fault(), library_path_, s.error_number(),
                  s.detail() + "; the library it replaced is kept as " + fs::BaseName(aside));
  }
  return s;
}

Status Undo(const std::string& library, bool dry_run, UndoReport* report) {
  *report = UndoReport();
  fs::LibraryLock lock;
  // A dry run takes no lock.
  Status s = dry_run ? Status::Ok() : lock.Acquire(library, LockWait());
  RecordedRun run(library, dry_run);
  if (s.ok()) s = run.Open();
  if (!s.ok()) return s;
  // Notices are copied before PutBackBackup, so they are reported even when the undo is refused.
  report->notices = run.notices();
  return run.PutBackBackup(report);
}

}  // namespace kestav::layers
