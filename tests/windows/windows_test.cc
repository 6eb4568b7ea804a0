// The Windows half of the platform layer: the temporary directory, the
// read-only attribute, the scratch lock, hidden lock files, long paths, both
// separators, and a library another program holds open.
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "container/empty_gob.h"
#include "container/entry_insert.h"
#include "container/entry_read.h"
#include "container/scratch_files.h"
#include "geo/gob_to_layout.h"
#include "support/test_support.h"

namespace kestav {
namespace {

using testing::Bytes;
using testing::ReadBytes;
using testing::SetEnv;
using testing::WriteBytes;

std::string TempPath() {
  char buffer[MAX_PATH + 2];
  DWORD n = GetTempPathA(sizeof buffer, buffer);
  return std::string(buffer, n);
}

class WindowsPlatformTest : public testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    library_ = testing::RawGob("000001.gob", testing::Pattern(100, 1));
    WriteBytes(Path("l.gsl"), library_);
    WriteBytes(Path("c.gob"), testing::RawGob("000002.gob", testing::Pattern(70, 3)));
  }
  void TearDown() override {
    SetLockWait(std::chrono::minutes(1));
    TempDirTest::TearDown();
  }
  Bytes library_;
};

TEST_F(WindowsPlatformTest, ScratchDirectoryFollowsTheWindowsRules) {
  struct Case {
    const char *temp, *tmp, *expected;
  } cases[] = {
      {"D:\\Scratch", nullptr, "D:\\Scratch\\"},
      {"D:\\Scratch\\", nullptr, "D:\\Scratch\\"},  // no second backslash
      {"D:/Scratch/", nullptr, "D:/Scratch/"},
      {nullptr, "E:\\t", "E:\\t\\"},
      {"%TEMP%", "E:\\t", "E:\\t\\"},  // a variable left unexpanded counts as unset
      // Neither set: the user's temporary path, not the root of drive C:.
      {nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SetEnv("TEMP", c.temp);
    SetEnv("TMP", c.tmp);
    std::string expected = c.expected ? c.expected : TempPath();
    ASSERT_TRUE(PrepareScratchFiles().ok()) << (c.temp ? c.temp : "-");
    EXPECT_EQ(ScratchPath(kScratchGob), expected + "tkgob0.tmp");
    EXPECT_EQ(ScratchPath(kScratchBody), expected + "tkgob0.hed");
  }
  EXPECT_NE(TempPath(), "C:\\");
}

TEST_F(WindowsPlatformTest, ReadOnlyAttributeRefusesTheChange) {
  testing::MakeReadOnly(Path("l.gsl"));
  ASSERT_NE(GetFileAttributesA(Path("l.gsl").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(AddGob(Path("c.gob"), Path("l.gsl")).fault(), Fault::kReadOnly);
  EXPECT_EQ(ReadBytes(Path("l.gsl")), library_);
}

TEST_F(WindowsPlatformTest, ScratchLockHeldElsewhereMakesTheCallerWait) {
  HANDLE other = CreateFileA(Scratch("tkgob.lock").c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  OVERLAPPED at{};
  ASSERT_TRUE(LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at));
  SetLockWait(std::chrono::milliseconds(200));
  Status s = AddGob(Path("c.gob"), Path("l.gsl"));
  EXPECT_EQ(s.fault(), Fault::kBusy) << s.Describe();
  EXPECT_EQ(ReadBytes(Path("l.gsl")), library_);
  // Closing the handle frees the lock, as the end of a process does.
  CloseHandle(other);
  EXPECT_TRUE(AddGob(Path("c.gob"), Path("l.gsl")).ok());
  EXPECT_EQ(ReadEntryCount(Path("l.gsl")), 2);
}

TEST_F(WindowsPlatformTest, LongPathsAndBothSeparators) {
  // A folder deeper than MAX_PATH, made with the long-path prefix.
  std::string deep = dir();
  for (int level = 0; level < 3; ++level) {
    deep += "\\" + std::string(100, 'd');
    std::filesystem::path normal = std::filesystem::path(deep).lexically_normal();
    std::wstring wide = L"\\\\?\\" + normal.make_preferred().wstring();
    ASSERT_TRUE(CreateDirectoryW(wide.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  }
  ASSERT_GT(deep.size(), size_t{MAX_PATH});
  const std::string lib = deep + "/l.gsl";  // the other separator, too
  ASSERT_TRUE(CreateEmptyGob("000001.gob", lib).ok());  // written through the library
  EXPECT_TRUE(AddGob(Path("c.gob"), lib).ok());
  EXPECT_EQ(ReadEntryCount(lib), 2);
  EXPECT_TRUE(GetGob("000002.gob", lib, deep + "\\back.gob").ok());
  EXPECT_EQ(ReadEntryCount(deep + "\\back.gob"), 1);
}

TEST_F(WindowsPlatformTest, ALibraryAnotherProgramHoldsOpenStaysWhole) {
  // Windows replaces no file that is open: the change fails, cleanly.
  HANDLE reader = CreateFileA(Path("l.gsl").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  Status s = AddGob(Path("c.gob"), Path("l.gsl"));
  CloseHandle(reader);
  EXPECT_FALSE(s.ok());
  EXPECT_EQ(ReadBytes(Path("l.gsl")), library_);
  for (auto& e : std::filesystem::directory_iterator(dir())) {
    EXPECT_EQ(e.path().filename().string().find(".new-"), std::string::npos) << e.path();
  }
  EXPECT_TRUE(AddGob(Path("c.gob"), Path("l.gsl")).ok());
}

// Wine's ntdll exports wine_get_version; Windows' does not.
bool RunningUnderWine() {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// A library's lock file is hidden, as the leading dot hides it elsewhere;
// one made before lock files were hidden is hidden when next opened.
TEST_F(WindowsPlatformTest, ALibrarysLockFileIsHidden) {
  WriteBytes(Path("old.gsl"), library_);
  WriteBytes(Path(".old.gsl.lock"), {});
  // Wine shows every name that starts with a dot as hidden, whatever its
  // attributes say; on Windows the old lock file is visible here.
  SetFileAttributesA(Path(".old.gsl.lock").c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!RunningUnderWine()) {
    ASSERT_EQ(GetFileAttributesA(Path(".old.gsl.lock").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  }
  for (const std::string library : {"l.gsl", "old.gsl"}) {
    ASSERT_TRUE(AddGob(Path("c.gob"), Path(library)).ok()) << library;
    const DWORD attributes = GetFileAttributesA(Path("." + library + ".lock").c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << library;
    EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u) << library;
  }
}

}  // namespace
}  // namespace kestav
