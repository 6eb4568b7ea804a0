// The record of layers killed at every point: a child process runs each
// operation that changes a library through its record and ends on the spot
// (as SIGKILL would end it) at its 1st, 2nd, ... call that changes a file,
// of every kind, until it runs to the end. After every kill:
//   - the library is byte for byte as before the operation or after it;
//   - the next operations run at once (the dead writer's lock is gone),
//     settle what it left pending, and taking every layer out gives back
//     exactly the gobs of the history: with the operation when the library
//     is new, without it when it is old;
//   - nothing it left stays in the record's folder.
// Among the kills are those between the library's rename and the record's
// last update: the layer is then pending, and its removal gives back the base.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "container/scratch_files.h"
#include "layers_world.h"
#include "layers/record_folder.h"
#include "layers/record_json.h"
#include "platform/fault_injection.h"

namespace kestav::testing {
namespace {

using os::Call;

class LayersKillTest : public TempDirTest, public ::testing::WithParamInterface<LayersOperation> {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    SetLockWait(std::chrono::milliseconds(500));
  }
  void TearDown() override {
    SetLockWait(std::chrono::seconds(60));
    TempDirTest::TearDown();
  }
  std::string Lib() const { return Path("velk.gsl"); }

  // Runs the operation in a child killed at the plan's call: true when it
  // was killed there, false when it ran to the end.
  bool RunKilled(const LayersOperation& op, os::FaultPlan plan) {
    LayTree(dir(), op.start);
    const pid_t child = fork();
    if (child == 0) {
      os::ArmFault(plan);
      op.run(dir());
      _exit(0);
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    return WEXITSTATUS(status) == os::kExitedAtCall;
  }

  bool RecordPending() const {
    layers::Record record;
    std::string why;
    const std::string path = layers::RecordFolder(Lib()).RecordPath();
    const Bytes text = ReadBytes(path);
    return layers::DecodeRecord(std::string(text.begin(), text.end()), &record, &why) &&
           record.pending.has_value();
  }
};

TEST_P(LayersKillTest, AKillAtAnyCallLosesNothing) {
  const LayersOperation& op = GetParam();
  const Outcomes outcomes = RunFaultFree(op, dir());
  ASSERT_FALSE(HasFailure());
  const bool changes_library = outcomes.old_library != outcomes.new_library;

  int kills = 0, old_kept = 0, new_pending = 0;
  for (Call call : os::kAllCalls) {
    for (uint64_t nth = 1;; ++nth) {
      SCOPED_TRACE(std::string("killed at ") + os::CallName(call) + " #" + std::to_string(nth));
      os::FaultPlan plan{call, nth, 0, false};
      plan.exit_process = true;
      if (!RunKilled(op, plan)) break;
      ++kills;
      const Bytes library = ReadBytes(Lib());
      old_kept += changes_library && library == outcomes.old_library;
      new_pending += changes_library && library == outcomes.new_library && RecordPending();
      const std::string wrong = CheckCutShort(op, outcomes, dir());
      ASSERT_FALSE(HasFailure());
      ASSERT_TRUE(wrong.empty()) << wrong;
    }
  }
  std::printf("%s: %d kills: %d left the old library, %d the new one with the record pending\n",
              op.name, kills, old_kept, new_pending);
  if (changes_library) {
    EXPECT_GT(new_pending, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Operations, LayersKillTest, ::testing::ValuesIn(LayersOperations()),
                         [](const ::testing::TestParamInfo<LayersOperation>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kestav::testing
