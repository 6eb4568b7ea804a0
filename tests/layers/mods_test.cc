// Mods the way they really come, each case ending with velk.gsl compared gob
// by gob with the library as the simulator shipped it: mods that carry
// unchanged stock gobs, a mod never added (or whose Add was undone), a mod
// renamed after its Add, the backup put back by hand or by undo, a clean
// copy seeded over an earlier mod, a layer re-added empty, one file name
// from two folders, and reports whose figures add up. A Remove never takes
// out what velk.gsl held before a recorded Add.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "layers/layers_view.h"
#include "layers/recorded_batch.h"
#include "layers/undo.h"
#include "ops/batch.h"
#include "platform/backup.h"
#include "scenery.h"

namespace kestav::testing {
namespace {

using layers::RecordedMerge;
using layers::RecordedSplit;
namespace stdfs = std::filesystem;

// The stock library: twelve gobs, one with a dataLength other than its size.
std::vector<TestGob> StockGobs() {
  std::vector<TestGob> gobs;
  for (int i = 0; i < 12; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "1e06%02x.gob", 0x30 + i);
    gobs.push_back(PatternGob(name, 40 + 13 * static_cast<size_t>(i), static_cast<uint8_t>(i + 1),
                              i == 3 ? 30 : 0));
  }
  return gobs;
}

class ModsTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    stock_ = SceneryLibrary(StockGobs());
    WriteBytes(Lib(), stock_);
  }
  std::string Lib() const { return Path("velk.gsl"); }
  std::map<std::string, HeldGob> Held() const { return HeldGobs(ReadBytes(Lib())); }
  std::map<std::string, HeldGob> Stock() const { return HeldGobs(stock_); }
  // A mod: stock copies of `copies`, changed versions of `changed`, and new gobs.
  static Bytes Mod(const std::vector<int>& copies, const std::vector<int>& changed,
                   const std::vector<std::string>& added, uint8_t seed) {
    const std::vector<TestGob> stock = StockGobs();
    std::vector<TestGob> gobs;
    for (int i : copies) gobs.push_back(stock[static_cast<size_t>(i)]);
    for (int i : changed) gobs.push_back(PatternGob(stock[static_cast<size_t>(i)].name, 21 + i, seed));
    for (const std::string& name : added) gobs.push_back(PatternGob(name, 17, seed));
    return SceneryLibrary(gobs);
  }
  static int32_t Sum(const BatchReport& r) {
    int32_t n = 0;
    for (auto kind : {GobOutcome::Kind::kRemoved, GobOutcome::Kind::kPutBack,
                      GobOutcome::Kind::kLeft, GobOutcome::Kind::kNotPresent}) {
      n += r.Count(kind);
    }
    return n;
  }
  static std::vector<std::string> Noted(const BatchReport& r, GobNote::Kind kind) {
    std::vector<std::string> names;
    for (const GobNote& n : r.notes) {
      if (n.kind == kind) names.push_back(n.gob);
    }
    return names;
  }

  Bytes stock_;
};

TEST_F(ModsTest, AModThatCarriesStockGobsGivesThemBack) {
  WriteBytes(Path("airfield.gsl"), Mod({0, 2}, {1}, {"200000.gob"}, 9));
  const BatchReport added = RecordedMerge(Path("airfield.gsl"), Lib());
  ASSERT_TRUE(added.status.ok()) << added.status.Describe();
  EXPECT_EQ(added.Count(GobOutcome::Kind::kInPlace), 2);
  EXPECT_EQ(Noted(added, GobNote::Kind::kInPlace), (std::vector<std::string>{"1e0630.gob", "1e0632.gob"}));
  const BatchReport removed = RecordedSplit(Path("airfield.gsl"), Lib());
  ASSERT_TRUE(removed.status.ok()) << removed.status.Describe();
  EXPECT_EQ(Held(), Stock());
  EXPECT_EQ(Noted(removed, GobNote::Kind::kStays), (std::vector<std::string>{"1e0630.gob", "1e0632.gob"}));
  EXPECT_EQ(Sum(removed), 4);
}

TEST_F(ModsTest, AModNeverAddedTakesOutNothingTheLibraryHeld) {
  WriteBytes(Path("a.gsl"), Mod({}, {5}, {}, 3));
  ASSERT_TRUE(RecordedMerge(Path("a.gsl"), Lib()).status.ok());  // a record exists
  WriteBytes(Path("never.gsl"), Mod({0, 1}, {5, 6}, {"300000.gob"}, 4));
  const BatchReport removed = RecordedSplit(Path("never.gsl"), Lib());
  ASSERT_TRUE(removed.status.ok());
  EXPECT_EQ(removed.Count(GobOutcome::Kind::kLeft), 4);
  EXPECT_EQ(removed.Count(GobOutcome::Kind::kNotPresent), 1);
  EXPECT_EQ(Noted(removed, GobNote::Kind::kUnplaced),
            (std::vector<std::string>{"1e0630.gob", "1e0631.gob", "1e0636.gob"}));
  EXPECT_EQ(Noted(removed, GobNote::Kind::kLaterHolds), std::vector<std::string>{"1e0635.gob"});
  ASSERT_TRUE(RecordedSplit(Path("a.gsl"), Lib()).status.ok());
  EXPECT_EQ(Held(), Stock());
}

TEST_F(ModsTest, ARenamedModIsTheLayerItsGobsMatch) {
  WriteBytes(Path("airfield.gsl"), Mod({0}, {1, 2}, {"200000.gob"}, 9));
  ASSERT_TRUE(RecordedMerge(Path("airfield.gsl"), Lib()).status.ok());
  stdfs::rename(Path("airfield.gsl"), Path("airfield-v1.gsl"));
  const BatchReport removed = RecordedSplit(Path("airfield-v1.gsl"), Lib());
  ASSERT_TRUE(removed.status.ok());
  ASSERT_EQ(removed.notices.size(), 1u);
  EXPECT_NE(removed.notices[0].find("so it is taken as airfield.gsl"), std::string::npos);
  EXPECT_EQ(Held(), Stock());
  layers::LayersView view;
  ASSERT_TRUE(layers::ReadLayers(Lib(), &view).ok());
  EXPECT_TRUE(view.layers.empty());
}

TEST_F(ModsTest, OneFileNameFromTwoFoldersIsOneLayer) {
  stdfs::create_directories(Path("old"));
  stdfs::create_directories(Path("new"));
  WriteBytes(Path("old/a.gsl"), Mod({}, {1, 2}, {"200000.gob"}, 5));
  WriteBytes(Path("new/a.gsl"), Mod({}, {2, 3}, {}, 6));
  ASSERT_TRUE(RecordedMerge(Path("old/a.gsl"), Lib()).status.ok());
  const BatchReport again = RecordedMerge(Path("new/a.gsl"), Lib());
  ASSERT_TRUE(again.status.ok());
  // What only the old file held came out; the new one is the layer.
  auto held = Held();
  EXPECT_EQ(held.at("1e0631.gob"), Stock().at("1e0631.gob"));
  EXPECT_EQ(held.count("200000.gob"), 0u);
  layers::LayersView view;
  ASSERT_TRUE(layers::ReadLayers(Lib(), &view).ok());
  EXPECT_EQ(view.layers, std::vector<std::string>{"a.gsl"});
  ASSERT_TRUE(RecordedSplit(Path("old/a.gsl"), Lib()).status.ok());
  EXPECT_EQ(Held(), Stock());
}

TEST_F(ModsTest, ALayerReAddedEmptyComesOutWhole) {
  WriteBytes(Path("a.gsl"), Mod({0}, {1, 2}, {"200000.gob"}, 5));
  ASSERT_TRUE(RecordedMerge(Path("a.gsl"), Lib()).status.ok());
  WriteBytes(Path("a.gsl"), SceneryLibrary({}));
  const BatchReport again = RecordedMerge(Path("a.gsl"), Lib());
  ASSERT_TRUE(again.status.ok()) << again.status.Describe();
  EXPECT_EQ(again.count, 0);
  EXPECT_EQ(again.Count(GobOutcome::Kind::kPutBack) + again.Count(GobOutcome::Kind::kRemoved), 3);
  EXPECT_EQ(Held(), Stock());
  layers::LayersView view;
  ASSERT_TRUE(layers::ReadLayers(Lib(), &view).ok());
  EXPECT_TRUE(view.gobs.empty());
}

TEST_F(ModsTest, ACleanCopyOverAnEarlierModKeepsThatModsGob) {
  WriteBytes(Path("clean.gsl"), stock_);
  WriteBytes(Path("x.gsl"), Mod({}, {1}, {}, 7));
  WriteBytes(Path("a.gsl"), Mod({}, {1}, {}, 8));
  ASSERT_TRUE(Merge(Path("x.gsl"), Lib()).status.ok());  // without a record
  const auto with_x = Held();
  ASSERT_TRUE(RecordedMerge(Path("a.gsl"), Lib()).status.ok());
  std::vector<std::string> notices;
  ASSERT_TRUE(layers::SeedBase(Lib(), Path("clean.gsl"), &notices).ok());
  ASSERT_TRUE(RecordedSplit(Path("a.gsl"), Lib()).status.ok());
  EXPECT_EQ(Held(), with_x);  // x.gsl's gob, not the clean one
  // Added again through the record and removed, x.gsl gives the clean one back.
  ASSERT_TRUE(RecordedMerge(Path("x.gsl"), Lib()).status.ok());
  ASSERT_TRUE(RecordedSplit(Path("x.gsl"), Lib()).status.ok());
  EXPECT_EQ(Held(), Stock());
}

// The backup and the record are one generation: the backup put back by hand
// takes up the record of its moment, and undo puts both back.
TEST_F(ModsTest, TheBackupPutBackTakesUpItsRecord) {
  for (const bool by_hand : {true, false}) {
    SCOPED_TRACE(by_hand ? "by hand" : "by undo");
    WriteBytes(Lib(), stock_);
    stdfs::remove_all(Path("velk.gsl.kestav"));
    stdfs::remove(Path("velk.gsl.bak"));
    WriteBytes(Path("a.gsl"), Mod({0}, {1}, {"200000.gob"}, 5));
    for (bool add : {true, false}) {
      fs::BackupScope backup;
      const BatchReport r = add ? RecordedMerge(Path("a.gsl"), Lib()) : RecordedSplit(Path("a.gsl"), Lib());
      ASSERT_TRUE(r.status.ok()) << r.status.Describe();
    }
    const auto with_a = HeldGobs(ReadBytes(Path("velk.gsl.bak")));
    if (by_hand) {
      WriteBytes(Lib(), ReadBytes(Path("velk.gsl.bak")));
    } else {
      layers::UndoReport undone;
      ASSERT_TRUE(layers::Undo(Lib(), false, &undone).ok());
      EXPECT_TRUE(undone.with_record);
      EXPECT_EQ(HeldGobs(ReadBytes(Path("velk.gsl.bak"))), Stock());  // the undone state
    }
    EXPECT_EQ(Held(), with_a);
    const BatchReport removed = RecordedSplit(Path("a.gsl"), Lib());
    ASSERT_TRUE(removed.status.ok()) << removed.status.Describe();
    EXPECT_EQ(Held(), Stock());
  }
}

TEST_F(ModsTest, UndoRefusesABackupWithoutAGenerationAndPutsBackOneWithout) {
  WriteBytes(Path("a.gsl"), Mod({}, {1}, {}, 5));
  ASSERT_TRUE(RecordedMerge(Path("a.gsl"), Lib()).status.ok());
  WriteBytes(Path("velk.gsl.bak"), stock_);  // not kept by a recorded change
  layers::UndoReport r;
  const Bytes before = ReadBytes(Lib());
  const Status s = layers::Undo(Lib(), false, &r);
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.Describe().find("was not kept by a change through the record"), std::string::npos);
  EXPECT_EQ(ReadBytes(Lib()), before);
  // A library without a record has no generation to keep: the backup alone.
  stdfs::remove_all(Path("velk.gsl.kestav"));
  ASSERT_TRUE(layers::Undo(Lib(), false, &r).ok());
  EXPECT_EQ(ReadBytes(Lib()), stock_);
  EXPECT_EQ(ReadBytes(Path("velk.gsl.bak")), before);
}

// removed + put back + left + not present is the number of distinct names,
// in the real run and its dry run alike.
TEST_F(ModsTest, TheFiguresOfARemoveAddUp) {
  WriteBytes(Path("a.gsl"), Mod({0}, {1, 2}, {"200000.gob"}, 5));
  WriteBytes(Path("b.gsl"), Mod({}, {2}, {"200000.gob", "200001.gob"}, 6));
  ASSERT_TRUE(RecordedMerge(Path("a.gsl"), Lib()).status.ok());
  ASSERT_TRUE(RecordedMerge(Path("b.gsl"), Lib()).status.ok());
  WriteBytes(Path("u.gsl"), Mod({3}, {}, {"300000.gob"}, 7));
  struct Case {
    const char* library;
    int32_t names;
  } cases[] = {{"u.gsl", 2}, {"a.gsl", 4}, {"b.gsl", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    const layers::DryRun dry = layers::DryRunSplit(Path(c.library), Lib(), true);
    const BatchReport real = RecordedSplit(Path(c.library), Lib());
    ASSERT_TRUE(real.status.ok());
    EXPECT_EQ(Sum(real), c.names);
    EXPECT_EQ(Sum(dry.report), c.names);
    for (auto kind : {GobOutcome::Kind::kRemoved, GobOutcome::Kind::kPutBack,
                      GobOutcome::Kind::kLeft, GobOutcome::Kind::kNotPresent}) {
      EXPECT_EQ(dry.report.Count(kind), real.Count(kind));
    }
    // Every gob left says why.
    for (const GobOutcome& o : real.outcomes) {
      if (o.kind != GobOutcome::Kind::kLeft) continue;
      const bool said = std::any_of(real.notes.begin(), real.notes.end(),
                                    [&](const GobNote& n) { return n.gob == o.name; });
      EXPECT_TRUE(said) << o.name;
    }
  }
  EXPECT_EQ(Held(), Stock());
}

// 2 to 5 overlapping mods that carry stock copies, 30 to 80 steps of Add,
// Remove, re-Add of a changed file and renames; then every mod comes out, in
// a random order, and velk.gsl is the stock library again, gob by gob.
TEST_F(ModsTest, RandomHistoriesEndAsStock) {
  // KESTAV_HISTORIES runs more of them. Under Wine, where every file call
  // is slow, 5 unless told.
  const char* more = std::getenv("KESTAV_HISTORIES");
#ifdef _WIN32
  const uint32_t usual = 5;
#else
  const uint32_t usual = 20;
#endif
  const uint32_t histories = more ? static_cast<uint32_t>(std::strtoul(more, nullptr, 10)) : usual;
  for (uint32_t seed = 1; seed <= histories; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
    WriteBytes(Lib(), stock_);
    stdfs::remove_all(Path("velk.gsl.kestav"));
    const int mods = 2 + pick(4);
    std::vector<std::string> files;
    auto make = [&](int mod) {
      std::vector<int> copies, changed;
      std::vector<std::string> added;
      for (int i = 0; i < 12; ++i) {
        const int r = pick(10);
        if (r < 3) copies.push_back(i);  // 30% stock copies
        else if (r < 5) changed.push_back(i);
      }
      for (int k = pick(3); k-- > 0;) added.push_back("2" + std::to_string(mod) + "000" + std::to_string(k) + ".gob");
      return Mod(copies, changed, added, static_cast<uint8_t>(pick(250)));
    };
    for (int m = 0; m < mods; ++m) {
      files.push_back("mod" + std::to_string(m) + ".gsl");
      WriteBytes(Path(files.back()), make(m));
    }
    const int steps = 30 + pick(51);
    for (int step = 0; step < steps; ++step) {
      const int m = pick(mods);
      const std::string path = Path(files[static_cast<size_t>(m)]);
      // The first Add starts the record; without one a Remove splits as
      // the exported split does.
      switch (step == 0 ? 0 : pick(5)) {
        case 0:
        case 1: ASSERT_TRUE(RecordedMerge(path, Lib()).status.ok()); break;
        case 2: ASSERT_TRUE(RecordedSplit(path, Lib()).status.ok()); break;
        case 3: WriteBytes(path, make(m)); break;  // its author changed it
        case 4: {  // renamed, as people do to keep versions
          const std::string renamed = "mod" + std::to_string(m) + "-v" + std::to_string(step) + ".gsl";
          stdfs::rename(path, Path(renamed));
          files[static_cast<size_t>(m)] = renamed;
          break;
        }
      }
    }
    std::vector<size_t> order(files.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    for (size_t i : order) ASSERT_TRUE(RecordedSplit(Path(files[i]), Lib()).status.ok());
    // Layers whose file was changed after a rename are gone by name only.
    layers::LayersView view;
    ASSERT_TRUE(layers::ReadLayers(Lib(), &view).ok());
    for (const std::string& layer : view.layers) {
      ASSERT_TRUE(RecordedSplit(Path(layer), Lib()).status.ok());
    }
    ASSERT_TRUE(layers::ReadLayers(Lib(), &view).ok());
    EXPECT_TRUE(view.layers.empty());
    EXPECT_EQ(Held(), Stock());
    for (const std::string& f : files) stdfs::remove(Path(f));
  }
}

}  // namespace
}  // namespace kestav::testing
