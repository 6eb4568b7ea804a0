// A new output file, written under a name of its own beside its final place
// and moved there only once it is complete: a failed or interrupted write
// never leaves a partial file, nor costs the file that was there.
#pragma once

#include <string>

#include "platform/status.h"

namespace kestav::fs {

class FreshOutput {
 public:
  FreshOutput() = default;
  ~FreshOutput();  // removes a file that was not committed
  FreshOutput(const FreshOutput&) = delete;
  FreshOutput& operator=(const FreshOutput&) = delete;

  // Creates an empty file with a unique hidden name in the directory of
  // `path` (of the file it points to, for a symbolic link), with the
  // permissions any new file gets. Failures name `path`.
  Status Begin(const std::string& path);
  // Where the writer writes; empty before Begin.
  const std::string& temp_path() const { return temp_; }

  // Syncs the file and moves it to `path`. Without `replace` an existing
  // `path` stays as it is and the result is kCannotCreate with EEXIST; the
  // check and the move are one step where the file system has hard links.
  Status Commit(bool replace);
  void Abandon();

 private:
  std::string path_;      // as the caller named it, for messages
  std::string resolved_;  // where the file goes
  std::string temp_;
  std::string temp_resolved_;  // temp_ with links resolved, for FreshOutputTarget
  int own_file_ = -1;  // own_files.h handle of temp_

  void Forget();
};

// The file that `resolved_path` becomes when it is the temporary file of
// one of this process's fresh outputs (links resolved); else empty. What
// is done to the temporary file is done for that file: its lock covers it.
std::string FreshOutputTarget(const std::string& resolved_path);

}  // namespace kestav::fs
