/*
 * Turns the report of a merge or split into lines for the user. ShowLayerNotes passes the report's
 * notices on, prints up to ten notes of each kind and then one "and N more" line for the rest, and
 * suggests the split --plain command when a gob could not be placed. OutcomeCounts turns outcome
 * counts into a phrase and a total. ShowDryRun runs the dry merge or split, prints a summary built
 * from OutcomeCounts, then one line for each outcome with its action and its note.
 */
#include "cli/layer_notes.h"

#include <map>
#include <set>

#include "ops/input_kind.h"
#include "ops/library_check.h"
#include "platform/display_text.h"
#include "platform/file_system.h"

namespace kestav::cli {

namespace {

// At most this many notes of one kind are printed by name; the rest are summed into one "and N
// more" line.
constexpr size_t kNamesShown = 10;

using Outcome = GobOutcome::Kind;

// Left and unplaced gobs are warnings against the library; every other kind of note becomes an
// indented report line.
bool IsWarning(GobNote::Kind kind) {
  return kind == GobNote::Kind::kLeft || kind == GobNote::Kind::kUnplaced;
}

std::string More(size_t more, const std::string& library) {
  return "and " + std::to_string(more) + " more (gsltool layers " + Shortened(library) + ")";
}

std::string Gobs(int64_t n) { return std::to_string(n) + (n == 1 ? " gob" : " gobs"); }

}  // namespace

void ShowLayerNotes(const Session& session, const std::string& source, const std::string& library,
                    const BatchReport& report) {
  for (const std::string& notice : report.notices) session.Notice(library, notice);
  // Counts notes per kind, and keeps counting past kNamesShown so the second loop knows how many
  // were held back: with 13 notes of one kind, 10 are printed, n ends at 13, and the summary says
  // "and 3 more".
  std::map<GobNote::Kind, size_t> shown;
  for (const GobNote& note : report.notes) {
    size_t& n = shown[note.kind];
    if (++n > kNamesShown) continue;
    const std::string line = PrintableName(note.gob) + ": " + note.text;
    if (IsWarning(note.kind)) {
      session.WarnAt(library, 0, line);
    } else {
      session.Report("  " + line);
    }
  }
  // Goes through kinds in the map's order, which is their enum order. Each kind over the cap gets
  // one summary line, a warning or a report line like the notes it stands for.
  for (const auto& [kind, n] : shown) {
    if (n <= kNamesShown) continue;
    if (IsWarning(kind)) {
      session.WarnAt(library, 0, More(n - kNamesShown, library));
    } else {
      session.Report("  " + More(n - kNamesShown, library));
    }
  }
  // Even one unplaced note adds the split --plain command, which takes those gobs out whatever the
  // record says.
  if (shown.count(GobNote::Kind::kUnplaced)) {
    session.Notice(library, "to take out every gob that " + Shortened(fs::BaseName(source)) +
                                " names anyway: gsltool split --plain " + Shortened(source) + " " +
                                Shortened(library));
  }
}

std::string OutcomeCounts(DryRunVerb verb, const BatchReport& report, int64_t* names) {
  constexpr std::pair<Outcome, const char*> kMerged[] = {
      {Outcome::kReplaced, "replaced"}, {Outcome::kAdded, "added"},
      {Outcome::kInPlace, "already in place"}};
  constexpr std::pair<Outcome, const char*> kSplit[] = {
      {Outcome::kRemoved, "removed"}, {Outcome::kPutBack, "put back"},
      {Outcome::kLeft, "left as they are"}, {Outcome::kNotPresent, "not present"}};
  std::string counts;
  *names = 0;
  // Every kind asked for adds to *names, even when its phrase is left out; a zero count is dropped
  // unless always is set.
  auto add = [&](Outcome kind, const char* text, bool always) {
    const int32_t n = report.Count(kind);
    *names += n;
    if (n == 0 && !always) return;
    counts += (counts.empty() ? "" : ", ") + std::to_string(n) + " " + text;
  };
  if (verb == DryRunVerb::kMerge) {
    // Replaced and added always show, even at 0; already in place shows only when there are some.
    for (const auto& [kind, text] : kMerged) add(kind, text, kind != Outcome::kInPlace);
    // A layer added again takes out what its file no longer holds.
    const int32_t out = report.Count(Outcome::kRemoved) + report.Count(Outcome::kPutBack);
    if (out > 0) counts += "; " + std::to_string(out) + " no longer in it taken out";
  } else {
    for (const auto& [kind, text] : kSplit) add(kind, text, true);
  }
  return counts;
}

namespace {

// What happens to one name, as a dry run says it.
const char* Action(Outcome kind) {
  switch (kind) {
    case Outcome::kAdded: return "add";
    case Outcome::kReplaced: return "replace";
    case Outcome::kInPlace: return "in place";
    case Outcome::kRemoved: return "remove";
    case Outcome::kPutBack: return "put back";
    case Outcome::kLeft: return "leave";
    case Outcome::kNotPresent: return "absent";
  }
  return "?";
}

}  // namespace

int ShowDryRun(const Session& session, DryRunVerb verb, const std::string& source,
               const std::string& library, bool with_record, bool plain) {
  const layers::DryRun run = verb == DryRunVerb::kMerge
                                 ? layers::DryRunMerge(source, library, with_record)
                                 : layers::DryRunSplit(source, library, with_record, plain);
  const BatchReport& r = run.report;
  if (r.failed_whole) return session.Fail(r.status);
  for (const std::string& notice : r.notices) session.Notice(library, notice);
  std::map<std::string, std::string> texts;
  // One text per gob; if a gob has several notes, the last one wins.
  for (const GobNote& note : r.notes) texts[note.gob] = note.text;
  int64_t names = 0;
  const std::string counts = OutcomeCounts(verb, r, &names);
  const bool merge = verb == DryRunVerb::kMerge;
  session.Report((merge ? "merge would put " : "split would take ") + Gobs(names) + " of " +
                 Shortened(fs::BaseName(source)) + (merge ? " into " : " out of ") +
                 Shortened(library) + (counts.empty() ? "" : " (" + counts + ")") +
                 "; nothing was changed");
  for (const GobOutcome& o : r.outcomes) {
    const std::string action = Action(o.kind);
    // Pads the action to a nine-column field with at least one space: "add" gets 6 spaces, "in
    // place" and "put back" get 1.
    std::string line = "  " + action + std::string(9 - std::min<size_t>(action.size(), 8), ' ') +
                       PrintableName(o.name);
    if (texts.count(o.name)) line += ": " + texts[o.name];
    session.Report(line);
  }
  // Only a merge without a record that replaces something adds the reminder that the replaced gobs
  // would be lost.
  if (!with_record && merge && r.Count(Outcome::kReplaced)) {
    session.Report("  (" + Shortened(library) +
                   " keeps no record of layers: the gobs it replaces would be lost; "
                   "merge --layers keeps them)");
  }
  return session.Finish(r.status);
}

}  // namespace kestav::cli
