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

// The clean copy's version goes to the bottom of a name's stack, keeping
// every recorded version: a bottom version with the clean bytes only takes
// the origin `original`; one with other bytes stays above the clean one, as
// what the library held before records were kept. A version that no store
// file keeps yet goes to `keep`, read from the clean copy.
Status SeedName(const std::string& name, const Block& held, OpenedContainer& clean,
                Record* seeded, const StoreIndex& stores, std::vector<StoreItem>* keep) {
  CleanGob gob;
  Status s = CleanVersion(clean, name, &gob);
  if (!s.ok()) return Status(s.fault(), clean.file.path(), s.error_number(), s.detail());
  Version base = gob.version;
  auto it = seeded->stacks.find(name);
  if (it == seeded->stacks.end()) {
    if (held == base.block) return s;  // as clean as the copy
    // Changed before records were kept: the clean version goes beneath.
    it = seeded->stacks.emplace(name, Stack{base, {Origin::kBefore, "", held, "", false}}).first;
  } else {
    Stack& stack = it->second;
    Version& bottom = stack.front();
    if (bottom.block == base.block) {
      bottom.origin = Origin::kOriginal;
      return s;
    }
    // An earlier clean copy's version gives way to this one where what the
    // library held before records were kept lies above it already; else it
    // is that, and stays above the new one.
    if (bottom.origin == Origin::kOriginal && stack.size() > 1 &&
        stack[1].origin == Origin::kBefore) {
      stack.erase(stack.begin());
    } else {
      bottom.origin = Origin::kBefore;
    }
    stack.insert(stack.begin(), base);
  }
  Version& bottom = it->second.front();
  if (bottom.block.present && bottom.store.empty()) {
    bottom.store = stores.Find(bottom.block);
    if (bottom.store.empty()) {
      bottom.store = std::string(kThisOperationsStore);
      keep->push_back({name, bottom.block, &clean.file, gob.offset});
    }
  }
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
  if (!seeded.library) seeded.library = fingerprint_;
  if (s.ok()) s = folder_.Save(seeded);
  if (s.ok()) folder_.RemoveUnused(seeded);
  return s;
}

}  // namespace kestav::layers
