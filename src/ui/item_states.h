// What the window says about each listed library and about a selection:
// its state towards the default library's record of layers, as a mark and
// a line of text, and what an Add or a Remove would change, in one or two
// lines. Made from layers::LibraryStates; no toolkit in it.
#pragma once

#include <string>
#include <vector>

#include "layers/library_states.h"

namespace kestav::ui {

// The mark a view draws beside an item's name.
enum class ItemMark {
  kNone,        // not added
  kAdded,       // added
  kPartly,      // added, some gobs covered by a later library
  kChanged,     // added, its file changed since
  kGone,        // added, its file is gone
  kUnrecorded,  // in the library without a record, or stale
  kProblem,     // the record cannot be read, or an operation was interrupted
};

struct ItemState {
  layers::LayerState state = layers::LayerState::kNotAdded;
  ItemMark mark = ItemMark::kNone;
  std::string summary;  // "added", "added, its file is gone", ...
  std::string tooltip;  // the summary, then what Add or Remove would do
  bool exists = true;   // its file is there: Add can take it
};

// The state of library `i` of `states` (towards `library`, the default
// library's file name).
ItemState DescribeItem(const layers::LibraryStates& states, size_t i, const std::string& library);

// What an Add or a Remove of the selected libraries (indexes into
// states.libraries, in list order) would change, in one or two lines;
// empty when nothing is selected.
std::string AddPreview(const layers::LibraryStates& states, const std::vector<size_t>& selected,
                       const std::string& library);
std::string RemovePreview(const layers::LibraryStates& states, const std::vector<size_t>& selected,
                          const std::string& library);

// The question the window asks when the default library was replaced.
std::string ReplacedQuestion(const layers::LibraryStates& states, const std::string& library);

}  // namespace kestav::ui
