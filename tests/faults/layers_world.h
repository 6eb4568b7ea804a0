// The folders that the fault and kill tests of the record of layers start
// from, each made by recorded operations from one pristine velk.gsl, and
// the operations they run. Every check ends the same way: all layers are
// taken out again, and the library must then hold the gobs that the
// operations' history says it must, byte for byte.
#pragma once

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "platform/status.h"
#include "scenery.h"

namespace kestav::testing {

using Tree = std::map<std::string, Bytes>;

struct LayersOperation {
  const char* name;
  Tree start;                                          // the folder it starts from
  std::function<Status(const std::string& dir)> run;  // what it does there
  // The custom library it concerns: removed first when the history is
  // unwound, as a user removes a mod after a crash.
  const char* mod = nullptr;
  // What runs after it and before the unwinding (seeding is only seen once
  // the library it mended is added again).
  std::function<void(const std::string& dir)> then = {};
};

// Add into a library without a record, Add over a layer, Add of a changed
// layer again, Add and Remove of a mod that carries unchanged stock gobs,
// Remove of the top layer and of the one beneath, Remove of a mod the record
// does not know, a plain split, seeding the bases from a clean copy, and the
// backup put back by undo.
std::vector<LayersOperation> LayersOperations();

// Runs op.then, removes op.mod, takes every layer out of dir/velk.gsl,
// then returns the gobs it holds.
// Fails the test on the way when a step fails or the record does not match
// the library.
std::map<std::string, HeldGob> Unwind(const LayersOperation& op, const std::string& dir);

// What a fault-free run of the operation in dir leaves, and what taking every
// layer out gives back after it and without it.
struct Outcomes {
  Bytes old_library, new_library;
  Tree done;
  std::map<std::string, HeldGob> without, with;
};
Outcomes RunFaultFree(const LayersOperation& op, const std::string& dir);

// After a run that a fault or a kill cut short: what is wrong, or empty. The
// library must be old or new; taking every layer out must give back the
// gobs of that history; then the record folder must hold record.json alone,
// and what the backup's generation keeps (unless `leftovers` are excused: a
// file whose own unlink failed). A
// replacement of the library cut short leaves its temporary file until the
// next replacement, as kill_test.cc shows.
std::string CheckCutShort(const LayersOperation& op, const Outcomes& outcomes,
                          const std::string& dir, bool leftovers = false);

inline void PrintTo(const LayersOperation& op, std::ostream* out) { *out << op.name; }

}  // namespace kestav::testing
