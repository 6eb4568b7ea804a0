// The scratch area: the directory that holds the scratch files, the names of
// those files, and the lock that lets one operation at a time use them.
//
// The scratch files have fixed names, so two operations that ran at once
// (two threads, or two programs of one user) would overwrite each other's
// files. Every operation that uses them holds the scratch lock for its whole
// run: a mutex between the threads of this process, and a file lock on
// "tkgob.lock" in the scratch directory between processes (flock, or
// LockFileEx on Windows). The system drops the lock of a process that dies,
// so a killed holder never blocks the next.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/status.h"

namespace kestav::fs {

// The directory for scratch files, ending in a separator: the first of TEMP
// and TMP that is set and not empty (a TEMP of "%temp%" or a TMP of "%tmp%",
// in any letter case, is a Windows variable left unexpanded and counts as
// unset). Without them, on POSIX, TMPDIR or else a private directory of the
// user's: $XDG_RUNTIME_DIR, else /tmp/kestav-UID, made with mode 0700 when
// missing. A private directory that is a link, belongs to someone else or
// lets others in is refused with kUnsafeDirectory: fixed names in a
// directory that others can write are theirs to plant or to lock. On
// Windows, the user's temporary path (GetTempPath), not the root of drive C:
// where a normal user may not write.
Status ScratchDirectory(std::string* dir);
// The environment variable that ScratchDirectory takes its directory from
// ("TEMP", "TMP", or "TMPDIR" where that is used), or "" for a default
// directory: what a message about that directory names as its origin.
std::string ScratchDirectorySource();

// The lock file's name inside the scratch directory.
inline constexpr char kScratchLockName[] = "tkgob.lock";

// Holds the scratch lock until Release() or destruction. Re-entrant within a
// thread: an operation that calls others (a merge inserting gobs) takes it
// once, and the inner calls find it held. Only the outermost holder's release
// frees it, and the lock file stays open on one descriptor until then.
class ScratchLock {
 public:
  ScratchLock() = default;
  ~ScratchLock() { Release(); }
  ScratchLock(const ScratchLock&) = delete;
  ScratchLock& operator=(const ScratchLock&) = delete;

  // Waits at most `wait` for the lock on the scratch files of `dir` (ending
  // in '/'). Fails with kBusy when another thread or process keeps it longer,
  // and when the lock file cannot be used (a link, someone else's file).
  // A directory that does not exist holds no scratch files and cannot get
  // any: the threads of this process are still kept apart.
  Status Acquire(const std::string& dir, std::chrono::milliseconds wait);
  void Release();
  bool held() const { return held_; }

 private:
  bool held_ = false;
};

// True when the calling thread holds the scratch lock.
bool ScratchLockHeldByThisThread();

// The paths of the scratch files. A writer that opens one of them always
// makes the file anew (never writes through a file, symbolic link or hard
// link found at the name), and a reader never follows a symbolic link
// there. The files made while the lock is held are removed if the process
// is interrupted (see own_files.h).
void SetScratchNames(const std::vector<std::string>& paths);
bool IsScratchName(const std::string& path);
// Notes that this process has just made the scratch file `path`.
void NoteScratchFileMade(const std::string& path);

}  // namespace kestav::fs
