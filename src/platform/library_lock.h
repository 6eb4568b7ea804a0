// The lock of a library that is being changed.
//
// A change reads a library, writes the new one beside it and renames it over
// the old one. Two writers at once would each rename a library that lacks
// the other's change, whatever scratch directory each of them uses, so every
// change holds the library's lock from before it reads the library until the
// new one is in place.
//
// The lock is a file lock on ".NAME.lock" beside the file that the library's
// path resolves to (its name does not end in ".gsl", so nobody takes it for a
// library). It is made with the library's permission bits, never deleted and
// never opened through a link; one owned by another user is used all the
// same, since the library's own permissions decide who may change it. As
// with the scratch lock, a thread holds it on one handle per library and may
// take it again inside (a merge inserting gobs), and the system drops the
// lock of a process that dies (at once on POSIX, soon after on Windows).
//
// Order: a library lock is always taken before the scratch lock, never while
// the thread holds the scratch lock. An operation locks only the library it
// changes; a library that is only read is not locked, so two merges in
// opposite directions cannot wait for each other.
#pragma once

#include <chrono>
#include <string>

#include "platform/status.h"

namespace kestav::fs {

// The lock file of a library: ".NAME.lock" beside the resolved library.
std::string LibraryLockPath(const std::string& library);

class LibraryLock {
 public:
  LibraryLock() = default;
  ~LibraryLock() { Release(); }
  LibraryLock(const LibraryLock&) = delete;
  LibraryLock& operator=(const LibraryLock&) = delete;

  // Waits at most `wait` for the lock of `library`; then fails with
  // kLibraryBusy naming the library. A library whose directory does not
  // exist cannot be changed, and is not locked between processes.
  Status Acquire(const std::string& library, std::chrono::milliseconds wait);
  void Release();
  bool held() const { return !key_.empty(); }

 private:
  std::string key_;
};

bool LibraryLockHeldByThisThread(const std::string& library);

}  // namespace kestav::fs
