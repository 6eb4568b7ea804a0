/*
 * Gathers the batch reports of one Add or Remove run, one Add call per library in run order, and
 * turns them into the text shown afterwards. Failures are grouped by reason, while per-gob notes
 * and outcomes sit in maps keyed by gob name so that a later library's word replaces an earlier
 * one; warnings and hints are kept once each in first-seen order. Add already reads program_dir_
 * and default_library_, so their setters count only for libraries added after them.
 */
#include "ui/run_report.h"

#include <algorithm>

namespace kestav::ui {

namespace {

// Keeps first-seen order and drops an exact repeat.
void AddOnce(std::vector<std::string>* lines, std::string line) {
  if (std::find(lines->begin(), lines->end(), line) == lines->end()) lines->push_back(std::move(line));
}

}  // namespace

void RunReport::Add(const std::string& library, const BatchReport& report) {
  ++files_;
  if (report.failed_whole) {
    const std::string reason = Reason(report.status);
    auto same = std::find_if(not_processed_.begin(), not_processed_.end(),
                             [&](const auto& entry) { return entry.first == reason; });
    // A new reason goes at the end; when the status names this library's own file, its name is not
    // listed under the reason, which already names it.
    if (same == not_processed_.end()) same = not_processed_.insert(same, {reason, {}});
    // A reason about the library itself starts with its name already.
    if (report.status.file() != program_dir_ + library) same->second.push_back(library);
    return;
  }
  gobs_ += report.count;
  // A later library's word on a gob is the last: what the run left it as.
  for (const GobOutcome& outcome : report.outcomes) gob_lines_.erase(outcome.name);
  bool unplaced = false;
  for (const GobNote& note : report.notes) {
    AddNote(note);
    unplaced = unplaced || note.kind == GobNote::Kind::kUnplaced;
  }
  for (const GobOutcome& outcome : report.outcomes) AddOutcome(outcome);
  for (const std::string& notice : report.notices) {
    // A notice about the default library itself is the same for every library.
    const bool about_default = !default_library_.empty() && notice.rfind(default_library_ + " ", 0) == 0;
    // rfind at position 0 tests for a prefix: a notice starting with the default library's name
    // and a space is kept as it is, so AddOnce merges it across libraries, while any other gets
    // this library's name in front.
    AddOnce(&warnings_, about_default ? notice : library + ": " + notice);
  }
  if (unplaced) {
    AddOnce(&hints_, "To take out every gob of " + library + " anyway: gsltool split --plain " +
                         library + " " + default_library_);
  }
  // Appended only after the notes, so AddNote's check for two libraries holding one gob sees only
  // the libraries before this one.
  processed_.push_back(library);
  // A batch that ran but did not end ok adds its reason to the problems once.
  if (!report.status.ok()) AddOnce(&problems_, Reason(report.status));
}

void RunReport::KeptBackup(const std::string& library, const std::string& backup) {
  backup_note_ = "The previous " + library + " is kept as " + backup + ".";
}

bool RunReport::HasProblems() const {
  // Hints alone do not count; a gob line counts only when it says left or unplaced.
  if (!not_processed_.empty() || !problems_.empty() || !warnings_.empty()) return true;
  return std::any_of(gob_lines_.begin(), gob_lines_.end(), [](const auto& line) {
    return line.second.first == Kind::kLeft || line.second.first == Kind::kUnplaced;
  });
}

std::string RunReport::Text(const std::string& last_word) const {
  std::string text = std::to_string(files_) + " gob files processed\n\n" +
                     std::to_string(gobs_) + " gob areas " + last_word + Figures(last_word);
  // The counts say what the libraries held; a failure must not pass for success.
  if (!not_processed_.empty()) {
    text += "\n\nNot processed:";
    for (const auto& [reason, libraries] : not_processed_) {
      text += "\n";
      for (size_t i = 0; i < libraries.size(); ++i) text += (i ? ", " : "") + libraries[i];
      // Libraries under one reason are joined with commas; a reason with none listed stands alone.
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

// What each gob of the run became, from the library as it was to as it is:
// an Add's first word on a gob that was not there stands (it was added),
// and a Remove's change stands against a later library's "left".
void RunReport::AddOutcome(const GobOutcome& outcome) {
  using K = GobOutcome::Kind;
  // A gob's first outcome stands as it is. Traced: kRemoved then kAdded gives kAdded; kInPlace
  // then kReplaced gives kReplaced; kRemoved then kLeft stays kRemoved; kLeft then kNotPresent
  // becomes kNotPresent.
  auto [it, fresh] = outcomes_.emplace(outcome.name, outcome.kind);
  if (fresh) return;
  K& was = it->second;
  const K now = outcome.kind;
  const bool now_adds = now == K::kAdded || now == K::kReplaced || now == K::kInPlace;
  if (now_adds) {
    if (was == K::kAdded) return;
    was = was == K::kReplaced || now == K::kReplaced ? K::kReplaced : now;
  } else if (now == K::kRemoved || now == K::kPutBack || (was != K::kRemoved && was != K::kPutBack)) {
    was = now;
  }
}

// "In velk.gsl: 3 added, 1 replaced, 2 already in place (6 gobs)", on the
// line after the specified two.
std::string RunReport::Figures(const std::string& last_word) const {
  if (outcomes_.empty()) return "";
  using K = GobOutcome::Kind;
  std::map<K, int64_t> n;
  // operator[] starts a missing kind at 0, so every shown kind is listed even with a count of 0.
  for (const auto& [name, kind] : outcomes_) ++n[kind];
  // Only the exact word "inserted" picks the Add figures; any other word gets the Remove ones.
  const bool adds = last_word == "inserted";
  const std::vector<std::pair<K, const char*>> shown =
      adds ? std::vector<std::pair<K, const char*>>{{K::kAdded, "added"},
                                                    {K::kReplaced, "replaced"},
                                                    {K::kInPlace, "already in place"}}
           : std::vector<std::pair<K, const char*>>{{K::kRemoved, "removed"},
                                                    {K::kPutBack, "put back"},
                                                    {K::kLeft, "left as they are"},
                                                    {K::kNotPresent, "not present"}};
  std::string counts;
  for (const auto& [kind, text] : shown) {
    counts += (counts.empty() ? "" : ", ") + std::to_string(n[kind]) + " " + text;
  }
  if (adds && n[K::kRemoved] + n[K::kPutBack] + n[K::kLeft] > 0) {
    counts += "; " + std::to_string(n[K::kRemoved] + n[K::kPutBack]) +
              " that a library no longer holds taken out";
  }
  // The total counts every gob with an outcome, including kinds not among the shown figures.
  const size_t gobs = outcomes_.size();
  return "\nIn " + default_library_ + ": " + counts + " (" + std::to_string(gobs) +
         (gobs == 1 ? " gob)" : " gobs)");
}

void RunReport::AddNote(const GobNote& note) {
  // A replace note stays kReplaced unless its other holder is a library processed earlier in this
  // run.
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
    case GobNote::Kind::kInPlace: kind = Kind::kInPlace; break;
    case GobNote::Kind::kPutBack: kind = Kind::kPutBack; break;
    case GobNote::Kind::kTakenOut: kind = Kind::kTakenOut; break;
    case GobNote::Kind::kLaterHolds: kind = Kind::kLaterHolds; break;
    case GobNote::Kind::kStays: kind = Kind::kStays; break;
    case GobNote::Kind::kUnplaced: kind = Kind::kUnplaced; break;
    case GobNote::Kind::kLeft: kind = Kind::kLeft; break;
  }
  gob_lines_[note.gob] = {kind, note.gob + ": " + text};
}

std::string RunReport::GobLines() const {
  constexpr size_t kShown = 10;
  std::map<Kind, std::vector<std::string>> by_kind;
  // Groups follow the order of Kind, and lines within a group the order of gob names, since both
  // come from ordered maps.
  for (const auto& [gob, line] : gob_lines_) by_kind[line.first].push_back(line.second);
  std::string text;
  for (const auto& [kind, lines] : by_kind) {
    text += "\n";
    for (size_t i = 0; i < lines.size() && i < kShown; ++i) text += "\n" + lines[i];
    // With 13 lines of one kind, 10 are shown, then "and 3 more (gsltool layers" with the default
    // library's name.
    if (lines.size() > kShown) {
      text += "\nand " + std::to_string(lines.size() - kShown) + " more (gsltool layers " +
              default_library_ + ")";
    }
  }
  if (!warnings_.empty() || !hints_.empty()) text += "\n";
  for (const std::string& warning : warnings_) text += "\n" + warning;
  for (const std::string& hint : hints_) text += "\n" + hint;
  return text;
}

std::string RunReport::Reason(const Status& status) const {
  const std::string& file = status.file();
  if (program_dir_.empty() || file.compare(0, program_dir_.size(), program_dir_) != 0) {
    return status.Describe();
  }
  // With program_dir_ "/g/" and a status about "/g/a.gsl", the status is described again with
  // "a.gsl" as its file; paths elsewhere, or any path when program_dir_ is empty, are described
  // unchanged.
  return Status(status.fault(), file.substr(program_dir_.size()), status.error_number(),
                status.detail())
      .Describe();
}

}  // namespace kestav::ui
