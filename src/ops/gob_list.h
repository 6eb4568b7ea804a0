// Gob lists: text files naming one gob per line. A line (or a piece of at
// most 254 characters of a longer one) is cut at its first CR or LF; what is
// left names a gob when it is exactly ten characters long, and is used byte
// for byte. Every other line is skipped.
#pragma once

#include <string>
#include <vector>

#include "platform/status.h"
#include "platform/text_file.h"

namespace kestav {

// Cuts a line at its first carriage return or line feed.
void StripLineEnds(std::string* line);

// Reads a gob list as the list operations do and says, line by line, what
// they would skip or take other than a person may mean: a line that is not
// ten characters long (blank lines and lines starting with '#' excepted), a
// UTF-8 byte-order mark read as part of the first line, a name not of the
// form six lowercase hexadecimal digits and ".gob", a name named twice, a
// line split by the length limit, a list without a name. Without `repeats`
// the last two are left to the caller. `names`, when given, receives the
// accepted names in order.
Status CheckGobList(const std::string& path, std::vector<io::LineFinding>* findings,
                    std::vector<std::string>* names = nullptr, bool repeats = true);
// The same from a reader just opened (or bytes in memory).
Status CheckGobList(io::TextReader& in, std::vector<io::LineFinding>* findings,
                    std::vector<std::string>* names = nullptr, bool repeats = true);

class GobListReader {
 public:
  Status Open(const std::string& path);
  void OpenMemory(const std::string& name, const uint8_t* data, size_t size) {
    reader_.OpenMemory(name, data, size);
  }
  // The next accepted name; false at the end of the list.
  bool Next(std::string* name);
  // A read error met so far.
  const Status& status() const { return reader_.status(); }

 private:
  io::TextReader reader_;
};

}  // namespace kestav
