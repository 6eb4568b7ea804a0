// Operations over many gobs of a library in one call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/status.h"

namespace kestav {

// Called after each gob of a batch: (gobs done, gobs in all).
using BatchProgress = std::function<void(int64_t done, int64_t total)>;

// What a merge or split did, for reporting.
struct BatchReport {
  int32_t count = 0;     // the source's entry count: the operation's result
  int32_t replaced = 0;  // merge: gobs that replaced a gob of the same name
  int32_t added = 0;     // merge: gobs new to the target
  int32_t removed = 0;   // split: gobs taken out of the target
  Status status;         // the first failure met, if any (the batch goes on)
  // Set by the guarded batches (guarded_batch.h): nothing was done, so the
  // count stands for nothing; status says why.
  bool failed_whole = false;
};

// Puts every gob of source into target, replacing gobs of the same name.
// report->count is the source's entry count, whatever happened to each gob.
BatchReport Merge(const std::string& source, const std::string& target,
                  const BatchProgress& progress = {});
// Removes from target every gob that source holds.
BatchReport Split(const std::string& source, const std::string& target,
                  const BatchProgress& progress = {});
// Removes from library every gob named in a gob list. The exported form
// always returns 0; the status says what went wrong.
Status SplitList(const std::string& list_file, const std::string& library);
// Builds out_library from the gobs of library that a gob list names.
Status ExtractList(const std::string& list_file, const std::string& library,
                   const std::string& out_library);

}  // namespace kestav
