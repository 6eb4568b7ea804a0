#include "layers/recorded_run.h"

#include <cerrno>

#include "layers/block_hash.h"
#include "ops/ordered_library.h"
#include "ops/write_replacement.h"
#include "platform/file_system.h"
#include "platform/staged_file.h"

namespace kestav::layers {

namespace {

constexpr int kLibraryFile = 0, kSourceFile = 1, kFirstStoreFile = 2;

Status NeedsSoundLibrary(const std::string& library, const std::string& why) {
  return Status(Fault::kNothingDone, library, 0,
                why + "; the record of layers works only on a sound library (gsltool check)");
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
  Status s = folder_.Load(&record_, &record_exists_);
  if (s.ok()) s = library_.Open(library_path_);
  if (!s.ok()) return s;
  if (!gsl::StrictlyAscending(library_.dir.entries)) {
    return NeedsSoundLibrary(library_path_, "its gob names are out of order or listed twice");
  }
  if (!record_.pending) return s;
  std::set<std::string> names;
  for (const PendingGob& g : record_.pending->gobs) names.insert(g.name);
  LibraryState state;
  s = State(names, &state);
  if (!s.ok()) return s;
  notices_ = Settle(&record_, state);
  if (dry_run_) return s;
  s = folder_.Save(record_);
  if (s.ok()) folder_.RemoveUnused(record_);
  return s;
}

Status RecordedRun::OpenSource(const std::string& source, const BatchProgress& progress) {
  Status s = source_.Open(source);
  if (!s.ok()) return s;
  source_open_ = true;
  std::set<std::string_view> seen;
  const auto& entries = source_.dir.entries;
  for (const gsl::GslDirEntry& e : entries) entry_names_.emplace_back(e.Name());
  for (size_t i = 0; i < entries.size(); ++i) {
    const gsl::GslDirEntry& e = entries[i];
    if (!seen.insert(e.Name()).second) continue;
    SourceGob gob{std::string(e.Name()), {}};
    s = HashBlock(e.dataSize, e.dataLength, ExtractedBlock(e, 0, source_.file.size()),
                  {&source_.file}, &gob.block);
    if (!s.ok()) return Status(s.fault(), source, s.error_number(), s.detail());
    gobs_.push_back(std::move(gob));
    if (progress) progress(static_cast<int64_t>(i + 1), static_cast<int64_t>(entries.size()));
  }
  return s;
}

std::set<std::string> RecordedRun::SourceNames() const {
  return {entry_names_.begin(), entry_names_.end()};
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
    return NeedsSoundLibrary(library_path_, "it breaks the container format");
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
  Settle(&settled, state);
  if (folder_.Save(settled).ok()) folder_.RemoveUnused(settled);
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
  report->replaced = plan.replaced;
  report->added = plan.added;
  report->removed = plan.removed;
  report->notices.insert(report->notices.end(), notices_.begin(), notices_.end());
  const bool changes = plan.ChangesLibrary();
  const bool keeps_record =
      record_exists_ || !plan.record.layers.empty() || !plan.record.stacks.empty();
  auto fail_whole = [&](const Status& s) {
    report->status = s;
    report->failed_whole = true;
    report->replaced = report->added = report->removed = 0;
    report->notes.clear();
  };
  if (dry_run_) return;
  Status s = KeepBlocks(&plan);
  if (!s.ok()) return fail_whole(s);
  if (changes) {
    s = ChangeLibrary(plan, plan.PendingRecord(operation, file, layers_before), keeps_record);
    if (!s.ok()) return fail_whole(s);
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

}  // namespace kestav::layers
