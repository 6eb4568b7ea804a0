/*
 * Keeps one process-wide fault plan behind a mutex and counts the file-changing calls that the OS
 * layer reports through FaultFor, FaultForHandle and FaultForClose, failing the call the plan
 * picks. ArmFault resets the counts and starts the plan. An atomic flag lets unarmed calls return
 * at once, and each entry point reads it again under the lock because DisarmFault may run in
 * between. Handles opened for writing are tracked, so their later calls and their close can be
 * tied to a path.
 */
#include "platform/fault_injection.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iterator>
#include <map>
#include <mutex>

namespace kestav::os {

namespace {

struct Hook {
  std::mutex mutex;
  FaultPlan plan;
  // Indexed by the Call's value. Every call is counted here, whether or not it matches the plan.
  uint64_t calls[std::size(kAllCalls)] = {};
  uint64_t all_calls = 0;
  std::vector<std::string> faulted_paths;
  struct Writable {
    std::string path;
    bool written = false;
  };
  std::map<Handle, Writable> writable;  // opened for writing since the hook was armed
};

std::atomic<bool> g_armed{false};

Hook& TheHook() {
  static Hook* hook = new Hook;  // never destroyed: calls may come during exit
  return *hook;
}

// Counts a call; the caller holds the mutex.
int CountCall(Hook& hook, Call call, const char* path) {
  // n counts this kind of call, or all kinds when any_call is set. With nth 3 and persistent set,
  // calls 1 and 2 pass and call 3 and every later one fail; without persistent, only call 3 fails.
  uint64_t n = ++hook.calls[static_cast<size_t>(call)];
  ++hook.all_calls;
  if (hook.plan.any_call) {
    n = hook.all_calls;
  } else if (call != hook.plan.call) {
    return 0;
  }
  if (hook.plan.nth == 0) return 0;
  const bool fails = n == hook.plan.nth || (hook.plan.persistent && n > hook.plan.nth);
  if (!fails) return 0;
  // _Exit ends the process at once, before the call is made and before any path is recorded.
  if (hook.plan.exit_process) std::_Exit(kExitedAtCall);
  if (path) hook.faulted_paths.emplace_back(path);
  return hook.plan.error;
}

}  // namespace

const char* CallName(Call call) {
  switch (call) {
    case Call::kOpenForWriting: return "open for writing";
    case Call::kWrite: return "write";
    case Call::kKernelCopy: return "kernel copy";
    case Call::kSync: return "fsync";
    case Call::kRename: return "rename";
    case Call::kLink: return "link";
    case Call::kCloseWritten: return "close of a written file";
    case Call::kUnlink: return "unlink";
  }
  return "?";
}

void ArmFault(const FaultPlan& plan) {
  Hook& hook = TheHook();
  std::lock_guard<std::mutex> lock(hook.mutex);
  hook.plan = plan;
  std::fill(std::begin(hook.calls), std::end(hook.calls), 0);
  hook.all_calls = 0;
  hook.faulted_paths.clear();
  hook.writable.clear();
  g_armed.store(true);
}

void DisarmFault() {
  Hook& hook = TheHook();
  std::lock_guard<std::mutex> lock(hook.mutex);
  // Counts and faulted paths are kept, so a test can still read them after disarming.
  g_armed.store(false);
  hook.writable.clear();
}

uint64_t CallsSinceArmed(Call call) {
  Hook& hook = TheHook();
  std::lock_guard<std::mutex> lock(hook.mutex);
  return hook.calls[static_cast<size_t>(call)];
}

std::vector<std::string> FaultedPaths() {
  Hook& hook = TheHook();
  std::lock_guard<std::mutex> lock(hook.mutex);
  return hook.faulted_paths;
}

int FaultFor(Call call, const char* path) {
  if (!g_armed.load(std::memory_order_relaxed)) return 0;
  Hook& hook = TheHook();
  std::lock_guard<std::mutex> lock(hook.mutex);
  return g_armed.load() ? CountCall(hook, call, path) : 0;
}

int FaultForHandle(Call call, Handle handle) {
  if (!g_armed.load(std::memory_order_relaxed)) return 0;
  Hook& hook = TheHook();
  std::lock_guard<std::mutex> lock(hook.mutex);
  if (!g_armed.load()) return 0;
  auto file = hook.writable.find(handle);
  // A handle that was not noted since arming is counted without a path.
  if (file == hook.writable.end()) return CountCall(hook, call, nullptr);
  // Only writes and kernel copies mark the file as written, so a file that was only synced does
  // not count at its close.
  if (call != Call::kSync) file->second.written = true;
  return CountCall(hook, call, file->second.path.c_str());
}

void NoteOpenedForWriting(Handle handle, const char* path) {
  if (!g_armed.load(std::memory_order_relaxed)) return;
  Hook& hook = TheHook();
  std::lock_guard<std::mutex> lock(hook.mutex);
  if (g_armed.load()) hook.writable[handle] = {path, false};
}

int FaultForClose(Handle handle) {
  if (!g_armed.load(std::memory_order_relaxed)) return 0;
  Hook& hook = TheHook();
  std::lock_guard<std::mutex> lock(hook.mutex);
  auto file = hook.writable.find(handle);
  if (!g_armed.load() || file == hook.writable.end()) return 0;
  // The entry is moved out before it is erased, and it is erased either way, so a reused handle
  // value starts out unwritten.
  const Hook::Writable closed = std::move(file->second);
  hook.writable.erase(file);
  return closed.written ? CountCall(hook, Call::kCloseWritten, closed.path.c_str()) : 0;
}

}  // namespace kestav::os
