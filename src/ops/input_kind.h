// What kind of file an argument is, looked at before anything is written:
// a slip such as a library given where a gob file belongs, or two
// arguments swapped, is refused with the reason instead of producing a
// damaged file.
#pragma once

#include <string>

#include "container/gsl_format.h"
#include "platform/status.h"

namespace kestav {

// A container that the directory reader accepts: header and directory
// inside the file, every name terminated. Nothing stricter: a library that
// `check` faults (names out of order, blocks off the 32-byte grid, a wrong
// fileSize) still counts, as the operations work on it.
Status CheckContainer(const std::string& path, gsl::Directory* dir = nullptr);

// A container that is to be changed in place: as above, and writable.
Status CheckLibraryToChange(const std::string& path);

// A gob file: a container of exactly one entry. `hint` (such as "use
// merge") follows the reason in brackets when the file holds more or none.
Status CheckGobFile(const std::string& path, const std::string& hint);

// A text file, such as a layout or a gob list (`kind` names it for the
// reason): nothing that starts with the container magic or holds a NUL byte.
Status CheckTextFile(const std::string& path, const std::string& kind);

enum class FileKind { kContainer, kLayout, kGobList };

// The kind a file's name and content suggest, the first that fits: a
// container when it starts with the magic or is named *.gsl or *.gob; a
// layout when it is named *.lay; a container when it holds a NUL byte; a
// layout when its first line starts with 'V'; else a gob list. A file that
// cannot be read counts as a container.
FileKind GuessFileKind(const std::string& path);

}  // namespace kestav
