// Helpers shared by the tests: a fresh directory per test, whole-file bytes,
// and small containers built byte by byte (independently of the code under
// test).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kestav::testing {

using Bytes = std::vector<uint8_t>;

Bytes ReadBytes(const std::string& path);
std::string ReadText(const std::string& path);
void WriteBytes(const std::string& path, const Bytes& bytes);
void WriteText(const std::string& path, const std::string& text);
bool Exists(const std::string& path);  // a dangling link exists too
// True for the lock files that operations leave: the scratch lock
// "tkgob.lock" and a library's ".NAME.lock".
bool IsLockFile(const std::string& name);
// Takes every write bit away (on Windows: sets the read-only attribute).
void MakeReadOnly(const std::string& path);
// Sets (or with nullptr unsets) an environment variable for the library.
void SetEnv(const char* name, const char* value);
Bytes Hex(const std::string& hex);  // "42 53 47" -> bytes

void PutLE32(Bytes& b, size_t at, uint32_t v);
uint32_t GetLE32(const Bytes& b, size_t at);

struct RawEntry {
  uint32_t offset, size, length;
  std::string name;  // at most 20 bytes; padded with NUL
};
// A container: header (magic, 100, count, fileSize, 2560), the entries, then
// `data` placed from offset 24 + 32 * count. fileSize defaults to the length.
Bytes RawContainer(const std::vector<RawEntry>& entries, const Bytes& data,
                   int64_t file_size = -1);
// A gob file of one entry whose block is `block`.
Bytes RawGob(const std::string& name, const Bytes& block);
Bytes Pattern(size_t n, uint8_t seed);  // n bytes of a recognisable pattern
// A library of small gobs with these names, in this order: block i holds
// 32 * (i + 1) bytes, on multiples of 32 after the eight bytes that follow
// the directory, as in every library the system writes.
Bytes NamedLibrary(const std::vector<std::string>& names);

// Each test runs in its own empty directory; TEMP points at a private
// scratch directory inside it (TMP and TMPDIR are cleared).
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::string Scratch(const std::string& name) const { return scratch_ + "/" + name; }
  const std::string& dir() const { return dir_; }
  const std::string& scratch_dir() const { return scratch_; }

 private:
  std::string dir_;
  std::string scratch_;
};

}  // namespace kestav::testing
