// Two arguments given in each other's places, told apart by what the files
// are: "a.lay is a layout, not a library: did you mean `gsltool
// insert-layout lib.gsl a.lay`?".
#pragma once

#include <string>
#include <vector>

#include "platform/status.h"

namespace kestav::cli {

enum class ArgumentKind { kLibrary, kGobFile, kLayout, kGobList };

// A failure when the argument at index `a` is surely a file of `kind_b`,
// the kind that belongs at index `b`, and the other way round; Ok when the
// order looks right or cannot be told (a missing file, a gob file, which is
// also a library). `arguments` are the verb's arguments in order, for the
// command the failure suggests.
Status SwappedArguments(const std::string& verb, const std::vector<std::string>& arguments,
                        size_t a, ArgumentKind kind_a, size_t b, ArgumentKind kind_b);

}  // namespace kestav::cli
