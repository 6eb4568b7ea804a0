// Which folder the window works on. Installed, the program lies in a
// system directory that holds no scenery, so its own directory is only
// taken when the default library is there.
#pragma once

#include <functional>
#include <string>

namespace kestav::ui {

enum class FolderSource {
  kArgument,          // the DIR given on the command line
  kProgramDirectory,  // the program's own directory, which holds velk.gsl
  kRemembered,        // the folder chosen at an earlier start
  kChooser,           // chosen now; to be remembered for the next start
  kNone,              // the chooser was cancelled
};

struct StartFolder {
  std::string dir;  // ends in a separator; empty for the current directory, and with kNone
  FolderSource source = FolderSource::kNone;
};

// The first that applies: `argument` (a directory, already checked) when
// not empty; `program_dir` when it holds the default library in any letter
// case; `remembered` while it is still a directory; else what `choose`
// returns, empty when the user cancels.
StartFolder FindStartFolder(const std::string& argument, const std::string& program_dir,
                            const std::string& remembered,
                            const std::function<std::string()>& choose);

// `dir` ending in a separator: as it is when it ends in one (or, on
// Windows, in the ':' of a drive), else with '/' added, on Windows '\\'.
std::string WithSlash(std::string dir);

}  // namespace kestav::ui
