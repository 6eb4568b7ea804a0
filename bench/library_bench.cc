// The growth table: merge and split of half a library's gobs, insertion and
// removal of one gob, the window's Add of the same custom library through a
// new record of layers, on default libraries of 64 MiB, 256 MiB and 1 GiB, each
// beside one copy of that library into a new file with its fsync and beside
// the least the operation must write, both measured in the same run, every
// step (and every file of the least writes) from a settled machine (Settle,
// bench_data.h): no writeback pending, and only what the step reads in the
// page cache; a run is the mean of at least four steps and handles at least
// 1 GiB of library. Counters:
// x_copy and x_least are the ratios; list and check report their CPU time.
//
//   build/bench/kestav_bench [--benchmark_filter=...]   (data in $KESTAV_BENCH_DIR or ./bench-data)
//   build/bench/kestav_bench --make-data                 (only makes the libraries)
//   python3 bench/growth_table.py build/bench/kestav_bench   (runs it, prints the table)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "bench_data.h"
#include "container/entry_insert.h"
#include "container/entry_remove.h"
#include "ops/batch.h"
#include "layers/record_folder.h"
#include "layers/recorded_batch.h"
#include "platform/backup.h"
#include "platform/file_system.h"

namespace {

using kestav::bench::CopyIntoNewFile;
using kestav::bench::Data;
using kestav::bench::DataSet;

constexpr int kRuns = 5;

// The time of a step that reads `inputs`, from a settled machine (Settle).
double Seconds(const std::vector<std::string>& inputs, const std::function<void()>& step) {
  kestav::bench::Settle(inputs);
  const auto t0 = std::chrono::steady_clock::now();
  step();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The operations of the table, by name: each changes d.work (set up by
// Setup) and must write at least what Least writes.
enum Op { kMerge, kSplit, kAddGob, kRemGob, kRecordedAdd };
const char* const kOpNames[] = {"merge", "split", "add", "remove", "recorded_add"};
constexpr Op kAllOps[] = {kMerge, kSplit, kAddGob, kRemGob, kRecordedAdd};

void Setup(Op op, const DataSet& d) {
  switch (op) {
    case kMerge: CopyIntoNewFile(d.library, d.work, false); break;
    case kRecordedAdd:
      CopyIntoNewFile(d.library, d.work, false);
      std::filesystem::remove_all(kestav::layers::RecordFolder(d.work).dir());
      std::filesystem::remove(d.work + ".bak");
      break;
    case kSplit: CopyIntoNewFile(d.merged, d.work, false); break;
    case kAddGob:
    case kRemGob:
      CopyIntoNewFile(d.library, d.work, false);
      if (op == kRemGob) kestav::AddGob(d.gob, d.work);
      break;
  }
}

void Run(Op op, const DataSet& d) {
  switch (op) {
    case kMerge: benchmark::DoNotOptimize(kestav::Merge(d.source, d.work).count); break;
    case kSplit: benchmark::DoNotOptimize(kestav::Split(d.source, d.work).count); break;
    case kAddGob: benchmark::DoNotOptimize(kestav::AddGob(d.gob, d.work).ok()); break;
    case kRemGob: benchmark::DoNotOptimize(kestav::RemGob(d.gob_name, d.work).ok()); break;
    case kRecordedAdd: {
      kestav::fs::BackupScope backups;  // as the window runs it: velk.gsl.bak kept
      kestav::BatchReport report = kestav::layers::RecordedMerge(d.source, d.work);
      if (!report.status.ok()) std::abort();
      break;
    }
  }
}

// The least an operation must write, as files each made anew and each timed
// from its own settled machine; the sum of their times is the least writes.
// A batch must write the new library once, synced. A single edit writes it
// three times: the scratch body and the scratch library (not synced), then
// the new library (synced). A recorded Add also keeps the blocks it replaces
// (a quarter of the library's gobs), synced.
//
// A single edit's three files timed back to back put 3 GiB into the page
// cache at 1 GiB, two thirds of this machine's dirty limit, and the system
// then held the last file's writes back for 0.5 to 5 s, by how much the step
// before had left it to write: those least writes took 1.8 s in one table
// and 7.4 s in the next. Timed apart, each file is steady.
struct Part {
  std::vector<std::string> inputs;
  std::function<void()> write;
};

std::vector<Part> LeastParts(Op op, const DataSet& d) {
  const std::string& result = op == kMerge || op == kRecordedAdd ? d.merged
                              : op == kSplit                     ? d.split
                                                                 : d.library;
  std::vector<Part> parts;
  if (op == kRecordedAdd) {
    parts.push_back({{d.merged, d.library}, [&d] {
                       CopyIntoNewFile(d.library, d.work + ".least-store", true,
                                       uint64_t{d.gobs / 4} * kestav::bench::kGobBytes);
                       CopyIntoNewFile(d.merged, d.work + ".least");
                     }});
    return parts;
  }
  if (op == kAddGob || op == kRemGob) {
    for (const char* scratch : {"/least0.hed", "/least0.gsl"}) {
      const std::string to = d.temp + scratch;
      parts.push_back({{result}, [&result, to] { CopyIntoNewFile(result, to, false); }});
    }
  }
  parts.push_back({{result}, [&d, &result] { CopyIntoNewFile(result, d.work + ".least"); }});
  return parts;
}

// What the operation reads.
std::vector<std::string> Inputs(Op op, const DataSet& d) {
  switch (op) {
    case kAddGob: return {d.work, d.gob};
    case kRemGob: return {d.work};
    default: return {d.work, d.source};
  }
}

// Args: the size in MiB, and the writeback step of a replacement in MiB
// (8 in the table; 0 leaves all of it to the fsync).
struct Times {
  double copy, least, op;
};

// A run is the mean of at least four steps, each from a settled machine, and
// handles at least kRunMiB of library (sixteen steps at 64 MiB). A single
// step at 64 MiB lasts about a tenth of a second, and the disk's own jitter
// then spread the ratios of five runs over 0.15 or more; at 1 GiB one slow
// copy in five, a quarter of a second more, spread a merge's ratio to the
// copy over 0.24 when a run was two steps. On a noisier disk (a 256 MiB copy
// taking 0.29 to 0.44 s) runs of 256 MiB still spread a split's ratio at
// 64 MiB over 0.59 with one slow step in four.
constexpr int kRunMiB = 1024;

Times Measure(Op op, const DataSet& d) {
  const int steps = std::max(4, kRunMiB / d.mib);
  Times t{0, 0, 0};
  for (int step = 0; step < steps; ++step) {
    t.copy += Seconds({d.library}, [&] { CopyIntoNewFile(d.library, d.work + ".copy"); });
    for (const Part& part : LeastParts(op, d)) t.least += Seconds(part.inputs, part.write);
    Setup(op, d);
    t.op += Seconds(Inputs(op, d), [&] { Run(op, d); });
  }
  return {t.copy / steps, t.least / steps, t.op / steps};  // the mean step
}

void BM_Operation(benchmark::State& state, Op op) {
  const DataSet& d = Data(static_cast<int>(state.range(0)));
  kestav::fs::SetReplacementWritebackStep(static_cast<uint64_t>(state.range(1)) << 20);
  // The first run of each cell is not counted: it pays for what making the
  // data or the cell before left behind (a 64 MiB merge once took 5.6 times
  // the least writes there, and 0.8 times in its other runs).
  static std::set<std::tuple<Op, int64_t, int64_t>> warmed;
  if (warmed.emplace(op, state.range(0), state.range(1)).second) Measure(op, d);
  for (auto _ : state) {
    const Times t = Measure(op, d);
    state.SetIterationTime(t.op);
    state.counters["copy_s"] = t.copy;
    state.counters["least_s"] = t.least;
    state.counters["x_copy"] = t.op / t.copy;
    state.counters["x_least"] = t.op / t.least;
  }
  kestav::fs::SetReplacementWritebackStep(8 << 20);
}

// Runs a program and waits for it; its resource usage, or an abort.
rusage RunChild(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!freopen("/dev/null", "w", stdout)) _exit(126);
    ::execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    std::abort();
  }
  return usage;
}

double CpuSeconds(const rusage& u) {
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// `gsltool VERB velk.gsl` with only the directory in the page cache: the CPU
// time it takes (user and system).
void BM_Tool(benchmark::State& state, const char* verb) {
  const DataSet& d = Data(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    kestav::bench::DropFromCache(d.library);
    kestav::bench::ReadDirectoryOf(d.library);
    const double cpu = CpuSeconds(RunChild({KESTAV_GSLTOOL, verb, d.library}));
    state.SetIterationTime(cpu);
    state.counters["cpu_s"] = cpu;
  }
}

// The high-water mark of this process's resident memory (VmHWM), in KiB. A
// child's ru_maxrss would count the pages of the benchmark it was forked from.
long PeakKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// The peak resident memory of an operation, run once in a fresh process
// that writes its VmHWM into a file.
void BM_PeakMemory(benchmark::State& state, Op op) {
  const int mib = static_cast<int>(state.range(0));
  const DataSet& d = Data(mib);
  const std::string out = d.work + ".peak";
  for (auto _ : state) {
    Setup(op, d);
    RunChild({"/proc/self/exe", "--run-once", kOpNames[op], std::to_string(mib), out});
    std::ifstream peak(out);
    long kib = -1;
    peak >> kib;
    state.SetIterationTime(1);
    state.counters["peak_rss_mib"] = static_cast<double>(kib) / 1024;
  }
}

double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double Max(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

void Sizes(benchmark::internal::Benchmark* b, bool writeback_rows) {
  for (int mib : kestav::bench::kSizesMiB) b->Args({mib, 8});
  if (writeback_rows) b->Args({64, 0})->Args({1024, 0});
  b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(kRuns);
  b->ComputeStatistics("min", Min)->ComputeStatistics("max", Max);
}

void Register() {
  for (Op op : kAllOps) {
    const bool writeback_rows = op == kMerge || op == kAddGob || op == kRemGob;
    Sizes(benchmark::RegisterBenchmark((std::string("BM_") + kOpNames[op]).c_str(), BM_Operation, op),
          writeback_rows);
  }
  for (const char* verb : {"list", "check"}) {
    auto* b = benchmark::RegisterBenchmark((std::string("BM_") + verb).c_str(), BM_Tool, verb);
    for (int mib : kestav::bench::kSizesMiB) b->Arg(mib);
    b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(kRuns);
    b->ComputeStatistics("min", Min)->ComputeStatistics("max", Max);
  }
  for (Op op : kAllOps) {
    benchmark::RegisterBenchmark((std::string("BM_peak_memory_") + kOpNames[op]).c_str(),
                                 BM_PeakMemory, op)
        ->Arg(64)->Arg(1024)->UseManualTime()->Iterations(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--make-data") == 0) {
    for (int mib : kestav::bench::kSizesMiB) Data(mib);
    return 0;
  }
  if (argc == 5 && std::strcmp(argv[1], "--run-once") == 0) {
    const DataSet& d = Data(std::stoi(argv[3]));
    for (Op op : kAllOps) {
      if (std::strcmp(argv[2], kOpNames[op]) == 0) Run(op, d);
    }
    std::ofstream(argv[4]) << PeakKiB() << "\n";
    return 0;
  }
  Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
