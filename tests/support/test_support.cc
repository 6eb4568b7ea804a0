#include "support/test_support.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

namespace kestav::testing {

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
  if (size <= 0) {  // empty, or a file that does not say its size
    in.clear();
    in.seekg(0);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // In one read: the tests compare libraries of megabytes.
  Bytes bytes(static_cast<size_t>(size));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), size);
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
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

bool IsLockFile(const std::string& name) {
  const std::string suffix = ".lock";
  return name == "tkgob.lock" ||
         (name.size() > suffix.size() + 1 && name[0] == '.' &&
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0);
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found &&
         !ec;
}

void MakeReadOnly(const std::string& path) {
  namespace stdfs = std::filesystem;
  stdfs::permissions(path, stdfs::perms::owner_write | stdfs::perms::group_write |
                               stdfs::perms::others_write,
                     stdfs::perm_options::remove);
}

void SetEnv(const char* name, const char* value) {
#ifdef _WIN32
  // Both the process environment, which the library reads, and the C
  // runtime's copy.
  SetEnvironmentVariableA(name, value);
  _putenv_s(name, value ? value : "");
#else
  if (value) ::setenv(name, value, 1); else ::unsetenv(name);
#endif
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

Bytes NamedLibrary(const std::vector<std::string>& names) {
  std::vector<RawEntry> entries;
  Bytes data(names.empty() ? 0 : 8, 0);
  const auto start = static_cast<uint32_t>(24 + 32 * names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    const Bytes block = Pattern(32 * (i + 1), static_cast<uint8_t>(i + 1));
    const auto size = static_cast<uint32_t>(block.size());
    entries.push_back({start + static_cast<uint32_t>(data.size()), size, size, names[i]});
    data.insert(data.end(), block.begin(), block.end());
  }
  return RawContainer(entries, data);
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
  static const std::string root = [] {
#ifndef _WIN32
    if (::access("/dev/shm", W_OK) == 0) return std::string("/dev/shm");
#endif
    return std::filesystem::temp_directory_path().string();
  }();
  static std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100 && dir_.empty(); ++attempt) {
    std::string candidate = root + "/kestav-test-" + std::to_string(random());
    if (std::filesystem::create_directory(candidate)) dir_ = candidate;
  }
  ASSERT_FALSE(dir_.empty());
  scratch_ = dir_ + "/scratch";
  std::filesystem::create_directory(scratch_);
  SetEnv("TEMP", (scratch_ + "/").c_str());
  SetEnv("TMP", nullptr);
  SetEnv("TMPDIR", nullptr);
}

void TempDirTest::TearDown() {
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

}  // namespace kestav::testing
