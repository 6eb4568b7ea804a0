#include "platform/scratch_area.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/os.h"
#include "platform/own_files.h"

namespace kestav::fs {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kNoticeAfter = std::chrono::seconds(1);

bool EqualsIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) {
      return false;
    }
  }
  return *a == *b;
}

std::string WithoutSlash(const std::string& dir) {
  return dir.size() > 1 && os::IsSeparator(dir.back()) ? dir.substr(0, dir.size() - 1) : dir;
}

Status Unsafe(const std::string& path, std::string why) {
  return Status(Fault::kUnsafeDirectory, path, 0, std::move(why));
}

// ---- the lock -------------------------------------------------------------

struct LockState {
  std::mutex mutex;
  std::condition_variable released;
  std::thread::id owner;
  int depth = 0;
  os::Handle handle = os::kNoHandle;  // the lock file, open while the lock is held
};

LockState g_lock;
std::mutex g_notice_mutex;
std::function<void(const std::string&)> g_notice;

// Calls the wait notice once, when the wait has lasted long enough.
class WaitNotice {
 public:
  explicit WaitNotice(const std::string& dir) : dir_(dir), since_(Clock::now()) {}
  void Tick() {
    if (given_ || Clock::now() - since_ < kNoticeAfter) return;
    given_ = true;
    std::function<void(const std::string&)> notice;
    {
      std::lock_guard<std::mutex> guard(g_notice_mutex);
      notice = g_notice;
    }
    if (notice) notice(WithoutSlash(dir_));
  }
  Clock::time_point NextTick() const { return given_ ? Clock::time_point::max() : since_ + kNoticeAfter; }

 private:
  std::string dir_;
  Clock::time_point since_;
  bool given_ = false;
};

Status Busy(const std::string& dir) { return Status(Fault::kBusy, "", 0, WithoutSlash(dir)); }

// Opens and locks the lock file of `dir`, polling until the deadline.
Status LockFile(const std::string& dir, Clock::time_point deadline, WaitNotice& notice,
                os::Handle* out) {
  *out = os::kNoHandle;
  const std::string path = dir + kScratchLockName;
  os::Handle handle;
  if (int err = os::OpenLockFile(path, &handle)) {
    os::FileInfo info;
    // No directory: no scratch file can exist there or be made.
    if ((err == ENOENT || err == ENOTDIR) && os::StatPath(dir, true, &info) != 0) {
      return Status::Ok();
    }
    if (err == ELOOP) return Unsafe(path, "a symbolic link");
    return Status(Fault::kCannotCreate, path, err);
  }
  os::FileInfo info;
  if (os::Stat(handle, &info) != 0 || !info.is_regular || !info.owned_by_user) {
    os::Close(handle);
    return Unsafe(path, "not a file of this user");
  }
  auto pause = std::chrono::milliseconds(2);
  for (;;) {
    int err = os::TryLock(handle);
    if (err == 0) {
      *out = handle;
      return Status::Ok();
    }
    if (err != EWOULDBLOCK) {
      os::Close(handle);
      return Status(Fault::kCannotOpen, path, err, "cannot lock");
    }
    if (Clock::now() >= deadline) {
      os::Close(handle);
      return Busy(dir);
    }
    notice.Tick();
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - Clock::now()));
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

void ForgetScratchFiles();

}  // namespace

namespace {

// The first of TEMP and TMP that names a directory, and its value; nullptr
// when neither does.
const char* ScratchVariable(std::string* value) {
  for (auto [name, unexpanded] : {std::pair{"TEMP", "%temp%"}, std::pair{"TMP", "%tmp%"}}) {
    *value = os::Environment(name);
    if (!value->empty() && !EqualsIgnoringCase(value->c_str(), unexpanded)) return name;
  }
  return nullptr;
}

}  // namespace

Status ScratchDirectory(std::string* dir) {
  std::string value;
  if (ScratchVariable(&value)) {
    *dir = value;
    if (!os::IsSeparator(dir->back())) *dir += os::kSeparator;
    return Status::Ok();
  }
  std::string why;
  if (int err = os::DefaultScratchDirectory(dir, &why)) {
    std::string named = WithoutSlash(*dir);
    return why.empty() ? Status(Fault::kCannotCreate, named, err) : Unsafe(named, why);
  }
  return Status::Ok();
}

std::string ScratchDirectorySource() {
  std::string value;
  if (const char* name = ScratchVariable(&value)) return name;
  value = os::Environment("TMPDIR");
  std::string dir;
  if (value.empty() || !ScratchDirectory(&dir).ok()) return {};
  return WithoutSlash(dir) == WithoutSlash(value) ? "TMPDIR" : "";
}

Status ScratchLock::Acquire(const std::string& dir, std::chrono::milliseconds wait) {
  if (held_) return Status::Ok();
  const auto deadline = Clock::now() + wait;
  WaitNotice notice(dir);
  std::unique_lock<std::mutex> lock(g_lock.mutex);
  if (g_lock.depth > 0 && g_lock.owner == std::this_thread::get_id()) {
    ++g_lock.depth;
    held_ = true;
    return Status::Ok();
  }
  while (g_lock.depth > 0) {
    auto until = std::min(deadline, notice.NextTick());
    if (g_lock.released.wait_until(lock, until) == std::cv_status::timeout && g_lock.depth > 0) {
      if (Clock::now() >= deadline) return Busy(dir);
      lock.unlock();
      notice.Tick();
      lock.lock();
    }
  }
  // The thread owns the lock from here; other threads wait while it waits
  // for other processes.
  g_lock.owner = std::this_thread::get_id();
  g_lock.depth = 1;
  lock.unlock();
  os::Handle handle = os::kNoHandle;
  Status s = LockFile(dir, deadline, notice, &handle);
  lock.lock();
  if (!s.ok()) {
    g_lock.depth = 0;
    g_lock.owner = std::thread::id();
    g_lock.released.notify_one();
    return s;
  }
  g_lock.handle = handle;
  held_ = true;
  return Status::Ok();
}

void ScratchLock::Release() {
  if (!held_) return;
  held_ = false;
  std::lock_guard<std::mutex> lock(g_lock.mutex);
  if (--g_lock.depth > 0) return;
  // The files stay (callers may read them), but they are no longer work in
  // progress for an interrupt to clean up.
  ForgetScratchFiles();
  if (g_lock.handle != os::kNoHandle) os::Close(g_lock.handle);  // drops the file lock
  g_lock.handle = os::kNoHandle;
  g_lock.owner = std::thread::id();
  g_lock.released.notify_one();
}

bool ScratchLockHeldByThisThread() {
  std::lock_guard<std::mutex> lock(g_lock.mutex);
  return g_lock.depth > 0 && g_lock.owner == std::this_thread::get_id();
}

void SetScratchWaitNotice(std::function<void(const std::string& dir)> notice) {
  std::lock_guard<std::mutex> guard(g_notice_mutex);
  g_notice = std::move(notice);
}

// ---- scratch names --------------------------------------------------------

namespace {

struct ScratchName {
  std::string path;
  int own_file = -1;  // handle of own_files.h while made and not yet forgotten
};

std::mutex g_names_mutex;
std::vector<ScratchName> g_names;

void ForgetScratchFiles() {
  std::lock_guard<std::mutex> guard(g_names_mutex);
  for (ScratchName& name : g_names) {
    ForgetOwnFile(name.own_file);
    name.own_file = -1;
  }
}

}  // namespace

void SetScratchNames(const std::vector<std::string>& paths) {
  std::lock_guard<std::mutex> guard(g_names_mutex);
  bool same = paths.size() == g_names.size();
  for (size_t i = 0; same && i < paths.size(); ++i) same = paths[i] == g_names[i].path;
  if (same) return;
  for (ScratchName& name : g_names) ForgetOwnFile(name.own_file);
  g_names.clear();
  for (const std::string& path : paths) g_names.push_back({path, -1});
}

bool IsScratchName(const std::string& path) {
  std::lock_guard<std::mutex> guard(g_names_mutex);
  return std::any_of(g_names.begin(), g_names.end(),
                     [&](const ScratchName& name) { return name.path == path; });
}

void NoteScratchFileMade(const std::string& path) {
  if (!ScratchLockHeldByThisThread()) return;
  std::lock_guard<std::mutex> guard(g_names_mutex);
  for (ScratchName& name : g_names) {
    if (name.path == path && name.own_file < 0) name.own_file = RememberOwnFile(path);
  }
}

}  // namespace kestav::fs
