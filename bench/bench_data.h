// The libraries the benchmarks work on, made once and kept on disk, and the
// file helpers that time the least a change must write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestav::bench {

inline constexpr uint32_t kGobBytes = 32 * 1024;
inline constexpr int kSizesMiB[] = {64, 256, 1024};

// One size of the growth table: a default library of `gobs` gobs of 32 KiB
// (32 a MiB) named after the even numbers, and a custom library of half as
// many, half of them replacing gobs of the default library, half new.
struct DataSet {
  int mib = 0;
  uint32_t gobs = 0;
  std::string library;  // velk.gsl
  std::string source;   // custom.gsl
  std::string merged;   // velk.gsl with custom.gsl merged into it
  std::string split;    // merged with custom.gsl split off again
  std::string gob;      // a gob file of a name new to velk.gsl, in the middle of its directory
  std::string gob_name;
  std::string work;     // the library an operation changes; work.* are its baselines
  std::string temp;     // $TEMP, on the same disk
};

// The data set of `mib` MiB, made when a file is missing or has the wrong
// length. The data lives in $KESTAV_BENCH_DIR or ./bench-data, which must
// lie on a disk file system (not /dev/shm): that is where libraries and the
// temporary directory live. Sets $TEMP.
const DataSet& Data(int mib);

// Copies a file into a new file (the old one unlinked first, so that the
// system does not flush it early on close), by the kernel as the operations
// copy whole ranges, then fsyncs it unless `sync` is false. At most `length`
// bytes.
void CopyIntoNewFile(const std::string& from, const std::string& to, bool sync = true,
                     uint64_t length = UINT64_MAX);
// Asks the system to drop the file's pages from its cache.
void DropFromCache(const std::string& path);
// Brings the machine to the same state before every timed step: nothing
// left to write (synced, and the disk idle for 300 ms, past the discards
// that freed files leave on a file system mounted with `discard`), no file
// of the benchmark's data in the page cache but `inputs`, which are read
// whole. Without it a step pays for the writeback and the page reclaim of
// the steps before it: 1 GiB splits took 0.6 s alone and 1.8 s in the table.
void Settle(const std::vector<std::string>& inputs);
// Reads the header and directory of a library, so that they are cached.
void ReadDirectoryOf(const std::string& path);

}  // namespace kestav::bench
