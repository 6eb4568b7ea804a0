// A writer killed at any moment: a child process runs merges, insertions and
// removals on a library of 500 gobs (10 MiB) and is killed with SIGKILL
// after a random delay. The library must then be byte for byte the one
// before the operation in progress or the one after it, pass the library
// check, and the next operation must run at once (the kernel dropped the
// dead writer's lock) and remove the temporary file it left.
//
// KESTAV_KILLS sets the number of kills (20 by default; the `long` label
// runs 200), KESTAV_KILL_SEED the random seed.
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "container/entry_insert.h"
#include "container/entry_remove.h"
#include "container/scratch_files.h"
#include "ops/batch.h"
#include "ops/library_check.h"
#include "support/test_support.h"

namespace kestav::testing {
namespace {

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kGobs = 500;
constexpr size_t kBlock = 21 * 1024;  // 500 blocks of 21 KiB: a library of 10 MiB

std::string GobName(int n) {
  char name[16];
  std::snprintf(name, sizeof name, "%06x.gob", n);
  return name;
}

// A library of the gobs numbered first, first + step, ... (count of them),
// each block a pattern of its own seeded by `seed`.
Bytes LibraryOf(int first, int step, int count, uint8_t seed, size_t block) {
  std::vector<RawEntry> entries;
  Bytes data(8, 0);
  const uint32_t directory_end = 24 + 32 * count;
  for (int i = 0; i < count; ++i) {
    entries.push_back({directory_end + static_cast<uint32_t>(data.size()),
                       static_cast<uint32_t>(block), static_cast<uint32_t>(block),
                       GobName(first + i * step)});
    Bytes b = Pattern(block, static_cast<uint8_t>(seed + i));
    data.insert(data.end(), b.begin(), b.end());
  }
  return RawContainer(entries, data);
}

int KillCount() {
  const char* text = std::getenv("KESTAV_KILLS");
  return text ? std::atoi(text) : 20;
}

class KillTest : public TempDirTest {
 protected:
  std::string Lib() const { return Path("velk.gsl"); }

  void SetUp() override {
    TempDirTest::SetUp();
    // The target's even names 0, 2, ..., and sources that replace some of
    // them and add odd ones.
    WriteBytes(Lib(), LibraryOf(0, 2, kGobs, 1, kBlock));
    WriteBytes(Path("custom1.gsl"), LibraryOf(100, 1, 12, 50, kBlock));
    WriteBytes(Path("custom2.gsl"), LibraryOf(301, 3, 10, 90, kBlock / 2));
    WriteBytes(Path("new.gob"), LibraryOf(777, 1, 1, 7, 3 * kBlock));
    SetLockWait(std::chrono::milliseconds(500));
  }
  void TearDown() override {
    SetLockWait(std::chrono::seconds(60));
    TempDirTest::TearDown();
  }

  // The writer's operations, in order; each leaves the library it changes
  // complete before the next starts.
  void RunStep(int step) const {
    switch (step) {
      case 0: Merge(Path("custom1.gsl"), Lib()); break;
      case 1: RemGob(GobName(200), Lib()); break;
      case 2: AddGob(Path("new.gob"), Lib()); break;
      case 3: Merge(Path("custom2.gsl"), Lib()); break;
      case 4: RemGob(GobName(777), Lib()); break;
      default: Split(Path("custom1.gsl"), Lib()); break;
    }
  }
  static constexpr int kSteps = 6;

  // The temporary files of replacements of the library that are left.
  std::vector<std::string> TemporaryFiles() const {
    std::vector<std::string> names;
    for (const auto& e : stdfs::directory_iterator(dir())) {
      const std::string name = e.path().filename().string();
      if (name.rfind(".velk.gsl.new-", 0) == 0) names.push_back(name);
    }
    return names;
  }
};

TEST_F(KillTest, AKilledWriterLeavesTheOldLibraryOrTheNewOne) {
  // The library after each step, and how long the steps take.
  const Bytes start = ReadBytes(Lib());
  std::vector<Bytes> states{start};
  std::chrono::microseconds steps_take{0};
  for (int step = 0; step < kSteps; ++step) {
    const auto began = Clock::now();
    RunStep(step);
    steps_take += std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - began);
    states.push_back(ReadBytes(Lib()));
    ASSERT_NE(states.back(), states[step]) << "step " << step << " changes nothing";
  }
  ASSERT_GE(start.size(), 10u << 20);

  // The step the writer is in, shared with the parent.
  auto* current = static_cast<std::atomic<int>*>(
      mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(current, MAP_FAILED);

  const char* seed_text = std::getenv("KESTAV_KILL_SEED");
  const unsigned seed = seed_text ? std::atoi(seed_text) : std::random_device{}();
  std::mt19937 random(seed);
  std::uniform_int_distribution<long long> delay(0, steps_take.count() * 11 / 10);
  int kills = KillCount(), old_kept = 0, new_kept = 0, temporary_left = 0;
  for (int k = 0; k < kills; ++k) {
    WriteBytes(Lib(), start);
    current->store(-1);
    const pid_t writer = fork();
    if (writer == 0) {
      for (int step = 0; step < kSteps; ++step) {
        current->store(step);
        RunStep(step);
      }
      current->store(kSteps);
      _exit(0);
    }
    ASSERT_GT(writer, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    ::kill(writer, SIGKILL);
    ASSERT_EQ(waitpid(writer, nullptr, 0), writer);
    SCOPED_TRACE("seed " + std::to_string(seed) + ", kill " + std::to_string(k));

    // The old library or the new one.
    const int step = current->load();
    const Bytes now = ReadBytes(Lib());
    const Bytes& before = states[std::max(step, 0)];
    const Bytes& after = states[std::min(step + 1, kSteps)];
    ASSERT_TRUE(now == before || now == after) << "killed in step " << step;
    if (step >= 0 && step < kSteps) ++(now == before ? old_kept : new_kept);
    LibraryCheck check;
    ASSERT_TRUE(CheckLibrary(Lib(), &check).ok());
    ASSERT_TRUE(check.sound()) << check.findings[0].Describe();
    temporary_left += !TemporaryFiles().empty();

    // The next operation runs at once (a lock left held would make it give
    // up after the short wait set above) and clears what the writer left.
    const Status removed = RemGob(GobName(0), Lib());
    ASSERT_TRUE(removed.ok()) << removed.Describe();
    EXPECT_EQ(TemporaryFiles(), std::vector<std::string>());
    ASSERT_TRUE(CheckLibrary(Lib(), &check).ok());
    EXPECT_TRUE(check.sound());
  }
  munmap(current, sizeof(std::atomic<int>));
  std::printf("%d kills (seed %u, the steps take %lld ms): %d inside a step left the old library, "
              "%d the new one; %d left a temporary file\n",
              kills, seed, static_cast<long long>(steps_take.count() / 1000), old_kept, new_kept,
              temporary_left);
}

}  // namespace
}  // namespace kestav::testing
