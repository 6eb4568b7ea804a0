// The folder the window works on, as the window reads it: the .gsl files in
// it, names compared as Windows compares them, and the program's own
// directory. No toolkit and no system header: both views and the tests use
// these, on Linux and on Windows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestav::ui {

struct DirectoryEntry {
  std::string name;  // the file name, without directory, as raw bytes
  bool is_directory = false;
};

// The entries of `dir` whose names end in `suffix`, in any letter case, in
// the order the file system returns them. `dir` is empty (the current
// directory) or ends in a separator. A directory that cannot be read has no
// entries. A symbolic link counts as what it points to.
std::vector<DirectoryEntry> FindEntries(const std::string& dir, std::string_view suffix);

// ASCII letters compared without regard to case, as Windows file names are.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// The order of the window's list: by name, ASCII letters compared as
// capitals (the order in which Windows returns the names of an NTFS
// folder), names that differ only in case by their bytes. It is also the
// order in which selected libraries are added, so the winner of a gob that
// two hold never depends on the file system.
bool ListedBefore(std::string_view a, std::string_view b);

// The name of the file in `dir` that a case-insensitive file system would
// open for `name`: `name` itself when it exists, else the first entry whose
// name differs from it only in letter case and that is not a directory,
// else `name`.
std::string ResolveNameIgnoringCase(const std::string& dir, const std::string& name);

// Everything of `path` up to and including its last separator ('/', and on
// Windows also '\' and the ':' of a drive); empty without one.
std::string DirectoryPart(const std::string& path);

// True when `path` names a directory (a link to one included).
bool IsDirectory(const std::string& path);
// True when `dir` holds a regular file `name`, in any letter case.
bool HoldsFile(const std::string& dir, const std::string& name);

}  // namespace kestav::ui
