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
// library; on Windows it is hidden, as the dot hides it elsewhere). It is
// made with the library's permission bits, never deleted and never opened
// through a link; one owned by another user is used all the same, since the
// library's own permissions decide who may change it. As with the scratch
// lock, a thread holds it on one handle per library and may take it again
// inside (a merge inserting gobs), and the system drops the lock of a
// process that dies (at once on POSIX, soon after on Windows).
//
// Since a lock file stays, it is made only beside a library: the library is
// opened for reading first, and a file that is missing, cannot be read or
// is no library leaves its folder as it was. A library that a call creates
// gets its lock file once its creation is certain; a file being written
// under a name of its own before it takes its place (fresh_output.h) is
// covered by the lock of the library it becomes.
//
// Order: a library lock is always taken before the scratch lock, never while
// the thread holds the scratch lock. An operation locks only the library it
// changes; a library that is only read is not locked, so two merges in
// opposite directions cannot wait for each other.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/byte_stream.h"
#include "platform/status.h"

namespace kestav::fs {

// The lock file of a library: ".NAME.lock" beside the resolved library (or
// beside the library that a fresh output becomes).
std::string LibraryLockPath(const std::string& library);

// What a caller knows a library to be, asked of the file opened for
// reading: a failure says why it is none.
using LibraryTest = std::function<Status(io::FileReader& library)>;

class LibraryLock {
 public:
  LibraryLock() = default;
  ~LibraryLock() { Release(); }
  LibraryLock(const LibraryLock&) = delete;
  LibraryLock& operator=(const LibraryLock&) = delete;

  // Opens `library` for reading and asks `test` (when given) of it: a file
  // that cannot be opened, or fails the test, is refused with that reason
  // and no lock file is made. Then waits at most `wait` for the lock of
  // `library`, and fails with kLibraryBusy naming the library. A thread
  // that holds the lock already takes it again without a look.
  Status Acquire(const std::string& library, std::chrono::milliseconds wait,
                 const LibraryTest& test = {});
  // The lock of a library that the call is about to create, once its
  // creation is certain: the lock file is made though the library is not
  // there yet. A library whose directory does not exist cannot be made,
  // and is not locked between processes.
  Status AcquireForNew(const std::string& library, std::chrono::milliseconds wait);
  // The lock of a library that the caller has opened and checked already
  // (ops/checked_library.h): no second look. The caller then asks its
  // handle whether the name still leads to the file it read.
  Status AcquireLooked(const std::string& library, std::chrono::milliseconds wait) {
    return AcquireForNew(library, wait);
  }
  void Release();
  bool held() const { return !key_.empty(); }
  // The last Acquire failed because the library was refused, not because
  // it could not be locked.
  bool refused() const { return refused_; }

 private:
  std::string key_;
  bool refused_ = false;
};

bool LibraryLockHeldByThisThread(const std::string& library);

}  // namespace kestav::fs
