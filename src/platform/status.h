// Status: what an operation did, and if it failed, why.
//
// Every internal operation returns a Status. The exported C functions turn it
// into the integer callers expect; the command-line tool prints Describe().
#pragma once

#include <string>
#include <utility>

namespace kestav {

enum class Fault {
  kNone = 0,
  kCannotOpen,      // an input file could not be opened for reading (errno)
  kCannotCreate,    // an output file could not be created (errno)
  kReadOnly,        // the file to be replaced may not be written
  kReadFailed,      // an I/O error while reading (errno)
  kWriteFailed,     // an I/O error while writing, the disk full included (errno)
  kGobNotFound,     // detail: the gob name
  kGobPresent,      // detail: the gob name
  kMalformed,       // detail: what is wrong with the container
  kEmptyLayout,     // the layout file has no first line
  kNoObjects,       // the gob holds no object record; detail: which gob, if not the file
  kBadArgument,     // detail: which argument and why
  kSameFile,        // source and target are one file
  kNothingDone,     // e.g. a gob list without an accepted name
  kBusy,            // another operation holds the scratch files; detail: their directory
  kUnsafeDirectory, // a directory or lock file that others could tamper with; detail: why
  kLibraryBusy,     // another operation is changing the library, past the wait
  kCannotLock,      // the lock of a file could not be taken; detail: why
  kBadLayout,       // a layout line that gives no usable value; detail: "line N: why"
};

class Status {
 public:
  Status() = default;
  Status(Fault fault, std::string file, int err = 0, std::string detail = {})
      : fault_(fault), file_(std::move(file)), err_(err), detail_(std::move(detail)) {}

  static Status Ok() { return Status(); }

  bool ok() const { return fault_ == Fault::kNone; }
  explicit operator bool() const { return ok(); }

  Fault fault() const { return fault_; }
  const std::string& file() const { return file_; }
  int error_number() const { return err_; }
  const std::string& detail() const { return detail_; }

  // The reason alone, e.g. "gob 1e0630.gob not in velk.gsl" or
  // "cannot write: No space left on device".
  std::string Reason() const;
  // "FILE: reason", the form every user-visible message takes.
  std::string Describe() const;

 private:
  Fault fault_ = Fault::kNone;
  std::string file_;
  int err_ = 0;
  std::string detail_;
};

// Keeps the first failure of a sequence of steps.
inline void KeepFirst(Status& first, const Status& next) {
  if (first.ok() && !next.ok()) first = next;
}

}  // namespace kestav
