#include "ops/batch_reference.h"

#include <cstring>

#include "container/entry_insert.h"
#include "container/entry_read.h"
#include "container/entry_remove.h"
#include "container/scratch_files.h"
#include "ops/gob_list.h"

namespace kestav::reference {

namespace {

enum class Step { kMerge, kSplit };

// Merge and split walk the source alike: the name of entry i, its gob into
// scratch file 0, then the target is changed for it.
BatchReport WalkSource(Step step, const std::string& source, const std::string& target,
                       const BatchProgress& progress) {
  BatchReport report;
  report.count = ReadEntryCount(source);
  const std::string& transit = ScratchPath(kScratchGob);
  char name[256] = {};
  for (int32_t i = 0; i < report.count; ++i) {
    ReadEntryName(i, source, name);
    std::string gob_name(name, strnlen(name, sizeof name));
    Status got = GetGob(gob_name, source, transit);
    if (got.ok()) {
      Status removed = RemGob(gob_name, target);
      if (step == Step::kMerge) {
        // A removal refused for the library's own damage is why the gob
        // cannot go in: the insertion would only find the old one present.
        if (removed.fault() == Fault::kMalformed) KeepFirst(report.status, removed);
        Status added = AddGob(transit, target);
        if (added.ok()) ++(removed.ok() ? report.replaced : report.added);
        KeepFirst(report.status, added);
      } else if (removed.ok()) {
        ++report.removed;
      } else if (removed.fault() != Fault::kGobNotFound) {
        KeepFirst(report.status, removed);
      }
    } else {
      KeepFirst(report.status, got);
    }
    if (progress) progress(i + 1, report.count);
  }
  return report;
}

}  // namespace

BatchReport Merge(const std::string& source, const std::string& target,
                  const BatchProgress& progress) {
  return WalkSource(Step::kMerge, source, target, progress);
}

BatchReport Split(const std::string& source, const std::string& target,
                  const BatchProgress& progress) {
  return WalkSource(Step::kSplit, source, target, progress);
}

Status SplitList(const std::string& list_file, const std::string& library) {
  GobListReader list;
  Status s = list.Open(list_file);
  if (!s.ok()) return s;
  std::string name;
  while (list.Next(&name)) {
    Status removed = RemGob(name, library);
    if (removed.fault() != Fault::kGobNotFound) KeepFirst(s, removed);
  }
  KeepFirst(s, list.status());
  return s;
}

Status ExtractList(const std::string& list_file, const std::string& library,
                   const std::string& out_library) {
  GobListReader list;
  Status s = list.Open(list_file);
  if (!s.ok()) return s;
  const std::string& transit = ScratchPath(kScratchGob);
  bool first = true;
  std::string name;
  Status result(Fault::kNothingDone, list_file, 0, "the list names no gob");
  while (list.Next(&name)) {
    if (first) {
      // The first gob starts the output as a gob file: a library of one.
      result = GetGob(name, library, out_library);
    } else {
      result = GetGob(name, library, transit);
      if (result.ok()) result = AddGob(transit, out_library);
    }
    first = false;
    if (!result.ok()) break;
  }
  KeepFirst(result, list.status());
  return result;
}

}  // namespace kestav::reference
