// The ordered model of a library against the exact replay of the single
// steps (VirtualLibrary), on long runs of edits over libraries of thousands
// of gobs: wherever the ordered model follows, every answer and every byte
// must agree, and it must follow every library laid out as the system lays
// them out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>

#include "container/gsl_format.h"
#include "ops/ordered_library.h"
#include "ops/virtual_library.h"
#include "support/test_support.h"

namespace kestav {
namespace {

using testing::Bytes;

std::string GobName(uint32_t number) {
  char name[16];
  std::snprintf(name, sizeof name, "%06x.gob", number);
  return name;
}

// How a random library departs from the layout the system writes.
enum class Layout {
  kTidy,     // blocks on multiples of 32 in random order, empty gobs where the system puts them
  kLoose,    // also gaps, blocks off the multiples of 32, empty gobs anywhere in the data,
             // bytes past the fileSize
  kBroken,   // also overlapping blocks, a fileSize that is too large or too small
};

struct RandomLibrary {
  Bytes bytes;
  std::vector<std::string> names;
};

RandomLibrary MakeLibrary(std::mt19937& rng, size_t n, Layout layout) {
  auto pick = [&](uint32_t k) { return static_cast<uint32_t>(rng() % k); };
  std::set<uint32_t> numbers;
  while (numbers.size() < n) numbers.insert(pick(1 << 16));
  RandomLibrary lib;
  for (uint32_t number : numbers) lib.names.push_back(GobName(number));

  std::vector<size_t> data_order(n);
  for (size_t i = 0; i < n; ++i) data_order[i] = i;
  std::shuffle(data_order.begin(), data_order.end(), rng);
  const uint32_t start = static_cast<uint32_t>(24 + 32 * n);
  Bytes data(8, 0);
  std::vector<testing::RawEntry> entries(n);
  for (size_t k : data_order) {
    uint32_t size = pick(6) == 0 ? 0 : 1 + pick(120);
    if (layout == Layout::kTidy || pick(4) != 0) {
      data.resize(((start + data.size() + 31) & ~size_t{31}) - start, 0);  // on a multiple of 32
    } else {
      data.resize(data.size() + pick(40), 0);
    }
    entries[k] = {start + static_cast<uint32_t>(data.size()), size, size, lib.names[k]};
    const Bytes block = testing::Pattern(size, static_cast<uint8_t>(k));
    data.insert(data.end(), block.begin(), block.end());
  }
  if (layout != Layout::kTidy) {
    for (size_t k = 0; k < n; ++k) {
      if (entries[k].size == 0 && pick(3) == 0) {
        entries[k].offset = start + pick(static_cast<uint32_t>(data.size()) + 1);
      }
    }
  }
  lib.bytes = testing::RawContainer(entries, data);
  if (layout == Layout::kLoose && pick(3) == 0) lib.bytes.resize(lib.bytes.size() + pick(50), 0xEE);
  if (layout == Layout::kBroken && n > 1) {
    const size_t a = pick(static_cast<uint32_t>(n)), b = pick(static_cast<uint32_t>(n));
    testing::PutLE32(lib.bytes, 24 + 32 * a, testing::GetLE32(lib.bytes, 24 + 32 * b) + pick(3));
    if (pick(2)) testing::PutLE32(lib.bytes, 16, testing::GetLE32(lib.bytes, 16) + pick(80) - 40);
  }
  return lib;
}

struct Edit {
  bool insert = false;
  std::string name;
  uint32_t size = 0;  // insertion: the gob's block, from the pool at `from`
  uint32_t from = 0;
};

// Insertions and removals of names of the library, names it lacks and names
// inserted before.
std::vector<Edit> RandomEdits(std::mt19937& rng, std::vector<std::string> names, int count) {
  std::vector<Edit> edits;
  for (int i = 0; i < count; ++i) {
    Edit e;
    e.insert = rng() % 2 == 0;
    if (names.empty() || (e.insert && rng() % 3 == 0)) names.push_back(GobName(rng() % (1 << 16)));
    e.name = names[rng() % names.size()];
    e.size = rng() % 4 == 0 ? 0 : static_cast<uint32_t>(rng() % 200);
    e.from = static_cast<uint32_t>(rng() % 4000);
    edits.push_back(e);
  }
  return edits;
}

struct Tally {
  int libraries = 0, followed = 0, refused = 0;
};

// Replays the edits on both models and compares them; the ordered model may
// stop following, the exact one refuses unsafe edits.
void Compare(const Bytes& library, const std::vector<Edit>& edits, Tally* tally) {
  const Bytes pool = testing::Pattern(4096, 0x3C);
  io::FileReader file, gobs;
  file.OpenMemory("lib.gsl", library.data(), library.size());
  gobs.OpenMemory("gobs", pool.data(), pool.size());
  gsl::Directory dir;
  ASSERT_TRUE(gsl::ReadDirectory(file, &dir).ok());

  VirtualLibrary exact;
  exact.Load(dir, 0, file.size());
  OrderedLibrary ordered;
  bool following = ordered.Load(dir, 0, file.size());
  ++tally->libraries;
  for (size_t i = 0; i < edits.size(); ++i) {
    const Edit& edit = edits[i];
    bool exact_done = false, ordered_done = false, exact_ok = false, ordered_ok = false;
    if (edit.insert) {
      gsl::GslDirEntry gob;
      gob.SetName(edit.name);
      gob.dataSize = gob.dataLength = edit.size;
      const std::vector<Piece> block = FilePieces(1, pool.size(), edit.from, edit.size);
      exact_ok = exact.Insert(gob, block, &exact_done);
      if (following) ordered_ok = ordered.Insert(gob, block, &ordered_done);
    } else {
      exact_ok = exact.Remove(edit.name, &exact_done);
      if (following) ordered_ok = ordered.Remove(edit.name, &ordered_done);
    }
    if (following && ordered_ok) {
      ASSERT_TRUE(exact_ok) << "the ordered model makes an edit the single step refuses, edit " << i;
      ASSERT_EQ(exact_done, ordered_done) << "edit " << i << " " << edit.name;
      ASSERT_EQ(exact.length(), ordered.length()) << "edit " << i;
    }
    following = following && ordered_ok;
    if (!exact_ok) {
      ++tally->refused;
      return;
    }
  }
  if (!following) return;
  ++tally->followed;
  Bytes exact_bytes, ordered_bytes;
  io::FileWriter a, b;
  a.CreateInMemory("exact", &exact_bytes);
  b.CreateInMemory("ordered", &ordered_bytes);
  ASSERT_TRUE(exact.WriteTo(a, {&file, &gobs}).ok());
  ASSERT_TRUE(ordered.WriteTo(b, {&file, &gobs}).ok());
  ASSERT_TRUE(a.Close().ok() && b.Close().ok());
  ASSERT_EQ(exact_bytes.size(), ordered.length());
  ASSERT_TRUE(exact_bytes == ordered_bytes) << "the two models write different bytes";
}

TEST(OrderedLibraryTest, FollowsEveryLibraryTheSystemWritesAndAgreesByteForByte) {
  std::mt19937 rng(2202);
  Tally tally;
  for (int round = 0; round < 24; ++round) {
    const size_t n = round < 4 ? round : 200 + rng() % 2000;
    const RandomLibrary lib = MakeLibrary(rng, n, Layout::kTidy);
    Compare(lib.bytes, RandomEdits(rng, lib.names, 1500), &tally);
    ASSERT_FALSE(HasFatalFailure()) << "round " << round;
  }
  EXPECT_EQ(tally.followed, tally.libraries);
  EXPECT_EQ(tally.refused, 0);
}

TEST(OrderedLibraryTest, AgreesWhereverItFollowsOtherLayouts) {
  std::mt19937 rng(1722);
  for (Layout layout : {Layout::kLoose, Layout::kBroken}) {
    Tally tally;
    for (int round = 0; round < 150; ++round) {
      const size_t n = round % 3 == 0 ? 1 + rng() % 8 : 20 + rng() % 300;
      // Short runs: these libraries soon meet an edit the single step refuses.
      const RandomLibrary lib = MakeLibrary(rng, n, layout);
      Compare(lib.bytes, RandomEdits(rng, lib.names, 1 + static_cast<int>(rng() % 40)), &tally);
      ASSERT_FALSE(HasFatalFailure()) << "round " << round;
    }
    // Both outcomes must occur, or the comparison shows little.
    EXPECT_GT(tally.followed, 5) << static_cast<int>(layout);
    EXPECT_GT(tally.libraries - tally.followed, 20) << static_cast<int>(layout);
  }
}

// An empty gob at the fileSize, inside the padding of the last block: the
// removal of that block moves it down by the rounded size, in front of the
// blocks before it, which the ordered model cannot follow.
TEST(OrderedLibraryTest, LeavesAnEmptyGobInsideADroppedPaddingToTheExactModel) {
  // Directory end 120; a.gob 130-140, b.gob 140-190 (fileSize 190), c.gob empty at 190.
  Bytes data(70, 0);
  const Bytes a = testing::Pattern(10, 1), b = testing::Pattern(50, 2);
  std::copy(a.begin(), a.end(), data.begin() + 10);
  std::copy(b.begin(), b.end(), data.begin() + 20);
  const Bytes lib = testing::RawContainer(
      {{130, 10, 10, "a.gob"}, {140, 50, 50, "b.gob"}, {190, 0, 0, "c.gob"}}, data);
  Tally tally;
  Compare(lib, {{false, "b.gob"}, {false, "a.gob"}}, &tally);
  EXPECT_EQ(tally.refused, 0);
  EXPECT_EQ(tally.followed, 0);
}

// A gob file started as the first gob of an extraction, then grown.
TEST(OrderedLibraryTest, StartsFromAGobFile) {
  const Bytes pool = testing::Pattern(300, 9);
  io::FileReader gobs;
  gobs.OpenMemory("gobs", pool.data(), pool.size());
  gsl::GslDirEntry first;
  first.SetName("00000b.gob");
  first.dataSize = first.dataLength = 50;
  VirtualLibrary exact;
  OrderedLibrary ordered;
  exact.LoadGob(first, FilePieces(0, pool.size(), 0, 50));
  ASSERT_TRUE(ordered.LoadGob(first, FilePieces(0, pool.size(), 0, 50)));
  for (const char* name : {"00000a.gob", "00000c.gob", "00000b.gob"}) {
    gsl::GslDirEntry gob;
    gob.SetName(name);
    gob.dataSize = gob.dataLength = 70;
    bool a = false, b = false;
    ASSERT_TRUE(exact.Insert(gob, FilePieces(0, pool.size(), 250, 70), &a));
    ASSERT_TRUE(ordered.Insert(gob, FilePieces(0, pool.size(), 250, 70), &b));
    EXPECT_EQ(a, b) << name;
  }
  Bytes exact_bytes, ordered_bytes;
  io::FileWriter x, y;
  x.CreateInMemory("exact", &exact_bytes);
  y.CreateInMemory("ordered", &ordered_bytes);
  ASSERT_TRUE(exact.WriteTo(x, {&gobs}).ok() && ordered.WriteTo(y, {&gobs}).ok());
  x.Close();
  y.Close();
  EXPECT_EQ(exact_bytes, ordered_bytes);
  // A gob whose dataSize passes its dataLength is left to the exact model.
  first.dataSize = 60;
  EXPECT_FALSE(ordered.LoadGob(first, FilePieces(0, pool.size(), 0, 50)));
}

}  // namespace
}  // namespace kestav
