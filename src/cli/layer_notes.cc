#include "cli/layer_notes.h"

#include <map>
#include <set>

#include "ops/input_kind.h"
#include "ops/library_check.h"
#include "platform/display_text.h"
#include "platform/file_system.h"

namespace kestav::cli {

namespace {

constexpr size_t kNamesShown = 10;

bool IsWarning(GobNote::Kind kind) {
  return kind == GobNote::Kind::kLeft || kind == GobNote::Kind::kOwnInPlace;
}

std::string More(size_t more, const std::string& library) {
  return "and " + std::to_string(more) + " more (gsltool layers " + Shortened(library) + ")";
}

std::string Gobs(int64_t n) { return std::to_string(n) + (n == 1 ? " gob" : " gobs"); }

}  // namespace

void ShowLayerNotes(const Session& session, const std::string& library, const BatchReport& report) {
  for (const std::string& notice : report.notices) session.Notice(library, notice);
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
  for (const auto& [kind, n] : shown) {
    if (n <= kNamesShown) continue;
    if (IsWarning(kind)) {
      session.WarnAt(library, 0, More(n - kNamesShown, library));
    } else {
      session.Report("  " + More(n - kNamesShown, library));
    }
  }
}

namespace {

// What happens to one name, as a dry run says it.
std::string Action(DryRunVerb verb, const layers::PendingGob& gob, bool in_source) {
  const bool before = gob.before.present, after = gob.after.present;
  if (verb == DryRunVerb::kMerge && in_source) return before ? "replace" : "add";
  if (!before && after) return "add";
  if (before && !after) return "remove";
  if (before && !(gob.before == gob.after)) return "put back";
  return before ? "leave" : "absent";
}

}  // namespace

namespace {

// The names the custom library holds; none when it cannot be read (a
// recorded layer whose file is gone).
std::set<std::string> SourceNames(const std::string& source) {
  gsl::Directory dir;
  std::set<std::string> names;
  if (CheckContainer(source, &dir).ok()) {
    for (const gsl::GslDirEntry& e : dir.entries) names.emplace(e.Name());
  }
  return names;
}

// "1 replaced, 2 added", as merge and split report what they did.
std::string CountsText(const std::map<std::string, int>& actions) {
  constexpr std::pair<const char*, const char*> kCounted[] = {
      {"replace", "replaced"}, {"add", "added"},       {"remove", "removed"},
      {"put back", "put back"}, {"leave", "left as they are"}, {"absent", "not present"}};
  std::string counts;
  for (const auto& [action, done] : kCounted) {
    if (!actions.count(action)) continue;
    counts += (counts.empty() ? "" : ", ") + std::to_string(actions.at(action)) + " " + done;
  }
  return counts;
}

}  // namespace

int ShowDryRun(const Session& session, DryRunVerb verb, const std::string& source,
               const std::string& library, bool with_record) {
  const layers::DryRun run = verb == DryRunVerb::kMerge
                                 ? layers::DryRunMerge(source, library, with_record)
                                 : layers::DryRunSplit(source, library, with_record);
  const BatchReport& r = run.report;
  if (r.failed_whole) return session.Fail(r.status);
  for (const std::string& notice : r.notices) session.Notice(library, notice);
  const std::set<std::string> in_source = SourceNames(source);
  std::map<std::string, std::string> texts;
  for (const GobNote& note : r.notes) texts[note.gob] = note.text;
  std::map<std::string, int> actions;
  std::vector<std::string> lines;
  for (const layers::PendingGob& gob : run.gobs) {
    const std::string action = Action(verb, gob, in_source.count(gob.name) > 0);
    ++actions[action];
    std::string line = "  " + action + std::string(9 - std::min<size_t>(action.size(), 8), ' ') +
                       PrintableName(gob.name);
    if (texts.count(gob.name)) line += ": " + texts[gob.name];
    lines.push_back(line);
  }
  const std::string counts = CountsText(actions);
  const bool merge = verb == DryRunVerb::kMerge;
  session.Report((merge ? "merge would put " : "split would take ") + Gobs(r.count) + " of " +
                 Shortened(fs::BaseName(source)) + (merge ? " into " : " out of ") +
                 Shortened(library) + (counts.empty() ? "" : " (" + counts + ")") +
                 "; nothing was changed");
  for (const std::string& line : lines) session.Report(line);
  if (!with_record && merge && actions.count("replace")) {
    session.Report("  (" + Shortened(library) +
                   " keeps no record of layers: the gobs it replaces would be lost; "
                   "merge --layers keeps them)");
  }
  return session.Finish(r.status);
}

}  // namespace kestav::cli
