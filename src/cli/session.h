// What every verb of gsltool shares: its name for messages, the quiet flag,
// one-line failure messages on standard error and the progress bar.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "ops/batch.h"
#include "platform/status.h"

namespace kestav::cli {

enum ExitCode : int {
  kExitOk = 0,
  kExitFailed = 1,  // the operation failed; the reason is on standard error
  kExitUsage = 2,   // the command line was wrong
};

class Session {
 public:
  explicit Session(std::string verb, bool quiet = false) : verb_(std::move(verb)), quiet_(quiet) {}

  const std::string& verb() const { return verb_; }
  bool quiet() const { return quiet_; }

  // "gsltool: VERB: FILE: reason" on standard error; returns kExitFailed.
  // Long paths and gob names are shortened.
  int Fail(const Status& status) const;
  // The same for a message the caller words itself.
  int Fail(const std::string& file, const std::string& reason) const;
  // "gsltool: VERB: FILE:LINE: text" (no ":LINE" for line 0), as a failure
  // or with "warning: " before the text.
  int FailAt(const std::string& file, int line, const std::string& text) const;
  void WarnAt(const std::string& file, int line, const std::string& text) const;
  // kExitOk, or the failure of status.
  int Finish(const Status& status) const { return status.ok() ? kExitOk : Fail(status); }

  // A line of report on standard output, unless quiet.
  void Report(const std::string& line) const;
  // "gsltool: VERB: FILE: text" on standard error, unless quiet: what the
  // command did that the user did not choose (the name a gob was given),
  // kept apart from the data on standard output.
  void Notice(const std::string& file, const std::string& text) const;

  // Takes the lock of the library a verb changes (see Changing), after the
  // verb's own look at it (CheckLibraryToChange, or a CheckedLibrary, which
  // then asks whether its name still leads to the file it read): the lock
  // looks at nothing again.
  using TakeLock = std::function<Status()>;
  // Runs a verb that changes `library`. The verb looks at its arguments
  // first, refusing a library that is missing or no library, and calls
  // `lock` once they pass: that takes the library's lock until the verb
  // ends, so that a refused verb leaves no lock file. With `backup`, the
  // first replacement of the library keeps the previous file as
  // LIBRARY.bak, and the report says so.
  int Changing(const std::string& library, bool backup,
               const std::function<int(const TakeLock& lock)>& edit) const;

  // A progress bar on standard error for a batch, drawn only when standard
  // error is a terminal, the session is not quiet and the batch has run for
  // a moment; EndProgress() clears it. Never writes to standard output.
  BatchProgress Progress();
  void EndProgress();

 private:
  void DrawBar(int64_t done, int64_t total);

  std::string verb_;
  bool quiet_ = false;
  bool bar_shown_ = false;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point last_drawn_;
};

}  // namespace kestav::cli
