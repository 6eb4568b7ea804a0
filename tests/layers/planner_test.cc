// The decisions of the record, made in memory: how an interrupted operation
// is settled from what the library shows, and what a Remove does where the
// library no longer holds what the record expects.
#include "layers/planner.h"

#include <gtest/gtest.h>

namespace kestav::layers {
namespace {

// Builds a present block whose size and length are both 10 + fill and whose sha256 is fill
// repeated, so distinct fills give distinct blocks: B(1) has size 11, B(9) has size 19.
Block B(uint8_t fill) {
  Block b;
  b.present = true;
  b.size = b.length = 10u + fill;
  b.sha256.fill(fill);
  return b;
}

// A store name of 64 hex characters plus ".store"; only its shape matters here.
const std::string kStore = std::string(64, 'b') + ".store";

// A base over nothing (Block{} has no presence set) gets no store name; a present base points at
// kStore. The last field, false here, is true only in the case of a version taken out by another
// split.
Version Base(const Block& b) { return {Origin::kBefore, "", b, b.present ? kStore : "", false}; }
Version Layer(const std::string& file, const Block& b, const std::string& store = "") {
  return {Origin::kLayer, file, b, store, false};
}

// A record after an Add of a.gsl over x (the name n) and over nothing (m),
// pending.
Record PendingAdd() {
  Record r;
  r.layers = {"a.gsl"};
  r.stacks["n"] = {Base(B(1)), Layer("a.gsl", B(2))};
  r.stacks["m"] = {Base(Block{}), Layer("a.gsl", B(3))};
  // Each pending entry gives a name, its block before and after the Add, and no earlier stack; m
  // comes first, matching the order in which the test reads the stacks back.
  r.pending = Pending{Operation::kAdd, "a.gsl", {}, {{"m", Block{}, B(3), std::nullopt},
                                                     {"n", B(1), B(2), std::nullopt}}};
  return r;
}

// Settle compares each pending gob with the library. If every gob shows its after block, the Add
// counts as completed. If every gob shows its before block, it counts as undone. Any mix is
// settled gob by gob: a gob changed elsewhere loses its stack, and a.gsl stays only if some gob
// still shows its bytes.
TEST(SettleTest, FromWhatTheLibraryShows) {
  struct Case {
    const char* what;
    LibraryState library;
    std::vector<std::string> layers;
    std::vector<std::string> stacked;  // names with a stack after settling
    std::string notice;
  } cases[] = {
      {"replaced: done", {{"n", B(2)}, {"m", B(3)}}, {"a.gsl"}, {"m", "n"}, "was completed"},
      {"not replaced: undone", {{"n", B(1)}, {"m", Block{}}}, {}, {}, "was undone"},
      {"another program changed n", {{"n", B(9)}, {"m", B(3)}}, {"a.gsl"}, {"m"},
       "settled gob by gob"},
      {"changed everything", {{"n", B(9)}, {"m", B(9)}}, {}, {}, "settled gob by gob"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Settle changes the record, so each case starts from a fresh copy.
    Record record = PendingAdd();
    const std::vector<std::string> notices = Settle(&record, c.library);
    EXPECT_FALSE(record.pending);
    EXPECT_EQ(record.layers, c.layers);
    std::vector<std::string> stacked;
    // The stacks map iterates in name order, so the expected names are listed sorted.
    for (const auto& [name, stack] : record.stacks) stacked.push_back(name);
    EXPECT_EQ(stacked, c.stacked);
    ASSERT_FALSE(notices.empty());
    EXPECT_NE(notices[0].find(c.notice), std::string::npos) << notices[0];
    // A gob that shows neither version is named.
    const bool neither = !(c.library.at("n") == B(1) || c.library.at("n") == B(2));
    EXPECT_EQ(notices.size(), neither ? (c.library.at("m") == B(9) ? 3u : 2u) : 1u);
  }
}

TEST(SettleTest, AnInterruptedRemovalKeepsTheLayerWhereItIsNotDone) {
  Record before;
  before.layers = {"a.gsl"};
  before.stacks["n"] = {Base(B(1)), Layer("a.gsl", B(2))};
  Record record;  // after: a.gsl gone, n back to its base
  // For a Remove, the pending record carries the layer list before the removal and n's whole
  // earlier stack, so settling can restore both.
  record.pending = Pending{Operation::kRemove, "a.gsl", {"a.gsl"},
                           {{"n", B(2), B(1), before.stacks["n"]}}};
  Record undone = record;
  // The library still shows a.gsl's B(2), so the removal did not happen and the earlier layers and
  // stack come back.
  Settle(&undone, {{"n", B(2)}});
  EXPECT_EQ(undone.layers, before.layers);
  EXPECT_EQ(undone.stacks, before.stacks);
  Record done = record;
  // B(1) is the base, so the removal counts as done and nothing remains recorded.
  Settle(&done, {{"n", B(1)}});
  EXPECT_TRUE(done.layers.empty());
  EXPECT_TRUE(done.stacks.empty());
}

// Remove of a.gsl from a stack, with what the library holds and whether
// the kept version can be read.
TEST(PlannerTest, RemoveDecidesFromTheStackAndTheLibrary) {
  struct Case {
    const char* what;
    Stack stack;
    Block library;
    bool readable;
    // kMergeEntry serves only as the marker for "no edit expected".
    Edit::Kind edit;  // kMergeEntry: no edit
    GobNote::Kind note;
    bool layer_stays;
  } cases[] = {
      {"on top: what it replaced comes back", {Base(B(1)), Layer("a.gsl", B(2))}, B(2), true,
       Edit::Kind::kPutBack, GobNote::Kind::kPutBack, false},
      {"on top, new: taken out", {Base(Block{}), Layer("a.gsl", B(2))}, B(2), true,
       Edit::Kind::kRemove, GobNote::Kind::kReplaced, false},
      {"a later layer holds it", {Base(B(1)), Layer("a.gsl", B(2), kStore), Layer("b.gsl", B(3))},
       B(3), true, Edit::Kind::kMergeEntry, GobNote::Kind::kLaterHolds, false},
      {"changed by another program", {Base(B(1)), Layer("a.gsl", B(2))}, B(9), true,
       Edit::Kind::kMergeEntry, GobNote::Kind::kLeft, false},
      {"what it replaced cannot be read", {Base(B(1)), Layer("a.gsl", B(2))}, B(2), false,
       Edit::Kind::kMergeEntry, GobNote::Kind::kLeft, true},
      {"taken out by another split: the base comes back",
       {Base(B(1)), {Origin::kLayer, "a.gsl", B(2), "", true}}, Block{}, true,
       Edit::Kind::kPutBack, GobNote::Kind::kPutBack, false},
      {"the same bytes were there before: they stay", {Base(B(2)), Layer("a.gsl", B(2))}, B(2),
       true, Edit::Kind::kMergeEntry, GobNote::Kind::kStays, false},
      {"the same bytes lie beneath in another layer", {Base(B(1)), Layer("b.gsl", B(2), kStore),
       Layer("a.gsl", B(2))}, B(2), true, Edit::Kind::kMergeEntry, GobNote::Kind::kStays, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Record record;
    // Both layers are listed so the cases that put b.gsl in the stack are consistent with the
    // record.
    record.layers = {"a.gsl", "b.gsl"};
    record.stacks["n"] = c.stack;
    Planner planner(record, {{"n", c.library}});
    // The callback returns why a kept version cannot be read, with an empty string meaning it can.
    // "gone" makes the put-back impossible, so the gob is left and a.gsl keeps its name in the
    // record.
    planner.Remove("a.gsl", [&](const Version&) { return c.readable ? "" : "gone"; });
    const Plan plan = planner.Finish();
    if (c.edit == Edit::Kind::kMergeEntry) {
      EXPECT_TRUE(plan.edits.empty());
    } else {
      ASSERT_EQ(plan.edits.size(), 1u);
      EXPECT_EQ(plan.edits[0].kind, c.edit);
    }
    // kReplaced marks the one case that expects no note: a new gob taken out cleanly.
    if (c.note == GobNote::Kind::kReplaced) {
      EXPECT_TRUE(plan.notes.empty());
    } else {
      ASSERT_EQ(plan.notes.size(), 1u);
      EXPECT_EQ(plan.notes[0].kind, c.note);
      EXPECT_EQ(plan.notes[0].gob, "n");
    }
    // The layer survives in the record exactly when it still owns a name.
    EXPECT_EQ(plan.record.HasLayer("a.gsl"), c.layer_stays);
    EXPECT_EQ(plan.record.NamesOf("a.gsl").empty(), !c.layer_stays);
    ASSERT_EQ(plan.outcomes.size(), 1u);  // every name once
  }
}

// Removing u.gsl, which the record does not know: only another program's
// version with exactly u.gsl's bytes comes out; nothing the library held
// before records began, nor a layer's gob, nor a name never seen.
TEST(PlannerTest, ALibraryTheRecordDoesNotKnowTakesOutOnlyWhatItProvablyPutIn) {
  struct Case {
    const char* what;
    // nullopt means the record has no stack for n at all.
    std::optional<Stack> stack;
    Block library;
    // u.gsl's bytes for n; only an outside version equal to these may come out. In "other bytes",
    // u holds B(4) against the outside B(3), so n is left.
    Block in_u;
    GobOutcome::Kind outcome;
    std::optional<Edit::Kind> edit;
  } cases[] = {
      {"never seen", std::nullopt, B(1), B(1), GobOutcome::Kind::kLeft, std::nullopt},
      {"the base", Stack{Base(B(1)), Layer("b.gsl", B(1))}, B(1), B(1), GobOutcome::Kind::kLeft,
       std::nullopt},
      {"a layer's", Stack{Base(B(1)), Layer("b.gsl", B(2))}, B(2), B(2), GobOutcome::Kind::kLeft,
       std::nullopt},
      {"another program's, u.gsl's bytes", Stack{Base(B(1)), {Origin::kOutside, "", B(3), "", false}},
       B(3), B(3), GobOutcome::Kind::kPutBack, Edit::Kind::kPutBack},
      {"another program's over nothing", Stack{Base(Block{}), {Origin::kOutside, "", B(3), "", false}},
       B(3), B(3), GobOutcome::Kind::kRemoved, Edit::Kind::kRemove},
      {"another program's, other bytes", Stack{Base(B(1)), {Origin::kOutside, "", B(3), "", false}},
       B(3), B(4), GobOutcome::Kind::kLeft, std::nullopt},
      {"changed since the record saw it", Stack{Base(B(1)), Layer("b.gsl", B(2))}, B(5), B(5),
       GobOutcome::Kind::kLeft, std::nullopt},
      {"before records, above a clean copy",
       Stack{{Origin::kOriginal, "", B(1), kStore, false}, Base(B(6))}, B(6), B(6),
       GobOutcome::Kind::kLeft, std::nullopt},
      {"not in the library", Stack{Base(B(1)), Layer("b.gsl", Block{})}, Block{}, B(7),
       GobOutcome::Kind::kNotPresent, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Record record;
    record.layers = {"b.gsl"};
    if (c.stack) record.stacks["n"] = *c.stack;
    Planner planner(record, {{"n", c.library}});
    SourceLibrary u;
    u.file = "u.gsl";
    u.gobs = {{"n", c.in_u}};
    // Every kept version is readable here, so outcomes depend only on the stack and the bytes.
    planner.RemoveUnknown(u, [](const Version&) { return ""; });
    const Plan plan = planner.Finish();
    ASSERT_EQ(plan.outcomes.size(), 1u);
    EXPECT_EQ(plan.outcomes[0].kind, c.outcome);
    EXPECT_EQ(plan.edits.size(), c.edit ? 1u : 0u);
    // The size check above may already have failed, so index only when an edit exists.
    if (c.edit && !plan.edits.empty()) {
      EXPECT_EQ(plan.edits[0].kind, *c.edit);
    }
    // A left gob carries exactly one note, whose text must start with "left as it is: ".
    if (c.outcome == GobOutcome::Kind::kLeft) {
      ASSERT_EQ(plan.notes.size(), 1u);
      EXPECT_EQ(plan.notes[0].text.rfind("left as it is: ", 0), 0u) << plan.notes[0].text;
    }
    // RemoveUnknown never adds or drops a recorded layer, since u.gsl was never one.
    EXPECT_EQ(plan.record.layers, record.layers);
  }
}

}  // namespace
}  // namespace kestav::layers
