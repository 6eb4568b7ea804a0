#include "layers/planner.h"

#include <algorithm>
#include <utility>

namespace kestav::layers {

namespace {

using Outcomes = GobOutcome::Kind;

// The last version of `file` in the stack, or npos.
size_t VersionOf(const Stack& stack, const std::string& file) {
  for (size_t i = stack.size(); i-- > 0;) {
    if (stack[i].origin == Origin::kLayer && SameLibraryFile(stack[i].layer, file)) return i;
  }
  return std::string::npos;
}

void EraseLayer(std::vector<std::string>* layers, const std::string& file) {
  layers->erase(std::remove_if(layers->begin(), layers->end(),
                               [&](const std::string& l) { return SameLibraryFile(l, file); }),
                layers->end());
}

std::string LayerOf(const Version& v) { return v.origin == Origin::kLayer ? v.layer : ""; }

}  // namespace

std::string VersionPhrase(const Version& v) {
  switch (v.origin) {
    case Origin::kOriginal: return "the original";
    case Origin::kLayer: return v.layer + "'s gob";
    case Origin::kOutside: return "the gob another program put in";
    case Origin::kBefore: break;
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

bool Planner::Held(const std::string& name) {
  Touch(name);
  if (library_[name].present) return true;
  Outcome(name, Outcomes::kNotPresent);
  return false;
}

void Planner::Note(GobNote::Kind kind, const std::string& gob, const std::string& library,
                   std::string text, const std::string& other) {
  notes_.push_back({kind, gob, library, other, std::move(text)});
}

// A gob that a Remove leaves because the record cannot show that the
// custom library put it there.
void Planner::Unplaced(const std::string& name, const std::string& file, const std::string& why) {
  Note(GobNote::Kind::kUnplaced, name, file, "left as it is: " + why);
  Outcome(name, Outcomes::kLeft);
}

// ---- Add ---------------------------------------------------------------------

void Planner::Add(const std::string& layer, const SourceLibrary& source, const PutBackCheck& check) {
  std::set<std::string> incoming;
  for (const SourceGob& g : source.gobs) incoming.insert(g.name);
  // Adding a library again replaces its layer: what it put in before comes
  // out (quietly where it puts the name in again), then it goes on top. An
  // entry that cannot be read keeps what the layer put in before.
  for (const std::string& name : record_.NamesOf(layer)) {
    if (source.unreadable.count(name)) {
      Touch(name);
      Note(GobNote::Kind::kLeft, name, layer,
           "left as it is: its entry in " + source.file + " cannot be read (its gob file would "
           "pass 4 GiB), so " + layer + "'s earlier gob stays in");
      Outcome(name, Outcomes::kLeft);
      continue;
    }
    RemoveName(layer, name, incoming.count(name) > 0, check);
  }
  EraseLayer(&record_.layers, layer);
  EraseLayer(&record_.stale_layers, layer);
  record_.layers.push_back(layer);
  for (const SourceGob& g : source.gobs) AddName(layer, g);
  for (size_t entry : source.merge_entries) {
    edits_.push_back({Edit::Kind::kMergeEntry, source.entry_names.at(entry), {}, entry});
  }
}

// The name's stack as this Add finds it: a new one whose base is the library
// as it stands, or the old one with another program's change on top.
Stack& Planner::StackForAdd(const std::string& name, const Block& cur) {
  auto it = record_.stacks.find(name);
  if (it == record_.stacks.end()) {
    return record_.stacks.emplace(name, Stack{{Origin::kBefore, "", cur, "", false}}).first->second;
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
  if (!cur.present || !under->store.empty()) return;
  under->store = stores_.Find(cur);
  // Only the library's bytes as they are now can be kept.
  if (under->store.empty() && start_[name] == cur) {
    under->store = kThisOperationsStore;
    const bool kept = std::any_of(keep_.begin(), keep_.end(),
                                  [&](const KeepItem& k) { return k.block == cur; });
    if (!kept) keep_.push_back({name, cur});
  }
}

// A version on top that is known not to be the library's first state and
// has exactly the incoming bytes is the layer's own, put in before without
// the record: it goes, and what lies beneath it comes back when the layer
// does, provided that it can.
bool Planner::Claim(Stack& stack, const std::string& layer, const std::string& name,
                    const Block& incoming) {
  const size_t top = stack.size() - 1;
  if (!IsForeign(stack, top) || stack[top].taken_out || !(stack[top].block == incoming)) {
    return false;
  }
  Version& beneath = stack[top - 1];
  const Block back = Expected({beneath});
  if (back.present && beneath.store.empty()) beneath.store = stores_.Find(back);
  if (back.present && beneath.store.empty()) return false;
  stack.pop_back();
  const Version& under = stack.back();
  Note(GobNote::Kind::kReplaced, name, layer,
       "the gob in place has the same bytes and is taken as " + layer + "'s own: " +
           VersionPhrase(under) + " is kept and comes back when " + layer + " is removed",
       LayerOf(under));
  return true;
}

void Planner::AddName(const std::string& layer, const SourceGob& gob) {
  const std::string& name = gob.name;
  Touch(name);
  const Block cur = library_[name];
  const Block& was = start_[name];
  Stack& stack = StackForAdd(name, cur);
  library_[name] = gob.block;
  Outcome(name, !was.present ? Outcomes::kAdded
                : was == gob.block ? Outcomes::kInPlace
                                   : Outcomes::kReplaced);
  const bool same = cur.present && cur == gob.block;
  if (same && Claim(stack, layer, name, gob.block)) {
    // taken as its own
  } else if (stack.back().origin == Origin::kLayer && SameLibraryFile(stack.back().layer, layer)) {
    stack.pop_back();  // its old version could not come out: the new one takes its place
  } else if (same) {
    const Version& top = stack.back();
    std::string text = "already in place with the same bytes";
    if (top.origin == Origin::kLayer) text += " (" + top.layer + " put them in)";
    Note(GobNote::Kind::kInPlace, name, layer, text + "; they stay when " + layer + " is removed");
  } else {
    Version& under = stack.back();
    Keep(&under, name, cur);
    // A layer added again over its own unchanged gob replaces nothing that shows.
    if (cur.present && !(was == gob.block)) {
      Note(GobNote::Kind::kReplaced, name, layer,
           VersionPhrase(under) + " is kept and comes back when " + layer + " is removed",
           LayerOf(under));
    }
  }
  stack.push_back({Origin::kLayer, layer, gob.block, "", false});
}

// ---- Remove ------------------------------------------------------------------

void Planner::Remove(const std::string& layer, const PutBackCheck& check) {
  for (const std::string& name : record_.NamesOf(layer)) RemoveName(layer, name, false, check);
  if (record_.NamesOf(layer).empty()) EraseLayer(&record_.layers, layer);
}

void Planner::NotInLayer(const std::string& file, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (Held(name)) Unplaced(name, file, file + " did not hold it when it was added");
  }
}

void Planner::LeaveUnreadable(const std::string& file, const std::set<std::string>& names) {
  for (const std::string& name : names) {
    if (Held(name)) Unplaced(name, file, "its entry in " + file + " cannot be read");
  }
}

void Planner::RemoveName(const std::string& layer, const std::string& name, bool quiet,
                         const PutBackCheck& check) {
  Touch(name);
  Stack& stack = record_.stacks.at(name);
  const size_t at = VersionOf(stack, layer);
  if (at + 1 < stack.size()) {
    // A later version holds the name: it stays, and gives back what is
    // beneath it when it goes.
    if (!quiet) {
      const Version& top = stack.back();
      if (top.origin == Origin::kLayer) {
        Note(GobNote::Kind::kLaterHolds, name, layer, "left as it is: " + top.layer + " put it in later");
      } else {
        Note(GobNote::Kind::kLeft, name, layer, "left as it is: another program put it in later");
      }
      Outcome(name, Outcomes::kLeft);
    }
    stack.erase(stack.begin() + static_cast<ptrdiff_t>(at));
  } else if (PutBackBeneath(layer, name, quiet, check)) {
    stack.pop_back();
  } else {
    return;  // its layer keeps the name until what it replaced can come back
  }
  if (!quiet) DropIfDone(name);  // quiet: the layer puts the name in again at once
}

// The top version of the name goes (file's, or another program's): the
// library gets what lies beneath it, unless another program changed the gob
// since. False when what lies beneath cannot be read back.
bool Planner::PutBackBeneath(const std::string& file, const std::string& name, bool quiet,
                             const PutBackCheck& check) {
  Stack& stack = record_.stacks.at(name);
  Version& beneath = stack[stack.size() - 2];
  if (beneath.store.empty()) beneath.store = stores_.Find(beneath.block);
  const Version& mine = stack.back();
  const Block cur = library_[name];
  const bool in_place = mine.taken_out ? !cur.present : cur == mine.block;
  const Block target = Expected({beneath});
  auto note = [&](GobNote::Kind kind, std::string text) {
    if (!quiet) Note(kind, name, file, std::move(text), LayerOf(beneath));
  };
  auto outcome = [&](Outcomes kind) {
    if (!quiet) Outcome(name, kind);
  };
  if (!in_place && !(cur == target)) {
    note(GobNote::Kind::kLeft, "left as it is: another program changed it since " + file + " put it in");
    outcome(Outcomes::kLeft);
    return true;
  }
  if (cur == target) {
    // It shows already what lies beneath: the same bytes were there before.
    if (in_place && cur.present) {
      note(GobNote::Kind::kStays, beneath.origin == Origin::kLayer
                                      ? "left as it is: " + beneath.layer + " put in the same bytes"
                                      : "left as it is: it was there, with the same bytes, before " +
                                            file + " was added");
    }
    outcome(!cur.present ? Outcomes::kNotPresent : in_place ? Outcomes::kLeft : Outcomes::kPutBack);
    return true;
  }
  if (target.present) {
    const std::string why = check ? check(beneath) : std::string();
    if (!why.empty()) {
      note(GobNote::Kind::kLeft,
           "left as it is: " + VersionPhrase(beneath) + " cannot be put back (" + why + ")");
      outcome(Outcomes::kLeft);
      return false;
    }
    if (!quiet) edits_.push_back({Edit::Kind::kPutBack, name, beneath, 0});
    note(GobNote::Kind::kPutBack, "put back " + VersionPhrase(beneath));
    outcome(Outcomes::kPutBack);
  } else {
    if (!quiet) edits_.push_back({Edit::Kind::kRemove, name, {}, 0});
    outcome(Outcomes::kRemoved);
  }
  library_[name] = target;
  return true;
}

// A stack with no layer left goes when the library holds its base;
// otherwise it keeps what another program's change hid.
void Planner::DropIfDone(const std::string& name) {
  auto it = record_.stacks.find(name);
  const Stack& stack = it->second;
  if (HasLayers(stack) || stack.size() != 1) return;
  if (Expected(stack) == library_[name]) record_.stacks.erase(it);
}

void Planner::RemoveUnknown(const SourceLibrary& source, const PutBackCheck& check) {
  const std::string& file = source.file;
  for (const SourceGob& g : source.gobs) {
    const std::string& name = g.name;
    if (!Held(name)) continue;
    const Block cur = library_[name];
    auto it = record_.stacks.find(name);
    if (it == record_.stacks.end()) {
      Unplaced(name, file,
               "the record has never seen it: it was there before records began, or another "
               "program put it in");
      continue;
    }
    Stack& stack = it->second;
    const Version& top = stack.back();
    if (!(Expected(stack) == cur)) {
      Unplaced(name, file, "another program changed it since the record last saw it");
    } else if (top.origin == Origin::kLayer) {
      Note(GobNote::Kind::kLaterHolds, name, file,
           "left as it is: " + top.layer + " put it in; removing " + top.layer + " takes it out");
      Outcome(name, Outcomes::kLeft);
    } else if (top.origin != Origin::kOutside || !IsForeign(stack, stack.size() - 1)) {
      Unplaced(name, file, "it was there before records began");
    } else if (!(top.block == g.block)) {
      Unplaced(name, file, "another program put it in, with other bytes than " + file + " holds");
    } else if (PutBackBeneath(file, name, false, check)) {
      stack.pop_back();
      DropIfDone(name);
    }
  }
  LeaveUnreadable(file, source.unreadable);
}

void Planner::SplitPlain(const SourceLibrary& source) {
  const std::string& file = source.file;
  for (size_t entry : source.merge_entries) {
    edits_.push_back({Edit::Kind::kRemove, source.entry_names.at(entry), {}, 0});
  }
  for (const SourceGob& g : source.gobs) {
    const std::string& name = g.name;
    if (!Held(name)) continue;
    const Block cur = library_[name];
    Outcome(name, Outcomes::kRemoved);
    library_[name] = Block{};
    // The record is told where it has seen the name.
    auto it = record_.stacks.find(name);
    if (it == record_.stacks.end()) continue;
    std::string text = "taken out; a plain split gives nothing back";
    if (Expected(it->second) == cur) {
      // The record is mended: the version that went gives back what lies
      // beneath it when its own layer is removed.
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
  }
  LeaveUnreadable(file, source.unreadable);
}

void Planner::RemoveStale(const std::string& layer, const SourceLibrary& source) {
  EraseLayer(&record_.stale_layers, layer);
  for (const SourceGob& g : source.gobs) {
    if (!Held(g.name)) continue;
    Note(GobNote::Kind::kStays, g.name, layer,
         "left as it is: " + layer + " was in the library that was replaced, not in this one");
    Outcome(g.name, Outcomes::kLeft);
  }
}

// ---- the plan ------------------------------------------------------------------

// Every version below the top that a store file keeps names it, so that no
// store file a version needs is deleted: where a version with the same
// bytes was spliced out, the one left inherits its store.
void Planner::FillStores() {
  for (const auto& [name, before] : stacks_before_) {
    auto it = record_.stacks.find(name);
    if (it == record_.stacks.end()) continue;
    Stack& stack = it->second;
    for (size_t i = 0; i + 1 < stack.size(); ++i) {
      Version& v = stack[i];
      if (!v.block.present || !v.store.empty()) continue;
      v.store = stores_.Find(v.block);
      const bool kept_now = std::any_of(keep_.begin(), keep_.end(),
                                        [&](const KeepItem& k) { return k.block == v.block; });
      if (v.store.empty() && kept_now) v.store = kThisOperationsStore;
    }
  }
}

Plan Planner::Finish() {
  FillStores();
  Plan plan;
  plan.record = record_;
  for (const auto& [name, before] : stacks_before_) {
    plan.gobs.push_back({name, start_.at(name), library_.at(name), before});
  }
  plan.edits = edits_;
  plan.keep = keep_;
  plan.notes = notes_;
  for (const auto& [name, kind] : outcomes_) plan.outcomes.push_back({name, kind});
  return plan;
}

// ---- settling ------------------------------------------------------------------

namespace {

// "an interrupted add of a.gsl was completed", say.
std::string SettledNotice(const Pending& pending, size_t done, size_t undone) {
  const char* verb = pending.operation == Operation::kAdd      ? "add"
                     : pending.operation == Operation::kRemove ? "removal"
                     : pending.operation == Operation::kSplit  ? "split"
                                                               : "undo";
  const size_t all = pending.gobs.size();
  const char* how = done == all ? "completed" : undone == all ? "undone" : "settled gob by gob";
  return std::string("an interrupted ") + verb + " of " + pending.library_file + " was " + how;
}

}  // namespace

std::vector<std::string> Settle(Record* record, const LibraryState& library, bool* all_done) {
  if (all_done) *all_done = false;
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
  // An Add counts where any of its gobs went in; a removal or an undo only
  // where all came out.
  const bool completed = done == pending.gobs.size();
  if (!completed && (pending.operation != Operation::kAdd || done == 0)) {
    record->layers = pending.layers_before;
  }
  if (all_done) *all_done = completed;
  notices.insert(notices.begin(), SettledNotice(pending, done, undone));
  return notices;
}

}  // namespace kestav::layers
