#include "platform/scratch_area.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <mutex>

#include "platform/held_lock.h"
#include "platform/os.h"
#include "platform/own_files.h"

namespace kestav::fs {

namespace {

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

// One key for the scratch files, whatever the directory: the threads of a
// process share one table of scratch paths.
constexpr char kScratchKey[] = "scratch";

Status Busy(const std::string& dir) { return Status(Fault::kBusy, "", 0, WithoutSlash(dir)); }

// Opens the lock file of `dir`: a file of this user's, never through a link.
Status OpenScratchLockFile(const std::string& dir, os::Handle* out) {
  *out = os::kNoHandle;
  const std::string path = dir + kScratchLockName;
  os::Handle handle;
  if (int err = os::OpenLockFile(path, 0600, &handle)) {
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
  *out = handle;
  return Status::Ok();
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
  held_lock::WaitNotice notice(WithoutSlash(dir));
  Status s = held_lock::Acquire(
      kScratchKey, dir + kScratchLockName,
      [&dir](os::Handle* out) { return OpenScratchLockFile(dir, out); },
      held_lock::Clock::now() + wait, notice, Busy(dir));
  held_ = s.ok();
  return s;
}

void ScratchLock::Release() {
  if (!held_) return;
  held_ = false;
  // The files stay (callers may read them), but they are no longer work in
  // progress for an interrupt to clean up.
  held_lock::Release(kScratchKey, ForgetScratchFiles);
}

bool ScratchLockHeldByThisThread() { return held_lock::HeldByThisThread(kScratchKey); }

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
