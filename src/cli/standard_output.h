// Standard output, checked: a report or a listing that cannot be written
// (a full disk, a closed pipe) makes the command fail instead of passing
// for success.
#pragma once

#include <string_view>

namespace kestav::cli {

// Writes text to standard output; a failure is remembered.
void Print(std::string_view text);

// Flushes standard output. When any write to it failed, says so on
// standard error as "gsltool: write error: REASON" and returns kExitFailed;
// otherwise returns `result`.
int FinishStandardOutput(int result);

}  // namespace kestav::cli
