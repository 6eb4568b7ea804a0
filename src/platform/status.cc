/*
 * Builds the messages of Status. Reason maps each Fault to a sentence, filling in the system's
 * error text from err_ and the detail or file where that fault uses them. Describe puts the file
 * in front when one is set.
 */
#include "platform/status.h"

#include <cstring>

namespace kestav {

namespace {

std::string BaseName(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An error number of 0 reads as "unknown error" instead of the text strerror gives for 0.
std::string ErrnoText(int err) { return err ? std::strerror(err) : "unknown error"; }

}  // namespace

std::string Status::Reason() const {
  switch (fault_) {
    case Fault::kNone: return "ok";
    case Fault::kCannotOpen: return "cannot open: " + ErrnoText(err_);
    case Fault::kCannotCreate: return "cannot create: " + ErrnoText(err_);
    case Fault::kReadOnly:
      return "cannot write: " + (err_ ? ErrnoText(err_) : std::string("file is read-only"));
    case Fault::kReadFailed: return "cannot read: " + ErrnoText(err_);
    case Fault::kWriteFailed:
      // The detail is used only when there is no error number. For example, Status(kWriteFailed,
      // path, 0, "short") reads "cannot write: short".
      return "cannot write: " + (err_ == 0 && !detail_.empty() ? detail_ : ErrnoText(err_));
    case Fault::kGobNotFound: return "gob " + detail_ + " not in " + BaseName(file_);
    case Fault::kGobPresent: return "name " + detail_ + " already present";
    case Fault::kMalformed: return "not a library: " + detail_;
    case Fault::kEmptyLayout: return "not a layout: the file has no first line";
    case Fault::kNoObjects:
      return (detail_.empty() ? std::string("the gob") : detail_) + " holds no objects";
    case Fault::kBadArgument: return detail_;
    case Fault::kSameFile: return "source and target are the same file";
    case Fault::kNothingDone: return detail_;
    case Fault::kBusy: return "another operation is using the scratch files in " + detail_;
    case Fault::kUnsafeDirectory: return "refused for scratch files: " + detail_;
    case Fault::kLibraryBusy: return "another operation is changing this library";
    case Fault::kCannotLock: return "cannot lock: " + detail_;
    case Fault::kBadLayout: return detail_;
  }
  // Reached only for a value outside the listed Faults, since every case returns.
  return "unknown failure";
}

std::string Status::Describe() const {
  return file_.empty() ? Reason() : file_ + ": " + Reason();
}

}  // namespace kestav
