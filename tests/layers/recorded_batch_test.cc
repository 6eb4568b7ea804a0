// The window's Add and Remove through the record of layers, on real files:
// a Remove gives back exactly what the Add replaced, both sizes and every
// byte, whatever came in between; what it cannot give back it leaves and
// names; the record itself is checked before it is trusted.
#include "layers/recorded_batch.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "container/entry_insert.h"
#include "ops/batch.h"
#include "layers/layers_view.h"
#include "layers/record_folder.h"
#include "scenery.h"

namespace kestav::testing {
namespace {

using layers::RecordedMerge;
using layers::RecordedSplit;
namespace stdfs = std::filesystem;

class RecordedBatchTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // 1e0631.gob has a dataLength other than its dataSize: a Remove must
    // put back both, and the bytes past dataLength, as they were.
    original_ = SceneryLibrary({PatternGob("1e0630.gob", 100, 1), PatternGob("1e0631.gob", 70, 2, 40),
                                PatternGob("1f0630.gob", 33, 3)});
    WriteBytes(Lib(), original_);
    WriteBytes(Path("a.gsl"), SceneryLibrary({PatternGob("1e0631.gob", 90, 10),
                                              PatternGob("1e0632.gob", 20, 11)}));
    WriteBytes(Path("b.gsl"), SceneryLibrary({PatternGob("1e0631.gob", 64, 20),
                                              PatternGob("1f0630.gob", 12, 21),
                                              PatternGob("1e0632.gob", 30, 22)}));
  }
  std::string Lib() const { return Path("velk.gsl"); }
  std::map<std::string, HeldGob> Held() const { return HeldGobs(ReadBytes(Lib())); }
  static std::vector<std::string> Names(const BatchReport& r, GobNote::Kind kind) {
    std::vector<std::string> names;
    for (const GobNote& n : r.notes) {
      if (n.kind == kind) names.push_back(n.gob);
    }
    return names;
  }

  Bytes original_;
};

TEST_F(RecordedBatchTest, RemoveGivesBackWhatAddReplaced) {
  // The same library as Merge makes, byte for byte.
  WriteBytes(Path("merged.gsl"), original_);
  ASSERT_TRUE(kestav::Merge(Path("a.gsl"), Path("merged.gsl")).status.ok());
  const BatchReport added = RecordedMerge(Path("a.gsl"), Lib());
  ASSERT_TRUE(added.status.ok()) << added.status.Describe();
  EXPECT_EQ(ReadBytes(Lib()), ReadBytes(Path("merged.gsl")));
  EXPECT_EQ(added.count, 2);
  EXPECT_EQ(added.replaced, 1);
  EXPECT_EQ(added.added, 1);
  EXPECT_EQ(Names(added, GobNote::Kind::kReplaced), std::vector<std::string>{"1e0631.gob"});
  EXPECT_EQ(added.notes[0].text, "the earlier gob is kept and comes back when a.gsl is removed");

  const BatchReport removed = RecordedSplit(Path("a.gsl"), Lib());
  ASSERT_TRUE(removed.status.ok()) << removed.status.Describe();
  EXPECT_EQ(Held(), HeldGobs(original_));
  EXPECT_EQ(Names(removed, GobNote::Kind::kPutBack), std::vector<std::string>{"1e0631.gob"});
  // Nothing is left in the record, nor kept for it.
  layers::LayersView view;
  ASSERT_TRUE(layers::ReadLayers(Lib(), &view).ok());
  EXPECT_TRUE(view.layers.empty());
  EXPECT_TRUE(view.gobs.empty());
  EXPECT_EQ(ReadTree(Path("velk.gsl.kestav")).size(), 1u);  // record.json alone
}

TEST_F(RecordedBatchTest, LayersComeOutInAnyOrder) {
  ASSERT_TRUE(RecordedMerge(Path("a.gsl"), Lib()).status.ok());
  const BatchReport b = RecordedMerge(Path("b.gsl"), Lib());
  ASSERT_TRUE(b.status.ok());
  for (const GobNote& n : b.notes) {
    if (n.gob == "1e0631.gob") {
      EXPECT_EQ(n.other, "a.gsl");  // a.gsl's gob is what b.gsl replaced
    }
  }
  // a.gsl goes first: b.gsl's gobs stay, and later give back what lay
  // beneath a.gsl's.
  const BatchReport a_out = RecordedSplit(Path("a.gsl"), Lib());
  ASSERT_TRUE(a_out.status.ok());
  EXPECT_EQ(Names(a_out, GobNote::Kind::kLaterHolds),
            (std::vector<std::string>{"1e0631.gob", "1e0632.gob"}));
  EXPECT_EQ(HeldGobs(ReadBytes(Lib())).at("1e0631.gob").block, Pattern(64, 20));
  ASSERT_TRUE(RecordedSplit(Path("b.gsl"), Lib()).status.ok());
  EXPECT_EQ(Held(), HeldGobs(original_));
}

TEST_F(RecordedBatchTest, AGobChangedByAnotherProgramIsLeftAndNamed) {
  ASSERT_TRUE(RecordedMerge(Path("a.gsl"), Lib()).status.ok());
  // Another program (the exports, say) puts its own 1e0631.gob in.
  WriteBytes(Path("other.gsl"), SceneryLibrary({PatternGob("1e0631.gob", 8, 99)}));
  ASSERT_TRUE(Merge(Path("other.gsl"), Lib()).status.ok());
  const BatchReport removed = RecordedSplit(Path("a.gsl"), Lib());
  ASSERT_TRUE(removed.status.ok());
  EXPECT_EQ(Names(removed, GobNote::Kind::kLeft), std::vector<std::string>{"1e0631.gob"});
  EXPECT_NE(removed.notes[0].text.find("another program changed it"), std::string::npos);
  auto held = Held();
  EXPECT_EQ(held.at("1e0631.gob").block, Pattern(8, 99));
  EXPECT_EQ(held.count("1e0632.gob"), 0u);
  // The version it hid stays kept, and the record says the library differs.
  layers::LayersView view;
  ASSERT_TRUE(layers::ReadLayers(Lib(), &view).ok());
  ASSERT_EQ(view.gobs.size(), 1u);
  EXPECT_FALSE(view.gobs[0].matches);
}

TEST_F(RecordedBatchTest, APlainSplitTakesEveryNameOutAndMendsTheRecord) {
  ASSERT_TRUE(RecordedMerge(Path("a.gsl"), Lib()).status.ok());
  WriteBytes(Path("u.gsl"), SceneryLibrary({PatternGob("1e0631.gob", 5, 50), PatternGob("1e0630.gob", 5, 51)}));
  const BatchReport split = layers::PlainSplit(Path("u.gsl"), Lib());
  ASSERT_TRUE(split.status.ok());
  // As Split does: both names go.
  EXPECT_EQ(Held().count("1e0631.gob") + Held().count("1e0630.gob"), 0u);
  EXPECT_EQ(split.Count(GobOutcome::Kind::kRemoved), 2);
  // The record is told where it has seen the name.
  EXPECT_EQ(Names(split, GobNote::Kind::kTakenOut), std::vector<std::string>{"1e0631.gob"});
  // Removing a.gsl gives back the base of the gob that went with u.gsl.
  ASSERT_TRUE(RecordedSplit(Path("a.gsl"), Lib()).status.ok());
  EXPECT_EQ(Held().at("1e0631.gob"), HeldGobs(original_).at("1e0631.gob"));
  EXPECT_EQ(Held().count("1e0630.gob"), 0u);  // the plain split gave nothing back
}

TEST_F(RecordedBatchTest, AddingALayerAgainReplacesIt) {
  ASSERT_TRUE(RecordedMerge(Path("a.gsl"), Lib()).status.ok());
  ASSERT_TRUE(RecordedMerge(Path("b.gsl"), Lib()).status.ok());
  // a.gsl changed: 1e0632.gob dropped, 1e0631.gob new bytes.
  WriteBytes(Path("a.gsl"), SceneryLibrary({PatternGob("1e0631.gob", 50, 30)}));
  ASSERT_TRUE(RecordedMerge(Path("a.gsl"), Lib()).status.ok());
  layers::LayersView view;
  ASSERT_TRUE(layers::ReadLayers(Lib(), &view).ok());
  EXPECT_EQ(view.layers, (std::vector<std::string>{"b.gsl", "a.gsl"}));
  EXPECT_EQ(Held().at("1e0631.gob").block, Pattern(50, 30));
  EXPECT_EQ(Held().at("1e0632.gob").block, Pattern(30, 22));  // b.gsl's, as before
  ASSERT_TRUE(RecordedSplit(Path("a.gsl"), Lib()).status.ok());
  EXPECT_EQ(Held().at("1e0631.gob").block, Pattern(64, 20));  // b.gsl's comes back
  ASSERT_TRUE(RecordedSplit(Path("b.gsl"), Lib()).status.ok());
  EXPECT_EQ(Held(), HeldGobs(original_));
}

TEST_F(RecordedBatchTest, ALayerWhoseFileIsGoneComesOutAndAChangedOneIsSaid) {
  ASSERT_TRUE(RecordedMerge(Path("a.gsl"), Lib()).status.ok());
  ASSERT_TRUE(RecordedMerge(Path("b.gsl"), Lib()).status.ok());
  WriteBytes(Path("b.gsl"), SceneryLibrary({PatternGob("1e0631.gob", 1, 1)}));
  const BatchReport b = RecordedSplit(Path("b.gsl"), Lib());
  ASSERT_TRUE(b.status.ok());
  ASSERT_EQ(b.notices.size(), 1u);
  EXPECT_NE(b.notices[0].find("b.gsl has changed since it was added"), std::string::npos);
  stdfs::remove(Path("a.gsl"));
  const BatchReport a = RecordedSplit(Path("a.gsl"), Lib());
  ASSERT_TRUE(a.status.ok()) << a.status.Describe();
  EXPECT_EQ(a.count, 2);  // the names the record holds for it
  EXPECT_EQ(Held(), HeldGobs(original_));
}

TEST_F(RecordedBatchTest, ItsOwnBytesInPlaceStayAndAreSaidSo) {
  // a.gsl was merged before the record was kept: its gobs may as well be
  // the library's own, so its Remove leaves them.
  ASSERT_TRUE(Merge(Path("a.gsl"), Lib()).status.ok());
  const Bytes merged = ReadBytes(Lib());
  const BatchReport again = RecordedMerge(Path("a.gsl"), Lib());
  ASSERT_TRUE(again.status.ok());
  EXPECT_EQ(Names(again, GobNote::Kind::kInPlace), (std::vector<std::string>{"1e0631.gob", "1e0632.gob"}));
  EXPECT_EQ(again.Count(GobOutcome::Kind::kInPlace), 2);
  EXPECT_EQ(ReadBytes(Lib()), merged);
  const BatchReport removed = RecordedSplit(Path("a.gsl"), Lib());
  EXPECT_EQ(Names(removed, GobNote::Kind::kStays), (std::vector<std::string>{"1e0631.gob", "1e0632.gob"}));
  EXPECT_EQ(ReadBytes(Lib()), merged);
}

TEST_F(RecordedBatchTest, ACleanCopySeedsTheBase) {
  // a.gsl was merged before the record was kept; a clean copy is at hand.
  WriteBytes(Path("clean.gsl"), original_);
  ASSERT_TRUE(Merge(Path("a.gsl"), Lib()).status.ok());
  std::vector<std::string> notices;
  ASSERT_TRUE(layers::SeedBase(Lib(), Path("clean.gsl"), &notices).ok());
  const BatchReport again = RecordedMerge(Path("a.gsl"), Lib());
  ASSERT_TRUE(again.status.ok());
  EXPECT_TRUE(Names(again, GobNote::Kind::kInPlace).empty());  // taken as its own
  ASSERT_TRUE(RecordedSplit(Path("a.gsl"), Lib()).status.ok());
  EXPECT_EQ(Held(), HeldGobs(original_));
}

TEST_F(RecordedBatchTest, AKeptBlockThatIsDamagedIsNotPutBack) {
  ASSERT_TRUE(RecordedMerge(Path("a.gsl"), Lib()).status.ok());
  const auto tree = ReadTree(Path("velk.gsl.kestav"));
  for (const auto& [name, bytes] : tree) {
    if (name == "record.json") continue;
    Bytes damaged = bytes;
    damaged.back() ^= 1;  // the last byte of the kept block
    WriteBytes(Path("velk.gsl.kestav/" + name), damaged);
  }
  const BatchReport removed = RecordedSplit(Path("a.gsl"), Lib());
  ASSERT_TRUE(removed.status.ok());
  ASSERT_EQ(Names(removed, GobNote::Kind::kLeft), std::vector<std::string>{"1e0631.gob"});
  EXPECT_NE(removed.notes[0].text.find("cannot be put back"), std::string::npos);
  EXPECT_EQ(Held().at("1e0631.gob").block, Pattern(90, 10));  // a.gsl's stays
  EXPECT_EQ(Held().count("1e0632.gob"), 0u);
  layers::LayersView view;
  ASSERT_TRUE(layers::ReadLayers(Lib(), &view).ok());
  EXPECT_EQ(view.layers, std::vector<std::string>{"a.gsl"});  // it keeps that name
}

TEST_F(RecordedBatchTest, ADamagedRecordStopsEverything) {
  ASSERT_TRUE(RecordedMerge(Path("a.gsl"), Lib()).status.ok());
  WriteText(layers::RecordFolder(Lib()).RecordPath(), "{\"format\": \"kestav layers\", \"version\": 2");
  const Bytes before = ReadBytes(Lib());
  for (const BatchReport& r : {RecordedMerge(Path("b.gsl"), Lib()), RecordedSplit(Path("a.gsl"), Lib())}) {
    EXPECT_TRUE(r.failed_whole);
    EXPECT_NE(r.status.Describe().find("record.json: damaged record of layers: not JSON"),
              std::string::npos) << r.status.Describe();
  }
  EXPECT_EQ(ReadBytes(Lib()), before);
}

TEST_F(RecordedBatchTest, ADryRunChangesAndMakesNoFile) {
  ASSERT_TRUE(RecordedMerge(Path("a.gsl"), Lib()).status.ok());
  const auto before = ReadTree(dir());
  const auto entries = [&] {
    std::vector<std::string> names;
    for (const auto& e : stdfs::recursive_directory_iterator(dir())) names.push_back(e.path().string());
    return names;
  };
  const auto names_before = entries();
  const layers::DryRun merge = layers::DryRunMerge(Path("b.gsl"), Lib(), true);
  const layers::DryRun split = layers::DryRunSplit(Path("a.gsl"), Lib(), true);
  const layers::DryRun fresh = layers::DryRunMerge(Path("b.gsl"), Path("other.gsl"), false);
  EXPECT_TRUE(merge.report.status.ok());
  EXPECT_EQ(merge.report.replaced, 3);
  EXPECT_EQ(split.gobs.size(), 2u);
  EXPECT_TRUE(fresh.report.failed_whole);  // no such library
  EXPECT_EQ(ReadTree(dir()), before);
  EXPECT_EQ(entries(), names_before);
}

}  // namespace
}  // namespace kestav::testing
