#include "ops/gob_list.h"

#include <cstring>

namespace kestav {

namespace {
constexpr size_t kGobNameLength = 10;
}

void StripLineEnds(std::string* line) {
  // A C string ends at its first NUL, too.
  line->resize(strnlen(line->c_str(), line->size()));
  size_t cut = line->find_first_of("\r\n");
  if (cut != std::string::npos) line->resize(cut);
}

Status GobListReader::Open(const std::string& path) { return reader_.Open(path); }

bool GobListReader::Next(std::string* name) {
  std::string line;
  while (reader_.ReadLine(&line)) {
    StripLineEnds(&line);
    if (line.size() == kGobNameLength) {
      *name = line;
      return true;
    }
  }
  return false;
}

}  // namespace kestav
