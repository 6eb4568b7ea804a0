// Several programs, or threads, calling the operations at once with one
// shared temporary directory: every call must give what it gives alone, and
// every library must end as the same calls made one after another leave it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "ops/library_check.h"
#include "scenery_world.h"

namespace kestav::testing {
namespace {

namespace stdfs = std::filesystem;

constexpr int kWorkers = 4;
constexpr int kCalls = 50;

std::map<std::string, Bytes> Files(const std::string& dir) {
  std::map<std::string, Bytes> files;
  for (auto& e : stdfs::directory_iterator(dir)) {
    if (e.is_regular_file()) files[e.path().filename().string()] = ReadBytes(e.path().string());
  }
  return files;
}

std::vector<int> RunCalls(const std::string& dir, const std::vector<Call>& calls) {
  std::vector<int> results;
  for (const Call& call : calls) results.push_back(RunCall(dir, call));
  return results;
}

class ConcurrencyTest : public TempDirTest {
 protected:
  std::string World(int i) const { return Path("world" + std::to_string(i)); }
  std::vector<Call> CallsOf(int i) const { return RandomCalls(1000 + i, kCalls, kChangingOps); }

  void SetUp() override {
    TempDirTest::SetUp();
    for (int i = 0; i < kWorkers; ++i) {
      stdfs::create_directory(World(i));
      LayWorld(World(i));
    }
  }

  // Replays each worker's calls alone, with a scratch directory of its own,
  // and compares results and files with what the concurrent run left.
  void CompareWithModel(const std::vector<std::vector<int>>& results) {
    const std::string shared_temp = getenv("TEMP");
    for (int i = 0; i < kWorkers; ++i) {
      const std::string model = Path("model" + std::to_string(i));
      stdfs::create_directories(model + "/tmp");
      LayWorld(model);
      setenv("TEMP", (model + "/tmp").c_str(), 1);
      std::vector<int> expected = RunCalls(model, CallsOf(i));
      EXPECT_EQ(results[i], expected) << "worker " << i;
      EXPECT_EQ(Files(World(i)), Files(model)) << "worker " << i;
      LibraryCheck check;
      ASSERT_TRUE(CheckLibrary(World(i) + "/lib.gsl", &check).ok());
      EXPECT_TRUE(check.sound()) << "worker " << i << ": " << check.findings[0].Describe();
    }
    setenv("TEMP", shared_temp.c_str(), 1);
  }

  // Runs the workers as processes; each writes its results beside its world.
  std::vector<std::vector<int>> RunProcesses(pid_t* victim = nullptr) {
    std::vector<pid_t> pids;
    for (int i = 0; i < kWorkers; ++i) {
      pid_t pid = fork();
      if (pid == 0) {
        std::vector<int> r = RunCalls(World(i), CallsOf(i));
        FILE* out = fopen((Path("results") + std::to_string(i)).c_str(), "wb");
        fwrite(r.data(), sizeof(int), r.size(), out);
        fclose(out);
        _exit(0);
      }
      pids.push_back(pid);
    }
    if (victim) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      kill(*victim, SIGKILL);
      waitpid(*victim, nullptr, 0);
    }
    std::vector<std::vector<int>> results(kWorkers);
    for (int i = 0; i < kWorkers; ++i) {
      int status = 0;
      waitpid(pids[i], &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "worker " << i;
      Bytes raw = ReadBytes(Path("results") + std::to_string(i));
      results[i].resize(raw.size() / sizeof(int));
      std::memcpy(results[i].data(), raw.data(), raw.size());
      stdfs::remove(Path("results") + std::to_string(i));
    }
    return results;
  }
};

TEST_F(ConcurrencyTest, ProcessesSharingTheTemporaryDirectory) {
  CompareWithModel(RunProcesses());
}

TEST_F(ConcurrencyTest, ThreadsOfOneProcess) {
  std::vector<std::vector<int>> results(kWorkers);
  std::vector<std::thread> threads;
  for (int i = 0; i < kWorkers; ++i) {
    threads.emplace_back([&, i] { results[i] = RunCalls(World(i), CallsOf(i)); });
  }
  for (std::thread& t : threads) t.join();
  CompareWithModel(results);
}

TEST_F(ConcurrencyTest, ProcessKilledWhileItHoldsTheScratchFiles) {
  // A fifth program merges a larger library over and over until it is
  // killed, most likely while it holds the lock or writes a library.
  const std::string victim_dir = Path("victim");
  stdfs::create_directory(victim_dir);
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%06x.gob", i);
    names.push_back(name);
  }
  WriteBytes(victim_dir + "/big.gsl", LibraryOf(names, 9));
  WriteBytes(victim_dir + "/lib.gsl", LibraryOf({"000010.gob"}, 1));
  pid_t victim = fork();
  if (victim == 0) {
    const std::string big = victim_dir + "/big.gsl", lib = victim_dir + "/lib.gsl";
    for (;;) {
      GSL_Merge(big.c_str(), lib.c_str());
      GSL_RemGob("000001.gob", lib.c_str());
    }
  }
  CompareWithModel(RunProcesses(&victim));
  LibraryCheck check;
  ASSERT_TRUE(CheckLibrary(victim_dir + "/lib.gsl", &check).ok());
  EXPECT_TRUE(check.sound());
}

}  // namespace
}  // namespace kestav::testing
