// The five scratch files with fixed names in the user's temporary directory.
// Operations that rewrite a library or chain several steps pass their
// intermediate files through them.
#pragma once

#include <chrono>
#include <string>

#include "platform/library_lock.h"
#include "platform/scratch_area.h"
#include "platform/status.h"

namespace kestav {

enum ScratchSlot {
  kScratchGob = 0,      // tkgob0.tmp: the gob or layout in transit
  kScratchLayout = 1,   // tkgob1.tmp: the second intermediate file
  kScratchUnused = 2,   // tkgob2.tmp: formed and deleted, never written
  kScratchLibrary = 3,  // tkgob0.gsl: the new library before it replaces the old
  kScratchBody = 4,     // tkgob0.hed: the new directory and data area
  kScratchSlots = 5
};

// Forms the five paths from the temporary directory as it is now. Fails
// when that directory is refused (see fs::ScratchDirectory); the paths then
// stay as they were.
Status PrepareScratchFiles();
// Deletes the five files; failures are ignored.
void DeleteScratchFiles();
// The path of a slot, as the last PrepareScratchFiles formed it.
const std::string& ScratchPath(ScratchSlot slot);
// The directory of the scratch files, as the last PrepareScratchFiles found
// it, without its final '/': what a message names instead of a scratch file.
std::string ScratchDirectoryName();
// The slot whose path is `path`, or kScratchSlots.
ScratchSlot ScratchSlotOf(const std::string& path);
// A failure that names a scratch file names the scratch directory instead:
// a message speaks of the user's files and directories, never of the
// scratch names.
Status WithoutScratchName(const Status& status);

// How long an operation waits for another one that holds the scratch files
// or the library it changes: a minute unless changed (the window waits
// less, tests much less).
std::chrono::milliseconds LockWait();
void SetLockWait(std::chrono::milliseconds wait);

// The scratch files for the length of one operation: waits for the scratch
// lock of the temporary directory, then forms the five paths. An operation
// that changes a library names it, and waits for that library's lock
// first; a file that is missing or no container is refused there, before a
// lock file is made beside it. Operations nested in another (a merge
// inserting gobs) find the locks held by their thread and go on under the
// outermost one's.
class ScratchSession {
 public:
  ScratchSession() : ScratchSession(LockWait()) {}
  explicit ScratchSession(std::chrono::milliseconds wait) : ScratchSession(nullptr, wait) {}
  explicit ScratchSession(const std::string& library_to_change,
                          std::chrono::milliseconds wait = LockWait())
      : ScratchSession(&library_to_change, wait) {}
  const Status& status() const { return status_; }
  // The library to change was refused (status() says why): nothing was
  // locked or made.
  bool library_refused() const { return library_lock_.refused(); }

 private:
  ScratchSession(const std::string* library_to_change, std::chrono::milliseconds wait);

  fs::LibraryLock library_lock_;  // released after the scratch lock
  fs::ScratchLock lock_;
  Status status_;
};

}  // namespace kestav
