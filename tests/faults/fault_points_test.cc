// Every call that changes a file, failed in turn: for each operation that
// writes, each kind of call (open for writing, write, kernel copy, fsync,
// rename, link, close of a written file, unlink) fails at its 1st, 2nd, 3rd,
// ... call, once or from then on, with EIO and with ENOSPC, until a run no
// longer reaches the call. After every run:
//   - every file that was there is as before or as a fault-free run leaves it
//     (outputs the operation creates or cuts to zero may be partial);
//   - a run that leaves any file other than a fault-free run does fails, and
//     so does every run in which a write, copy, fsync, close or rename failed;
//   - no temporary file is left, unless its own unlink was the failing call,
//     and operations that clean up their scratch files did so;
//   - the scratch lock is free and no descriptor is left open.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "container/scratch_files.h"
#include "fault_operations.h"
#include "fault_world.h"
#include "platform/fault_injection.h"
#include "platform/scratch_area.h"

namespace kestav::testing {
namespace {

namespace stdfs = std::filesystem;
using os::Call;

// Descriptors the process holds; -1 where the system does not say.
int OpenDescriptors() {
#ifdef _WIN32
  return -1;
#else
  int n = 0;
  for ([[maybe_unused]] const auto& e : stdfs::directory_iterator("/proc/self/fd")) ++n;
  return n;
#endif
}

// A failed write, copy, fsync, close or rename may have cost bytes that the
// files in the test happen to hold all the same: the run must fail.
bool MustFail(Call call) {
  return call == Call::kWrite || call == Call::kKernelCopy || call == Call::kSync ||
         call == Call::kCloseWritten || call == Call::kRename;
}

std::string BaseName(const std::string& path) { return stdfs::path(path).filename().string(); }

struct FaultedRun {
  os::FaultPlan plan;
  Status status;
  std::set<std::string> unlink_failed;  // base names whose unlink was the failing call
  int descriptors_before = 0;
  bool reached = false;  // the run made the call that fails
};

std::string Describe(const os::FaultPlan& plan) {
  return std::string(os::CallName(plan.call)) + " #" + std::to_string(plan.nth) + " fails with " +
         (plan.error == ENOSPC ? "ENOSPC" : "EIO") + (plan.persistent ? " from then on" : " once");
}

class FaultPointTest : public TempDirTest, public ::testing::WithParamInterface<Operation> {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    SetLockWait(std::chrono::milliseconds(200));  // a lock left held shows at once
    before_ = TheFaultWorld().files;
  }
  void TearDown() override {
    os::DisarmFault();
    SetLockWait(std::chrono::seconds(60));
    TempDirTest::TearDown();
  }

  void Reset() {
    LayFolder(dir(), before_);
    for (const auto& e : stdfs::directory_iterator(scratch_dir())) stdfs::remove(e.path());
  }

  std::string RunFaultFree(const Operation& op);
  FaultedRun RunWithFault(const Operation& op, const os::FaultPlan& plan);
  // What the run left that it should not have; empty when all is sound.
  std::string Check(const Operation& op, const FaultedRun& run) const;
  std::string CheckFolder(const Operation& op, const FaultedRun& run) const;

  Files before_;
  Files expected_;  // what a fault-free run leaves
};

std::string FaultPointTest::Check(const Operation& op, const FaultedRun& run) const {
  std::string wrong = CheckFolder(op, run);
  if (!wrong.empty()) return wrong;
  if (run.reached && MustFail(run.plan.call) && run.status.ok()) {
    return std::string("success reported after a failed ") + os::CallName(run.plan.call);
  }
  if (op.cleans_scratch) {
    for (const auto& [name, bytes] : ReadFolder(scratch_dir())) {
      if (name != fs::kScratchLockName && !run.unlink_failed.count(name)) {
        return "scratch file " + name + " is left behind";
      }
    }
  }
  if (run.status.fault() == Fault::kBusy || fs::ScratchLockHeldByThisThread()) {
    return "the scratch lock is still held";
  }
  if (run.descriptors_before != OpenDescriptors()) return "a descriptor is left open";
  return {};
}

// The files of the folder against what it held and what a fault-free run
// leaves there.
std::string FaultPointTest::CheckFolder(const Operation& op, const FaultedRun& run) const {
  const Files after = ReadFolder(dir());
  const auto partial = [&](const std::string& name) {
    return std::count(op.partial.begin(), op.partial.end(), name) > 0;
  };
  for (const auto& [name, bytes] : before_) {
    if (partial(name)) continue;
    auto now = after.find(name);
    if (now == after.end()) return name + " is gone";
    auto done = expected_.find(name);
    if (now->second != bytes && (done == expected_.end() || now->second != done->second)) {
      return name + " is neither as it was nor as a fault-free run leaves it";
    }
  }
  for (const auto& [name, bytes] : after) {
    if (!before_.count(name) && !expected_.count(name) && !run.unlink_failed.count(name)) {
      return name + " is left behind";
    }
  }
  if (run.status.ok() && after != expected_) {
    for (const auto& [name, bytes] : expected_) {
      if (!after.count(name) || after.at(name) != bytes) {
        return "success reported, but " + name + " differs from a fault-free run";
      }
    }
    return "success reported, but files differ from a fault-free run";
  }
  return {};
}

// Runs the operation once without a fault; what it leaves is what every
// faulted run is held against. Returns its calls, by kind.
std::string FaultPointTest::RunFaultFree(const Operation& op) {
  Reset();
  os::ArmFault({Call::kWrite, 0, 0});  // counts the calls, fails none
  const Status clean = op.run(dir());
  std::string counts;
  uint64_t points = 0;
  for (Call call : os::kAllCalls) {
    points += os::CallsSinceArmed(call);
    counts += " " + std::to_string(os::CallsSinceArmed(call));
  }
  const uint64_t renames = os::CallsSinceArmed(Call::kRename);
  os::DisarmFault();
  EXPECT_TRUE(clean.ok()) << clean.Describe();
  if (op.one_pass_renames >= 0) {
    EXPECT_EQ(renames, static_cast<uint64_t>(op.one_pass_renames)) << "not the one-pass path";
  }
  expected_ = ReadFolder(dir());
  return std::to_string(points) + " fault points (calls by kind:" + counts + ")";
}

FaultedRun FaultPointTest::RunWithFault(const Operation& op, const os::FaultPlan& plan) {
  Reset();
  FaultedRun run{plan, {}, {}, OpenDescriptors()};
  os::ArmFault(plan);
  run.status = op.run(dir());
  run.reached = os::CallsSinceArmed(plan.call) >= plan.nth;
  if (plan.call == Call::kUnlink) {
    for (const std::string& path : os::FaultedPaths()) run.unlink_failed.insert(BaseName(path));
  }
  os::DisarmFault();
  return run;
}

TEST_P(FaultPointTest, EveryFailingCallLeavesTheFilesSound) {
  const Operation& op = GetParam();
  const std::string points = RunFaultFree(op);
  ASSERT_FALSE(HasFailure());
  int runs = 0;
  for (Call call : os::kAllCalls) {
    for (int error : {EIO, ENOSPC}) {
      for (bool persistent : {false, true}) {
        for (uint64_t nth = 1;; ++nth) {
          const FaultedRun run = RunWithFault(op, {call, nth, error, persistent});
          ++runs;
          const std::string wrong = Check(op, run);
          ASSERT_TRUE(wrong.empty()) << op.name << ", " << Describe(run.plan) << ": " << wrong
                                     << " (status: " << run.status.Describe() << ")";
          if (!run.reached) {
            ASSERT_TRUE(run.status.ok()) << op.name << ": fails without a fault";
            break;
          }
        }
      }
    }
  }
  std::printf("%s: %s, %d runs\n", op.name, points.c_str(), runs);
}

INSTANTIATE_TEST_SUITE_P(Operations, FaultPointTest, ::testing::ValuesIn(WritingOperations()),
                         [](const ::testing::TestParamInfo<Operation>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kestav::testing
