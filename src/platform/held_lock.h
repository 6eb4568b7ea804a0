// The core of the scratch lock and the library locks: a lock that one thread
// of the process holds at a time, re-entrant within that thread, and that
// holds a file lock between processes for as long as the thread holds it.
//
// Each lock has a key (the scratch lock one key, each library its own). The
// file lock stays on one handle from the outermost Acquire to the outermost
// Release; the system drops it when the process dies, so a killed holder
// never blocks the next.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/os.h"
#include "platform/status.h"

namespace kestav::fs {

// Called once per wait that lasts longer than a second, with what the wait
// is for (a scratch directory, a library): gsltool says that it is waiting
// instead of hanging in silence. Set it before operations run; an empty
// function turns the notice off.
void SetLockWaitNotice(std::function<void(const std::string& what)> notice);

namespace held_lock {

using Clock = std::chrono::steady_clock;

// Tells the user once, when a wait has lasted a second, what it waits for.
class WaitNotice {
 public:
  explicit WaitNotice(std::string what) : what_(std::move(what)), since_(Clock::now()) {}
  void Tick();
  Clock::time_point NextTick() const;

 private:
  std::string what_;
  Clock::time_point since_;
  bool given_ = false;
};

// Opens the file to lock. Ok with kNoHandle when there is nothing to lock
// between processes (the threads of this process are still kept apart).
using OpenFile = std::function<Status(os::Handle* out)>;

// Takes the lock `key` for the calling thread, then the file lock on what
// `open` opens (the file at `path`), polling until `deadline`; after that
// fails with `busy`. A thread that holds the lock already only counts one
// more hold.
Status Acquire(const std::string& key, const std::string& path, const OpenFile& open,
               Clock::time_point deadline, WaitNotice& notice, const Status& busy);
// Gives one hold back. The outermost release calls `last` (if any) while
// the file lock is still held, then drops it.
void Release(const std::string& key, const std::function<void()>& last = {});
bool HeldByThisThread(const std::string& key);

}  // namespace held_lock
}  // namespace kestav::fs
