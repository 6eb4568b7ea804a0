// The record of layers under failing calls: every operation that changes a
// library through its record runs with each call that changes a file (open
// for writing, write, kernel copy, fsync, rename, link, close of a written
// file, unlink) failing at its 1st, 2nd, ... call, once or from then on,
// with EIO and ENOSPC. After every run:
//   - the library is byte for byte as before or as a fault-free run leaves it;
//   - a run that reports success leaves every file as a fault-free run does,
//     and a failed write, copy, fsync, close or rename is never success;
//   - the record reads as sound and matches the library, and taking every
//     layer out then gives back exactly the gobs the history says: those of
//     a fault-free run when the library is new, those without the operation
//     when it is old. No version that the record cannot prove comes back;
//   - the record's folder holds no store file the record does not name, no
//     staged file (unless its own unlink failed) and the lock is free.
#include <algorithm>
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
  // The fault-free run, and what unwinding gives with and without it.
  LayTree(dir(), op.start);
  const Bytes old_library = ReadBytes(Lib());
  const auto unwound_without = Unwind(op, dir());
  LayTree(dir(), op.start);
  os::ArmFault({Call::kWrite, 0, 0});  // counts the calls, fails none
  ASSERT_TRUE(op.run(dir()).ok());
  uint64_t points = 0;
  for (Call call : os::kAllCalls) points += os::CallsSinceArmed(call);
  os::DisarmFault();
  const Tree done = ReadTree(dir());
  const Bytes new_library = ReadBytes(Lib());
  const auto unwound_with = Unwind(op, dir());
  ASSERT_FALSE(HasFailure());

  int runs = 0, old_kept = 0;
  for (Call call : os::kAllCalls) {
    for (int error : {EIO, ENOSPC}) {
      for (bool persistent : {false, true}) {
        for (uint64_t nth = 1;; ++nth) {
          SCOPED_TRACE(std::string(os::CallName(call)) + " #" + std::to_string(nth) +
                       (error == EIO ? " EIO" : " ENOSPC") + (persistent ? " from then on" : " once"));
          LayTree(dir(), op.start);
          os::ArmFault({call, nth, error, persistent});
          const Status status = op.run(dir());
          const bool reached = os::CallsSinceArmed(call) >= nth;
          const std::vector<std::string> unlink_failed =
              call == Call::kUnlink ? os::FaultedPaths() : std::vector<std::string>{};
          os::DisarmFault();
          ++runs;

          const Bytes library = ReadBytes(Lib());
          ASSERT_TRUE(library == old_library || library == new_library)
              << "the library is neither old nor new (" << status.Describe() << ")";
          old_kept += library == old_library && old_library != new_library;
          if (status.ok()) {
            ASSERT_EQ(ReadTree(dir()), done) << "success, but not as a fault-free run";
          }
          if (reached && MustFail(call)) {
            ASSERT_FALSE(status.ok()) << "success reported after a failed call";
          }
          ASSERT_FALSE(fs::LibraryLockHeldByThisThread(Lib()));
          const auto unwound = Unwind(op, dir());
          ASSERT_FALSE(HasFailure());
          // An operation that leaves the library as it is (seeding) shows
          // only in what unwinding gives back.
          if (old_library == new_library) {
            ASSERT_TRUE(unwound == unwound_with || unwound == unwound_without)
                << "taking the layers out gave back other gobs";
          } else {
            ASSERT_EQ(unwound, library == new_library ? unwound_with : unwound_without)
                << "taking the layers out gave back other gobs";
          }
          std::string why;
          ASSERT_TRUE(unlink_failed.size() > 0 || RecordFolderClean(dir(), &why)) << why;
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
