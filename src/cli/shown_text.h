// Names and texts from files as gsltool shows them on a terminal: readable in
// any script, yet never able to drive the terminal or hide a byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestav::cli {

// Valid UTF-8 as it is; control characters (C0, DEL and C1), bytes that are
// not UTF-8 and the backslash written as \xNN and \\, so that a name holding
// ESC cannot move the cursor or recolour the screen.
std::string TerminalText(std::string_view raw);

// TerminalText in single quotes when a blank or an escaped byte could hide
// in it, or when it is empty: "'262088.gob '" but "262088.gob".
std::string QuotedName(std::string_view raw);

// The columns a text takes on a terminal: one per character.
size_t DisplayWidth(std::string_view text);

}  // namespace kestav::cli
