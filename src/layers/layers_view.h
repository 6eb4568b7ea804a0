// A library's record of layers as gsltool shows it: the layers, and for
// each gob the stack of its versions against what the library holds now.
// Only reads: an interrupted operation is shown as the next change will
// settle it, and nothing is written, not even the lock file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "layers/record.h"
#include "platform/status.h"

namespace kestav::layers {

struct GobView {
  std::string name;
  Stack stack;    // bottom first
  Block library;  // what the library holds for the name now
  bool matches = false;  // the library holds what the record expects
};

struct LayersView {
  std::string record_dir;  // where the record is (or would be)
  bool exists = false;
  std::vector<std::string> layers;
  // Layers of a library that was replaced: marked stale, or found so now.
  std::vector<std::string> stale_layers;
  std::vector<std::string> replaced_layers;
  std::vector<GobView> gobs;
  std::vector<std::string> notices;  // an interrupted operation, as it will be settled
};

Status ReadLayers(const std::string& library, LayersView* out);

// Takes the bases of the record from a clean copy of the library: for each
// recorded gob the clean copy's version (or absent) becomes its base,
// marked "original"; each gob that the library holds otherwise than the
// clean copy gets a stack of that base under the library's version, so
// that adding again the custom library that put it in and removing it
// gives back the clean version. Starts a record where there is none.
// Runs under the library's lock.
Status SeedBase(const std::string& library, const std::string& clean,
                std::vector<std::string>* notices);

}  // namespace kestav::layers
