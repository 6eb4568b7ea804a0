// Insertion, removal, merge and split on a default library of the size users
// have (2,000 gobs, 64 MiB), each against one copy of that library into a new
// file and its fsync, measured in the same run. The `x_copy` counter is the
// ratio. Keep the data on a disk file system (not /dev/shm): that is where
// libraries and the temporary directory live.
//
//   build/bench/kestav_bench [--benchmark_filter=...]   (data in $KESTAV_BENCH_DIR or ./bench-data)
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "container/entry_insert.h"
#include "container/entry_remove.h"
#include "container/gsl_format.h"
#include "container/scratch_files.h"
#include "ops/batch.h"
#include "platform/byte_stream.h"

namespace {

namespace stdfs = std::filesystem;
constexpr uint32_t kGobBytes = 32 * 1024;

std::string Dir() {
  static const std::string dir = [] {
    const char* env = std::getenv("KESTAV_BENCH_DIR");
    std::string d = env && *env ? env : "bench-data";
    stdfs::create_directories(d + "/tmp");
    setenv("TEMP", (d + "/tmp").c_str(), 1);
    return d;
  }();
  return dir;
}

std::string GobName(uint32_t i) {
  char name[16];
  std::snprintf(name, sizeof name, "%06x.gob", i);
  return name;
}

// A library of the given gob numbers, each block kGobBytes of its own bytes.
void WriteLibrary(const std::string& path, const std::vector<uint32_t>& numbers, uint8_t salt) {
  using namespace kestav;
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
    for (uint32_t k = 0; k < kGobBytes; ++k) block[k] = static_cast<uint8_t>(numbers[i] * 31 + k + salt);
    out.Write(block);
  }
  out.Close();
}

struct Data {
  std::string library, source, gob, work;
};

const Data& Prepare() {
  static const Data data = [] {
    Data d{Dir() + "/velk.gsl", Dir() + "/custom.gsl", Dir() + "/one.gob", Dir() + "/work.gsl"};
    std::vector<uint32_t> target, source;
    for (uint32_t i = 0; i < 2000; ++i) target.push_back(2 * i);        // even numbers
    for (uint32_t i = 0; i < 1000; ++i) source.push_back(i < 500 ? 4 * i : 4 * i - 1999);
    std::sort(source.begin(), source.end());
    WriteLibrary(d.library, target, 0);   // 64 MiB
    WriteLibrary(d.source, source, 77);   // 500 replacing, 500 new
    WriteLibrary(d.gob, {4001}, 5);
    return d;
  }();
  return data;
}

// One copy of a file into a new file, then fsync: what writing the library
// once costs on this disk. copy_file_range lets the kernel move the bytes, as
// the operations do for whole ranges; the file is made anew, as the
// operations make theirs, so ext4 does not flush it early on close.
void CopyIntoNewFile(const std::string& from, const std::string& to, bool sync = true) {
  ::unlink(to.c_str());
  int in = ::open(from.c_str(), O_RDONLY);
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (in < 0 || out < 0) std::abort();
  for (;;) {
    ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
    if (n < 0) std::abort();
    if (n == 0) break;
  }
  if (sync) ::fsync(out);
  ::close(in);
  ::close(out);
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_CopyWithFsync(benchmark::State& state) {
  const Data& d = Prepare();
  for (auto _ : state) CopyIntoNewFile(d.library, d.work + ".copy");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stdfs::file_size(d.library)));
}

// Each iteration also copies the library once, untimed by the framework, so
// the ratio compares runs made under the same load of the machine.
template <typename Setup, typename Operation>
void Timed(benchmark::State& state, Setup setup, Operation operation) {
  double op_seconds = 0, copy_seconds = 0;
  const Data& d = Prepare();
  for (auto _ : state) {
    state.PauseTiming();
    auto t0 = std::chrono::steady_clock::now();
    CopyIntoNewFile(d.library, d.work + ".copy");
    copy_seconds += Seconds(t0);
    setup();
    state.ResumeTiming();
    t0 = std::chrono::steady_clock::now();
    operation();
    op_seconds += Seconds(t0);
  }
  state.counters["x_copy"] = op_seconds / copy_seconds;
}

void BM_AddGob(benchmark::State& state) {
  const Data& d = Prepare();
  CopyIntoNewFile(d.library, d.work);
  Timed(state, [&] { kestav::RemGob(GobName(4001), d.work); },
        [&] { kestav::AddGob(d.gob, d.work); });
}

void BM_RemGob(benchmark::State& state) {
  const Data& d = Prepare();
  CopyIntoNewFile(d.library, d.work);
  Timed(state, [&] { kestav::AddGob(d.gob, d.work); },
        [&] { kestav::RemGob(GobName(4001), d.work); });
}

void BM_Merge1000(benchmark::State& state) {
  const Data& d = Prepare();
  Timed(state, [&] { CopyIntoNewFile(d.library, d.work); },
        [&] { benchmark::DoNotOptimize(kestav::Merge(d.source, d.work).count); });
}

void BM_Split1000(benchmark::State& state) {
  const Data& d = Prepare();
  Timed(state, [&] {
          CopyIntoNewFile(d.library, d.work);
          kestav::Merge(d.source, d.work);
        },
        [&] { benchmark::DoNotOptimize(kestav::Split(d.source, d.work).count); });
}

// The least an insertion or a removal must write: the two scratch copies
// (not synced) and the new library (synced).
void BM_LeastWritesAddGob(benchmark::State& state) {
  const Data& d = Prepare();
  const std::string tmp = Dir() + "/tmp/";
  Timed(state, [] {}, [&] {
    CopyIntoNewFile(d.library, tmp + "least0.hed", false);
    CopyIntoNewFile(d.library, tmp + "least0.gsl", false);
    CopyIntoNewFile(d.library, d.work + ".least");
  });
}

// The least a merge must write: the merged library once, synced.
void BM_LeastWritesMerge1000(benchmark::State& state) {
  const Data& d = Prepare();
  CopyIntoNewFile(d.library, d.work);
  kestav::Merge(d.source, d.work);
  const std::string merged = d.work + ".merged";
  CopyIntoNewFile(d.work, merged);
  Timed(state, [] {}, [&] { CopyIntoNewFile(merged, d.work + ".least"); });
}

BENCHMARK(BM_CopyWithFsync)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_AddGob)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_RemGob)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_Merge1000)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_Split1000)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_LeastWritesAddGob)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_LeastWritesMerge1000)->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace

BENCHMARK_MAIN();
