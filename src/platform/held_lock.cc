#include "platform/held_lock.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace kestav::fs {

namespace {

constexpr auto kNoticeAfter = std::chrono::seconds(1);

struct LockState {
  std::thread::id owner;
  int depth = 0;
  os::Handle handle = os::kNoHandle;  // the locked file, open while the lock is held
};

// One mutex and condition for all keys: waits are rare and short.
std::mutex g_mutex;
std::condition_variable g_released;
std::map<std::string, LockState> g_locks;

std::mutex g_notice_mutex;
std::function<void(const std::string&)> g_notice;

// Locks the file behind `handle`, polling until the deadline.
Status LockFile(os::Handle handle, const std::string& path, held_lock::Clock::time_point deadline,
                held_lock::WaitNotice& notice, const Status& busy) {
  using held_lock::Clock;
  auto pause = std::chrono::milliseconds(2);
  for (;;) {
    int err = os::TryLock(handle);
    if (err == 0) return Status::Ok();
    if (err != EWOULDBLOCK) return Status(Fault::kCannotLock, path, err, std::strerror(err));
    if (Clock::now() >= deadline) return busy;
    notice.Tick();
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - Clock::now()));
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

}  // namespace

void SetLockWaitNotice(std::function<void(const std::string& what)> notice) {
  std::lock_guard<std::mutex> guard(g_notice_mutex);
  g_notice = std::move(notice);
}

namespace held_lock {

void WaitNotice::Tick() {
  if (given_ || Clock::now() - since_ < kNoticeAfter) return;
  given_ = true;
  std::function<void(const std::string&)> notice;
  {
    std::lock_guard<std::mutex> guard(g_notice_mutex);
    notice = g_notice;
  }
  if (notice) notice(what_);
}

Clock::time_point WaitNotice::NextTick() const {
  return given_ ? Clock::time_point::max() : since_ + kNoticeAfter;
}

Status Acquire(const std::string& key, const std::string& path, const OpenFile& open,
               Clock::time_point deadline, WaitNotice& notice, const Status& busy) {
  std::unique_lock<std::mutex> lock(g_mutex);
  LockState& state = g_locks[key];
  const auto me = std::this_thread::get_id();
  if (state.depth > 0 && state.owner == me) {
    ++state.depth;
    return Status::Ok();
  }
  while (state.depth > 0) {
    auto until = std::min(deadline, notice.NextTick());
    if (g_released.wait_until(lock, until) == std::cv_status::timeout && state.depth > 0) {
      if (Clock::now() >= deadline) return busy;
      lock.unlock();
      notice.Tick();
      lock.lock();
    }
  }
  // The thread owns the lock from here; other threads wait while it waits
  // for other processes.
  state.owner = me;
  state.depth = 1;
  lock.unlock();
  os::Handle handle = os::kNoHandle;
  Status s = open(&handle);
  if (s.ok() && handle != os::kNoHandle) {
    s = LockFile(handle, path, deadline, notice, busy);
    if (!s.ok()) {
      os::Close(handle);
      handle = os::kNoHandle;
    }
  }
  lock.lock();
  if (!s.ok()) {
    state.depth = 0;
    state.owner = std::thread::id();
    g_released.notify_all();
    return s;
  }
  state.handle = handle;
  return Status::Ok();
}

void Release(const std::string& key, const std::function<void()>& last) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_locks.find(key);
  if (it == g_locks.end() || it->second.depth == 0) return;
  LockState& state = it->second;
  if (--state.depth > 0) return;
  if (last) last();
  if (state.handle != os::kNoHandle) os::Close(state.handle);  // drops the file lock
  // The entry stays: a waiting thread holds a reference to it.
  state.handle = os::kNoHandle;
  state.owner = std::thread::id();
  g_released.notify_all();
}

bool HeldByThisThread(const std::string& key) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_locks.find(key);
  return it != g_locks.end() && it->second.depth > 0 &&
         it->second.owner == std::this_thread::get_id();
}

}  // namespace held_lock
}  // namespace kestav::fs
