// A full check of a container against the rules every library the system
// writes obeys: a header, a directory inside the file with terminated names
// in ascending order and no name twice, data blocks that lie inside the file
// on multiples of 32 without overlapping, and a fileSize equal to the length.
//
// The operations themselves read only what they need and tolerate much of
// this; the check is for people who want to know whether a file is sound
// before they trust a merge or a removal with it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/byte_stream.h"
#include "platform/status.h"

namespace kestav {

// One rule a container breaks.
struct LibraryFinding {
  static constexpr int64_t kWholeFile = -1;

  int64_t entry = kWholeFile;  // the directory index, or kWholeFile
  std::string name;            // the entry's name, non-printable bytes as \xNN
  std::string text;            // what is wrong, with the numbers

  // "entry 3 (1e0630.gob): <text>", or the text alone for the whole file.
  std::string Describe() const;
};

struct LibraryCheck {
  uint64_t file_bytes = 0;   // the length of the file
  uint32_t entry_count = 0;  // as the header says (0 when there is no header)
  std::vector<LibraryFinding> findings;

  bool sound() const { return findings.empty(); }
};

// Checks the container at path and lists every rule it breaks. The status
// fails only when the file cannot be opened or read; a broken container is a
// successful check with findings.
Status CheckLibrary(const std::string& path, LibraryCheck* out);
// The same over a file already open (or bytes in memory).
Status CheckLibrary(io::FileReader& file, LibraryCheck* out);

// A name as it may be shown on a terminal: every byte outside printable
// ASCII is written as \xNN, and the backslash as \\.
std::string PrintableName(std::string_view name);

}  // namespace kestav
