// Texts echoed back to people: names, paths and fields taken from the
// command line or from files, kept to a length that fits a line, readable
// in any script, yet never able to drive a terminal or hide a byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestav {

inline constexpr size_t kShownTextLimit = 80;

// The text itself when it is at most `limit` bytes long; otherwise its start
// and its end with "…" between them, `limit` bytes or a few less in all (a
// multi-byte UTF-8 character is never cut).
std::string Shortened(std::string_view text, size_t limit = kShownTextLimit);

// Valid UTF-8 as it is; control characters (C0, DEL and C1), bytes that are
// not UTF-8 and the backslash written as \xNN and \\, so that a name holding
// ESC cannot move the cursor or recolour the screen.
std::string TerminalText(std::string_view raw);

// TerminalText in single quotes when a blank or an escaped byte could hide
// in it, or when it is empty: "'262088.gob '" but "262088.gob".
std::string QuotedName(std::string_view raw);

// The columns a text takes on a terminal: one per character.
size_t DisplayWidth(std::string_view text);

}  // namespace kestav
