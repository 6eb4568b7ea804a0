#include "fault_world.h"

#include <algorithm>
#include <filesystem>
#include <random>

#include "geo/layout_to_gob.h"

namespace kestav::testing {

namespace {

namespace stdfs = std::filesystem;

constexpr char kA[] = "V1.0,N35 30.0000,E139 15.0000\r\nmast,0.0,0.0,-45.0\r\nhut,100.0,200.0,90.0\r\n";
// The same first object as a.lay, so the same gob name, and one more object.
constexpr char kC[] =
    "V1.0,N35 30.0000,E139 15.0000\r\nmast,0.0,0.0,-45.0\r\nhut,100.0,200.0,90.0\r\n"
    "crane,-40.0,12.5,180.0\r\n";
constexpr char kB[] = "V1.0,S12 05.5000,W077 02.2500\r\nhut,-3.5,1.0,90.0\r\nhut,4.0,0.0,0.0\r\n";
constexpr char kD[] = "V1.0,N60 10.0000,E024 56.0000\r\ncrane,5.0,5.0,10.0\r\n";

// Above the size from which blocks are moved by the kernel's copy.
constexpr size_t kBigBlock = (1 << 20) + 4321;

struct Gob {
  std::string name;
  Bytes block;
};

Gob GobOfLayout(const std::string& dir, const std::string& name, const char* text) {
  const std::string layout = dir + "/" + name + ".lay", gob = dir + "/" + name + ".gob";
  WriteText(layout, text);
  EXPECT_TRUE(Lay2Gob(layout, gob).ok());
  Bytes bytes = ReadBytes(gob);
  return {std::string(reinterpret_cast<const char*>(bytes.data()) + 36),
          Bytes(bytes.begin() + 64, bytes.end())};
}

// A library of the gobs, directory in name order, blocks in the order given,
// each on a multiple of 32; the last block ends the file.
Bytes LibraryOf(const std::vector<Gob>& gobs) {
  const uint64_t directory_end = 24 + 32 * gobs.size();
  Bytes data(8, 0);
  std::vector<RawEntry> entries;
  for (const Gob& gob : gobs) {
    const auto size = static_cast<uint32_t>(gob.block.size());
    entries.push_back({static_cast<uint32_t>(directory_end + data.size()), size, size, gob.name});
    data.insert(data.end(), gob.block.begin(), gob.block.end());
    if (&gob != &gobs.back()) data.resize((directory_end + data.size() + 31) / 32 * 32 - directory_end, 0);
  }
  std::sort(entries.begin(), entries.end(),
            [](const RawEntry& x, const RawEntry& y) { return x.name < y.name; });
  return RawContainer(entries, data);
}

FaultWorld MakeWorld() {
  static std::mt19937_64 random{std::random_device{}()};
  const std::string dir =
      (stdfs::temp_directory_path() / ("kestav-world-" + std::to_string(random()))).string();
  stdfs::create_directory(dir);
  const Gob a = GobOfLayout(dir, "a", kA), b = GobOfLayout(dir, "b", kB);
  const Gob c = GobOfLayout(dir, "c", kC), d = GobOfLayout(dir, "d", kD);
  const Gob big{"000100.gob", Pattern(kBigBlock, 7)};

  FaultWorld world;
  world.a_name = a.name;
  world.b_name = b.name;
  world.big_name = big.name;
  Files& f = world.files;
  f["velk.gsl"] = LibraryOf({big, a, b, {"000200.gob", Pattern(300, 1)}, {"000300.gob", Pattern(90, 2)}});
  f["velk.gsl.bak"] = Pattern(77, 9);  // an older backup, to be replaced in one step
  f["custom.gsl"] = LibraryOf({c, d, {"000200.gob", Pattern(500, 3)}, {"000250.gob", Pattern(40, 4)}});
  f["a.gob"] = ReadBytes(dir + "/a.gob");
  f["d.gob"] = ReadBytes(dir + "/d.gob");
  for (const char* name : {"a.lay", "b.lay", "c.lay"}) f[name] = ReadBytes(dir + "/" + name);
  const std::string list = "000300.gob\r\n" + b.name + "\r\nnot a gob\r\n" + big.name + "\r\n";
  f["list.txt"] = Bytes(list.begin(), list.end());
  stdfs::remove_all(dir);
  return world;
}

}  // namespace

const FaultWorld& TheFaultWorld() {
  static const FaultWorld world = MakeWorld();
  return world;
}

Files ReadFolder(const std::string& dir) {
  Files files;
  for (const auto& e : stdfs::directory_iterator(dir)) {
    if (e.is_regular_file()) files[e.path().filename().string()] = ReadBytes(e.path().string());
  }
  return files;
}

void LayFolder(const std::string& dir, const Files& files) {
  for (const auto& e : stdfs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (!e.is_directory() && files.count(name) == 0) stdfs::remove(e.path());
  }
  for (const auto& [name, bytes] : files) {
    const std::string path = dir + "/" + name;
    if (ReadBytes(path) == bytes) continue;
    stdfs::remove(path);  // a backup may be a hard link of the library: never write through it
    WriteBytes(path, bytes);
  }
}

}  // namespace kestav::testing
