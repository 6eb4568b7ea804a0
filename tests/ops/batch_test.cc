// Merge, split and the gob lists, as the window and other tools use them.
#include <gtest/gtest.h>

#include "container/entry_read.h"
#include "ops/batch.h"
#include "ops/gob_list.h"
#include "support/test_support.h"

namespace kestav {
namespace {

using testing::Bytes;
using testing::Exists;
using testing::ReadBytes;
using testing::WriteBytes;
using testing::WriteText;

// A library of the given gobs, each block a pattern seeded by `seed`.
Bytes Library(const std::vector<std::string>& names, uint8_t seed) {
  std::vector<testing::RawEntry> entries;
  Bytes data(8, 0);
  // Offsets are file positions, each the block's place in data plus base, so the data is taken to
  // start after a 24-byte head and 32 bytes per directory entry; with three names base is 120.
  uint32_t base = static_cast<uint32_t>(24 + 32 * names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    // Pads data to the next multiple of 32 before each block, counted from the data start: with
    // three names the blocks land at data 32, 64 and 96, which are file offsets 152, 184 and 216.
    data.resize((data.size() + 31) & ~size_t{31}, 0);
    // Block sizes grow by 10 per name (20, 30, 40 and so on), and both size fields of the entry
    // get that same number.
    uint32_t n = static_cast<uint32_t>(20 + 10 * i);
    entries.push_back({base + static_cast<uint32_t>(data.size()), n, n, names[i]});
    // Seeding with seed + i makes a gob's bytes depend on its place and on the library's seed, so
    // the same name in two libraries built with different seeds differs and a replacement can be
    // seen.
    Bytes block = testing::Pattern(n, static_cast<uint8_t>(seed + i));
    data.insert(data.end(), block.begin(), block.end());
  }
  return testing::RawContainer(entries, data);
}

// Collects the directory names in stored order through the entry readers, using a zeroed 21-byte
// buffer; a count of zero or less gives an empty list.
std::vector<std::string> Names(const std::string& library) {
  std::vector<std::string> names;
  char buf[21] = {};
  for (int32_t i = 0; i < ReadEntryCount(library); ++i) {
    ReadEntryName(i, library, buf);
    names.emplace_back(buf);
  }
  return names;
}

class BatchTest : public testing::TempDirTest {
 protected:
  // Fails for each of these scratch names still present under Scratch(), so a test can check that
  // a step, failed or not, left none behind.
  void ExpectNoScratchFiles() {
    for (const char* name : {"tkgob0.tmp", "tkgob1.tmp", "tkgob2.tmp", "tkgob0.gsl", "tkgob0.hed"}) {
      EXPECT_FALSE(Exists(Scratch(name))) << name;
    }
  }
  // Extracts one gob to probe.gob and returns its bytes; the file is overwritten on each call, so
  // only the returned bytes can be compared.
  Bytes Gob(const std::string& library, const std::string& name) {
    EXPECT_TRUE(GetGob(name, library, Path("probe.gob")).ok()) << name;
    return ReadBytes(Path("probe.gob"));
  }
};

// The source holds 1, 3 and 5 and the target holds 2 and 3 with other bytes. The count is the
// source's 3 entries, 000003 is the 1 replaced, 000001 and 000005 are the 2 added, and the target
// ends in name order.
TEST_F(BatchTest, MergeReplacesAndAddsThenSplitRemovesThemAgain) {
  WriteBytes(Path("src.gsl"), Library({"000001.gob", "000003.gob", "000005.gob"}, 50));
  WriteBytes(Path("velk.gsl"), Library({"000002.gob", "000003.gob"}, 90));
  BatchReport merged = Merge(Path("src.gsl"), Path("velk.gsl"));
  EXPECT_EQ(merged.count, 3);
  EXPECT_EQ(merged.replaced, 1);
  EXPECT_EQ(merged.added, 2);
  EXPECT_TRUE(merged.status.ok()) << merged.status.Describe();
  EXPECT_EQ(Names(Path("velk.gsl")),
            (std::vector<std::string>{"000001.gob", "000002.gob", "000003.gob", "000005.gob"}));
  // The replaced gob now carries the source's seed-50 bytes, not the target's seed-90 ones.
  EXPECT_EQ(Gob(Path("velk.gsl"), "000003.gob"), Gob(Path("src.gsl"), "000003.gob"));
  ExpectNoScratchFiles();

  // Split takes out every name of the source, the one held before included.
  BatchReport split = Split(Path("src.gsl"), Path("velk.gsl"));
  // Both numbers are 3 because 000001, 000003 and 000005 are all present after the merge; only
  // 000002, which came from the target alone, is left.
  EXPECT_EQ(split.count, 3);
  EXPECT_EQ(split.removed, 3);
  EXPECT_EQ(Names(Path("velk.gsl")), std::vector<std::string>{"000002.gob"});
  ExpectNoScratchFiles();
}

// Every case must leave velk.gsl byte for byte as written and must not create none.gsl, whether
// the missing file plays source or target.
TEST_F(BatchTest, MergeAndSplitThatChangeNothing) {
  Bytes target = Library({"000002.gob"}, 90);
  WriteBytes(Path("velk.gsl"), target);
  WriteBytes(Path("empty.gsl"), testing::RawContainer({}, Bytes(8, 0)));
  WriteBytes(Path("other.gsl"), Library({"000007.gob", "000008.gob"}, 1));
  struct Case {
    const char* what;
    bool split;
    std::string source, target;
    int32_t count;
    Fault fault;  // of the status, which says why where the count cannot
  } cases[] = {
      {"empty source", false, Path("empty.gsl"), Path("velk.gsl"), 0, Fault::kNone},
      {"missing source", false, Path("none.gsl"), Path("velk.gsl"), 0, Fault::kCannotOpen},
      {"missing source of a split", true, Path("none.gsl"), Path("velk.gsl"), 0,
       Fault::kCannotOpen},
      {"names the target lacks", true, Path("other.gsl"), Path("velk.gsl"), 2, Fault::kNone},
      {"same file", false, Path("velk.gsl"), Path("velk.gsl"), 1, Fault::kSameFile},
      {"same file by another path", true, Path("velk.gsl"), dir() + "/./velk.gsl", 1,
       Fault::kSameFile},
      {"missing target", false, Path("other.gsl"), Path("none.gsl"), 2, Fault::kCannotOpen},
  };
  // The './' case names velk.gsl by another spelling, so the same-file check must see through a
  // path that differs only in text.
  for (const Case& c : cases) {
    // The expected counts show count is the number of source entries once the source opens: 0 for
    // a missing source, 2 for other.gsl even when the target is missing, and 1 when velk.gsl is
    // both source and target.
    BatchReport r = c.split ? Split(c.source, c.target) : Merge(c.source, c.target);
    EXPECT_EQ(r.count, c.count) << c.what;
    EXPECT_EQ(r.status.fault(), c.fault) << c.what << ": " << r.status.Describe();
    EXPECT_EQ(ReadBytes(Path("velk.gsl")), target) << c.what;
    EXPECT_FALSE(Exists(Path("none.gsl"))) << c.what;
  }
  ExpectNoScratchFiles();
}

// A read-only target is refused with kReadOnly after the source's one entry is counted, and its
// bytes stay as they were.
TEST_F(BatchTest, ReadOnlyTargetIsLeftWhole) {
  WriteBytes(Path("src.gsl"), Library({"000001.gob"}, 50));
  Bytes target = Library({"000002.gob"}, 90);
  WriteBytes(Path("velk.gsl"), target);
  testing::MakeReadOnly(Path("velk.gsl"));
  BatchReport r = Merge(Path("src.gsl"), Path("velk.gsl"));
  EXPECT_EQ(r.count, 1);
  EXPECT_EQ(r.status.fault(), Fault::kReadOnly);
  EXPECT_EQ(ReadBytes(Path("velk.gsl")), target);
}

// Libraries whose blocks a change would cut: every single step refuses to
// rewrite them, and so does every batch, whichever path it takes, instead of
// writing a library that has lost part of a gob.
TEST_F(BatchTest, ALibraryAChangeWouldCutIsLeftWhole) {
  // The two blocks of 20 and 30 bytes sit at 120 and 152, behind an 88-byte directory.
  const Bytes sound = Library({"000002.gob", "000004.gob"}, 90);  // blocks of 20 and 30
  Bytes short_size = sound;
  // 40 is below the directory end of 88, so the stated fileSize ends before either block.
  testing::PutLE32(short_size, 16, 40);  // fileSize inside the directory
  // The data starts at 88, and the blocks run 88 to 108 and 108 to 138, touching with no padding
  // between them.
  const Bytes packed = testing::RawContainer(  // blocks closer together than 32
      {{88, 20, 20, "000002.gob"}, {108, 30, 30, "000004.gob"}}, testing::Pattern(50, 5));
  struct Case {
    const char* what;
    Bytes library;
    bool insertion_cuts;  // an insertion keeps every byte up to fileSize
  } cases[] = {{"fileSize inside the directory", short_size, true},
               {"blocks packed tight", packed, false}};
  WriteBytes(Path("add.gsl"), Library({"000003.gob"}, 50));
  WriteBytes(Path("cut.gsl"), Library({"000002.gob"}, 50));
  WriteText(Path("list.txt"), "000002.gob\n");
  // Each case rewrites velk.gsl: add.gsl brings a new name, while cut.gsl and list.txt each take
  // out 000002.
  for (const Case& c : cases) {
    WriteBytes(Path("velk.gsl"), c.library);
    // The packed case skips the merge, since an insertion there is not expected to cut anything;
    // both removal paths are checked in every case.
    if (c.insertion_cuts) {
      EXPECT_EQ(Merge(Path("add.gsl"), Path("velk.gsl")).status.fault(), Fault::kMalformed);
    }
    EXPECT_EQ(Split(Path("cut.gsl"), Path("velk.gsl")).status.fault(), Fault::kMalformed) << c.what;
    EXPECT_EQ(SplitList(Path("list.txt"), Path("velk.gsl")).fault(), Fault::kMalformed) << c.what;
    // After all the refused steps the library must be unchanged.
    EXPECT_EQ(ReadBytes(Path("velk.gsl")), c.library) << c.what;
  }
}

// A string is cut at its first CR or LF, so text after a lone LF is dropped too and a lone CR
// leaves nothing.
TEST_F(BatchTest, StripLineEnds) {
  struct Case {
    std::string in, out;
  } cases[] = {{"abc\r\n", "abc"}, {"a\nb", "a"}, {"plain", "plain"}, {"\r", ""}};
  for (const Case& c : cases) {
    std::string s = c.in;
    StripLineEnds(&s);
    EXPECT_EQ(s, c.out);
  }
}

// A line passes at 10 characters once its line end is stripped and is skipped at 9 or 11. The
// blank line is skipped, and the last line counts without a line end.
TEST_F(BatchTest, GobListLinesAreJudgedOneByOne) {
  std::string list = "000001.gob\r\n"        // accepted
                     "000002.gob \n"         // 11 characters: skipped
                     "00003.gob\n"           // 9: skipped
                     "\n" +
                     std::string(254, 'x') + "000004.gob\n"  // two pieces: the second is a name
                     "000005.gob";           // no line end
  WriteText(Path("list.txt"), list);
  GobListReader reader;
  ASSERT_TRUE(reader.Open(Path("list.txt")).ok());
  std::vector<std::string> names;
  // Next fills the name and returns false once the list is used up; the same string is reused on
  // each call.
  for (std::string n; reader.Next(&n);) names.push_back(n);
  EXPECT_EQ(names, (std::vector<std::string>{"000001.gob", "000004.gob", "000005.gob"}));
}

TEST_F(BatchTest, SplitListRemovesTheListedGobs) {
  WriteBytes(Path("velk.gsl"), Library({"000001.gob", "000002.gob", "01a2b3.gob"}, 9));
  // 01A2B3.gob does not remove 01a2b3.gob, so names are matched as written, case included;
  // missing.gob has 11 characters and is skipped like any other rejected line.
  WriteText(Path("list.txt"), "000002.gob\r\n01A2B3.gob\r\nmissing.gob\n");
  EXPECT_TRUE(SplitList(Path("list.txt"), Path("velk.gsl")).ok());
  EXPECT_EQ(Names(Path("velk.gsl")), (std::vector<std::string>{"000001.gob", "01a2b3.gob"}));
  Bytes before = ReadBytes(Path("velk.gsl"));
  // A missing list fails with kCannotOpen and an empty list succeeds; neither may touch the
  // library, which is checked against the bytes saved before.
  EXPECT_EQ(SplitList(Path("none.txt"), Path("velk.gsl")).fault(), Fault::kCannotOpen);
  WriteText(Path("empty.txt"), "");
  EXPECT_TRUE(SplitList(Path("empty.txt"), Path("velk.gsl")).ok());
  EXPECT_EQ(ReadBytes(Path("velk.gsl")), before);
  ExpectNoScratchFiles();
}

TEST_F(BatchTest, ExtractListBuildsALibraryInNameOrder) {
  WriteBytes(Path("velk.gsl"), Library({"000001.gob", "000002.gob", "000003.gob"}, 9));
  // The list is given in reverse, yet out.gsl holds the gobs in ascending name order, each with
  // the bytes it has in velk.gsl.
  WriteText(Path("down.txt"), "000003.gob\n000002.gob\n000001.gob\n");
  ASSERT_TRUE(ExtractList(Path("down.txt"), Path("velk.gsl"), Path("out.gsl")).ok());
  EXPECT_EQ(Names(Path("out.gsl")),
            (std::vector<std::string>{"000001.gob", "000002.gob", "000003.gob"}));
  for (const char* name : {"000001.gob", "000002.gob", "000003.gob"}) {
    EXPECT_EQ(Gob(Path("out.gsl"), name), Gob(Path("velk.gsl"), name));
  }

  // One accepted name gives a gob file.
  WriteText(Path("one.txt"), "junk\n000002.gob\n");
  // junk is rejected for its length, so 000002.gob is the only name, and the output is that gob as
  // a plain gob file, equal to what GetGob writes.
  ASSERT_TRUE(ExtractList(Path("one.txt"), Path("velk.gsl"), Path("one.gob")).ok());
  EXPECT_EQ(ReadBytes(Path("one.gob")), Gob(Path("velk.gsl"), "000002.gob"));

  // A repeated name stops with 0 and keeps what was added.
  WriteText(Path("rep.txt"), "000002.gob\n000002.gob\n000003.gob\n");
  // The second 000002.gob stops the run with kGobPresent before 000003.gob, and rep.gsl is still
  // the one-gob file made from the first line.
  EXPECT_EQ(ExtractList(Path("rep.txt"), Path("velk.gsl"), Path("rep.gsl")).fault(),
            Fault::kGobPresent);
  EXPECT_EQ(ReadBytes(Path("rep.gsl")), Gob(Path("velk.gsl"), "000002.gob"));

  // A first name that is missing leaves an empty output; no accepted line or
  // no list leaves the output path untouched.
  WriteText(Path("miss.txt"), "000009.gob\n000001.gob\n");
  // The failing first name leaves miss.gsl existing but zero bytes long, and 000001.gob after it
  // is not added.
  EXPECT_EQ(ExtractList(Path("miss.txt"), Path("velk.gsl"), Path("miss.gsl")).fault(),
            Fault::kGobNotFound);
  EXPECT_EQ(ReadBytes(Path("miss.gsl")).size(), 0u);
  WriteText(Path("none.txt"), "short\n");
  // short has 5 characters, so the list gives no name; both this list and an absent one fail
  // before n.gsl is created.
  EXPECT_FALSE(ExtractList(Path("none.txt"), Path("velk.gsl"), Path("n.gsl")).ok());
  EXPECT_FALSE(ExtractList(Path("absent.txt"), Path("velk.gsl"), Path("n.gsl")).ok());
  EXPECT_FALSE(Exists(Path("n.gsl")));

  // The output may not be the library it is taken from.
  Bytes before = ReadBytes(Path("velk.gsl"));
  // Naming the library as its own output is refused with kSameFile and leaves the library
  // unchanged.
  EXPECT_EQ(ExtractList(Path("down.txt"), Path("velk.gsl"), Path("velk.gsl")).fault(),
            Fault::kSameFile);
  EXPECT_EQ(ReadBytes(Path("velk.gsl")), before);
  ExpectNoScratchFiles();
}

TEST_F(BatchTest, UnwritableScratchDirectoryMakesEveryStepFail) {
  WriteBytes(Path("src.gsl"), Library({"000001.gob"}, 50));
  Bytes target = Library({"000002.gob"}, 90);
  WriteBytes(Path("velk.gsl"), target);
  // TEMP is pointed at a path that does not exist. The merge must fail while still counting the
  // source's one entry, and the target keeps its bytes.
  testing::SetEnv("TEMP", Path("no/such/dir").c_str());
  BatchReport r = Merge(Path("src.gsl"), Path("velk.gsl"));
  EXPECT_EQ(r.count, 1);
  EXPECT_FALSE(r.status.ok());
  EXPECT_EQ(ReadBytes(Path("velk.gsl")), target);
}

}  // namespace
}  // namespace kestav
