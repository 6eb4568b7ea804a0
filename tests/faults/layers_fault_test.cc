// The record of layers under failing calls: every operation that changes a
// library through its record runs with each call that changes a file (open
// for writing, write, kernel copy, fsync, rename, link, close of a written
// file, unlink) failing at its 1st, 2nd, ... call, once or from then on,
// with EIO and ENOSPC. After every run:
//   - the library is byte for byte as before or as a fault-free run leaves it;
//   - a run that reports success leaves every file as a fault-free run does
//     (but a file it no longer needed whose unlink failed), and a failed
//     write, copy, fsync, close or rename is never success;
//   - the record reads as sound and matches the library, and taking every
//     layer out then gives back exactly the gobs the history says: those of
//     a fault-free run when the library is new, those without the operation
//     when it is old. No version that the record cannot prove comes back;
//   - the record's folder holds no store file the record does not name, no
//     staged file (unless its own unlink failed) and the lock is free.
#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>

#include "container/scratch_files.h"
#include "layers_world.h"
#include "platform/fault_injection.h"
#include "platform/library_lock.h"

namespace kestav::testing {
namespace {

namespace stdfs = std::filesystem;
using os::Call;

// Under Wine and the sanitizers every call is slow. There one error number
// does, as which one changes nothing in how the record handles a failure,
// and every other call of a kind fails in turn (the 1st, the 3rd, ...); the
// release suite runs both error numbers at every call.
#if defined(_WIN32) || defined(__SANITIZE_ADDRESS__)
constexpr int kErrors[] = {EIO};
constexpr uint64_t kStep = 2;
#else
constexpr int kErrors[] = {EIO, ENOSPC};
constexpr uint64_t kStep = 1;
#endif

bool MustFail(Call call) {
  return call == Call::kWrite || call == Call::kKernelCopy || call == Call::kSync ||
         call == Call::kCloseWritten || call == Call::kRename;
}

class LayersFaultTest : public TempDirTest, public ::testing::WithParamInterface<LayersOperation> {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    SetLockWait(std::chrono::milliseconds(200));  // a lock left held shows at once
  }
  void TearDown() override {
    os::DisarmFault();
    SetLockWait(std::chrono::seconds(60));
    TempDirTest::TearDown();
  }
  std::string Lib() const { return Path("velk.gsl"); }
};

TEST_P(LayersFaultTest, EveryFailingCallLeavesTheRecordAndTheLibrarySound) {
  const LayersOperation& op = GetParam();
  const Outcomes outcomes = RunFaultFree(op, dir());
  ASSERT_FALSE(HasFailure());
  LayTree(dir(), op.start);
  os::ArmFault({Call::kWrite, 0, 0});  // counts the calls, fails none
  ASSERT_TRUE(op.run(dir()).ok());
  uint64_t points = 0;
  for (Call call : os::kAllCalls) points += os::CallsSinceArmed(call);
  os::DisarmFault();

  int runs = 0, old_kept = 0;
  for (Call call : os::kAllCalls) {
    for (int error : kErrors) {
      for (bool persistent : {false, true}) {
        for (uint64_t nth = 1;; nth += kStep) {
          SCOPED_TRACE(std::string(os::CallName(call)) + " #" + std::to_string(nth) +
                       (error == EIO ? " EIO" : " ENOSPC") + (persistent ? " from then on" : " once"));
          LayTree(dir(), op.start);
          os::ArmFault({call, nth, error, persistent});
          const Status status = op.run(dir());
          const bool reached = os::CallsSinceArmed(call) >= nth;
          const std::vector<std::string> faulted =
              call == Call::kUnlink ? os::FaultedPaths() : std::vector<std::string>();
          const bool unlink_failed = !faulted.empty();
          os::DisarmFault();
          ++runs;

          const Bytes library = ReadBytes(Lib());
          old_kept += library == outcomes.old_library && library != outcomes.new_library;
          if (status.ok()) {
            // A file no longer needed whose unlink failed is left for the next change.
            Tree tree = ReadTree(dir());
            for (const std::string& path : faulted) tree.erase(stdfs::relative(path, dir()).generic_string());
            ASSERT_EQ(tree, outcomes.done) << "success, but not as a fault-free run";
          }
          if (reached && MustFail(call)) {
            ASSERT_FALSE(status.ok()) << "success reported after a failed call";
          }
          ASSERT_FALSE(fs::LibraryLockHeldByThisThread(Lib()));
          const std::string wrong = CheckCutShort(op, outcomes, dir(), unlink_failed);
          ASSERT_FALSE(HasFailure());
          ASSERT_TRUE(wrong.empty()) << wrong << " (" << status.Describe() << ")";
          if (!reached) break;
        }
      }
    }
  }
  std::printf("%s: %llu fault points, %d runs, %d kept the old library\n", op.name,
              static_cast<unsigned long long>(points), runs, old_kept);
}

INSTANTIATE_TEST_SUITE_P(Operations, LayersFaultTest, ::testing::ValuesIn(LayersOperations()),
                         [](const ::testing::TestParamInfo<LayersOperation>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kestav::testing
