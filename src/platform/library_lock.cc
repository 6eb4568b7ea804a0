#include "platform/library_lock.h"

#include <cassert>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/file_system.h"
#include "platform/fresh_output.h"
#include "platform/held_lock.h"
#include "platform/os.h"
#include "platform/scratch_area.h"

namespace kestav::fs {

namespace {

// The file a library's path stands for: links resolved. A library that
// does not exist yet resolves through its directory.
std::string ResolvedLibrary(const std::string& library) {
  os::FileInfo info;
  if (os::StatPath(library, true, &info) == 0) return os::ResolvePath(library);
  return os::ResolvePath(DirectoryOf(library)) + os::kSeparator + BaseName(library);
}

// One key per file: Windows names differ in letter case only.
std::string KeyOf(const std::string& lock_path) {
  std::string key = "library:" + lock_path;
  if (os::kWindows) {
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return key;
}

Status OpenLibraryLockFile(const std::string& library, const std::string& path,
                           os::Handle* out) {
  *out = os::kNoHandle;
  os::FileInfo library_info;
  const uint32_t mode =
      os::StatPath(library, true, &library_info) == 0 ? library_info.mode & 0666u : 0644u;
  os::Handle handle;
  if (int err = os::OpenLockFile(path, mode, &handle)) {
    os::FileInfo dir_info;
    // No directory: no library can be made or changed there.
    if ((err == ENOENT || err == ENOTDIR) && os::StatPath(DirectoryOf(path), true, &dir_info) != 0) {
      return Status::Ok();
    }
    const std::string why = err == ELOOP ? "a symbolic link" : std::string(std::strerror(err));
    return Status(Fault::kCannotLock, library, err, BaseName(path) + ": " + why);
  }
  os::FileInfo info;
  if (os::Stat(handle, &info) != 0 || !info.is_regular) {
    os::Close(handle);
    return Status(Fault::kCannotLock, library, 0, BaseName(path) + ": not a regular file");
  }
  *out = handle;
  return Status::Ok();
}

}  // namespace

std::string LibraryLockPath(const std::string& library) {
  const std::string resolved = ResolvedLibrary(library);
  const std::string becomes = FreshOutputTarget(resolved);
  if (!becomes.empty()) return LibraryLockPath(becomes);
  return DirectoryOf(resolved) + os::kSeparator + "." + BaseName(resolved) + ".lock";
}

Status LibraryLock::Acquire(const std::string& library, std::chrono::milliseconds wait,
                            const LibraryTest& test) {
  refused_ = false;
  if (held()) return Status::Ok();
  if (!LibraryLockHeldByThisThread(library)) {
    io::FileReader file;
    Status looked = file.Open(library);
    if (looked.ok() && test) looked = test(file);
    if (!looked.ok()) {
      refused_ = true;
      return looked;
    }
  }
  return AcquireForNew(library, wait);
}

Status LibraryLock::AcquireForNew(const std::string& library, std::chrono::milliseconds wait) {
  if (held()) return Status::Ok();
  const std::string path = LibraryLockPath(library);
  const std::string key = KeyOf(path);
  // Waiting here while holding the scratch lock could wait for ever: the
  // holder of this library may be waiting for the scratch lock.
  assert(!ScratchLockHeldByThisThread() || held_lock::HeldByThisThread(key));
  held_lock::WaitNotice notice(library);
  Status s = held_lock::Acquire(
      key, path, [&](os::Handle* out) { return OpenLibraryLockFile(library, path, out); },
      held_lock::Clock::now() + wait, notice, Status(Fault::kLibraryBusy, library));
  if (s.ok()) key_ = key;
  return s;
}

void LibraryLock::Release() {
  if (!held()) return;
  held_lock::Release(key_);
  key_.clear();
}

bool LibraryLockHeldByThisThread(const std::string& library) {
  return held_lock::HeldByThisThread(KeyOf(LibraryLockPath(library)));
}

}  // namespace kestav::fs
