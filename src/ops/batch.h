// Operations over many gobs of a library in one call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/status.h"

namespace kestav {

class CheckedLibrary;

// Called after each gob of a batch: (gobs done, gobs in all).
using BatchProgress = std::function<void(int64_t done, int64_t total)>;

// What a batch run through a library's record of layers (layers/) says
// about one gob beyond the counts; the window's report and gsltool show it
// as "NAME: text".
struct GobNote {
  enum class Kind {
    kReplaced,    // an Add replaced a gob, which is kept and comes back
    kInPlace,     // an Add found its own bytes in place: nothing changed there
    kPutBack,     // a Remove put back the gob that the Add had replaced
    kTakenOut,    // a plain split took a gob out, giving nothing back
    kLaterHolds,  // a Remove left a gob that a later custom library put in
    kStays,       // a Remove left a gob that was there, with the same bytes, before
    kUnplaced,    // a Remove left a gob that the record cannot show it put in
    kLeft,        // a Remove left a gob that it should have changed; text says why
  };
  Kind kind = Kind::kReplaced;
  std::string gob;
  std::string library;  // the custom library added or removed
  std::string other;    // kReplaced: the custom library whose gob was replaced, if any
  std::string text;     // e.g. "the earlier gob is kept and comes back when a.gsl is removed"
};

// What a batch through a record of layers did to each distinct gob name it
// concerns: every name once, so that the figures of a report add up.
struct GobOutcome {
  enum class Kind {
    kAdded,       // an Add put it in, where the library held none
    kReplaced,    // an Add put it in over other bytes
    kInPlace,     // an Add found exactly its bytes in place
    kRemoved,     // a Remove took it out, with nothing beneath
    kPutBack,     // a Remove gave back what lay beneath
    kLeft,        // a Remove left it as it is (a note says why)
    kNotPresent,  // a Remove found no gob of the name
  };
  std::string name;
  Kind kind = Kind::kAdded;
};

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
  // Batches through a record of layers: what they say about single gobs,
  // and about the record itself (an interrupted operation settled, a custom
  // library changed since it was added).
  std::vector<GobNote> notes;
  std::vector<std::string> notices;
  std::vector<GobOutcome> outcomes;  // in name order

  // How many outcomes are of `kind`.
  int32_t Count(GobOutcome::Kind kind) const;
};

// Puts every gob of source into target, replacing gobs of the same name.
// report->count is the source's entry count, whatever happened to each gob.
BatchReport Merge(const std::string& source, const std::string& target,
                  const BatchProgress& progress = {});
// Removes from target every gob that source holds.
BatchReport Split(const std::string& source, const std::string& target,
                  const BatchProgress& progress = {});
// The same on libraries that passed the caller's look (checked_library.h)
// and whose target it holds the lock of (platform/library_lock.h): the
// batch reads them through those handles, and opens them again by name
// only where it cannot be sure of agreeing in one pass.
BatchReport MergeLooked(CheckedLibrary& source, CheckedLibrary& target,
                        const BatchProgress& progress = {});
BatchReport SplitLooked(CheckedLibrary& source, CheckedLibrary& target,
                        const BatchProgress& progress = {});
// Removes from library every gob named in a gob list. The exported form
// always returns 0; the status says what went wrong.
Status SplitList(const std::string& list_file, const std::string& library);
// Builds out_library from the gobs of library that a gob list names.
Status ExtractList(const std::string& list_file, const std::string& library,
                   const std::string& out_library);

}  // namespace kestav
