#include "platform/own_files.h"

#include <atomic>
#include <cstring>

#include "platform/os.h"

namespace kestav::fs {

namespace {

// A fixed table, so that the signal handler reads it without allocating or
// locking. A slot's path is written while the slot is not `in_use` and read
// by the handler only while it is.
struct Slot {
  std::atomic<bool> taken{false};   // owned by a RememberOwnFile caller
  std::atomic<bool> in_use{false};  // path complete: the handler may remove it
  char path[4096];
};

constexpr int kSlots = 16;
Slot g_slots[kSlots];

// Runs in the interruption handler: only reads the table.
void RemoveOwnFiles() {
  for (Slot& slot : g_slots) {
    if (slot.in_use.load()) os::UnlinkFromHandler(slot.path);
  }
}

}  // namespace

int RememberOwnFile(const std::string& path) {
  if (path.size() >= sizeof g_slots[0].path) return -1;
  for (int i = 0; i < kSlots; ++i) {
    bool expected = false;
    if (!g_slots[i].taken.compare_exchange_strong(expected, true)) continue;
    std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
    g_slots[i].in_use.store(true);
    return i;
  }
  return -1;
}

void ForgetOwnFile(int handle) {
  if (handle < 0 || handle >= kSlots) return;
  g_slots[handle].in_use.store(false);
  g_slots[handle].taken.store(false);
}

void RemoveOwnFilesOnInterrupt() { os::OnInterrupt(RemoveOwnFiles); }

}  // namespace kestav::fs
