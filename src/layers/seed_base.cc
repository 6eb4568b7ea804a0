// The bases of a record taken from a clean copy of the library.
#include <set>

#include "layers/block_hash.h"
#include "layers/recorded_run.h"
#include "platform/file_system.h"
#include "platform/staged_file.h"

namespace kestav::layers {

namespace {

struct CleanGob {
  Version version;  // origin kOriginal; absent when the clean copy lacks the name
  uint64_t offset = 0;
};

Status CleanVersion(OpenedContainer& clean, const std::string& name, CleanGob* out) {
  *out = CleanGob();
  out->version.origin = Origin::kOriginal;
  auto it = clean.first.find(name);
  if (it == clean.first.end()) return Status::Ok();
  const gsl::GslDirEntry& e = *it->second;
  out->offset = e.dataOffset;
  return HashEntryBlock(clean.file, e.dataOffset, e.dataSize, e.dataLength, &out->version.block);
}

// The clean copy's version becomes the base of a name's stack; one that
// no store file keeps yet goes to `keep`, read from the clean copy.
Status SeedName(const std::string& name, const Block& held, OpenedContainer& clean,
                Record* seeded, const StoreIndex& stores, std::vector<StoreItem>* keep) {
  CleanGob gob;
  Status s = CleanVersion(clean, name, &gob);
  if (!s.ok()) return Status(s.fault(), clean.file.path(), s.error_number(), s.detail());
  Version base = gob.version;
  auto it = seeded->stacks.find(name);
  if (it == seeded->stacks.end()) {
    if (held == base.block) return s;  // as clean as the copy
    // Changed before records were kept: the clean version stays beneath.
    it = seeded->stacks.emplace(name, Stack{base, {Origin::kOutside, "", held, "", false}}).first;
  } else if (it->second.front().block == base.block) {
    base.store = it->second.front().store;
  }
  if (base.block.present && base.store.empty()) {
    base.store = stores.Find(base.block);
    if (base.store.empty()) {
      base.store = std::string(kThisOperationsStore);
      keep->push_back({name, base.block, &clean.file, gob.offset});
    }
  }
  it->second.front() = std::move(base);
  return s;
}

}  // namespace

Status RecordedRun::SeedFrom(OpenedContainer& clean) {
  std::set<std::string> names;
  for (const auto& [name, stack] : record_.stacks) names.insert(name);
  for (const auto& [name, entry] : library_.first) names.emplace(name);
  for (const auto& [name, entry] : clean.first) names.emplace(name);
  LibraryState state;
  Status s = State(names, &state);
  Record seeded = record_;
  const StoreIndex stores(record_);
  std::vector<StoreItem> keep;
  for (auto name = names.begin(); s.ok() && name != names.end(); ++name) {
    s = SeedName(*name, state[*name], clean, &seeded, stores, &keep);
  }
  if (s.ok() && !keep.empty()) {
    std::string store;
    s = fs::MakeDirectory(folder_.dir());
    if (s.ok()) s = WriteStoreFile(folder_.dir(), keep, folder_.library(), &store);
    for (auto& [name, stack] : seeded.stacks) {
      for (Version& v : stack) {
        if (v.store == kThisOperationsStore) v.store = store;
      }
    }
  }
  if (s.ok()) s = folder_.Save(seeded);
  if (s.ok()) folder_.RemoveUnused(seeded);
  return s;
}

}  // namespace kestav::layers
