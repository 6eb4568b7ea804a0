// The previous library kept as NAME.bak, and outputs moved into place only
// when complete.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "container/entry_insert.h"
#include "container/entry_remove.h"
#include "container/scratch_files.h"
#include "platform/backup.h"
#include "platform/fresh_output.h"
#include "support/test_support.h"

namespace kestav {
namespace {

using testing::Bytes;
using testing::Pattern;
using testing::RawGob;
using testing::ReadBytes;
using testing::WriteBytes;

class FileServicesTest : public testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    WriteBytes(Path("l.gsl"), RawGob("000001.gob", Pattern(100, 1)));
    WriteBytes(Path("c.gob"), RawGob("000002.gob", Pattern(70, 3)));
  }
  Status Add() {
    PrepareScratchFiles();
    Status s = AddGob(Path("c.gob"), Path("l.gsl"));
    DeleteScratchFiles();
    return s;
  }
  Status Remove(const char* name) {
    PrepareScratchFiles();
    Status s = RemGob(name, Path("l.gsl"));
    DeleteScratchFiles();
    return s;
  }
  ino_t Inode(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  }
  // The names in the directory, the test's own files and locks aside.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir())) {
      if (!testing::IsLockFile(e.path().filename().string())) {
        names.push_back(e.path().filename().string());
      }
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(FileServicesTest, AScopeKeepsTheLibraryAsItWasBeforeIt) {
  ASSERT_TRUE(Add().ok());  // outside a scope: no backup
  EXPECT_FALSE(testing::Exists(Path("l.gsl.bak")));
  WriteBytes(Path("l.gsl.bak"), Bytes{'o', 'l', 'd'});

  const Bytes before = ReadBytes(Path("l.gsl"));
  const ino_t old_inode = Inode(Path("l.gsl"));
  Bytes after_first;
  {
    fs::BackupScope scope;
    ASSERT_TRUE(Remove("000002.gob").ok());
    after_first = ReadBytes(Path("l.gsl"));
    ASSERT_TRUE(Add().ok());  // a second change in the same scope
    ASSERT_EQ(scope.kept().size(), 1u);
    EXPECT_TRUE(std::filesystem::equivalent(scope.kept()[0], Path("l.gsl.bak")));
  }
  // One generation, the library before the scope, linked rather than copied.
  EXPECT_EQ(ReadBytes(Path("l.gsl.bak")), before);
  EXPECT_EQ(Inode(Path("l.gsl.bak")), old_inode);

  // A new scope: a new generation.
  const ino_t second_inode = Inode(Path("l.gsl"));
  {
    fs::BackupScope scope;
    ASSERT_TRUE(Remove("000002.gob").ok());
  }
  EXPECT_EQ(Inode(Path("l.gsl.bak")), second_inode);
  EXPECT_EQ(ReadBytes(Path("l.gsl")), after_first);
  EXPECT_EQ(Names(), (std::vector<std::string>{"c.gob", "l.gsl", "l.gsl.bak", "scratch"}));
}

TEST_F(FileServicesTest, ALibraryWhoseBackupFailsIsNotChanged) {
  std::filesystem::create_directories(Path("l.gsl.bak/full"));
  const Bytes before = ReadBytes(Path("l.gsl"));
  fs::BackupScope scope;
  Status s = Add();
  EXPECT_EQ(s.Describe(), Path("l.gsl") + ": cannot keep the previous file as l.gsl.bak: " +
                              std::strerror(EISDIR));
  EXPECT_EQ(ReadBytes(Path("l.gsl")), before);
  EXPECT_TRUE(scope.kept().empty());
  EXPECT_EQ(Names(), (std::vector<std::string>{"c.gob", "l.gsl", "l.gsl.bak", "scratch"}));
}

TEST_F(FileServicesTest, ABackupByCopyKeepsBytesAndPermissions) {
  ASSERT_EQ(::chmod(Path("l.gsl").c_str(), 0640), 0);
  WriteBytes(Path("l.gsl.bak"), Bytes{'o', 'l', 'd'});
  ASSERT_TRUE(fs::CopyForBackup(Path("l.gsl"), Path("l.gsl.bak")).ok());
  EXPECT_EQ(ReadBytes(Path("l.gsl.bak")), ReadBytes(Path("l.gsl")));
  EXPECT_NE(Inode(Path("l.gsl.bak")), Inode(Path("l.gsl")));
  struct stat st;
  ASSERT_EQ(::stat(Path("l.gsl.bak").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(FileServicesTest, AFreshOutputAppearsOnlyWhenCommitted) {
  const mode_t mask = ::umask(022);
  {
    fs::FreshOutput out;
    ASSERT_TRUE(out.Begin(Path("new.gob")).ok());
    EXPECT_EQ(out.temp_path().rfind(Path(".new.gob.part-"), 0), 0u) << out.temp_path();
    WriteBytes(out.temp_path(), Bytes{1, 2, 3});
    EXPECT_FALSE(testing::Exists(Path("new.gob")));
    ASSERT_TRUE(out.Commit(false).ok());
  }
  EXPECT_EQ(ReadBytes(Path("new.gob")), (Bytes{1, 2, 3}));
  struct stat st;
  ASSERT_EQ(::stat(Path("new.gob").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);  // as any new file, not private
  ::umask(mask);

  // An existing file is replaced only when asked; the link to it stays.
  ASSERT_EQ(::symlink(Path("new.gob").c_str(), Path("link.gob").c_str()), 0);
  for (bool replace : {false, true}) {
    fs::FreshOutput out;
    ASSERT_TRUE(out.Begin(Path("link.gob")).ok());
    WriteBytes(out.temp_path(), Bytes{9});
    Status s = out.Commit(replace);
    EXPECT_EQ(s.ok(), replace);
    EXPECT_EQ(s.error_number(), replace ? 0 : EEXIST);
    EXPECT_EQ(ReadBytes(Path("new.gob")), replace ? Bytes{9} : (Bytes{1, 2, 3}));
  }
  EXPECT_TRUE(std::filesystem::is_symlink(Path("link.gob")));

  {
    fs::FreshOutput abandoned;
    ASSERT_TRUE(abandoned.Begin(Path("gone.gob")).ok());
  }
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"c.gob", "l.gsl", "link.gob", "new.gob", "scratch"}));
}

}  // namespace
}  // namespace kestav
