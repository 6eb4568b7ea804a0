/*
 * Each entry runs one library call on a folder laid out from TheFaultWorld's files and returns its
 * Status. Merge, Split and the BackupScope variant return a result whose `.status` is taken, so
 * every `run` has one signature. Entries that write a new file name it in a list after the
 * callable; some also give a flag and a number, as the Operation type takes them. The list is
 * built anew on each call, so callers may keep or change it freely.
 */
#include "fault_operations.h"

#include "container/empty_gob.h"
#include "container/entry_insert.h"
#include "container/entry_read.h"
#include "container/entry_remove.h"
#include "fault_world.h"
#include "geo/gob_to_layout.h"
#include "geo/layout_to_gob.h"
#include "mission/mission_writer.h"
#include "ops/batch.h"
#include "ops/pipelines.h"
#include "platform/backup.h"

namespace kestav::testing {

namespace {

// Holds the directory by reference, so an In must not outlive the string passed to its lambda;
// each lambda builds one from its own argument.
struct In {
  const std::string& dir;
  std::string operator()(const char* name) const { return dir + "/" + name; }
};

// Names are read from the shared fault world on each call, so the operations and the world laid on
// disk agree on which gobs they name.
const std::string& A() { return TheFaultWorld().a_name; }
const std::string& B() { return TheFaultWorld().b_name; }
const std::string& Big() { return TheFaultWorld().big_name; }

}  // namespace

// `D` keeps each lambda's parameter a const reference, matching the callable type of Operation.
std::vector<Operation> WritingOperations() {
  using D = const std::string&;
  return {
      {"AddGob", [](D d) { In p{d}; return AddGob(p("d.gob"), p("velk.gsl")); }},
      {"RemGob", [](D d) { In p{d}; return RemGob(A(), p("velk.gsl")); }},
      {"CreateEmptyGob",
       [](D d) { In p{d}; return CreateEmptyGob("0a1b2c.gob", p("empty.gob")); },
       {"empty.gob"}, true},
      {"GetGob", [](D d) { In p{d}; return GetGob(Big(), p("velk.gsl"), p("big.gob")); },
       {"big.gob"}},
      {"Gob2Lay", [](D d) { In p{d}; return Gob2Lay(p("a.gob"), p("a.gob.lay")); },
       {"a.gob.lay"}},
      {"Lay2Gob", [](D d) { In p{d}; return Lay2Gob(p("c.lay"), p("c.gob")); }, {"c.gob"}},
      {"Lays2Gob", [](D d) { In p{d}; return Lays2Gob(p("a.lay"), p("b.lay"), p("ab.gob")); },
       {"ab.gob"}},
      {"Lay2Mis", [](D d) { In p{d}; return Lay2Mis(p("b.lay"), p("b.mis"), "Harbour"); },
       {"b.mis"}},
      {"ExtractLayout",
       [](D d) { In p{d}; return ExtractLayout(B(), p("velk.gsl"), p("out.lay")); },
       {"out.lay"}, true},
      {"ExtractMission",
       [](D d) { In p{d}; return ExtractMission(A(), p("velk.gsl"), p("out.mis"), "Field"); },
       {"out.mis"}, true},
      {"ExtractMissionHead",
       [](D d) {
         In p{d};
         return ExtractMissionHead(A(), p("velk.gsl"), p("head.mis"), "Field", "3");
       },
       {"head.mis"}, true},
      {"InsertLayout", [](D d) { In p{d}; return InsertLayout(p("velk.gsl"), p("c.lay")); }, {},
       true, 1},
      {"MergeGobs", [](D d) { In p{d}; return MergeGobs(p("ad.gob"), p("a.gob"), p("d.gob")); },
       {"ad.gob"}, true},
      {"MergeLayouts",
       [](D d) { In p{d}; return MergeLayouts(p("a.lay"), p("c.lay"), p("ac.lay")); },
       {"ac.lay"}, true},
      {"Merge", [](D d) { In p{d}; return Merge(p("custom.gsl"), p("velk.gsl")).status; }, {},
       true, 1},
      // As the window and gsltool --backup run it: the old library is kept
      // as velk.gsl.bak by a hard link, renamed over the old backup.
      {"MergeKeepingBackup",
       [](D d) {
         // The scope is declared before Merge runs and ends only after `.status` is taken, so the
         // whole merge runs with backups kept, as the comment above describes.
         In p{d};
         fs::BackupScope backups;
         return Merge(p("custom.gsl"), p("velk.gsl")).status;
       },
       {}, true, 2},
      {"Split", [](D d) { In p{d}; return Split(p("custom.gsl"), p("velk.gsl")).status; }, {},
       true, 1},
      {"SplitList", [](D d) { In p{d}; return SplitList(p("list.txt"), p("velk.gsl")); }, {},
       true, 1},
      {"ExtractList",
       [](D d) { In p{d}; return ExtractList(p("list.txt"), p("velk.gsl"), p("extract.gsl")); },
       {"extract.gsl"}, true, 0},
  };
}

}  // namespace kestav::testing
