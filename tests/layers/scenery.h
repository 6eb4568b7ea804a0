// Small libraries for the tests of the record of layers, built byte by byte
// (independently of the code under test), and the gobs a library holds, read
// the same way.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace kestav::testing {

struct TestGob {
  std::string name;
  Bytes block;            // dataSize bytes
  uint32_t length = 0;    // dataLength; 0: the block's size
  bool operator==(const TestGob&) const = default;
};

// A library of the gobs in name order, blocks on multiples of 32 after the
// eight bytes behind the directory, as every library the system writes.
Bytes SceneryLibrary(std::vector<TestGob> gobs);

// A gob whose block is a pattern of `size` bytes seeded by `seed`.
TestGob PatternGob(const std::string& name, size_t size, uint8_t seed, uint32_t length = 0);

// What a library holds: name -> (dataSize, dataLength, block bytes).
struct HeldGob {
  uint32_t size = 0, length = 0;
  Bytes block;
  bool operator==(const HeldGob&) const = default;
};
std::map<std::string, HeldGob> HeldGobs(const Bytes& library);

// Every regular file under dir, by its path relative to dir ("a/b"), lock
// files and the scratch folders ("scratch", "tmp") left out.
std::map<std::string, Bytes> ReadTree(const std::string& dir);
// Makes dir hold exactly `files` (paths relative to dir), leaving the
// scratch folders and lock files alone.
void LayTree(const std::string& dir, const std::map<std::string, Bytes>& files);

}  // namespace kestav::testing
