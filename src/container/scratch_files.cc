#include "container/scratch_files.h"

#include <array>

#include "ops/platform/file_system.h"

namespace kestav {

namespace {

constexpr std::array<const char*, kScratchSlots> kNames = {
    "tkgob0.tmp", "tkgob1.tmp", "tkgob2.tmp", "tkgob0.gsl", "tkgob0.hed"};

// One table for the process; the operations run one at a time.
std::array<std::string, kScratchSlots> g_paths;

}  // namespace

void PrepareScratchFiles() {
  std::string dir = fs::TemporaryDirectory();
  for (int slot = 0; slot < kScratchSlots; ++slot) g_paths[slot] = dir + kNames[slot];
}

void DeleteScratchFiles() {
  for (const auto& path : g_paths) {
    if (!path.empty()) fs::RemoveFile(path);
  }
}

const std::string& ScratchPath(ScratchSlot slot) { return g_paths[slot]; }

}  // namespace kestav
