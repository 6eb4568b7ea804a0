#include "platform/own_files.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace kestav::fs {

namespace {

// A fixed table, so that the signal handler reads it without allocating or
// locking. A slot's path is written while the slot is not `in_use` and read
// by the handler only while it is.
struct Slot {
  std::atomic<bool> taken{false};   // owned by a RememberOwnFile caller
  std::atomic<bool> in_use{false};  // path complete: the handler may remove it
  char path[PATH_MAX];
};

constexpr int kSlots = 16;
Slot g_slots[kSlots];

void OnInterrupt(int signal_number) {
  for (Slot& slot : g_slots) {
    if (slot.in_use.load()) ::unlink(slot.path);  // async-signal-safe
  }
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

}  // namespace

int RememberOwnFile(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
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

void RemoveOwnFilesOnInterrupt() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    sigaddset(&action.sa_mask, signal_number);  // one handler run at a time
  }
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal the program was started to ignore (nohup) stays ignored.
    struct sigaction previous {};
    if (::sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
      continue;
    }
    ::sigaction(signal_number, &action, nullptr);
  }
}

}  // namespace kestav::fs
