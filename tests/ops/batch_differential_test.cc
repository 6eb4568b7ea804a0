// The one-pass batches against the step-by-step composition, on random small
// libraries: every result and every byte must agree, also where gsltool runs
// them on the handles of its look.
#include <cstdio>
#include <filesystem>
#include <set>
#include <random>

#include <gtest/gtest.h>

#include "container/scratch_files.h"
#include "ops/batch.h"
#include "ops/batch_one_pass.h"
#include "ops/batch_reference.h"
#include "ops/checked_library.h"
#include "ops/guarded_batch.h"
#include "support/test_support.h"

namespace kestav {
namespace {

using testing::Bytes;
namespace stdfs = std::filesystem;

const char* const kNames[] = {"000000.gob", "000001.gob", "00a0b0.gob", "01a2b3.gob",
                              "01A2B3.gob", "1e0630.gob", "ffeffe.gob", "zz.gob"};

struct Block {
  std::string name;
  uint32_t size, length;
  Bytes bytes;
};

// A random container: blocks stored in random order on multiples of 32, then
// sometimes disturbed: directory out of order, repeated names, dataSize and
// dataLength apart, a short file, a wrong fileSize (too large or too small),
// bytes past the end.
Bytes RandomLibrary(std::mt19937& rng, int max_entries) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  int n = pick(max_entries + 1);
  std::vector<Block> blocks;
  for (int i = 0; i < n; ++i) {
    Block b;
    b.name = kNames[pick(8)];
    b.length = static_cast<uint32_t>(pick(90));
    b.size = pick(4) == 0 ? static_cast<uint32_t>(pick(90)) : b.length;
    b.bytes = testing::Pattern(b.length, static_cast<uint8_t>(rng()));
    blocks.push_back(b);
  }
  bool ordered = pick(3) != 0;
  if (ordered) {
    std::sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) {
      return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                          [](char x, char y) { return uint8_t(x) < uint8_t(y); });
    });
    if (pick(2)) {  // mostly unique names
      blocks.erase(std::unique(blocks.begin(), blocks.end(),
                               [](const Block& a, const Block& b) { return a.name == b.name; }),
                   blocks.end());
    }
  }
  n = static_cast<int>(blocks.size());
  std::vector<int> data_order(n);
  for (int i = 0; i < n; ++i) data_order[i] = i;
  std::shuffle(data_order.begin(), data_order.end(), rng);
  Bytes data(8, 0);
  std::vector<uint32_t> offsets(n);
  for (int k : data_order) {
    data.resize((data.size() + 31) & ~size_t{31}, 0);
    offsets[k] = static_cast<uint32_t>(24 + 32 * n + data.size());
    data.insert(data.end(), blocks[k].bytes.begin(), blocks[k].bytes.end());
    uint32_t padded = std::max(blocks[k].size, blocks[k].length);
    data.resize(data.size() + (padded - blocks[k].length), 0);
  }
  std::vector<testing::RawEntry> entries;
  for (int i = 0; i < n; ++i) {
    entries.push_back({offsets[i], blocks[i].size, blocks[i].length, blocks[i].name});
  }
  Bytes lib = testing::RawContainer(entries, data);
  switch (pick(8)) {
    case 0: lib.resize(lib.size() - std::min<size_t>(lib.size() - 24 - 32 * n, pick(60))); break;
    case 1: testing::PutLE32(lib, 16, testing::GetLE32(lib, 16) + pick(100)); break;
    case 2: lib.insert(lib.end(), pick(70), 0xEE); break;
    // A fileSize short of the data, even inside the directory: the single
    // steps refuse such a library.
    case 3: testing::PutLE32(lib, 16, static_cast<uint32_t>(pick(static_cast<int>(lib.size())))); break;
    default: break;
  }
  return lib;
}

// A library of `n` gobs laid out as the system lays them out (names from a
// range of `names`, blocks on multiples of 32 in random order); with
// `disorder` its directory is shuffled and some names appear twice.
Bytes LargerLibrary(std::mt19937& rng, size_t n, uint32_t names, bool disorder) {
  std::set<uint32_t> numbers;
  while (numbers.size() < n) numbers.insert(static_cast<uint32_t>(rng() % names));
  std::vector<Block> blocks;
  for (uint32_t number : numbers) {
    char name[16];
    std::snprintf(name, sizeof name, "%06x.gob", number);
    const uint32_t size = static_cast<uint32_t>(rng() % 120);
    blocks.push_back({name, size, size, testing::Pattern(size, static_cast<uint8_t>(number))});
  }
  if (disorder) {
    for (size_t i = 0; i < n / 10; ++i) blocks[rng() % n].name = blocks[rng() % n].name;
    std::shuffle(blocks.begin(), blocks.end(), rng);
  }
  std::vector<size_t> data_order(n);
  for (size_t i = 0; i < n; ++i) data_order[i] = i;
  std::shuffle(data_order.begin(), data_order.end(), rng);
  const size_t start = 24 + 32 * n;
  Bytes data(8, 0);
  std::vector<testing::RawEntry> entries(n);
  for (size_t k : data_order) {
    data.resize(((start + data.size() + 31) & ~size_t{31}) - start, 0);
    entries[k] = {static_cast<uint32_t>(start + data.size()), blocks[k].size, blocks[k].length,
                  blocks[k].name};
    data.insert(data.end(), blocks[k].bytes.begin(), blocks[k].bytes.end());
  }
  return testing::RawContainer(entries, data);
}

std::string RandomList(std::mt19937& rng) {
  std::string text;
  int lines = static_cast<int>(rng() % 6);
  for (int i = 0; i < lines; ++i) {
    switch (rng() % 5) {
      case 0: text += "junk"; break;
      case 1: text += std::string(kNames[rng() % 8]) + " "; break;
      default: text += kNames[rng() % 8]; break;
    }
    text += (rng() % 2) ? "\r\n" : "\n";
  }
  return text;
}

// Every file of a directory, by name, with its bytes; lock files are left
// out (only one of the two paths may have taken a lock).
std::map<std::string, Bytes> Snapshot(const std::string& dir) {
  std::map<std::string, Bytes> files;
  for (auto& e : stdfs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file() && !testing::IsLockFile(e.path().filename().string())) {
      files[stdfs::relative(e.path(), dir).string()] = testing::ReadBytes(e.path().string());
    }
  }
  return files;
}

class BatchDifferentialTest : public testing::TempDirTest {
 protected:
  // Two identical worlds, each with its own scratch directory.
  void Lay(const std::map<std::string, Bytes>& files) {
    for (const char* world : {"fast", "slow"}) {
      stdfs::create_directories(Path(world) + "/tmp");
      for (auto& [name, bytes] : files) testing::WriteBytes(Path(world) + "/" + name, bytes);
    }
  }
  std::string In(const char* world, const std::string& name) { return Path(world) + "/" + name; }
  void Enter(const char* world) {
    testing::SetEnv("TEMP", (Path(world) + "/tmp").c_str());
    PrepareScratchFiles();
  }
  template <typename Fast, typename Slow>
  void Compare(Fast fast, Slow slow, int* handled) {
    Enter("fast");
    bool took = fast();
    DeleteScratchFiles();
    if (!took) {
      stdfs::remove_all(Path("fast"));
      stdfs::remove_all(Path("slow"));
      return;
    }
    ++*handled;
    Enter("slow");
    slow();
    DeleteScratchFiles();
    ASSERT_EQ(Snapshot(Path("fast")), Snapshot(Path("slow")));
    stdfs::remove_all(Path("fast"));
    stdfs::remove_all(Path("slow"));
  }
};

TEST_F(BatchDifferentialTest, MergeAndSplitAgreeWithTheStepByStepPath) {
  std::mt19937 rng(20261212);
  int handled_merge = 0, handled_split = 0;
  // Under Wine every file call is slow: a quarter of the rounds there, as
  // the comparison's logic is the same on every platform.
#ifdef _WIN32
  const int rounds = 100;
#else
  const int rounds = 400;
#endif
  for (int round = 0; round < rounds; ++round) {
    std::map<std::string, Bytes> files = {{"source.gsl", RandomLibrary(rng, 5)}};
    if (rng() % 8) files["target.gsl"] = RandomLibrary(rng, 6);
    Lay(files);
    for (bool split : {false, true}) {
      if (split) Lay(files);
      BatchReport fast, slow;
      auto run_fast = [&] {
        // Every other round, where both libraries pass the look, gsltool's
        // way: through the handles of the look, under the target's lock,
        // and by name again where the one pass cannot be sure.
        CheckedLibrary source, target;
        if (round % 2 && CheckBatchLibraries(In("fast", "source.gsl"), In("fast", "target.gsl"),
                                             true, &source, &target).ok()) {
          fast = split ? GuardedSplit(std::move(source), std::move(target))
                       : GuardedMerge(std::move(source), std::move(target));
          return true;
        }
        return split ? one_pass::Split(In("fast", "source.gsl"), In("fast", "target.gsl"), {}, &fast)
                     : one_pass::Merge(In("fast", "source.gsl"), In("fast", "target.gsl"), {}, &fast);
      };
      auto run_slow = [&] {
        slow = split ? reference::Split(In("slow", "source.gsl"), In("slow", "target.gsl"), {})
                     : reference::Merge(In("slow", "source.gsl"), In("slow", "target.gsl"), {});
      };
      int& handled = split ? handled_split : handled_merge;
      const int handled_before = handled;
      Compare(run_fast, run_slow, &handled);
      ASSERT_FALSE(HasFatalFailure()) << "round " << round << (split ? " split" : " merge");
      if (handled > handled_before) {
        EXPECT_EQ(fast.count, slow.count);
      }
    }
  }
  // The one-pass path must carry the comparison, not the fallback.
  EXPECT_GT(handled_merge, rounds * 3 / 4);
  EXPECT_GT(handled_split, rounds * 3 / 4);
}

// Hundreds of gobs, where the ordered replay and the exact one differ in
// cost: sorted directories take the first, shuffled ones with repeated
// names the second, and both must agree with the single steps.
TEST_F(BatchDifferentialTest, LargerBatchesAgreeWithTheStepByStepPath) {
  std::mt19937 rng(2222);
  for (int round = 0; round < 6; ++round) {
    const bool disorder = round % 3 == 2;
    std::map<std::string, Bytes> files = {
        {"target.gsl", LargerLibrary(rng, 300 + rng() % 200, 1000, disorder && round % 2)},
        {"source.gsl", LargerLibrary(rng, 60 + rng() % 60, 1000, disorder)}};
    for (bool split : {false, true}) {
      Lay(files);
      BatchReport fast, slow;
      int handled = 0;
      Compare([&] {
                return split ? one_pass::Split(In("fast", "source.gsl"), In("fast", "target.gsl"), {}, &fast)
                             : one_pass::Merge(In("fast", "source.gsl"), In("fast", "target.gsl"), {}, &fast);
              },
              [&] {
                slow = split ? reference::Split(In("slow", "source.gsl"), In("slow", "target.gsl"), {})
                             : reference::Merge(In("slow", "source.gsl"), In("slow", "target.gsl"), {});
              },
              &handled);
      ASSERT_FALSE(HasFatalFailure()) << "round " << round << (split ? " split" : " merge");
      ASSERT_EQ(handled, 1) << "round " << round;
      EXPECT_EQ(fast.count, slow.count);
      EXPECT_EQ(fast.replaced, slow.replaced);
      EXPECT_EQ(fast.added, slow.added);
      EXPECT_EQ(fast.removed, slow.removed);
    }
  }
}

TEST_F(BatchDifferentialTest, GobListsAgreeWithTheStepByStepPath) {
  std::mt19937 rng(1943);
  int handled_split = 0, handled_extract = 0;
  for (int round = 0; round < 300; ++round) {
    std::map<std::string, Bytes> files = {{"lib.gsl", RandomLibrary(rng, 6)}};
    if (rng() % 10) {
      std::string list = RandomList(rng);
      files["list.txt"] = Bytes(list.begin(), list.end());
    }
    if (rng() % 4 == 0) files["out.gsl"] = Bytes(7, 1);  // an output that exists already
    Lay(files);
    Status fast, slow;
    Compare([&] { return one_pass::SplitList(In("fast", "list.txt"), In("fast", "lib.gsl"), &fast); },
            [&] { slow = reference::SplitList(In("slow", "list.txt"), In("slow", "lib.gsl")); },
            &handled_split);
    ASSERT_FALSE(HasFatalFailure()) << "round " << round << " split list";
    Lay(files);
    Compare([&] {
              return one_pass::ExtractList(In("fast", "list.txt"), In("fast", "lib.gsl"),
                                           In("fast", "out.gsl"), &fast);
            },
            [&] {
              slow = reference::ExtractList(In("slow", "list.txt"), In("slow", "lib.gsl"),
                                            In("slow", "out.gsl"));
            },
            &handled_extract);
    ASSERT_FALSE(HasFatalFailure()) << "round " << round << " extract list";
    EXPECT_EQ(fast.ok(), slow.ok()) << "round " << round;
  }
  EXPECT_GT(handled_split, 150);
  EXPECT_GT(handled_extract, 100);
}

}  // namespace
}  // namespace kestav
