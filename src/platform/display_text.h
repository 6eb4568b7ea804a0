// Texts echoed back to people: names, paths and fields taken from the
// command line or from files, kept to a length that fits a line.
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

}  // namespace kestav
