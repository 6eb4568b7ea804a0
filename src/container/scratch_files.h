// The five scratch files with fixed names in the user's temporary directory.
// Operations that rewrite a library or chain several steps pass their
// intermediate files through them.
#pragma once

#include <string>

namespace kestav {

enum ScratchSlot {
  kScratchGob = 0,      // tkgob0.tmp: the gob or layout in transit
  kScratchLayout = 1,   // tkgob1.tmp: the second intermediate file
  kScratchUnused = 2,   // tkgob2.tmp: formed and deleted, never written
  kScratchLibrary = 3,  // tkgob0.gsl: the new library before it replaces the old
  kScratchBody = 4,     // tkgob0.hed: the new directory and data area
  kScratchSlots = 5
};

// Forms the five paths from the temporary directory as it is now.
void PrepareScratchFiles();
// Deletes the five files; failures are ignored.
void DeleteScratchFiles();
// The path of a slot, as the last PrepareScratchFiles formed it.
const std::string& ScratchPath(ScratchSlot slot);

}  // namespace kestav
