// The folder every fault and kill test starts from: a library with a block
// large enough for the kernel copy, gobs made from layouts (so the
// conversions have real objects), a source library that replaces two gobs
// and adds two, gob files, layouts and a gob list.
#pragma once

#include <map>
#include <string>

#include "support/test_support.h"

namespace kestav::testing {

using Files = std::map<std::string, Bytes>;

struct FaultWorld {
  Files files;           // name -> bytes, all in one folder
  std::string a_name;    // the gob of a.lay (and of c.lay): in velk.gsl and custom.gsl
  std::string b_name;    // the gob of b.lay: in velk.gsl
  std::string big_name;  // a gob of more than 1 MiB in velk.gsl
};

// Made once, with the conversions, in a folder of its own.
const FaultWorld& TheFaultWorld();

// The regular files directly in dir (not in its subfolders).
Files ReadFolder(const std::string& dir);
// Makes dir hold exactly `files` (subfolders are left alone).
void LayFolder(const std::string& dir, const Files& files);

}  // namespace kestav::testing
