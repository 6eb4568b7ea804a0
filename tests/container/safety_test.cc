// The library is never damaged: read-only files, failing writes and
// malformed containers.
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "container/entry_insert.h"
#include "container/entry_read.h"
#include "container/entry_remove.h"
#include "container/scratch_files.h"
#include "platform/byte_stream.h"
#include "platform/fault_injection.h"
#include "support/test_support.h"

namespace kestav {
namespace {

using testing::Bytes;
using testing::Pattern;
using testing::RawContainer;
using testing::RawGob;
using testing::ReadBytes;
using testing::WriteBytes;

class SafetyTest : public testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    Bytes data(8, 0);
    Bytes a = Pattern(100, 1), b = Pattern(40, 2);
    data.insert(data.end(), a.begin(), a.end());
    data.resize(224 - 88, 0);
    data.insert(data.end(), b.begin(), b.end());
    library_ = RawContainer({{224, 40, 40, "000000.gob"}, {96, 100, 100, "000001.gob"}}, data);
    WriteBytes(Path("l.gsl"), library_);
    WriteBytes(Path("c.gob"), RawGob("000002.gob", Pattern(70, 3)));
  }
  void TearDown() override {
    os::DisarmFault();
    TempDirTest::TearDown();
  }
  Bytes library_;
};

TEST_F(SafetyTest, ReadOnlyLibraryIsLeftUnchanged) {
  testing::MakeReadOnly(Path("l.gsl"));
  EXPECT_EQ(AddGob(Path("c.gob"), Path("l.gsl")).fault(), Fault::kReadOnly);
  EXPECT_EQ(RemGob("000000.gob", Path("l.gsl")).fault(), Fault::kReadOnly);
  EXPECT_EQ(ReadBytes(Path("l.gsl")), library_);
  // The new library was still assembled in the scratch files.
  EXPECT_EQ(ReadBytes(Scratch("tkgob0.gsl")).size(), 192u);  // without its last block
}

#ifndef _WIN32  // modes and symbolic links as POSIX has them
TEST_F(SafetyTest, ReplacementKeepsPermissionsAndLinks) {
  ASSERT_EQ(chmod(Path("l.gsl").c_str(), 0640), 0);
  std::filesystem::create_directory(Path("game"));
  ASSERT_EQ(symlink(Path("l.gsl").c_str(), Path("game/velk.gsl").c_str()), 0);
  ASSERT_TRUE(AddGob(Path("c.gob"), Path("game/velk.gsl")).ok());
  EXPECT_TRUE(std::filesystem::is_symlink(Path("game/velk.gsl")));
  EXPECT_EQ(ReadEntryCount(Path("l.gsl")), 3);
  struct stat st;
  ASSERT_EQ(stat(Path("l.gsl").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // No temporary file is left beside the library.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir())) {
    files += e.is_regular_file() && !testing::IsLockFile(e.path().filename().string());
  }
  EXPECT_EQ(files, 2);  // l.gsl and c.gob
}

#endif

TEST_F(SafetyTest, FailedWritesLeaveEveryFileAsItWas) {
  // Fail each write in turn (the body, the scratch library, the new
  // library): the library never changes.
  for (uint64_t nth = 1;; ++nth) {
    os::ArmFault({os::Call::kWrite, nth, ENOSPC});
    Status add = AddGob(Path("c.gob"), Path("l.gsl"));
    const bool reached = os::CallsSinceArmed(os::Call::kWrite) >= nth;
    os::DisarmFault();
    if (!reached) {
      ASSERT_TRUE(add.ok()) << add.Describe();
      break;
    }
    EXPECT_EQ(add.fault(), Fault::kWriteFailed) << nth;
    EXPECT_EQ(add.error_number(), ENOSPC);
    ASSERT_EQ(ReadBytes(Path("l.gsl")), library_) << nth;
  }
  EXPECT_EQ(ReadEntryCount(Path("l.gsl")), 3);

#ifndef _WIN32
  // A full device: the extraction fails and leaves no partial output.
  io::FileWriter full;
  ASSERT_TRUE(full.Create("/dev/full", io::FileWriter::Mode::kReplace).ok());
  full.Write(library_);
  EXPECT_EQ(full.Close().error_number(), ENOSPC);
#endif
  os::ArmFault({os::Call::kWrite, 1, ENOSPC});
  EXPECT_EQ(GetGob("000001.gob", Path("l.gsl"), Path("out.gob")).fault(), Fault::kWriteFailed);
  os::DisarmFault();
  EXPECT_FALSE(testing::Exists(Path("out.gob")));
}

// Changes that would lose or garble another gob's data are refused, and the
// library is left as it is.
TEST_F(SafetyTest, UnsafeChangesOfMalformedLibrariesAreRefused) {
  const Bytes packed =  // 000002.gob's 20 bytes round up to 32 and would cut 000004.gob
      RawContainer({{88, 20, 20, "000002.gob"}, {108, 30, 30, "000004.gob"}}, Pattern(50, 5));
  const Bytes wrapping =  // 000001.gob ends past 4 GiB: its end wraps to the header
      RawContainer({{0xFFFFFF40, 0x100, 20, "000001.gob"}, {96, 30, 30, "000004.gob"}},
                   Pattern(70, 6));
  Bytes short_size = library_;  // fileSize before 000000.gob, the last block
  testing::PutLE32(short_size, 16, 150);
  struct Case {
    const char* what;
    Bytes bytes;
    const char* name;
  } cases[] = {{"blocks packed tight", packed, "000002.gob"},
               {"block wrapping past 4 GiB", wrapping, "000001.gob"},
               {"fileSize short of the last block", short_size, "000001.gob"}};
  for (const Case& c : cases) {
    WriteBytes(Path("bad.gsl"), c.bytes);
    Status s = RemGob(c.name, Path("bad.gsl"));
    EXPECT_EQ(s.fault(), Fault::kMalformed) << c.what << ": " << s.Describe();
    EXPECT_EQ(ReadBytes(Path("bad.gsl")), c.bytes) << c.what;
  }
}

TEST_F(SafetyTest, MalformedContainersAreRefused) {
  Bytes no_nul = library_;
  std::fill(no_nul.begin() + 36, no_nul.begin() + 56, 'x');  // entry 0's name
  Bytes long_dir = library_;
  testing::PutLE32(long_dir, 12, 4000);
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"too short for a header", Bytes(20, 0)},
      {"empty", Bytes()},
      {"directory past the end", long_dir},
      {"name without NUL", no_nul},
  };
  for (const Case& c : cases) {
    WriteBytes(Path("bad.gsl"), c.bytes);
    EXPECT_EQ(AddGob(Path("c.gob"), Path("bad.gsl")).fault(), Fault::kMalformed) << c.what;
    EXPECT_EQ(RemGob("000000.gob", Path("bad.gsl")).fault(), Fault::kMalformed) << c.what;
    EXPECT_EQ(GetGob("000000.gob", Path("bad.gsl"), Path("o.gob")).fault(), Fault::kMalformed)
        << c.what;
    EXPECT_EQ(ReadBytes(Path("bad.gsl")), c.bytes) << c.what;
    // As the gob to insert, too (only its header and first entry matter).
    if (c.bytes.size() < 56 || c.bytes == no_nul) {
      EXPECT_EQ(AddGob(Path("bad.gsl"), Path("l.gsl")).fault(), Fault::kMalformed) << c.what;
      EXPECT_EQ(ReadBytes(Path("l.gsl")), library_);
    }
  }
  WriteBytes(Path("bad.gsl"), long_dir);
  Status s = RemGob("000000.gob", Path("bad.gsl"));
  EXPECT_NE(s.Describe().find("directory runs past the end of the file (entryCount 4000, file 264 bytes)"),
            std::string::npos)
      << s.Describe();

  // A fileSize inside the directory: the new library would not hold the
  // length its header gives, so it is never written.
  Bytes short_size = library_;
  testing::PutLE32(short_size, 16, 40);
  WriteBytes(Path("bad.gsl"), short_size);
  s = AddGob(Path("c.gob"), Path("bad.gsl"));
  EXPECT_EQ(s.fault(), Fault::kMalformed);
  EXPECT_EQ(s.Describe(), Path("bad.gsl") + ": not a library: its fileSize does not fit its "
                                            "directory (the new library would hold 190 bytes, "
                                            "its header would say 166)");
  EXPECT_EQ(ReadBytes(Path("bad.gsl")), short_size);
}

}  // namespace
}  // namespace kestav
