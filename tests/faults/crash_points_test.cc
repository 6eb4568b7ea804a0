// A process that ends between any two calls of a change that keeps a
// backup, as a kill or a power cut ends it: for N = 1, 2, ... a child runs
// the change and ends just before its N-th file-changing call, until one
// runs to the end. After each, LIBRARY.bak is the old backup or the new one
// (never none), and the library is the old one or the new one.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "container/entry_insert.h"
#include "container/entry_remove.h"
#include "container/scratch_files.h"
#include "fault_world.h"
#include "ops/batch.h"
#include "platform/backup.h"
#include "platform/fault_injection.h"

namespace kestav::testing {
namespace {

struct Change {
  const char* name;
  std::function<Status(const std::string& dir)> run;
};

void PrintTo(const Change& change, std::ostream* out) { *out << change.name; }

class CrashPointTest : public TempDirTest, public ::testing::WithParamInterface<Change> {
 protected:
  // Runs the change in a child that ends before its call `nth` (0: never);
  // true when the child ended there.
  bool RunEndingAt(uint64_t nth) {
    LayFolder(dir(), TheFaultWorld().files);
    const pid_t child = fork();
    if (child == 0) {
      SetLockWait(std::chrono::milliseconds(200));
      os::ArmFault({os::Call::kWrite, nth, 0, false, true, true});
      fs::BackupScope backups;
      const bool ok = GetParam().run(dir()).ok();
      std::_Exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << "call " << nth;
    if (WEXITSTATUS(status) == os::kExitedAtCall) return true;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "call " << nth;
    return false;
  }
};

TEST_P(CrashPointTest, TheBackupIsOldOrNewAtEveryPoint) {
  const Files& before = TheFaultWorld().files;
  ASSERT_FALSE(RunEndingAt(0));
  const Files done = ReadFolder(dir());
  ASSERT_EQ(done.at("velk.gsl.bak"), before.at("velk.gsl"));
  ASSERT_NE(done.at("velk.gsl"), before.at("velk.gsl"));
  uint64_t nth = 1;
  for (; RunEndingAt(nth); ++nth) {
    const Files after = ReadFolder(dir());
    ASSERT_TRUE(after.count("velk.gsl.bak")) << "no backup after call " << nth;
    const Bytes& bak = after.at("velk.gsl.bak");
    EXPECT_TRUE(bak == before.at("velk.gsl.bak") || bak == before.at("velk.gsl"))
        << "a backup neither old nor new, ended before call " << nth;
    const Bytes& lib = after.at("velk.gsl");
    EXPECT_TRUE(lib == before.at("velk.gsl") || lib == done.at("velk.gsl"))
        << "a library neither old nor new, ended before call " << nth;
    ASSERT_FALSE(HasFailure());
  }
  EXPECT_GT(nth, 3u);  // the change made calls to end between
}

INSTANTIATE_TEST_SUITE_P(
    Changes, CrashPointTest,
    ::testing::Values(
        Change{"Merge",
               [](const std::string& d) { return Merge(d + "/custom.gsl", d + "/velk.gsl").status; }},
        Change{"Split",
               [](const std::string& d) { return Split(d + "/custom.gsl", d + "/velk.gsl").status; }},
        Change{"AddGob", [](const std::string& d) { return AddGob(d + "/d.gob", d + "/velk.gsl"); }},
        Change{"RemGob",
               [](const std::string& d) { return RemGob("000300.gob", d + "/velk.gsl"); }}),
    [](const ::testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestav::testing
