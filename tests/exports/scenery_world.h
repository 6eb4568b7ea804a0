// A small scenery folder for the tests that run the exported operations
// against one another: a library, gob files, source libraries, layouts and
// a gob list, each call of a random sequence naming some of them.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "kestav.h"
#include "support/test_support.h"

namespace kestav::testing {

// A library of the given names, in the order given, each with a 64-byte block.
inline Bytes LibraryOf(const std::vector<std::string>& names, uint8_t seed) {
  std::vector<RawEntry> entries;
  Bytes data(8, 0);
  const uint32_t first = 32 * static_cast<uint32_t>(names.size() + 1);
  for (size_t i = 0; i < names.size(); ++i) {
    entries.push_back({first + 64 * static_cast<uint32_t>(i), 64, 64, names[i]});
    Bytes block = Pattern(64, static_cast<uint8_t>(seed + i));
    data.insert(data.end(), block.begin(), block.end());
  }
  return RawContainer(entries, data);
}

// Writes the folder's inputs into dir (no final '/'). g0.gob and g1.gob are
// made from the layouts, and g1.gob's gob is put into the library, so that
// the conversions have real objects to work on. Returns that gob's name.
inline std::string LayWorld(const std::string& dir) {
  auto p = [&](const char* name) { return dir + "/" + name; };
  WriteText(p("a.lay"), "V1.0,N35 30.0000,E139 15.0000\nmast,10.0,20.0,-45.0\n");
  WriteText(p("b.lay"), "V1.0,S12 05.5000,W077 02.2500\nhut,-3.5,1.0,90.0\nhut,4.0,0.0,0.0\n");
  WriteText(p("list.txt"), "000010.gob\n000050.gob\n");
  WriteBytes(p("lib.gsl"), LibraryOf({"000010.gob", "000020.gob", "000030.gob"}, 1));
  WriteBytes(p("s0.gsl"), LibraryOf({"000020.gob", "000025.gob"}, 4));
  WriteBytes(p("s1.gsl"), LibraryOf({"000005.gob", "000050.gob", "000060.gob"}, 5));
  EXPECT_EQ(GSL_Lay2Gob(p("a.lay").c_str(), p("g0.gob").c_str()), 1);
  EXPECT_EQ(GSL_Lay2Gob(p("b.lay").c_str(), p("g1.gob").c_str()), 1);
  EXPECT_EQ(GSL_AddGob(p("g1.gob").c_str(), p("lib.gsl").c_str()), 1);
  Bytes gob = ReadBytes(p("g1.gob"));
  return std::string(reinterpret_cast<const char*>(gob.data()) + 36);
}

struct Call {
  int op;
  int arg;
};

inline std::vector<Call> RandomCalls(unsigned seed, int count, int ops) {
  std::mt19937 rng(seed);
  std::vector<Call> calls;
  for (int i = 0; i < count; ++i) calls.push_back({static_cast<int>(rng() % ops), static_cast<int>(rng() % 4)});
  return calls;
}

// The calls that change the library or make files: insertion, removal,
// merge, layout insertion and the empty gob.
inline constexpr int kChangingOps = 5;

inline int RunCall(const std::string& dir, const Call& call) {
  static const char* kNames[] = {"000010.gob", "000015.gob", "000020.gob", "000050.gob"};
  auto p = [&](const std::string& name) { return dir + "/" + name; };
  const std::string lib = p("lib.gsl");
  const std::string empty = p("e" + std::to_string(call.arg % 2) + ".gob");
  switch (call.op) {
    case 0: {  // a gob file, or an empty gob made by an earlier call
      std::string gob = call.arg < 2 ? p("g" + std::to_string(call.arg) + ".gob") : empty;
      return GSL_AddGob(gob.c_str(), lib.c_str());
    }
    case 1: return GSL_RemGob(kNames[call.arg], lib.c_str());
    case 2: return GSL_Merge(p("s" + std::to_string(call.arg % 2) + ".gsl").c_str(), lib.c_str());
    case 3: return GSL_Insert_Layout(lib.c_str(), p(call.arg % 2 ? "a.lay" : "b.lay").c_str());
    default: return GSL_Create_Empty_Gob(kNames[call.arg], empty.c_str());
  }
}

}  // namespace kestav::testing
