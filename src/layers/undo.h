// Undo: the library's backup (LIBRARY.bak) put back, with the record of
// layers of its moment (the backup's generation), through the same pending
// record as every recorded change, so that a crash at any point leaves one
// consistent state. The library it replaces becomes the new backup, with its
// own generation: a second undo brings it back.
#pragma once

#include <string>
#include <vector>

#include "layers/planner.h"
#include "platform/status.h"

namespace kestav::layers {

struct UndoReport {
  std::vector<PendingGob> changed;    // the gobs that differ, before and after
  std::vector<std::string> notices;   // an interrupted operation settled, say
  bool with_record = false;           // the backup's record came back with it
};

// Puts LIBRARY.bak back over `library` under the library's lock; with
// dry_run only says what would change. Refused, changing nothing, where
// there is no backup, or where the library keeps a record and the backup
// has no generation (it was not kept by a change through the record).
Status Undo(const std::string& library, bool dry_run, UndoReport* report);

}  // namespace kestav::layers
