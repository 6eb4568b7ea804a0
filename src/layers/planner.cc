#include "layers/planner.h"

#include <algorithm>
#include <utility>

namespace kestav::layers {

namespace {

// The last version of `file` in the stack, or npos.
size_t VersionOf(const Stack& stack, const std::string& file) {
  for (size_t i = stack.size(); i-- > 0;) {
    if (stack[i].origin == Origin::kLayer && SameLibraryFile(stack[i].layer, file)) return i;
  }
  return std::string::npos;
}

std::string Holder(const Version& top) {
  return top.origin == Origin::kLayer ? top.layer : "another program";
}

void EraseLayer(std::vector<std::string>* layers, const std::string& file) {
  layers->erase(std::remove_if(layers->begin(), layers->end(),
                               [&](const std::string& l) { return SameLibraryFile(l, file); }),
                layers->end());
}

// The top of the stack is another program's version with the incoming
// bytes, and what lies beneath it can come back.
bool OwnOutsideVersion(const Stack& stack, const Block& incoming, const StoreIndex& stores) {
  if (stack.size() < 2) return false;
  const Version& top = stack.back();
  if (top.origin != Origin::kOutside || top.taken_out || !(top.block == incoming)) return false;
  const Version& beneath = stack[stack.size() - 2];
  const Block back = beneath.origin == Origin::kUnknown ? Block{} : Expected({beneath});
  return !back.present || !beneath.store.empty() || !stores.Find(back).empty();
}

}  // namespace

std::string VersionPhrase(const Version& v) {
  switch (v.origin) {
    case Origin::kOriginal: return "the original";
    case Origin::kLayer: return v.layer + "'s gob";
    case Origin::kOutside: return "the gob another program put in";
    case Origin::kBefore:
    case Origin::kUnknown: break;
  }
  return "the earlier gob";
}

bool Plan::ChangesLibrary() const {
  return std::any_of(gobs.begin(), gobs.end(),
                     [](const PendingGob& g) { return !(g.before == g.after); });
}

Record Plan::PendingRecord(Operation operation, const std::string& file,
                           const std::vector<std::string>& layers_before) const {
  Record pending = record;
  pending.pending = Pending{operation, file, layers_before, gobs};
  return pending;
}

Planner::Planner(Record record, LibraryState library)
    : record_(std::move(record)), stores_(record_), start_(library), library_(std::move(library)) {
  layers_before_ = record_.layers;
}

void Planner::Touch(const std::string& name) {
  if (stacks_before_.count(name)) return;
  auto it = record_.stacks.find(name);
  stacks_before_[name] = it == record_.stacks.end() ? std::nullopt : std::optional<Stack>(it->second);
  library_.emplace(name, Block{});  // a name the caller did not look up is absent
  start_.emplace(name, Block{});
}

void Planner::Note(GobNote::Kind kind, const std::string& gob, const std::string& library,
                   std::string text, const std::string& other) {
  notes_.push_back({kind, gob, library, other, std::move(text)});
}

void Planner::Add(const std::string& file, const std::vector<SourceGob>& gobs,
                  const std::vector<std::string>& entry_names, const PutBackCheck& check) {
  std::set<std::string> incoming;
  for (const SourceGob& g : gobs) incoming.insert(g.name);
  // Adding a library again replaces its layer: what it put in before comes
  // out (quietly where it puts the name in again), then it goes on top.
  for (const std::string& name : record_.NamesOf(file)) {
    RemoveName(file, name, incoming.count(name) > 0, check);
  }
  EraseLayer(&record_.layers, file);
  record_.layers.push_back(file);
  for (const SourceGob& g : gobs) AddName(file, g);
  for (size_t i = 0; i < entry_names.size(); ++i) {
    edits_.push_back({Edit::Kind::kMergeEntry, entry_names[i], {}, i});
  }
}

// The name's stack as this Add finds it: a new one whose base is the library
// as it stands, or the old one with another program's change on top.
Stack& Planner::StackForAdd(const std::string& name, const Block& cur, const Block& incoming) {
  auto it = record_.stacks.find(name);
  if (it == record_.stacks.end()) {
    // Bytes equal to the incoming ones may be this library's own from
    // before records were kept: then no earlier version is known.
    Version base;
    base.origin = cur.present && cur == incoming ? Origin::kUnknown : Origin::kBefore;
    base.block = cur;
    return record_.stacks.emplace(name, Stack{base}).first->second;
  }
  if (!(Expected(it->second) == cur)) {
    // Another program changed the gob since: that is what this Add replaces.
    it->second.push_back({Origin::kOutside, "", cur, "", false});
  }
  return it->second;
}

// The version the Add replaces must come back from somewhere: a store file
// that keeps those bytes already, or the store file of this operation.
void Planner::Keep(Version* under, const std::string& name, const Block& cur) {
  if (!cur.present || under->origin == Origin::kUnknown || !under->store.empty()) return;
  under->store = stores_.Find(cur);
  // Only the library's bytes as they are now can be kept.
  if (under->store.empty() && start_[name] == cur) {
    under->store = kThisOperationsStore;
    const bool kept = std::any_of(keep_.begin(), keep_.end(),
                                  [&](const KeepItem& k) { return k.block == cur; });
    if (!kept) keep_.push_back({name, cur});
  }
}

void Planner::AddName(const std::string& file, const SourceGob& gob) {
  const std::string& name = gob.name;
  Touch(name);
  const Block cur = library_[name];
  Stack& stack = StackForAdd(name, cur, gob.block);
  library_[name] = gob.block;
  ++(cur.present ? replaced_ : added_);
  if (OwnOutsideVersion(stack, gob.block, stores_)) {
    // Another program put in this very gob (a merge through the exports,
    // say, or before a clean copy seeded the record): it is this layer's
    // own, and what it replaced comes back when the layer goes.
    stack.pop_back();
    Version& beneath = stack.back();
    if (beneath.store.empty() && beneath.block.present) beneath.store = stores_.Find(beneath.block);
    Note(GobNote::Kind::kReplaced, name, file,
         "the gob in place has the same bytes; " + VersionPhrase(beneath) +
             " is kept and comes back when " + file + " is removed",
         beneath.origin == Origin::kLayer ? beneath.layer : "");
  } else if (stack.back().origin == Origin::kLayer && SameLibraryFile(stack.back().layer, file)) {
    // Its old version could not come out: the new one takes its place.
    stack.pop_back();
  } else {
    Version& under = stack.back();
    Keep(&under, name, cur);
    if (cur.present && under.origin == Origin::kUnknown) {
      Note(GobNote::Kind::kOwnInPlace, name, file,
           "the gob in place has the same bytes, so no earlier version is known: it is taken "
           "out when " + file + " is removed");
    } else if (cur.present) {
      Note(GobNote::Kind::kReplaced, name, file,
           VersionPhrase(under) + " is kept and comes back when " + file + " is removed",
           under.origin == Origin::kLayer ? under.layer : "");
    }
  }
  stack.push_back({Origin::kLayer, file, gob.block, "", false});
}

void Planner::Remove(const std::string& file, const PutBackCheck& check) {
  for (const std::string& name : record_.NamesOf(file)) RemoveName(file, name, false, check);
  if (record_.NamesOf(file).empty()) EraseLayer(&record_.layers, file);
}

void Planner::RemoveName(const std::string& file, const std::string& name, bool quiet,
                         const PutBackCheck& check) {
  Touch(name);
  Stack& stack = record_.stacks.at(name);
  const size_t at = VersionOf(stack, file);
  if (at + 1 < stack.size()) {
    // A later version holds the name: it stays, and gives back what is
    // beneath it when it goes.
    if (!quiet) {
      Note(stack.back().origin == Origin::kLayer ? GobNote::Kind::kLaterHolds : GobNote::Kind::kLeft,
           name, file, "left as it is: " + Holder(stack.back()) + " put it in later");
    }
    stack.erase(stack.begin() + static_cast<ptrdiff_t>(at));
  } else if (PutBackBeneath(file, name, quiet, check)) {
    stack.pop_back();
  } else {
    return;  // its layer keeps the name until what it replaced can come back
  }
  if (!quiet) DropIfDone(name);  // quiet: the layer puts the name in again at once
}

// The top version of the name is file's and goes: the library gets what
// lies beneath it, unless another program changed the gob since. False
// when what lies beneath cannot be read back.
bool Planner::PutBackBeneath(const std::string& file, const std::string& name, bool quiet,
                             const PutBackCheck& check) {
  Stack& stack = record_.stacks.at(name);
  Version& beneath = stack[stack.size() - 2];
  if (beneath.store.empty()) beneath.store = stores_.Find(beneath.block);
  const Version& mine = stack.back();
  const Block cur = library_[name];
  const bool in_place = mine.taken_out ? !cur.present : cur == mine.block;
  const Block target = beneath.origin == Origin::kUnknown ? Block{} : Expected({beneath});
  auto note = [&](GobNote::Kind kind, std::string text) {
    if (!quiet) Note(kind, name, file, std::move(text));
  };
  if (!in_place) {
    if (!(cur == target)) {
      note(GobNote::Kind::kLeft, "left as it is: another program changed it since " + file +
                                     " put it in");
    }
    return true;
  }
  if (target.present) {
    const std::string why = check ? check(beneath) : std::string();
    if (!why.empty()) {
      note(GobNote::Kind::kLeft,
           "left as it is: " + VersionPhrase(beneath) + " cannot be put back (" + why + ")");
      return false;
    }
    if (!quiet) edits_.push_back({Edit::Kind::kPutBack, name, beneath, 0});
    note(GobNote::Kind::kPutBack, "put back " + VersionPhrase(beneath));
  } else if (cur.present && !quiet) {
    edits_.push_back({Edit::Kind::kRemove, name, {}, 0});
    ++removed_;
    if (beneath.origin == Origin::kUnknown) {
      note(GobNote::Kind::kTakenOut, "taken out; no earlier version was known");
    }
  }
  library_[name] = target;
  return true;
}

// A stack with no layer left goes when the library holds its base (or the
// base is unknown); otherwise it keeps what another program's change hid.
void Planner::DropIfDone(const std::string& name) {
  auto it = record_.stacks.find(name);
  const Stack& stack = it->second;
  if (HasLayers(stack) || stack.size() != 1) return;
  if (stack[0].origin == Origin::kUnknown || Expected(stack) == library_[name]) {
    record_.stacks.erase(it);
  }
}

void Planner::Split(const std::string& file, const std::vector<std::string>& entry_names) {
  std::set<std::string> seen;
  for (const std::string& name : entry_names) {
    edits_.push_back({Edit::Kind::kRemove, name, {}, 0});
    if (!seen.insert(name).second) continue;
    Touch(name);
    const Block cur = library_[name];
    if (!cur.present) continue;
    std::string text = "taken out; " + file + " is not in the record, so no earlier version was known";
    auto it = record_.stacks.find(name);
    if (it != record_.stacks.end() && Expected(it->second) == cur) {
      // The record is mended: the layer whose gob went gives back what it
      // replaced when it is removed.
      Version& top = it->second.back();
      if (IsBase(top.origin)) {
        it->second.push_back({Origin::kOutside, "", Block{}, "", false});
      } else {
        top.taken_out = true;
        if (top.origin == Origin::kLayer) {
          text += "; what " + top.layer + " replaced comes back when " + top.layer + " is removed";
        }
      }
    }
    Note(GobNote::Kind::kTakenOut, name, file, text);
    library_[name] = Block{};
    ++removed_;
  }
}

Plan Planner::Finish() {
  Plan plan;
  plan.record = record_;
  for (const auto& [name, before] : stacks_before_) {
    plan.gobs.push_back({name, start_.at(name), library_.at(name), before});
  }
  plan.edits = edits_;
  plan.keep = keep_;
  plan.notes = notes_;
  plan.replaced = replaced_;
  plan.added = added_;
  plan.removed = removed_;
  return plan;
}

namespace {

// "an interrupted add of a.gsl was completed", say.
std::string SettledNotice(const Pending& pending, size_t done, size_t undone) {
  const char* verb = pending.operation == Operation::kAdd      ? "add"
                     : pending.operation == Operation::kRemove ? "removal"
                                                               : "split";
  const size_t all = pending.gobs.size();
  const char* how = done == all ? "completed" : undone == all ? "undone" : "settled gob by gob";
  return std::string("an interrupted ") + verb + " of " + pending.library_file + " was " + how;
}

}  // namespace

std::vector<std::string> Settle(Record* record, const LibraryState& library) {
  if (!record->pending) return {};
  const Pending pending = std::move(*record->pending);
  record->pending.reset();
  size_t done = 0, undone = 0;
  std::vector<std::string> notices;
  for (const PendingGob& g : pending.gobs) {
    auto shown = library.find(g.name);
    const Block now = shown == library.end() ? Block{} : shown->second;
    if (now == g.after) {
      ++done;
      continue;
    }
    // Not done, or changed by another program since: only what the record
    // held before is proven.
    if (g.stack_before) {
      record->stacks[g.name] = *g.stack_before;
    } else {
      record->stacks.erase(g.name);
    }
    if (now == g.before) {
      ++undone;
    } else {
      notices.push_back(g.name + ": changed by another program while an operation on " +
                        pending.library_file + " was cut short; its record stays as it was before");
    }
  }
  // An Add counts where any of its gobs went in; a removal only where all came out.
  const bool completed = done == pending.gobs.size();
  if (!completed && (pending.operation != Operation::kAdd || done == 0)) {
    record->layers = pending.layers_before;
  }
  notices.insert(notices.begin(), SettledNotice(pending, done, undone));
  return notices;
}

}  // namespace kestav::layers
