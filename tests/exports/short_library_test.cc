// A library whose last block runs past the end of the file reads as the
// same library with zeros up to the end of that block. For every cut inside
// the last block, extraction and the three pipelines that read a gob give
// the same result, the same reason and the same bytes on the cut library as
// on the library completed with zeros.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "kestav.h"
#include "support/test_support.h"

namespace kestav::testing {
namespace {

void PutLE16(Bytes* b, uint32_t v) {
  b->push_back(static_cast<uint8_t>(v));
  b->push_back(static_cast<uint8_t>(v >> 8));
}

void PutLE32(Bytes* b, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) b->push_back(static_cast<uint8_t>(v >> shift));
}

void PutMark(Bytes* b) { b->resize(b->size() + 2, 0xCD); }

// An object record: name length, name, then latitude, longitude and
// altitude each after CD CD, pitch, bank and heading.
Bytes Record(const std::string& name, int32_t latitude_metres, uint32_t longitude_angle,
             uint32_t heading) {
  Bytes r;
  r.reserve(name.size() + 38);
  PutLE16(&r, static_cast<uint32_t>(name.size()));
  r.insert(r.end(), name.begin(), name.end());
  PutMark(&r);
  PutLE16(&r, 0x8000);
  PutLE32(&r, static_cast<uint32_t>(latitude_metres));
  PutMark(&r);
  PutLE16(&r, 0x4000);
  PutLE32(&r, longitude_angle);
  PutMark(&r);
  r.resize(r.size() + 14, 0);
  PutLE32(&r, heading);
  return r;
}

Bytes Concat(const std::vector<Bytes>& parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Positions near N35 E139, a few hundred metres apart.
Bytes Hut(int i) {
  return Record("hut" + std::to_string(i), 3946000 + 300 * i, 0x62E00000u + 40000u * i,
                0x40000000u);
}

struct ShortLibrary {
  const char* what;
  Bytes block;                // the last block's bytes as stored
  int64_t size_delta = 0;     // dataSize = block size + this
  int64_t length_delta = 0;   // dataLength = block size + this
  bool behind_another = false;  // a second gob lies in front of it
};

void PrintTo(const ShortLibrary& c, std::ostream* out) { *out << c.what; }

constexpr char kName[] = "1e0630.gob";

// The library, whole: the gob `kName` last in the file.
Bytes Library(const ShortLibrary& c) {
  const auto size = static_cast<uint32_t>(static_cast<int64_t>(c.block.size()) + c.size_delta);
  const auto length = static_cast<uint32_t>(static_cast<int64_t>(c.block.size()) + c.length_delta);
  if (!c.behind_another) {
    return RawContainer({{64, size, length, kName}}, Concat({Bytes(8, 0), c.block}));
  }
  const Bytes front = Hut(7);
  const uint32_t front_size = static_cast<uint32_t>(front.size());
  Bytes data = Concat({Bytes(8, 0), front});
  data.resize(8 + ((front_size + 31) / 32) * 32, 0);
  const uint32_t at = static_cast<uint32_t>(24 + 64 + data.size());
  return RawContainer({{96, front_size, front_size, "1e0600.gob"}, {at, size, length, kName}},
                      Concat({data, c.block}));
}

// Where the last entry's block starts, and where it ends: at the larger of
// its dataSize and its dataLength.
size_t LastEntry(const Bytes& library) { return 24 + 32 * (GetLE32(library, 12) - 1); }
uint64_t BlockStart(const Bytes& library) { return GetLE32(library, LastEntry(library)); }
uint64_t BlockEnd(const Bytes& library) {
  const size_t entry = LastEntry(library);
  return BlockStart(library) +
         uint64_t{std::max(GetLE32(library, entry + 4), GetLE32(library, entry + 8))};
}

// What the four calls give on the library at lib.gsl: each result, reason
// and output, in one text.
class Readings : public TempDirTest {
 protected:
  std::string Read(const Bytes& library) {
    WriteBytes(Path("lib.gsl"), library);
    const std::string lib = Path("lib.gsl");
    std::string all;
    auto note = [&](const char* call, int result, const std::string& output) {
      const char* why = kestav_last_error();
      all += std::string(call) + " " + std::to_string(result) + " " + (why ? why : "-") + "\n";
      if (Exists(output)) {
        const Bytes bytes = ReadBytes(output);
        all += std::string(bytes.begin(), bytes.end()) + "\n";
        std::remove(output.c_str());
      }
    };
    note("get", GSL_GetGob(kName, lib.c_str(), Path("out.gob").c_str()), Path("out.gob"));
    note("layout", GSL_Extract_Layout(kName, lib.c_str(), Path("out.lay").c_str()), Path("out.lay"));
    note("mission", GSL_Extract_Mission(kName, lib.c_str(), Path("out.mis").c_str(), "T"),
         Path("out.mis"));
    note("head", GSL_Extract_Mission_Head(kName, lib.c_str(), Path("head.mis").c_str(), "T", "1"),
         Path("head.mis"));
    return all;
  }

  // Every cut in [from, to): the cut library reads as the padded one.
  void ExpectCutsReadAsZeros(const Bytes& whole, uint64_t from, uint64_t to) {
    const uint64_t end = BlockEnd(whole);
    for (uint64_t cut = from; cut < to; ++cut) {
      Bytes cut_library(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(cut));
      Bytes padded = cut_library;
      padded.resize(std::max<uint64_t>(end, cut), 0);
      const std::string short_reading = Read(cut_library);
      ASSERT_EQ(short_reading, Read(padded)) << "cut at " << cut << " of " << whole.size();
    }
  }
};

class ShortLibraryTest : public Readings, public ::testing::WithParamInterface<ShortLibrary> {};

TEST_P(ShortLibraryTest, EveryCutInTheLastBlockReadsAsZeros) {
  const Bytes whole = Library(GetParam());
  ExpectCutsReadAsZeros(whole, BlockStart(whole),
                        std::min<uint64_t>(BlockEnd(whole), whole.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, ShortLibraryTest,
    ::testing::Values(
        ShortLibrary{"one object", Hut(0)},
        ShortLibrary{"three objects, names of several lengths",
                     Concat({Hut(0), Record("control tower", 3946900, 0x62E20000u, 0x20000000u),
                             Record("x", 3945000, 0x62DF0000u, 0xC0000000u)})},
        ShortLibrary{"a long name, cut to 63 characters in a layout",
                     Concat({Record(std::string(90, 'n'), 3946000, 0x62E00000u, 0), Hut(1)})},
        ShortLibrary{"dataLength beyond the records", Concat({Hut(0), Hut(1)}), 0, 70},
        ShortLibrary{"dataSize beyond the records", Concat({Hut(0), Hut(1)}), 70, 0},
        ShortLibrary{"dataSize ending inside the second record", Concat({Hut(0), Hut(1)}), -30, 0},
        ShortLibrary{"behind another gob", Concat({Hut(0), Hut(1), Hut(2)}), 0, 0, true}),
    [](const ::testing::TestParamInfo<ShortLibrary>& info) {
      std::string name;
      for (char c : std::string(info.param.what)) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      }
      return name;
    });

// A record may claim a name of 65,535 bytes: cut right after its length,
// or inside that name, the zeros it reaches past the end of the file still
// count, however far they go.
TEST_F(Readings, TheLongestRecordReadsItsZerosToo) {
  Bytes block = Record("", 0, 0, 0);
  block[0] = block[1] = 0xFF;  // a name of 65,535 bytes, which the block lacks
  const ShortLibrary c{"the longest record", Concat({Hut(0), block}), 0, 0xFFFF + 200};
  const Bytes whole = Library(c);
  const uint64_t second = BlockStart(whole) + Hut(0).size();
  for (uint64_t cut : {second + 1, second + 2, second + 3, second + 30}) {
    ExpectCutsReadAsZeros(whole, cut, cut + 1);
  }
}

}  // namespace
}  // namespace kestav::testing
