/*
 * Builds gob libraries byte by byte and reads them back, and reads or lays out directory trees.
 * SceneryLibrary and HeldGobs share one layout: a 24-byte header with the count at byte 12, then
 * 32-byte entries of offset, size, length and name.
 */
#include "scenery.h"

#include <algorithm>
#include <filesystem>

namespace kestav::testing {

TestGob PatternGob(const std::string& name, size_t size, uint8_t seed, uint32_t length) {
  return {name, Pattern(size, seed), length};
}

Bytes SceneryLibrary(std::vector<TestGob> gobs) {
  std::sort(gobs.begin(), gobs.end(),
            [](const TestGob& a, const TestGob& b) { return a.name < b.name; });
  // With two gobs start is 88, and the 8 zero bytes put the first block at 96; 24 + 8 + 32n is a
  // multiple of 32 for any count n.
  const uint32_t start = 24 + 32 * static_cast<uint32_t>(gobs.size());
  Bytes data(gobs.empty() ? 0 : 8, 0);
  std::vector<RawEntry> entries;
  for (const TestGob& g : gobs) {
    const auto size = static_cast<uint32_t>(g.block.size());
    // A length of 0 is stored as the block's size.
    entries.push_back({start + static_cast<uint32_t>(data.size()), size, g.length ? g.length : size, g.name});
    data.insert(data.end(), g.block.begin(), g.block.end());
    // Pads so the next block starts on a 32-byte file offset, but not after the last block, so the
    // file ends at its bytes; a 10-byte block at 96 grows data to 40, so the next block starts at
    // 128.
    if (&g != &gobs.back()) data.resize((start + data.size() + 31) / 32 * 32 - start, 0);
  }
  return RawContainer(entries, data);
}

std::map<std::string, HeldGob> HeldGobs(const Bytes& b) {
  std::map<std::string, HeldGob> gobs;
  if (b.size() < 24) return gobs;
  const uint32_t count = GetLE32(b, 12);
  // Stops at the stated count or at the first entry that would run past the buffer.
  for (uint32_t i = 0; i < count && 24 + 32 * (i + 1) <= b.size(); ++i) {
    const size_t at = 24 + 32 * i;
    const uint32_t offset = GetLE32(b, at), size = GetLE32(b, at + 4);
    const char* name = reinterpret_cast<const char*>(b.data() + at + 12);
    HeldGob gob{size, GetLE32(b, at + 8), Bytes(size, 0)};
    // Block bytes that lie past the buffer's end stay zero.
    for (uint32_t k = 0; k < size && offset + k < b.size(); ++k) gob.block[k] = b[offset + k];
    // Names are cut at 20 bytes or at the first NUL, and emplace keeps the first of any repeated
    // names.
    gobs.emplace(std::string(name, strnlen(name, 20)), std::move(gob));
  }
  return gobs;
}

std::map<std::string, Bytes> ReadTree(const std::string& dir) {
  namespace stdfs = std::filesystem;
  std::map<std::string, Bytes> files;
  for (auto it = stdfs::recursive_directory_iterator(dir); it != stdfs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    if (it->is_directory() && (name == "tmp" || name == "scratch")) {
      // Skips the folder and everything below it, at any depth.
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file() || IsLockFile(name)) continue;
    files[stdfs::relative(it->path(), dir).generic_string()] = ReadBytes(it->path().string());
  }
  return files;
}

}  // namespace kestav::testing

namespace kestav::testing {

void LayTree(const std::string& dir, const std::map<std::string, Bytes>& files) {
  namespace stdfs = std::filesystem;
  for (const auto& [path, bytes] : ReadTree(dir)) {
    // Only files that ReadTree saw are removed, so scratch folders and lock files survive.
    if (!files.count(path)) stdfs::remove(stdfs::path(dir) / path);
  }
  for (const auto& [path, bytes] : files) {
    const stdfs::path full = stdfs::path(dir) / path;
    stdfs::create_directories(full.parent_path());
    // Unchanged files are not rewritten; the exists test still writes a missing file whose read
    // compares equal to the wanted bytes.
    if (ReadBytes(full.string()) != bytes || !stdfs::exists(full)) WriteBytes(full.string(), bytes);
  }
}

}  // namespace kestav::testing
