#include "ui/run_report.h"

#include <algorithm>

namespace kestav::ui {

void RunReport::Add(const std::string& library, const BatchReport& report) {
  ++files_;
  if (report.failed_whole) {
    const std::string reason = Reason(report.status);
    auto same = std::find_if(not_processed_.begin(), not_processed_.end(),
                             [&](const auto& entry) { return entry.first == reason; });
    if (same == not_processed_.end()) same = not_processed_.insert(same, {reason, {}});
    // A reason about the library itself starts with its name already.
    if (report.status.file() != program_dir_ + library) same->second.push_back(library);
    return;
  }
  gobs_ += report.count;
  for (const GobNote& note : report.notes) AddNote(note);
  for (const std::string& notice : report.notices) warnings_.push_back(library + ": " + notice);
  processed_.push_back(library);
  if (!report.status.ok()) {
    std::string problem = Reason(report.status);
    if (std::find(problems_.begin(), problems_.end(), problem) == problems_.end()) {
      problems_.push_back(std::move(problem));
    }
  }
}

void RunReport::KeptBackup(const std::string& library, const std::string& backup) {
  backup_note_ = "The previous " + library + " is kept as " + backup + ".";
}

std::string RunReport::Text(const std::string& last_word) const {
  std::string text = std::to_string(files_) + " gob files processed\n\n" +
                     std::to_string(gobs_) + " gob areas " + last_word;
  // The counts say what the libraries held; a failure must not pass for success.
  if (!not_processed_.empty()) {
    text += "\n\nNot processed:";
    for (const auto& [reason, libraries] : not_processed_) {
      text += "\n";
      for (size_t i = 0; i < libraries.size(); ++i) text += (i ? ", " : "") + libraries[i];
      text += (libraries.empty() ? "" : ": ") + reason;
    }
  }
  if (!problems_.empty()) {
    text += "\n\nSome gobs could not be processed:";
    for (const std::string& problem : problems_) text += "\n" + problem;
  }
  if (!backup_note_.empty()) text += "\n\n" + backup_note_;
  return text + GobLines();
}

void RunReport::AddNote(const GobNote& note) {
  Kind kind = Kind::kReplaced;
  std::string text = note.text;
  switch (note.kind) {
    case GobNote::Kind::kReplaced:
      // Two libraries of this run hold the gob: the later one won.
      if (!note.other.empty() &&
          std::find(processed_.begin(), processed_.end(), note.other) != processed_.end()) {
        kind = Kind::kBothHold;
        text = note.other + " and " + note.library + " both hold it; " + note.library +
               "'s won, and " + note.other + "'s comes back when " + note.library + " is removed";
      }
      break;
    case GobNote::Kind::kOwnInPlace: kind = Kind::kOwnInPlace; break;
    case GobNote::Kind::kPutBack: kind = Kind::kPutBack; break;
    case GobNote::Kind::kTakenOut: kind = Kind::kTakenOut; break;
    case GobNote::Kind::kLaterHolds: kind = Kind::kLaterHolds; break;
    case GobNote::Kind::kLeft: kind = Kind::kLeft; break;
  }
  gob_lines_[kind].push_back(note.gob + ": " + text);
}

std::string RunReport::GobLines() const {
  constexpr size_t kShown = 10;
  std::string text;
  for (const auto& [kind, lines] : gob_lines_) {
    text += "\n";
    for (size_t i = 0; i < lines.size() && i < kShown; ++i) text += "\n" + lines[i];
    if (lines.size() > kShown) {
      text += "\nand " + std::to_string(lines.size() - kShown) + " more (gsltool layers " +
              default_library_ + ")";
    }
  }
  if (!warnings_.empty()) text += "\n";
  for (const std::string& warning : warnings_) text += "\n" + warning;
  return text;
}

std::string RunReport::Reason(const Status& status) const {
  const std::string& file = status.file();
  if (program_dir_.empty() || file.compare(0, program_dir_.size(), program_dir_) != 0) {
    return status.Describe();
  }
  return Status(status.fault(), file.substr(program_dir_.size()), status.error_number(),
                status.detail())
      .Describe();
}

}  // namespace kestav::ui
