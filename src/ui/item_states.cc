/*
 * Turns layers::LibraryStates into the words the window shows. DescribeItem maps one library's
 * LayerState to a mark and a summary, then builds a tooltip from that summary, the advice for the
 * state, and Remove or Add lines drawn from the library's preview counts. AddPreview and
 * RemovePreview describe a whole selection: a single library gets its own line, and several get
 * merged totals. ReplacedQuestion words the question asked when the default library was replaced.
 * Small helpers join names into English lists.
 */
#include "ui/item_states.h"

#include <algorithm>
#include <map>
#include <set>

namespace kestav::ui {

namespace {

using layers::CustomLibrary;
using layers::LayerState;
using layers::LibraryStates;

// Names writes out at most this many names and counts the rest.
constexpr size_t kNamesShown = 3;

// Count(1, "gob", "gobs") gives "1 gob"; 0 and every other count take the plural, as in "0 gobs".
std::string Count(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "1e0631.gob, 1e0632.gob and 2 more".
std::string Names(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size() && i < kNamesShown; ++i) {
    // Traced for a, b, c, d, e: "a", ", b", ", c", because " and " is chosen only where i + 1
    // equals the full size. The tail then gives " and 2 more". With exactly a, b, c the result is
    // "a, b and c".
    text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  }
  if (names.size() > kNamesShown) text += " and " + std::to_string(names.size() - kNamesShown) + " more";
  return text;
}

// Names without the limit: every part is written, and an empty list gives an empty string.
std::string Joined(const std::vector<std::string>& parts) {
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
  }
  return text;
}

// Only an ASCII lowercase first byte is raised; any other byte, non-ASCII included, stays as it
// is.
std::string Capitalized(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

// What the record gives back: "the original" only where its bases came
// from a clean copy.
std::string Replaced(const LibraryStates& states) {
  return states.from_clean_copy ? "the original" : "the version it replaced";
}

// Each part appears only for a nonzero count, so a library that only replaces gobs reads "Add
// replaces 2 gobs of velk.gsl (…)".
std::string AddLine(const CustomLibrary& lib, const std::string& library) {
  const layers::Preview& p = lib.preview;
  std::vector<std::string> parts;
  if (p.added) parts.push_back("puts in " + Count(p.added, "new gob", "new gobs"));
  if (p.replaced) {
    parts.push_back("replaces " + Count(p.replaced, "gob", "gobs") + " of " + library + " (" +
                    Names(p.replaces) + ")");
  }
  if (p.in_place) parts.push_back("finds " + Count(p.in_place, "gob", "gobs") + " in place");
  // When every count is zero, the covers are not reported either.
  if (parts.empty()) return "Add puts in no gob: " + lib.file + " holds none";
  std::string line = "Add " + Joined(parts);
  for (const auto& [layer, names] : p.covers) {
    line += "; it covers " + layer + "'s " + Names(names);
  }
  return line;
}

// Reads only the preview counts and the record's origin, so RemovePreview can pass a summed
// CustomLibrary that has no file name.
std::string RemoveLine(const CustomLibrary& lib, const LibraryStates& states) {
  const layers::Preview& p = lib.preview;
  std::vector<std::string> parts;
  if (p.removed) parts.push_back("takes out " + Count(p.removed, "gob", "gobs"));
  if (p.put_back) {
    parts.push_back("puts back " + Replaced(states) + " of " + Count(p.put_back, "gob", "gobs"));
  }
  if (p.left) parts.push_back("leaves " + Count(p.left, "gob", "gobs"));
  if (parts.empty()) return "Remove changes nothing";
  return "Remove " + Joined(parts);
}

// The trailing empty string covers values outside the listed enumerators.
const char* Summary(LayerState state) {
  switch (state) {
    case LayerState::kRecordProblem: return "the record of layers cannot be read";
    case LayerState::kInterrupted: return "an operation on it was interrupted";
    case LayerState::kFileGone: return "added, its file is gone";
    case LayerState::kChanged: return "added, its file has changed since";
    case LayerState::kCovered: return "added, partly covered";
    case LayerState::kAdded: return "added";
    case LayerState::kStale: return "was in the library that was replaced";
    case LayerState::kUnrecorded: return "its gobs are in it, put in without a record";
    case LayerState::kNotAdded: return "not added";
  }
  return "";
}

// Stale and unrecorded libraries share one mark; kNotAdded falls through to kNone.
ItemMark MarkOf(LayerState state) {
  switch (state) {
    case LayerState::kRecordProblem:
    case LayerState::kInterrupted: return ItemMark::kProblem;
    case LayerState::kFileGone: return ItemMark::kGone;
    case LayerState::kChanged: return ItemMark::kChanged;
    case LayerState::kCovered: return ItemMark::kPartly;
    case LayerState::kAdded: return ItemMark::kAdded;
    case LayerState::kStale:
    case LayerState::kUnrecorded: return ItemMark::kUnrecorded;
    case LayerState::kNotAdded: break;
  }
  return ItemMark::kNone;
}

// The sentence after the summary that says what to do about it.
std::string Advice(const CustomLibrary& lib, const std::string& library) {
  // Both problem states hand on the record's own detail text. kAdded and kNotAdded reach the
  // default branch and give no advice.
  switch (lib.state) {
    case LayerState::kRecordProblem: return lib.detail;
    case LayerState::kInterrupted: return lib.detail;
    case LayerState::kFileGone: return "Remove takes out what it put in; Add needs its file";
    case LayerState::kChanged: return "Add again brings the new version";
    // DescribeItem leaves this advice out of the tooltip, because the summary already names the
    // covering libraries.
    case LayerState::kCovered: return "Some of its gobs lie beneath " + Joined(lib.covered_by) + "'s";
    case LayerState::kStale: return "Add puts it in again";
    case LayerState::kUnrecorded:
      return "Remove leaves them; gsltool split --plain " + lib.file + " " + library + " takes them out";
    default: break;
  }
  return {};
}

}  // namespace

ItemState DescribeItem(const LibraryStates& states, size_t i, const std::string& library) {
  // at() throws std::out_of_range for an index past the end of the libraries.
  const CustomLibrary& lib = states.libraries.at(i);
  ItemState item;
  item.state = lib.state;
  item.mark = MarkOf(lib.state);
  item.exists = lib.exists;
  item.summary = Summary(lib.state);
  // For example "added, partly covered by a.gsl and b.gsl".
  if (lib.state == LayerState::kCovered) item.summary += " by " + Joined(lib.covered_by);
  std::string tooltip = Capitalized(item.summary) + " (" + library + ")";
  const std::string advice = Advice(lib, library);
  if (!advice.empty() && lib.state != LayerState::kCovered) tooltip += ". " + Capitalized(advice);
  tooltip += ".";
  // A library counts as a layer when the record names it and can be read. Only then does the
  // tooltip say what Remove would do.
  const bool layer = !lib.layer.empty() && lib.state != LayerState::kRecordProblem;
  if (layer) tooltip += "\n" + RemoveLine(lib, states) + ".";
  // The Add line needs the file, and it is shown for a library that is not a layer, or for a layer
  // whose file changed, since Add brings the new version.
  if (lib.exists && (!layer || lib.state == LayerState::kChanged)) tooltip += "\n" + AddLine(lib, library) + ".";
  item.tooltip = tooltip;
  return item;
}

std::string AddPreview(const LibraryStates& states, const std::vector<size_t>& selected,
                       const std::string& library) {
  std::vector<const CustomLibrary*> libs;
  for (size_t i : selected) {
    // Only selected libraries whose file exists can be added. When none exists, the preview is
    // empty.
    if (states.libraries.at(i).exists) libs.push_back(&states.libraries[i]);
  }
  if (libs.empty()) return {};
  // A single library gets the same Add line as its tooltip.
  if (libs.size() == 1) return AddLine(*libs[0], library) + ".";
  // Each name goes in from the last selected library that holds it.
  std::map<std::string, const CustomLibrary*> winner;
  std::map<std::pair<std::string, std::string>, int> beats;  // (winner, loser) -> gobs
  // selected is in list order, so a later library takes a name over from the earlier one. If a, b
  // and c all hold x, beats gets (b, a) and (c, b) once each, and never (c, a).
  for (const CustomLibrary* lib : libs) {
    for (const std::string& name : lib->names) {
      auto [it, fresh] = winner.emplace(name, lib);
      if (!fresh) {
        ++beats[{lib->file, it->second->file}];
        it->second = lib;
      }
    }
  }
  // Each name is counted once, in the winner's adds, replaces or finds lists only, so a gob held
  // by two libraries is not counted twice.
  int64_t added = 0, replaced = 0, in_place = 0;
  for (const auto& [name, lib] : winner) {
    const auto& p = lib->preview;
    added += std::count(p.adds.begin(), p.adds.end(), name);
    replaced += std::count(p.replaces.begin(), p.replaces.end(), name);
    in_place += std::count(p.finds.begin(), p.finds.end(), name);
  }
  // All three counts are always written, zero included. The plural "libraries" holds because this
  // point is reached only with two or more.
  std::string line = "Add of " + std::to_string(libs.size()) + " libraries puts in " +
                     Count(added, "new gob", "new gobs") + ", replaces " +
                     Count(replaced, "gob", "gobs") + " of " + library + " and finds " +
                     std::to_string(in_place) + " in place";
  // The map orders these clauses by winner name, then loser name.
  for (const auto& [pair, n] : beats) {
    line += "; " + pair.first + "'s " + Count(n, "gob wins", "gobs win") + " over " + pair.second + "'s";
  }
  return line + ".";
}

std::string RemovePreview(const LibraryStates& states, const std::vector<size_t>& selected,
                          const std::string& /*library*/) {
  std::vector<const CustomLibrary*> layers;
  for (size_t i : selected) {
    // Only libraries the record lists as layers can be removed by it.
    if (!states.libraries.at(i).layer.empty()) layers.push_back(&states.libraries[i]);
  }
  // An empty selection gives an empty preview. The at() calls above have already rejected
  // out-of-range indexes.
  if (selected.empty()) return {};
  if (layers.empty()) return "Remove: none of them is in the record, so it takes out nothing it cannot prove they put in.";
  if (layers.size() == 1) return RemoveLine(*layers[0], states) + ".";
  // Only the three counts RemoveLine reads are summed; every other preview field stays at its
  // default.
  layers::Preview sum;
  for (const CustomLibrary* lib : layers) {
    sum.removed += lib->preview.removed;
    sum.put_back += lib->preview.put_back;
    sum.left += lib->preview.left;
  }
  CustomLibrary all;
  all.preview = sum;
  // For example "Remove takes out 5 gobs and leaves 1 gob (2 libraries)."
  return RemoveLine(all, states) + " (" + std::to_string(layers.size()) + " libraries).";
}

// The wording follows n, the number of replaced layers: "it", "is" and "was" for one, "them",
// "are" and "were" otherwise.
std::string ReplacedQuestion(const LibraryStates& states, const std::string& library) {
  const size_t n = states.replaced_layers.size();
  return library + " was replaced (by an update or a file check?): " + std::to_string(n) +
         (n == 1 ? " custom library is" : " custom libraries are") + " no longer in it: " +
         Joined(states.replaced_layers) + ".\n\nAdd " + (n == 1 ? "it" : "them") +
         " again, in the order " + (n == 1 ? "it was" : "they were") + " added, over the new " +
         library + "?\n\nNo leaves " + library + " as it is; Kestav then no longer counts " +
         (n == 1 ? "it" : "them") + " as added.";
}

}  // namespace kestav::ui
