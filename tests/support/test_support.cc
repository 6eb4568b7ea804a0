#include "support/test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace kestav::testing {

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadText(const std::string& path) {
  Bytes b = ReadBytes(path);
  return std::string(b.begin(), b.end());
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const std::string& path, const std::string& text) {
  WriteBytes(path, Bytes(text.begin(), text.end()));
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

Bytes Hex(const std::string& hex) {
  Bytes out;
  std::istringstream in(hex);
  std::string word;
  while (in >> word) out.push_back(static_cast<uint8_t>(std::stoul(word, nullptr, 16)));
  return out;
}

void PutLE32(Bytes& b, size_t at, uint32_t v) {
  if (b.size() < at + 4) b.resize(at + 4);
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetLE32(const Bytes& b, size_t at) {
  return uint32_t{b.at(at)} | uint32_t{b.at(at + 1)} << 8 | uint32_t{b.at(at + 2)} << 16 |
         uint32_t{b.at(at + 3)} << 24;
}

Bytes RawContainer(const std::vector<RawEntry>& entries, const Bytes& data, int64_t file_size) {
  Bytes b = {'B', 'S', 'G', 'I', 'A', 'B', '3', 0};
  PutLE32(b, 8, 100);
  PutLE32(b, 12, static_cast<uint32_t>(entries.size()));
  PutLE32(b, 20, 2560);
  for (size_t i = 0; i < entries.size(); ++i) {
    size_t at = 24 + 32 * i;
    PutLE32(b, at, entries[i].offset);
    PutLE32(b, at + 4, entries[i].size);
    PutLE32(b, at + 8, entries[i].length);
    b.resize(at + 32, 0);
    for (size_t k = 0; k < entries[i].name.size() && k < 20; ++k) b[at + 12 + k] = entries[i].name[k];
  }
  b.resize(24 + 32 * entries.size(), 0);
  b.insert(b.end(), data.begin(), data.end());
  PutLE32(b, 16, static_cast<uint32_t>(file_size < 0 ? b.size() : file_size));
  return b;
}

Bytes RawGob(const std::string& name, const Bytes& block) {
  Bytes data(8, 0);
  data.insert(data.end(), block.begin(), block.end());
  auto n = static_cast<uint32_t>(block.size());
  return RawContainer({{64, n, n, name}}, data);
}

Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
  return b;
}

void TempDirTest::SetUp() {
  // Taken once: the tests themselves point TEMP elsewhere.
  // Memory-backed when the machine has it: the operations sync what they
  // write, and the suite need not wait for a disk.
  static const std::string root = ::access("/dev/shm", W_OK) == 0
                                      ? std::string("/dev/shm")
                                      : std::filesystem::temp_directory_path().string();
  std::string base = root + "/kestav-test-XXXXXX";
  std::vector<char> templ(base.begin(), base.end());
  templ.push_back(0);
  ASSERT_NE(::mkdtemp(templ.data()), nullptr);
  dir_ = templ.data();
  scratch_ = dir_ + "/scratch";
  std::filesystem::create_directory(scratch_);
  ::setenv("TEMP", (scratch_ + "/").c_str(), 1);
  ::unsetenv("TMP");
  ::unsetenv("TMPDIR");
}

void TempDirTest::TearDown() {
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

}  // namespace kestav::testing
