// What the verbs share about their file arguments: outputs that never
// replace a file by surprise, and layouts read with a word about every line
// that the reading rules take differently from what it seems to say.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/session.h"
#include "geo/layout_object.h"
#include "platform/status.h"

namespace kestav::cli {

// An output named "-" is standard output, for the verbs that write text
// there; a container is refused there, as the bytes a terminal would mangle.
inline constexpr char kStandardOutput[] = "-";
enum class OutputKind { kContainer, kText };

// Refuses an output that is one of `inputs` (also with force), and one
// that exists unless `force` is given; with force, one that may not be
// written; and standard output for a container.
Status CheckOutput(const std::string& out, bool force, const std::vector<std::string>& inputs,
                   OutputKind kind = OutputKind::kContainer);

// A library to change that does not exist: the failure says how to start
// one; one whose blocks are off the 32-byte grid, so that a change would cut
// a block: how to repack it. Any other status is returned as it is.
Status WithNewLibraryHint(const Status& status, const std::string& library);

// Writes an output to the path it is given.
using OutputWriter = std::function<Status(const std::string& path)>;

// Runs `write` into a fresh file beside `out` and moves the finished file
// there: a failure leaves `out` as it was (or absent). Without `force` an
// `out` that has appeared meanwhile is not replaced. Failures name `out`.
// Standard output gets the finished file's bytes, through a fresh file in
// the scratch directory.
Status WriteOutput(const std::string& out, bool force, const OutputWriter& write);

// Reads the layouts a verb reads, in its order and into one table as the
// verb does: each must be text, and what the reading rules take silently is
// printed as a warning, or with `strict` as a failure. False, with the
// reason printed, when the verb must not go on.
//
// `read`, when given, receives each layout's reference point and their
// objects in one table. With `wraps_longitudes` the verb writes longitudes
// past the 180th meridian wrapped, as meant, and nothing is said of them.
struct LayoutsRead {
  std::vector<geo::ReferencePoint> references;
  std::vector<geo::LayoutObject> objects;
};
bool CheckLayoutArguments(const Session& session, const std::vector<std::string>& layouts,
                          bool strict, LayoutsRead* read = nullptr,
                          bool wraps_longitudes = false);

// Reads a gob list as a verb does: what the list operations skip (a line
// that is not a gob name of ten characters, a byte-order mark) is printed
// as a warning, or with `strict` as a failure. False, with the reason
// printed, when the verb must not go on; a list that cannot be read is left
// for the verb to report.
bool CheckListArgument(const Session& session, const std::string& list, bool strict);

// The whole of a verb that writes OUT from the gob `name` of a library: the
// output and the gob are looked at before anything is written.
int WriteFromLibrary(const Session& session, const std::string& name, const std::string& library,
                     const std::string& out, bool force, const OutputWriter& write,
                     OutputKind kind = OutputKind::kContainer);

// The whole of a verb that writes OUT from layouts: the output, then the
// layouts (CheckLayoutArguments), then OUT.
int WriteFromLayouts(const Session& session, const std::vector<std::string>& layouts,
                     const std::string& out, bool force, bool strict, const OutputWriter& write,
                     OutputKind kind = OutputKind::kContainer, LayoutsRead* read = nullptr,
                     bool wraps_longitudes = false);

}  // namespace kestav::cli
