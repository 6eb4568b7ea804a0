// The layout and mission pipelines: each step runs only after the one before
// succeeded, outputs are written by the last step alone, and no scratch file
// is left behind.
#include <gtest/gtest.h>

#include "container/entry_insert.h"
#include "container/entry_read.h"
#include "geo/gob_to_layout.h"
#include "geo/layout_to_gob.h"
#include "mission/mission_writer.h"
#include "ops/pipelines.h"
#include "platform/byte_stream.h"

#include <cerrno>
#include <cstdio>
#include "platform/fault_injection.h"
#include "support/test_support.h"

namespace kestav {
namespace {

using testing::Exists;
using testing::ReadBytes;
using testing::ReadText;
using testing::WriteText;

// Each test starts from a two-object layout, its gob, and velk.gsl, a byte copy of that gob used
// as a one-entry library; name_ is the gob's stored name.
class PipelineTest : public testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    WriteText(Path("base.lay"),
              "V1.0,N35 30.0000,E139 15.0000\r\nhut,100.0,200.0,90.0\r\ntower,-50.0,-20.0,270.0\r\n");
    // A fatal failure here stops SetUp, and gtest then skips the test body, which relies on
    // base.gob and name_.
    ASSERT_TRUE(Lay2Gob(Path("base.lay"), Path("base.gob")).ok());
    std::string name;
    ASSERT_TRUE(ReadGobName(Path("base.gob"), &name).ok());
    name_ = name;
    // velk.gsl starts as the gob file itself, which the tests read as a library of one entry.
    testing::WriteBytes(Path("velk.gsl"), ReadBytes(Path("base.gob")));
  }
  void ExpectNoScratchFiles() {
    for (const char* f : {"tkgob0.tmp", "tkgob1.tmp", "tkgob2.tmp", "tkgob0.gsl", "tkgob0.hed"}) {
      EXPECT_FALSE(Exists(Scratch(f))) << f;
    }
  }
  std::string name_;
};

TEST_F(PipelineTest, ExtractionsEqualTheirSteps) {
  // Each pipeline must equal its steps run by hand: the layout must match Gob2Lay on base.gob, and
  // the mission must match Lay2Mis on that layout with the same title.
  ASSERT_TRUE(ExtractLayout(name_, Path("velk.gsl"), Path("x.lay")).ok());
  ASSERT_TRUE(Gob2Lay(Path("base.gob"), Path("step.lay")).ok());
  EXPECT_EQ(ReadText(Path("x.lay")), ReadText(Path("step.lay")));

  ASSERT_TRUE(ExtractMission(name_, Path("velk.gsl"), Path("x.mis"), "Bridge test").ok());
  ASSERT_TRUE(Lay2Mis(Path("step.lay"), Path("step.mis"), "Bridge test").ok());
  EXPECT_EQ(ReadText(Path("x.mis")), ReadText(Path("step.mis")));

  // An empty layer name leaves out the scenery_layer line; a given one is written right before the
  // date line, with CRLF between them.
  ASSERT_TRUE(ExtractMissionHead(name_, Path("velk.gsl"), Path("h.mis"), "T", "").ok());
  EXPECT_EQ(ReadText(Path("h.mis")).find("scenery_layer"), std::string::npos);
  ASSERT_TRUE(ExtractMissionHead(name_, Path("velk.gsl"), Path("h.mis"), "T", "layer2").ok());
  EXPECT_NE(ReadText(Path("h.mis")).find("scenery_layer=layer2\r\ndate="), std::string::npos);
  ExpectNoScratchFiles();
}

TEST_F(PipelineTest, AFailedFirstStepLeavesTheOutputUntouched) {
  // Each status is taken when the array is built, so all five calls run before any check; keep.txt
  // is the output in every case and must still read mine.
  WriteText(Path("keep.txt"), "mine");
  struct Case {
    const char* what;
    Status status;
  } cases[] = {
      {"layout of a missing gob", ExtractLayout("000000.gob", Path("velk.gsl"), Path("keep.txt"))},
      {"mission of a missing library", ExtractMission(name_, Path("none.gsl"), Path("keep.txt"), "t")},
      {"head of a missing gob", ExtractMissionHead("x", Path("velk.gsl"), Path("keep.txt"), "", "")},
      {"merge of a missing gob", MergeGobs(Path("keep.txt"), Path("none.gob"), Path("base.gob"))},
      {"merge of a missing layout", MergeLayouts(Path("none.lay"), Path("base.lay"), Path("keep.txt"))},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.status.ok()) << c.what;
    EXPECT_EQ(ReadText(Path("keep.txt")), "mine") << c.what;
  }
  // The mission run against none.gsl must not create that library.
  EXPECT_FALSE(Exists(Path("none.gsl")));
  ExpectNoScratchFiles();
}

TEST_F(PipelineTest, InsertLayoutReplacesOrAddsTheGob) {
  // The same layout moved: the gob keeps its name and replaces the old one.
  WriteText(Path("moved.lay"), "V1.0,N35 30.0000,E139 15.0000\r\nhut,100.0,201.0,90.0\r\n");
  // Inserting the moved layout replaces rather than adds: the library keeps one entry, whose bytes
  // equal Lay2Gob of the same layout.
  Status inserted = InsertLayout(Path("velk.gsl"), Path("moved.lay"));
  ASSERT_TRUE(inserted.ok()) << inserted.Describe() << " fault " << static_cast<int>(inserted.fault()) << " errno " << inserted.error_number();
  EXPECT_EQ(ReadEntryCount(Path("velk.gsl")), 1);
  ASSERT_TRUE(Lay2Gob(Path("moved.lay"), Path("moved.gob")).ok());
  ASSERT_TRUE(GetGob(name_, Path("velk.gsl"), Path("back.gob")).ok());
  EXPECT_EQ(ReadBytes(Path("back.gob")), ReadBytes(Path("moved.gob")));

  // A layout elsewhere adds a gob in name order.
  WriteText(Path("south.lay"), "V1.0,S33 54.0000,W70 36.0000\r\nmast,0.0,0.0,-45.0\r\n");
  // The southern layout gives a second name, and the two must come back in ascending order as the
  // expected names show.
  ASSERT_TRUE(InsertLayout(Path("velk.gsl"), Path("south.lay")).ok());
  char first[21] = {}, second[21] = {};
  ReadEntryName(0, Path("velk.gsl"), first);
  ReadEntryName(1, Path("velk.gsl"), second);
  EXPECT_STREQ(first, "1e0630.gob");
  EXPECT_STREQ(second, "e34cdc.gob");

  // A missing library fails without being created, and an empty layout fails without changing the
  // library.
  EXPECT_FALSE(InsertLayout(Path("none.gsl"), Path("south.lay")).ok());
  EXPECT_FALSE(Exists(Path("none.gsl")));
  WriteText(Path("empty.lay"), "");
  testing::Bytes before = ReadBytes(Path("velk.gsl"));
  EXPECT_FALSE(InsertLayout(Path("velk.gsl"), Path("empty.lay")).ok());
  EXPECT_EQ(ReadBytes(Path("velk.gsl")), before);
  ExpectNoScratchFiles();
}

TEST_F(PipelineTest, AFailedInsertionNeverCostsTheLibraryItsGob) {
  WriteText(Path("moved.lay"), "V1.0,N35 30.0000,E139 15.0000\r\nhut,100.0,201.0,90.0\r\n");
  const testing::Bytes before = ReadBytes(Path("velk.gsl"));
  bool done = false;
  // Fails the nth write with ENOSPC for n = 1, 2, and so on, and requires every failed run to
  // leave velk.gsl as it was; once the nth write is never reached, the fault did not fire, so that
  // run had to succeed and the loop ends.
  for (uint64_t nth = 1; !done; ++nth) {
    os::ArmFault({os::Call::kWrite, nth, ENOSPC});
    done = InsertLayout(Path("velk.gsl"), Path("moved.lay")).ok();
    // This is read before DisarmFault, and tells whether the run made at least n writes and so met
    // the fault.
    const bool reached = os::CallsSinceArmed(os::Call::kWrite) >= nth;
    os::DisarmFault();
    if (!done) {
      ASSERT_EQ(ReadBytes(Path("velk.gsl")), before) << nth;
    }
    if (!reached) break;
  }
  // The run that got past every armed fault replaced the gob: still one entry, but with new bytes.
  EXPECT_TRUE(done);
  EXPECT_EQ(ReadEntryCount(Path("velk.gsl")), 1);
  EXPECT_NE(ReadBytes(Path("velk.gsl")), before);
}

TEST_F(PipelineTest, MergesCarryEveryObjectOfBothInputs) {
  // Merging base.gob with itself yields the first input's objects and then the second's, so hut is
  // at 0 and at 2.
  ASSERT_TRUE(MergeGobs(Path("twice.gob"), Path("base.gob"), Path("base.gob")).ok());
  std::vector<geo::LayoutObject> objects;
  ASSERT_TRUE(ReadGobObjects(Path("twice.gob"), &objects).ok());
  ASSERT_EQ(objects.size(), 4u);
  EXPECT_EQ(objects[0].name, "hut");
  EXPECT_EQ(objects[2].name, "hut");

  ASSERT_TRUE(MergeLayouts(Path("base.lay"), Path("base.lay"), Path("twice.lay")).ok());
  std::string text = ReadText(Path("twice.lay"));
  // rfind from position 0 only matches at the start, so this checks that the merged layout begins
  // with this header and first object.
  EXPECT_EQ(text.rfind("V1.0,N35 30.0486,E139 15.0166\r\nhut,75.0,110.0,90.0\r\n", 0), 0u) << text;
  ExpectNoScratchFiles();
}

// An entry whose block reaches far past the end of the library, as a
// damaged directory gives: extraction completes the gob file with zeros by
// growing it, the pipelines read the records without writing that tail (a
// record's length of zeros at most), and
// a length that no gob file can hold is refused, naming library, gob and
// field.
TEST_F(PipelineTest, DamagedEntriesAreAnsweredFromWhatTheLibraryHolds) {
  testing::Bytes library = ReadBytes(Path("base.gob"));
  // Bytes 28 and 32 hold the single entry's dataSize and dataLength, and the block starts at 64,
  // so real_length is the gob's true data length.
  const uint32_t real_length = testing::GetLE32(library, 32);
  auto damaged = [&](uint32_t length) {
    testing::PutLE32(library, 28, length);  // dataSize
    testing::PutLE32(library, 32, length);  // dataLength
    testing::WriteBytes(Path("velk.gsl"), library);
  };
  ASSERT_TRUE(Gob2Lay(Path("base.gob"), Path("step.lay")).ok());

  damaged(0xFFFFFF00u);
  ASSERT_TRUE(GetGob(name_, Path("velk.gsl"), Path("x.gob")).ok());
  io::FileReader gob;
  ASSERT_TRUE(gob.Open(Path("x.gob")).ok());
  // The damaged length 0xFFFFFF00 plus the 64-byte head gives 0xFFFFFF40, which is both the file's
  // size and its fileSize at byte 16.
  EXPECT_EQ(gob.size(), 0xFFFFFF40u);
  uint8_t head[64], end[16];
  ASSERT_TRUE(gob.ReadAt(0, head, sizeof head).ok());
  EXPECT_EQ(testing::GetLE32(testing::Bytes(head, head + 64), 16), 0xFFFFFF40u);  // fileSize
  testing::Bytes block(real_length);
  ASSERT_TRUE(gob.ReadAt(64, block.data(), block.size()).ok());
  // The block starts with the library's own bytes, from 64 to its end.
  EXPECT_EQ(block, testing::Bytes(library.begin() + 64, library.end()));
  ASSERT_TRUE(gob.ReadAt(gob.size() - sizeof end, end, sizeof end).ok());
  // The last 16 bytes, far past what the library holds, are zeros.
  EXPECT_EQ(testing::Bytes(end, end + 16), testing::Bytes(16, 0));
  gob.Close();
  std::remove(Path("x.gob").c_str());  // 4 GiB, if sparse

  // The pipelines still give the undamaged layout, so they read only the records the library
  // holds.
  ASSERT_TRUE(ExtractLayout(name_, Path("velk.gsl"), Path("x.lay")).ok());
  EXPECT_EQ(ReadText(Path("x.lay")), ReadText(Path("step.lay")));
  EXPECT_TRUE(ExtractMission(name_, Path("velk.gsl"), Path("x.mis"), "T").ok());
  EXPECT_TRUE(ExtractMissionHead(name_, Path("velk.gsl"), Path("h.mis"), "T", "").ok());
  ExpectNoScratchFiles();

  // 0xFFFFFFE0 is 4294967264, and with the 64-byte head the fileSize would pass 2^32, so each step
  // refuses with this message naming library, gob and field.
  damaged(0xFFFFFFE0u);
  const std::string why = Path("velk.gsl") + ": not a library: the dataLength of gob " + name_ +
                          ", 4294967264, is too large for a gob file (its fileSize would pass 4 GiB)";
  EXPECT_EQ(GetGob(name_, Path("velk.gsl"), Path("y.gob")).Describe(), why);
  // GetGob's refusal leaves y.gob reading as zero bytes, and ExtractLayout does not create y.lay.
  EXPECT_EQ(ReadBytes(Path("y.gob")).size(), 0u);
  EXPECT_EQ(ExtractLayout(name_, Path("velk.gsl"), Path("y.lay")).Describe(), why);
  EXPECT_FALSE(Exists(Path("y.lay")));
  ExpectNoScratchFiles();
}

}  // namespace
}  // namespace kestav
