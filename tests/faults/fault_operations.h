// Every operation that writes, called through the internal interface so that
// a test sees its Status, with inputs from the fault world (fault_world.h)
// that take each one's main path.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/status.h"

namespace kestav::testing {

struct Operation {
  const char* name;
  std::function<Status(const std::string& dir)> run;
  // Outputs it creates or cuts to zero on opening: a failure may leave them
  // partial.
  std::vector<std::string> partial = {};
  bool cleans_scratch = false;  // deletes the scratch files at its end
  int one_pass_renames = -1;    // a batch: how many renames its one-pass path makes
};

std::vector<Operation> WritingOperations();

// Test names and messages show an operation by its name.
inline void PrintTo(const Operation& op, std::ostream* out) { *out << op.name; }

}  // namespace kestav::testing
