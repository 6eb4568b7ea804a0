// The window's Add and Remove, and gsltool's merge and split on a library
// that keeps a record of layers (record.h): Merge and Split as people
// expect them, so that removing a custom library gives back exactly what
// adding it replaced. GSL_Merge and GSL_Split keep their own behaviour
// (batch.h); a change they make is what the record later finds as a gob
// "changed by another program".
//
// Everything runs under the library's lock, taken once (re-entrant for a
// caller that holds it already), in the order that survives a crash at any
// point: the blocks that the operation replaces go to a new store file
// first; then the record is written with the operation pending, holding
// what each gob shows before and after; then the library is replaced; then
// the record is marked done. An operation that finds one pending settles it
// first, from what the library shows.
#pragma once

#include <string>
#include <vector>

#include "layers/record.h"
#include "ops/batch.h"
#include "ops/checked_library.h"

namespace kestav::layers {

// True when the library keeps a record of layers (its folder is there).
bool HasRecord(const std::string& library);

// Puts every gob of `source` into `library` as Merge does, giving the same
// library, and records it as the layer named by source's file name; a layer
// of that name is replaced. Starts a record where there is none.
BatchReport RecordedMerge(const std::string& source, const std::string& library,
                          const BatchProgress& progress = {});

// Takes the layer named by source's file name (or the layer whose names and
// bytes source holds exactly) out of `library`: what the record says it put
// in comes out, whatever the file holds now (it may be gone), and what it
// replaced comes back. Of a custom library that the record does not know,
// only what another program put in after records began, with exactly its
// bytes, comes out; every other gob it names stays, and the notes say why.
// On a library without a record it splits as Split does, and a notice says
// that nothing could be given back.
BatchReport RecordedSplit(const std::string& source, const std::string& library,
                          const BatchProgress& progress = {});

// Splits as Split does (every name of source comes out, nothing is given
// back) and mends the record: gsltool split --plain.
BatchReport PlainSplit(const std::string& source, const std::string& library,
                       const BatchProgress& progress = {});

// The three, each library looked at once by the caller before: the source
// and the library of a merge by CheckBatchLibraries, those of a split by
// CheckSplitLibraries (checked_library.h), the library to be changed. The
// ones above look at them so.
BatchReport RecordedMerge(CheckedLibrary source, CheckedLibrary library,
                          const BatchProgress& progress = {});
BatchReport RecordedSplit(CheckedLibrary source, CheckedLibrary library,
                          const BatchProgress& progress = {});
BatchReport PlainSplit(CheckedLibrary source, CheckedLibrary library,
                       const BatchProgress& progress = {});

// Settles an interrupted operation of the library's record, if any, and
// removes what the record no longer refers to, under the library's lock:
// what any change through the record does first. Notices say what was
// settled. Nothing happens to a library without a record.
Status TidyRecord(const std::string& library, std::vector<std::string>* notices);

// What RecordedMerge and RecordedSplit (or PlainSplit) would do, changing
// nothing: no file is written or made, not even the lock file. report has
// the counts, the outcomes and, with_record, the notes; gobs says what each
// name touched shows before and after. On a library without a record, where
// Merge and Split would run, with_record false gives their plan: the same
// gob for gob.
struct DryRun {
  BatchReport report;
  std::vector<PendingGob> gobs;
};
DryRun DryRunMerge(const std::string& source, const std::string& library, bool with_record);
DryRun DryRunSplit(const std::string& source, const std::string& library, bool with_record,
                   bool plain = false);

}  // namespace kestav::layers
