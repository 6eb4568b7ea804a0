/*
 * Keeps one process-wide table of the five scratch paths, which PrepareScratchFiles forms from the
 * temporary directory and ScratchPath, ScratchSlotOf and WithoutScratchName then read.
 * ScratchSession sets things up in a fixed order and stops at the first failure: first the
 * library's lock (when a library is named), then the scratch directory's lock, then the paths. The
 * lock wait is a separate process-wide atomic.
 */
#include "container/scratch_files.h"

#include <array>
#include <atomic>
#include <vector>

#include "container/gsl_format.h"
#include "platform/file_system.h"

namespace kestav {

namespace {

// Indexed by ScratchSlot, so the order of these names must match the enum.
constexpr std::array<const char*, kScratchSlots> kNames = {
    "tkgob0.tmp", "tkgob1.tmp", "tkgob2.tmp", "tkgob0.gsl", "tkgob0.hed"};

// One table for the process; only the thread that holds the scratch lock
// forms or reads it.
std::array<std::string, kScratchSlots> g_paths;
// Kept with its final separator: a path is the directory with a name appended, and
// ScratchDirectoryName drops that last character.
std::string g_dir;

std::atomic<int64_t> g_wait_ms{60 * 1000};

}  // namespace

Status PrepareScratchFiles() {
  std::string dir;
  Status s = fs::ScratchDirectory(&dir);
  if (!s.ok()) return s;
  // Nothing is stored until ScratchDirectory succeeds, so a failure keeps the earlier directory
  // and paths.
  g_dir = dir;
  for (int slot = 0; slot < kScratchSlots; ++slot) g_paths[slot] = dir + kNames[slot];
  fs::SetScratchNames(std::vector<std::string>(g_paths.begin(), g_paths.end()));
  return Status::Ok();
}

void DeleteScratchFiles() {
  for (const auto& path : g_paths) {
    // Slots never formed are empty and are skipped.
    if (!path.empty()) fs::RemoveFile(path);
  }
}

const std::string& ScratchPath(ScratchSlot slot) { return g_paths[slot]; }

std::string ScratchDirectoryName() {
  return g_dir.size() > 1 ? g_dir.substr(0, g_dir.size() - 1) : g_dir;
}

ScratchSlot ScratchSlotOf(const std::string& path) {
  for (int slot = 0; slot < kScratchSlots; ++slot) {
    // An empty path matches nothing, not even the empty slots of a table that has not been formed
    // yet.
    if (!path.empty() && g_paths[slot] == path) return static_cast<ScratchSlot>(slot);
  }
  return kScratchSlots;
}

Status WithoutScratchName(const Status& status) {
  if (ScratchSlotOf(status.file()) == kScratchSlots) return status;
  return Status(status.fault(), ScratchDirectoryName(), status.error_number(), status.detail());
}

std::chrono::milliseconds LockWait() { return std::chrono::milliseconds(g_wait_ms.load()); }

void SetLockWait(std::chrono::milliseconds wait) { g_wait_ms.store(wait.count()); }

ScratchSession::ScratchSession(const std::string* library_to_change,
                               std::chrono::milliseconds wait) {
  if (library_to_change) {
    // The library is locked first; a refusal returns before the scratch directory is looked up or
    // locked.
    status_ = library_lock_.Acquire(*library_to_change, wait, gsl::CheckIsContainer);
    if (!status_.ok()) return;
  }
  std::string dir;
  status_ = fs::ScratchDirectory(&dir);
  // The paths are formed only once this lock is held.
  if (status_.ok()) status_ = lock_.Acquire(dir, wait);
  if (status_.ok()) status_ = PrepareScratchFiles();
}

}  // namespace kestav
