// A library looked at once, where an operation starts.
//
// The look opens the file for reading and reads its directory, which is what
// makes it a container (header and directory inside the file, every name
// terminated; nothing stricter, as in input_kind.h), and notes which file it
// is. The operation, and its dry run alike, then reads the library through
// this handle; nothing below the edge opens or checks its path again.
//
// A run that changes the library locks it after the look, so that no lock
// file is made beside a file that is no library, and then asks Current():
// another process may have put a new library in its place in between.
#pragma once

#include <string>

#include "container/gsl_format.h"
#include "platform/byte_stream.h"
#include "platform/status.h"

namespace kestav {

class CheckedLibrary {
 public:
  // Looks at `path`. A failure says why it is no library to read; the
  // handle keeps it (looked()) for a caller that may do without the file.
  Status Open(const std::string& path);
  // Opens the library again where its name no longer leads to the file
  // that was looked at.
  Status Current();

  bool is_open() const { return looked_.ok() && file_.is_open(); }
  const Status& looked() const { return looked_; }
  const std::string& path() const { return path_; }
  io::FileReader& file() { return file_; }
  const gsl::Directory& directory() const { return dir_; }
  gsl::Directory& directory() { return dir_; }
  // Both handles read one file (through two names, or a link).
  bool SameFileAs(const CheckedLibrary& other) const { return file_.SameFileAs(other.file_); }

 private:
  std::string path_;
  io::FileReader file_;
  gsl::Directory dir_;
  Status looked_ = Status(Fault::kCannotOpen, "");
};

// The two libraries of a batch, each looked at once: a source that is a
// container, a target that is one and, when `change_target`, may be
// written, and two different files. The source is looked at first, as the
// batch would meet it first.
Status CheckBatchLibraries(const std::string& source, const std::string& target,
                           bool change_target, CheckedLibrary* checked_source,
                           CheckedLibrary* checked_target);

// The libraries of a split that a record of layers may serve: the target as
// above, and the source looked at without failing, since a layer known by
// its file name comes out whether its file exists or not (the split decides
// by the source's looked()).
Status CheckSplitLibraries(const std::string& source, const std::string& target,
                           bool change_target, CheckedLibrary* checked_source,
                           CheckedLibrary* checked_target);

}  // namespace kestav
