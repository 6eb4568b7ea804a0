// What gsltool says about a library's record of layers after a merge or a
// split, and before one with --dry-run: the gobs a merge replaced and a
// split put back on standard output, at most ten of each kind; warnings and
// notices (a gob left as it is, an interrupted operation settled) on
// standard error.
#pragma once

#include <string>

#include "cli/session.h"
#include "ops/batch.h"
#include "layers/recorded_batch.h"

namespace kestav::cli {

// The notes and notices of a recorded merge or split of `source` and
// `library`; where a split left gobs that the record cannot place, the
// command that takes them out anyway.
void ShowLayerNotes(const Session& session, const std::string& source, const std::string& library,
                    const BatchReport& report);

enum class DryRunVerb { kMerge, kSplit };

// The figures of a recorded merge or split, each name once: "2 replaced, 3
// added, 0 already in place" or "3 removed, 2 put back, 0 left as they are,
// 0 not present"; *names is how many names they count.
std::string OutcomeCounts(DryRunVerb verb, const BatchReport& report, int64_t* names);

// What a merge or split would do, one gob a line, changing nothing.
int ShowDryRun(const Session& session, DryRunVerb verb, const std::string& source,
               const std::string& library, bool with_record, bool plain = false);

}  // namespace kestav::cli
