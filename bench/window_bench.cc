// The window's Refresh List on a folder of 100 custom libraries of 20 gobs,
// half of them added with a record of layers, over a velk.gsl of 2,000
// gobs: the first refresh (the record and every library read) and one with
// nothing changed (the files' stamps tell that nothing needs reading again).
// Every refresh also reads the default library's directory and the record.
//   kestav_window_bench [--benchmark_... options]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "layers/recorded_batch.h"
#include "support/test_support.h"
#include "ui/form_model.h"

namespace kestav {
namespace {

using namespace testing;

constexpr int kDefaultGobs = 2000;
constexpr int kLibraries = 100;
constexpr int kGobsEach = 20;

std::string GobName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "%06x.gob", i);
  return name;
}

// A library of these names, in name order, each block 64 bytes of a pattern
// that `seed` makes its own.
Bytes Library(std::vector<std::string> names, int seed) {
  std::sort(names.begin(), names.end());
  std::vector<RawEntry> entries;
  Bytes data(8, 0);
  const auto start = static_cast<uint32_t>(24 + 32 * names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    const Bytes block = Pattern(64, static_cast<uint8_t>(seed + 3 * i));
    entries.push_back({start + static_cast<uint32_t>(data.size()), 64, 64, names[i]});
    data.insert(data.end(), block.begin(), block.end());
  }
  return RawContainer(entries, data);
}

// The folder, made once per run: in memory where the machine has it, as the
// Adds that set it up sync what they write.
const std::string& Folder() {
  static const std::string folder = [] {
    const char* shm = "/dev/shm";
    const std::filesystem::path base = std::filesystem::exists(shm) ? shm : std::filesystem::temp_directory_path();
    const std::string dir = (base / ("kestav-window-bench-" + std::to_string(::getpid()))).string();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "/tmp");
    SetEnv("TEMP", (dir + "/tmp").c_str());
    std::vector<std::string> stock;
    for (int i = 0; i < kDefaultGobs; ++i) stock.push_back(GobName(2 * i));
    WriteBytes(dir + "/velk.gsl", Library(stock, 1));
    for (int lib = 0; lib < kLibraries; ++lib) {
      // Half its gobs replace stock ones, some of them another library's too.
      std::vector<std::string> names;
      for (int g = 0; g < kGobsEach; ++g) {
        const int at = (lib * 13 + g * 7) % kDefaultGobs;
        names.push_back(GobName(g % 2 ? 2 * at : 2 * (kDefaultGobs + lib * kGobsEach + g) + 1));
      }
      char file[32];
      std::snprintf(file, sizeof file, "/mod%03d.gsl", lib);
      WriteBytes(dir + file, Library(names, 5 + lib));
      if (lib % 2 == 0) {
        const BatchReport r = layers::RecordedMerge(dir + file, dir + "/velk.gsl");
        if (!r.status.ok()) {
          std::fprintf(stderr, "setting up: %s\n", r.status.Describe().c_str());
          std::exit(1);
        }
      }
    }
    std::atexit([] { std::filesystem::remove_all(Folder()); });
    return dir;
  }();
  return folder;
}

void BM_FirstRefresh(benchmark::State& state) {
  const std::string dir = Folder() + "/";
  for (auto _ : state) {
    ui::FormModel model(dir);
    model.Refresh();
    benchmark::DoNotOptimize(model.Items().size());
  }
}
BENCHMARK(BM_FirstRefresh)->Unit(benchmark::kMillisecond);

void BM_RefreshWithNothingChanged(benchmark::State& state) {
  ui::FormModel model(Folder() + "/");
  model.Refresh();
  for (auto _ : state) {
    model.Refresh();
    benchmark::DoNotOptimize(model.Items().size());
  }
}
BENCHMARK(BM_RefreshWithNothingChanged)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestav

BENCHMARK_MAIN();
