/*
 * Answers questions about a record's stacks of versions: which origins count as a base, whether a
 * version is foreign, what the library should show for a name, and which names, blocks and store
 * files a layer or the record refers to. Layer file names are always compared through
 * SameLibraryFile, so on Windows a layer matches in any letter case. StoreIndex maps a block's two
 * sizes and digest to a store file, built from the stacks and the pending operation's stacks
 * before, so a block is found without scanning every stack.
 */
#include "layers/record.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "platform/os.h"

namespace kestav::layers {

bool IsBase(Origin origin) { return origin == Origin::kBefore || origin == Origin::kOriginal; }

bool IsForeign(const Stack& stack, size_t at) {
  // Version 0 is the base, so it is never foreign, and neither is an index past the top; a kBefore
  // version counts only right above a kOriginal bottom, the one place GetStack allows a second
  // base.
  if (at >= stack.size() || at == 0) return false;
  const Origin origin = stack[at].origin;
  return origin == Origin::kOutside ||
         (origin == Origin::kBefore && stack[at - 1].origin == Origin::kOriginal);
}

Block Expected(const Stack& stack) {
  // A split that took the top out leaves the name absent, so an empty Block is expected; the stack
  // must not be empty.
  const Version& top = stack.back();
  return top.taken_out ? Block{} : top.block;
}

bool HasLayers(const Stack& stack) {
  return std::any_of(stack.begin(), stack.end(),
                     [](const Version& v) { return v.origin == Origin::kLayer; });
}

bool SameLibraryFile(const std::string& a, const std::string& b) {
  if (!os::kWindows) return a == b;
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool Record::HasLayer(const std::string& file) const {
  return std::any_of(layers.begin(), layers.end(),
                     [&](const std::string& layer) { return SameLibraryFile(layer, file); });
}

bool Record::IsStale(const std::string& file) const {
  return std::any_of(stale_layers.begin(), stale_layers.end(),
                     [&](const std::string& layer) { return SameLibraryFile(layer, file); });
}

std::vector<std::string> Record::NamesOf(const std::string& file) const {
  std::vector<std::string> names;
  for (const auto& [name, stack] : stacks) {
    for (const Version& v : stack) {
      if (v.origin == Origin::kLayer && SameLibraryFile(v.layer, file)) {
        names.push_back(name);
        break;
      }
    }
  }
  return names;
}

std::map<std::string, Block> Record::LayerGobs(const std::string& file) const {
  std::map<std::string, Block> gobs;
  for (const auto& [name, stack] : stacks) {
    // Walks from the top down, so the layer's latest version wins: for base, a.gsl, b.gsl, a.gsl
    // the upper a.gsl block is returned.
    for (size_t i = stack.size(); i-- > 0;) {
      if (stack[i].origin == Origin::kLayer && SameLibraryFile(stack[i].layer, file)) {
        gobs.emplace(name, stack[i].block);
        break;
      }
    }
  }
  return gobs;
}

StoreIndex::StoreIndex(const Record& record) {
  for (const auto& [name, stack] : record.stacks) AddStack(stack);
  if (!record.pending) return;
  for (const PendingGob& gob : record.pending->gobs) {
    if (gob.stack_before) AddStack(*gob.stack_before);
  }
}

void StoreIndex::AddStack(const Stack& stack) {
  for (const Version& v : stack) {
    // The operation in hand's blocks and absent blocks have no file to find; with equal keys
    // emplace keeps the first store met.
    if (v.store.empty() || v.store == kThisOperationsStore || !v.block.present) continue;
    stores_.emplace(std::make_tuple(v.block.size, v.block.length, v.block.sha256), v.store);
  }
}

std::string StoreIndex::Find(const Block& block) const {
  if (!block.present) return {};
  auto it = stores_.find(std::make_tuple(block.size, block.length, block.sha256));
  return it == stores_.end() ? std::string() : it->second;
}

std::vector<std::string> Record::StoreFiles() const {
  std::set<std::string> files;
  auto add = [&](const Stack& stack) {
    for (const Version& v : stack) {
      if (!v.store.empty()) files.insert(v.store);
    }
  };
  for (const auto& [name, stack] : stacks) add(stack);
  if (pending) {
    for (const PendingGob& gob : pending->gobs) {
      if (gob.stack_before) add(*gob.stack_before);
    }
  }
  return {files.begin(), files.end()};
}

}  // namespace kestav::layers
