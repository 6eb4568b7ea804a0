// What an Add or Remove run did, as its report says it: the specified
// counts first, then on the next line what happened in the default library,
// each gob counted once as the run left it; then the libraries that could
// not be processed at all, the gobs that failed, and where the previous
// default library is kept; then what the record of layers says about single
// gobs (those an Add replaced, those that two selected libraries both hold,
// those a Remove put back or left alone), the last word on each gob, at most
// ten of each kind. Plain bytes, no toolkit: the window only shows the text.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ops/batch.h"

namespace kestav::ui {

class RunReport {
 public:
  // One selected library (its file name) and what its batch returned. A
  // batch that failed as a whole adds nothing to the gob count.
  void Add(const std::string& library, const BatchReport& report);
  // The default library `library` was kept as `backup` (file names).
  void KeptBackup(const std::string& library, const std::string& backup);

  // "%d gob files processed\n\n%d gob areas <last_word>", then the rest.
  std::string Text(const std::string& last_word) const;
  bool HasProblems() const;

  // Paths under this directory are shown by their file names.
  void set_program_dir(std::string dir) { program_dir_ = std::move(dir); }
  // The default library's file name, for "gsltool layers NAME".
  void set_default_library(std::string name) { default_library_ = std::move(name); }

 private:
  // The kinds of gob lines, in the order the report gives them.
  enum class Kind {
    kReplaced, kBothHold, kInPlace, kPutBack, kTakenOut, kLaterHolds, kStays, kUnplaced, kLeft
  };

  std::string Reason(const Status& status) const;
  void AddNote(const GobNote& note);
  void AddOutcome(const GobOutcome& outcome);
  std::string Figures(const std::string& last_word) const;
  std::string GobLines() const;

  std::string program_dir_;
  int files_ = 0;
  int64_t gobs_ = 0;  // counts read from file headers: their sum must not overflow
  // A reason, and the libraries not processed for it (none when the reason
  // names the library itself).
  std::vector<std::pair<std::string, std::vector<std::string>>> not_processed_;
  std::vector<std::string> problems_;
  std::string backup_note_;
  std::string default_library_;
  std::vector<std::string> processed_;  // the libraries this run processed, in order
  // The last line about each gob: a later library's word on it stands.
  std::map<std::string, std::pair<Kind, std::string>> gob_lines_;
  // What the run did to each gob, from the library as it started to as it
  // ended.
  std::map<std::string, GobOutcome::Kind> outcomes_;
  std::vector<std::string> warnings_;  // about the record, not a single gob; each once
  std::vector<std::string> hints_;     // the commands that settle what was left; each once
};

}  // namespace kestav::ui
