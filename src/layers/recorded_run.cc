#include "layers/recorded_run.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "layers/block_hash.h"
#include "ops/ordered_library.h"
#include "ops/write_replacement.h"
#include "platform/backup.h"
#include "platform/file_system.h"
#include "platform/staged_file.h"

namespace kestav::layers {

namespace {

constexpr int kLibraryFile = 0, kSourceFile = 1, kFirstStoreFile = 2;

Status NeedsSoundLibrary(const std::string& library, const std::string& why) {
  return Status(Fault::kNothingDone, library, 0,
                why + "; the record of layers works only on a sound library (gsltool check)");
}

// A library that no change can be made to without damaging it, and the fix.
Status NeedsRepack(const std::string& library, const std::string& why) {
  return Status(Fault::kNothingDone, library, 0,
                why + "; gsltool repack " + fs::BaseName(library) +
                    " rewrites it in the form Kestav writes, keeping every gob");
}

bool HasRepeatedName(const std::vector<gsl::GslDirEntry>& entries) {
  std::set<std::string_view> seen;
  for (const gsl::GslDirEntry& e : entries) {
    if (!seen.insert(e.Name()).second) return true;
  }
  return false;
}

// Whether a gob file of this entry can be written at all (its fileSize
// must fit in 32 bits); Merge skips an entry that cannot.
bool Extractable(const gsl::GslDirEntry& e) {
  return uint64_t{e.dataLength} + gsl::kGobDataOffset <= UINT32_MAX;
}

void ReplaceThisOperationsStore(Stack* stack, const std::string& store) {
  for (Version& v : *stack) {
    if (v.store == kThisOperationsStore) v.store = store;
  }
}

}  // namespace

Status OpenedContainer::Open(const std::string& path) {
  first.clear();
  Status s = file.Open(path);
  if (s.ok()) s = gsl::ReadDirectory(file, &dir);
  if (!s.ok()) return s;
  for (const gsl::GslDirEntry& e : dir.entries) first.emplace(e.Name(), &e);
  return s;
}

void OpenedContainer::Take(CheckedLibrary checked) {
  file = std::move(checked.file());
  dir = std::move(checked.directory());
  first.clear();
  for (const gsl::GslDirEntry& e : dir.entries) first.emplace(e.Name(), &e);
}

// ---- kept blocks ---------------------------------------------------------------

std::string KeptBlocks::Check(const Version& version) {
  if (version.store.empty()) return "no store file keeps it";
  if (auto failed = failed_.find(version.store); failed != failed_.end()) return failed->second;
  auto at = index_.find(version.store);
  if (at == index_.end()) {
    auto file = std::make_unique<StoreFile>();
    Status s = file->Open(folder_.StorePath(version.store));
    if (!s.ok()) return failed_[version.store] = s.Describe();
    at = index_.emplace(version.store, files_.size()).first;
    files_.push_back(std::move(file));
  }
  const std::string key = version.store + "/" + hash::ToHex(version.block.sha256);
  if (offsets_.count(key)) return {};
  uint64_t offset;
  Status s = files_[at->second]->Find(version.block, &offset);
  if (!s.ok()) return s.Describe();
  offsets_[key] = offset;
  return {};
}

std::vector<Piece> KeptBlocks::Pieces(const Version& version, int first_file) {
  // Check() read the block and checked its hash when the plan was made.
  const StoreFile& file = *files_.at(index_.at(version.store));
  const uint64_t offset = offsets_.at(version.store + "/" + hash::ToHex(version.block.sha256));
  const int number = first_file + static_cast<int>(index_.at(version.store));
  return FilePieces(number, file.size(), offset, version.block.size);
}

std::vector<io::FileReader*> KeptBlocks::Readers() {
  std::vector<io::FileReader*> readers;
  for (auto& file : files_) readers.push_back(&file->reader());
  return readers;
}

// ---- the run ---------------------------------------------------------------------

RecordedRun::RecordedRun(const std::string& library, bool dry_run)
    : library_path_(library), dry_run_(dry_run), folder_(library), kept_(folder_) {}

Status RecordedRun::Open() {
  CheckedLibrary library;
  const Status s = library.Open(library_path_);
  return s.ok() ? Open(std::move(library)) : s;
}

Status RecordedRun::Open(CheckedLibrary library) {
  if (!library.looked().ok()) return library.looked();
  library_.Take(std::move(library));
  Status s = folder_.Load(&record_, &record_exists_);
  if (s.ok()) s = DirectoryFingerprint(library_.file, library_.dir, &fingerprint_);
  if (!s.ok()) return s;
  if (HasRepeatedName(library_.dir.entries)) {
    return NeedsSoundLibrary(library_path_, "a gob name is listed twice in it");
  }
  if (!gsl::StrictlyAscending(library_.dir.entries)) {
    return NeedsRepack(library_path_, "its gob names are out of order");
  }
  bool changed = false;
  if (record_.pending) {
    std::set<std::string> names;
    for (const PendingGob& g : record_.pending->gobs) names.insert(g.name);
    LibraryState state;
    s = State(names, &state);
    if (!s.ok()) return s;
    bool all_done = false;
    notices_ = Settle(&record_, state, &all_done);
    if (all_done) record_.library = fingerprint_;
    changed = true;
  }
  bool taken_up = false;
  s = TakeUpGeneration(&taken_up);
  if (!s.ok()) return s;
  if (!taken_up && record_.library && !(*record_.library == fingerprint_) && !record_.layers.empty()) {
    LibraryState held;
    s = State(LayerTopNames(record_), &held);
    if (!s.ok()) return s;
    replaced_layers_ = ReplacedLayers(folder_, record_, held);
    if (!replaced_layers_.empty()) {
      const std::string name = fs::BaseName(library_path_);
      notices_.push_back(name + " was replaced (by an update or a file check?): " +
                         std::to_string(replaced_layers_.size()) +
                         " custom libraries are no longer in it; gsltool layers --reapply " + name +
                         " adds them again");
    }
  }
  if (dry_run_ || !(changed || taken_up)) return s;
  s = folder_.Save(record_);
  if (s.ok()) folder_.RemoveUnused(record_);
  return s;
}

// The library may be its backup put back by hand: then the record of that
// moment (the backup's generation) describes it, not the current record. A
// library that matches the current record keeps it; where both match by
// their fingerprint, the gobs in which the two records differ decide.
Status RecordedRun::TakeUpGeneration(bool* taken_up) {
  *taken_up = false;
  if (!record_exists_ || !record_.library) return Status::Ok();
  Record generation;
  bool found = false;
  // A generation that cannot be read is none: the current record stands.
  if (!folder_.LoadGeneration(fingerprint_, &generation, &found).ok() || !found) return Status::Ok();
  generation.pending.reset();
  if (generation.stacks == record_.stacks && generation.layers == record_.layers) return Status::Ok();
  if (*record_.library == fingerprint_) {
    std::set<std::string> names;
    for (const auto& [name, stack] : record_.stacks) {
      auto other = generation.stacks.find(name);
      if (other == generation.stacks.end() || !(Expected(other->second) == Expected(stack))) {
        names.insert(name);
      }
    }
    for (const auto& [name, stack] : generation.stacks) {
      if (!record_.stacks.count(name)) names.insert(name);
    }
    LibraryState state;
    Status s = State(names, &state);
    if (!s.ok()) return s;
    auto holds = [&](const Record& r) {
      return std::all_of(names.begin(), names.end(), [&](const std::string& name) {
        auto it = r.stacks.find(name);
        return it == r.stacks.end() || Expected(it->second) == state[name];
      });
    };
    if (names.empty() || !holds(generation) || holds(record_)) return Status::Ok();
  }
  record_ = std::move(generation);
  *taken_up = true;
  notices_.push_back(fs::BaseName(library_path_) + " is its backup " +
                     fs::BaseName(folder_.BackupPath()) +
                     " put back: the record of layers of that moment is taken up again");
  return Status::Ok();
}

Status ReadSourceLibrary(OpenedContainer& source, const std::string& path,
                         const BatchProgress& progress, SourceLibrary* out) {
  *out = SourceLibrary();
  out->file = fs::BaseName(path);
  std::set<std::string_view> seen;
  const auto& entries = source.dir.entries;
  for (const gsl::GslDirEntry& e : entries) out->entry_names.emplace_back(e.Name());
  for (size_t i = 0; i < entries.size(); ++i) {
    const gsl::GslDirEntry& e = entries[i];
    if (!seen.insert(e.Name()).second) continue;
    if (!Extractable(e)) {
      out->unreadable.emplace(e.Name());
      continue;
    }
    SourceGob gob{std::string(e.Name()), {}};
    Status s = HashBlock(e.dataSize, e.dataLength, ExtractedBlock(e, 0, source.file.size()),
                         {&source.file}, &gob.block);
    if (!s.ok()) return Status(s.fault(), path, s.error_number(), s.detail());
    out->gobs.push_back(std::move(gob));
    if (progress) progress(static_cast<int64_t>(i + 1), static_cast<int64_t>(entries.size()));
  }
  for (size_t i = 0; i < out->entry_names.size(); ++i) {
    if (!out->unreadable.count(out->entry_names[i])) out->merge_entries.push_back(i);
  }
  return Status::Ok();
}

std::string MatchLayer(const Record& record, const SourceLibrary& source, bool* renamed) {
  *renamed = false;
  for (const std::string& layer : record.layers) {
    if (SameLibraryFile(layer, source.file)) return layer;
  }
  if (source.gobs.empty() || !source.unreadable.empty()) return {};
  std::map<std::string, Block> holds;
  for (const SourceGob& g : source.gobs) holds.emplace(g.name, g.block);
  std::string found;
  int matches = 0;
  for (const std::string& layer : record.layers) {
    if (record.LayerGobs(layer) == holds) {
      found = layer;
      ++matches;
    }
  }
  if (matches != 1) return {};
  *renamed = true;
  return found;
}

Status RecordedRun::OpenSource(CheckedLibrary source, const BatchProgress& progress) {
  if (!source.looked().ok()) return source.looked();
  const std::string path = source.path();
  source_.Take(std::move(source));
  source_open_ = true;
  return ReadSourceLibrary(source_, path, progress, &source_gobs_);
}

std::string RecordedRun::LayerOf(const std::string& file, bool* renamed) const {
  *renamed = false;
  for (const std::string& layer : record_.layers) {
    if (SameLibraryFile(layer, file)) return layer;
  }
  if (!source_open_) return {};
  return MatchLayer(record_, source_gobs_, renamed);
}

Status RecordedRun::State(const std::set<std::string>& names, LibraryState* state) {
  for (const std::string& name : names) {
    Block block;
    auto it = library_.first.find(name);
    if (it != library_.first.end()) {
      const gsl::GslDirEntry& e = *it->second;
      Status s = HashEntryBlock(library_.file, e.dataOffset, e.dataSize, e.dataLength, &block);
      if (!s.ok()) return Status(s.fault(), library_path_, s.error_number(), s.detail());
    }
    (*state)[name] = block;
    hashed_[name] = block;
  }
  return Status::Ok();
}

// ---- execution -------------------------------------------------------------------

// The blocks the operation replaces go to its store file, written and synced
// under its final name before anything refers to it.
Status RecordedRun::KeepBlocks(Plan* plan) {
  if (plan->keep.empty()) return Status::Ok();
  std::vector<StoreItem> items;
  for (const KeepItem& k : plan->keep) {
    auto it = library_.first.find(k.name);
    if (it == library_.first.end()) return Status(Fault::kGobNotFound, library_path_, 0, k.name);
    // Only what the library was read to hold is kept under its hash.
    auto held = hashed_.find(k.name);
    if (held == hashed_.end() || !(held->second == k.block)) {
      return Status(Fault::kNothingDone, library_path_, 0,
                    "the record's plan does not match " + k.name + "; nothing was changed");
    }
    items.push_back({k.name, k.block, &library_.file, it->second->dataOffset});
  }
  Status s = fs::MakeDirectory(folder_.dir());
  std::string store;
  if (s.ok()) s = WriteStoreFile(folder_.dir(), items, folder_.library(), &store);
  if (!s.ok()) return s;
  for (auto& [name, stack] : plan->record.stacks) ReplaceThisOperationsStore(&stack, store);
  return s;
}

// Replays the plan's edits on a library model. False when the model
// cannot follow an edit; *present names a gob that an insertion found in
// place (and the replay stops there).
template <class Library, class BlockOf>
bool ReplayEdits(Library& library, const Plan& plan, const BlockOf& block_of, std::string* present) {
  for (const Edit& edit : plan.edits) {
    bool removed = false, inserted = true;
    if (!library.Remove(edit.name, &removed)) return false;
    if (edit.kind == Edit::Kind::kRemove) continue;
    gsl::GslDirEntry entry;
    const std::vector<Piece> block = block_of(edit, &entry);
    if (!library.Insert(entry, block, &inserted)) return false;
    if (!inserted) {
      *present = edit.name;
      return true;
    }
  }
  return true;
}

// The library with the plan's edits, written over it: on the ordered model
// where it follows the library (every library the system writes), else on
// the exact one.
Status RecordedRun::ReplaceLibrary(const Plan& plan) {
  auto block_of = [this](const Edit& edit, gsl::GslDirEntry* entry) {
    if (edit.kind == Edit::Kind::kPutBack) {
      entry->SetName(edit.name);
      entry->dataSize = edit.version.block.size;
      entry->dataLength = edit.version.block.length;
      return kept_.Pieces(edit.version, kFirstStoreFile);
    }
    const gsl::GslDirEntry& gob = *source_.first.at(edit.name);
    *entry = gob;
    return ExtractedBlock(gob, kSourceFile, source_.file.size());
  };
  std::vector<io::FileReader*> files = {&library_.file, &source_.file};
  for (io::FileReader* store : kept_.Readers()) files.push_back(store);
  std::string present;
  auto write = [&](const auto& library) {
    if (!present.empty()) return Status(Fault::kGobPresent, library_path_, 0, present);
    return WriteReplacement(library_path_, library, files);
  };
  {
    OrderedLibrary ordered;
    if (ordered.Load(library_.dir, kLibraryFile, library_.file.size()) &&
        ReplayEdits(ordered, plan, block_of, &present)) {
      return write(ordered);
    }
  }
  present.clear();
  VirtualLibrary exact;
  exact.Load(library_.dir, kLibraryFile, library_.file.size());
  if (!ReplayEdits(exact, plan, block_of, &present)) {
    return NeedsRepack(library_path_, "it cannot be changed without damage: " + exact.refusal());
  }
  return write(exact);
}

// The library was not replaced, or not as planned: settle the pending
// record from what it shows now, as the next operation would.
void RecordedRun::SettleAfterFailure(const Record& pending) {
  if (!library_.Open(library_path_).ok()) return;
  std::set<std::string> names;
  for (const PendingGob& g : pending.pending->gobs) names.insert(g.name);
  LibraryState state;
  if (!State(names, &state).ok()) return;
  Record settled = pending;
  bool all_done = false;
  Settle(&settled, state, &all_done);
  if (all_done) NewFingerprint(&settled);
  if (folder_.Save(settled).ok()) folder_.RemoveUnused(settled);
}

// Where this change makes the backup of the library, the record of this
// moment goes with it, before the library is replaced.
Status RecordedRun::KeepGeneration() {
  if (!fs::WillKeepBackup(folder_.library())) return Status::Ok();
  Record generation = record_;
  generation.pending.reset();
  generation.library = fingerprint_;
  return folder_.SaveGeneration(generation);
}

// The fingerprint of the library as it is now on disk, for the record
// written after a change; unknown where it cannot be read.
Status RecordedRun::NewFingerprint(Record* record) {
  OpenedContainer now;
  Fingerprint f;
  Status s = now.Open(library_path_);
  if (s.ok()) s = DirectoryFingerprint(now.file, now.dir, &f);
  record->library = s.ok() ? std::optional<Fingerprint>(f) : std::nullopt;
  return s;
}

// The record with the operation pending, then the library replaced. A
// failure leaves the record as it was, settled again where it was written.
Status RecordedRun::ChangeLibrary(const Plan& plan, const Record& pending, bool keeps_record) {
  if (keeps_record) {
    Status s = folder_.Save(pending);
    if (!s.ok()) {
      folder_.RemoveUnused(record_);  // the record is as it was: its new store file goes
      return s;
    }
  }
  Status s = ReplaceLibrary(plan);
  if (!s.ok() && keeps_record) SettleAfterFailure(pending);
  return s;
}

void RecordedRun::Execute(Plan plan, Operation operation, const std::string& file,
                          const std::vector<std::string>& layers_before, BatchReport* report) {
  report->notes = plan.notes;
  report->outcomes = plan.outcomes;
  report->replaced = report->Count(GobOutcome::Kind::kReplaced);
  report->added = report->Count(GobOutcome::Kind::kAdded);
  report->removed = report->Count(GobOutcome::Kind::kRemoved);
  const bool changes = plan.ChangesLibrary();
  const bool keeps_record =
      record_exists_ || !plan.record.layers.empty() || !plan.record.stacks.empty();
  auto fail_whole = [&](const Status& s) {
    report->status = s;
    report->failed_whole = true;
    report->replaced = report->added = report->removed = 0;
    report->notes.clear();
    report->outcomes.clear();
  };
  if (dry_run_) return;
  Status s = KeepBlocks(&plan);
  if (s.ok() && changes && keeps_record) s = KeepGeneration();
  if (!s.ok()) {
    folder_.RemoveUnused(record_);  // nothing was done: what was kept for it goes
    return fail_whole(s);
  }
  if (changes) {
    s = ChangeLibrary(plan, plan.PendingRecord(operation, file, layers_before), keeps_record);
    if (!s.ok()) return fail_whole(s);
    if (keeps_record) NewFingerprint(&plan.record);
  } else if (!plan.record.library) {
    plan.record.library = fingerprint_;  // a record that starts here
  }
  if (!keeps_record) return;
  s = folder_.Save(plan.record);
  if (s.ok()) {
    folder_.RemoveUnused(plan.record);
  } else if (changes) {
    report->status = s;  // the library is done; the pending record settles to it next time
  } else {
    folder_.RemoveUnused(record_);  // nothing was done
    fail_whole(s);
  }
}

std::set<std::string> LayerTopNames(const Record& record) {
  std::set<std::string> names;
  for (const auto& [name, stack] : record.stacks) {
    if (stack.back().origin == Origin::kLayer) names.insert(name);
  }
  return names;
}

std::vector<std::string> LayersNotHeld(const Record& record, const LibraryState& held) {
  std::map<std::string, bool> holds;  // layer -> some top of it is held
  for (const std::string& layer : record.layers) holds[layer] = false;
  for (const auto& [name, stack] : record.stacks) {
    const Version& top = stack.back();
    if (top.origin != Origin::kLayer) continue;
    // A gob it found in place (a stock copy) is held by any library.
    if (stack.size() > 1 && Expected({stack[stack.size() - 2]}) == Expected(stack)) continue;
    auto it = held.find(name);
    const bool there = it != held.end() && it->second == Expected(stack);
    holds[top.layer] = holds[top.layer] || there;
  }
  std::vector<std::string> gone;
  for (const std::string& layer : record.layers) {
    auto it = holds.find(layer);
    if (it != holds.end() && !it->second) gone.push_back(layer);
  }
  return gone;
}

// Where the library matches neither the record's fingerprint nor the
// backup's generation and none of the layers' gobs are in it, it was
// replaced: these layers are no longer in it.
std::vector<std::string> ReplacedLayers(const RecordFolder& folder, const Record& record,
                                        const LibraryState& held) {
  if (!record.library || record.layers.empty()) return {};
  OpenedContainer opened;
  Fingerprint now;
  if (!opened.Open(folder.library()).ok() ||
      !DirectoryFingerprint(opened.file, opened.dir, &now).ok() || now == *record.library) {
    return {};
  }
  Record generation;
  bool found = false;
  if (folder.LoadGeneration(now, &generation, &found).ok() && found) return {};
  std::vector<std::string> gone = LayersNotHeld(record, held);
  return gone.size() == record.layers.size() ? gone : std::vector<std::string>();
}

}  // namespace kestav::layers
