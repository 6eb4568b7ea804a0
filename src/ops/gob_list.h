// Gob lists: text files naming one gob per line. A line (or a piece of at
// most 254 characters of a longer one) is cut at its first CR or LF; what is
// left names a gob when it is exactly ten characters long, and is used byte
// for byte. Every other line is skipped.
#pragma once

#include <string>

#include "ops/platform/status.h"
#include "ops/platform/text_file.h"

namespace kestav {

// Cuts a line at its first carriage return or line feed.
void StripLineEnds(std::string* line);

class GobListReader {
 public:
  Status Open(const std::string& path);
  // The next accepted name; false at the end of the list.
  bool Next(std::string* name);
  // A read error met so far.
  const Status& status() const { return reader_.status(); }

 private:
  io::TextReader reader_;
};

}  // namespace kestav
