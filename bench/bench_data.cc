#include "bench_data.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "container/gsl_format.h"
#include "ops/batch.h"
#include "platform/byte_stream.h"

namespace kestav::bench {

namespace {

namespace stdfs = std::filesystem;

std::string Root() {
  static const std::string root = [] {
    const char* env = std::getenv("KESTAV_BENCH_DIR");
    std::string dir = env && *env ? env : "bench-data";
    stdfs::create_directories(dir + "/tmp");
    setenv("TEMP", (dir + "/tmp").c_str(), 1);
    return dir;
  }();
  return root;
}

std::string GobName(uint32_t number) {
  char name[16];
  std::snprintf(name, sizeof name, "%06x.gob", number);
  return name;
}

uint64_t LibraryBytes(size_t gobs) {
  return 32 * (gobs + 1) + uint64_t{gobs} * kGobBytes;
}

bool HasLength(const std::string& path, uint64_t length) {
  std::error_code ec;
  return stdfs::file_size(path, ec) == length && !ec;
}

// A library of the given gob numbers, each block kGobBytes of its own bytes
// (its number and salt first, so that no two blocks are alike: a record of
// layers keeps each block once), laid out as the system lays out a library
// it grew gob by gob.
void WriteLibrary(const std::string& path, const std::vector<uint32_t>& numbers, uint8_t salt) {
  if (HasLength(path, LibraryBytes(numbers.size()))) return;  // made before
  const uint32_t n = static_cast<uint32_t>(numbers.size());
  const uint32_t first = 32 * (n + 1);
  gsl::GslHeader header = gsl::GslHeader::ForNewGob(first + n * kGobBytes);
  header.entryCount = n;
  std::vector<gsl::GslDirEntry> entries(n);
  for (uint32_t i = 0; i < n; ++i) {
    entries[i].dataOffset = first + i * kGobBytes;
    entries[i].dataSize = entries[i].dataLength = kGobBytes;
    entries[i].SetName(GobName(numbers[i]));
  }
  io::FileWriter out;
  out.Create(path, io::FileWriter::Mode::kReplace);
  uint8_t head[gsl::kHeaderSize];
  header.Encode(head);
  out.Write(head, sizeof head);
  out.Write(gsl::EncodeEntries(entries));
  out.WriteZeros(8);
  std::vector<uint8_t> block(kGobBytes);
  for (uint32_t i = 0; i < n; ++i) {
    for (uint32_t k = 0; k < kGobBytes; ++k) {
      block[k] = static_cast<uint8_t>(numbers[i] * 31 + k + salt);
    }
    for (int b = 0; b < 4; ++b) block[b] = static_cast<uint8_t>(numbers[i] >> (8 * b));
    block[4] = salt;
    out.Write(block);
  }
  if (!out.Close().ok()) std::abort();
}

// A library changed by `change`, made from a copy of `from` unless made before.
template <typename Change>
void Derive(const std::string& from, const std::string& path, uint64_t length, Change change) {
  if (HasLength(path, length)) return;
  CopyIntoNewFile(from, path, false);
  change(path);
}

DataSet MakeDataSet(int mib) {
  DataSet d;
  d.mib = mib;
  d.gobs = static_cast<uint32_t>(mib) * 32;
  const std::string dir = Root() + "/" + std::to_string(mib) + "mib";
  stdfs::create_directories(dir);
  d.library = dir + "/velk.gsl";
  d.source = dir + "/custom.gsl";
  d.merged = dir + "/merged.gsl";
  d.split = dir + "/split.gsl";
  d.gob = dir + "/one.gob";
  d.gob_name = GobName(d.gobs | 1);
  d.work = dir + "/work.gsl";
  d.temp = Root() + "/tmp";

  std::vector<uint32_t> target, source;
  for (uint32_t i = 0; i < d.gobs; ++i) target.push_back(2 * i);
  // Every fourth gob of the library is replaced; as many odd numbers are new.
  for (uint32_t i = 0; i < d.gobs / 2; ++i) source.push_back(i % 2 ? 4 * i + 1 : 4 * i);
  WriteLibrary(d.library, target, 0);
  WriteLibrary(d.source, source, 77);
  WriteLibrary(d.gob, {d.gobs | 1}, 5);
  Derive(d.library, d.merged, LibraryBytes(d.gobs + d.gobs / 4),
         [&](const std::string& p) { Merge(d.source, p); });
  Derive(d.merged, d.split, LibraryBytes(d.gobs - d.gobs / 4),
         [&](const std::string& p) { Split(d.source, p); });
  return d;
}

}  // namespace

const DataSet& Data(int mib) {
  static std::map<int, DataSet> sets;
  auto found = sets.find(mib);
  if (found == sets.end()) found = sets.emplace(mib, MakeDataSet(mib)).first;
  return found->second;
}

void CopyIntoNewFile(const std::string& from, const std::string& to, bool sync, uint64_t length) {
  ::unlink(to.c_str());
  int in = ::open(from.c_str(), O_RDONLY);
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (in < 0 || out < 0) std::abort();
  while (length > 0) {
    ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, std::min<uint64_t>(length, 1 << 30), 0);
    if (n < 0) std::abort();
    if (n == 0) break;
    length -= static_cast<uint64_t>(n);
  }
  if (sync) ::fsync(out);
  ::close(in);
  ::close(out);
}

void DropFromCache(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return;
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

namespace {

// The time the disk that holds the data has spent on requests (io_ticks, in
// ms) and the requests in flight, or -1 where the system does not say.
std::pair<long long, long long> DiskBusy() {
  static const std::string stat_path = [] {
    struct stat st {};
    if (::stat(Root().c_str(), &st) != 0) return std::string();
    return "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" +
           std::to_string(minor(st.st_dev)) + "/stat";
  }();
  std::ifstream stat(stat_path);
  long long field[10] = {};
  for (long long& f : field) {
    if (!(stat >> f)) return {-1, -1};
  }
  return {field[9], field[8]};
}

// Waits until the disk has been idle for 300 ms (at most 10 s): the discards
// that a file system mounted with `discard` sends for freed files come after
// the sync, and a large file's take longer than any fixed pause.
void WaitForQuietDisk() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  auto last = DiskBusy();
  if (last.first < 0) return;
  for (int quiet = 0; quiet < 3 && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto now = DiskBusy();
    quiet = now.first == last.first && now.second == 0 ? quiet + 1 : 0;
    last = now;
  }
}

}  // namespace

void Settle(const std::vector<std::string>& inputs) {
  ::sync();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ::sync();
  WaitForQuietDisk();
  std::error_code error;
  for (const auto& entry : stdfs::recursive_directory_iterator(Root(), error)) {
    if (entry.is_regular_file(error)) DropFromCache(entry.path().string());
  }
  std::vector<char> buffer(1 << 20);
  for (const std::string& path : inputs) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) std::abort();
    while (::read(fd, buffer.data(), buffer.size()) > 0) {
    }
    ::close(fd);
  }
}

void ReadDirectoryOf(const std::string& path) {
  io::FileReader file;
  gsl::Directory dir;
  if (!file.Open(path).ok() || !gsl::ReadDirectory(file, &dir).ok()) std::abort();
}

}  // namespace kestav::bench
