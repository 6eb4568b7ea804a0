// Text files as the Windows runtime's text mode sees them, on any platform.
//
// Layouts, gob lists and missions are text files whose lines end in CR LF.
// Writing stores every LF of the formatted text as CR LF. Reading drops every
// CR, takes a Ctrl-Z byte (0x1A) as the end of the file and hands out lines as
// fgets does with a buffer of 255 bytes: at most 254 characters, a longer line
// going on as the next one. So files written with CR LF or LF read alike.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/byte_stream.h"
#include "platform/status.h"

namespace kestav::io {

// Characters a line may hold, its LF included: a 255-byte buffer and its NUL.
inline constexpr size_t kTextLineLimit = 254;

// Something to say about a line of a text file (from 1), or with line 0
// about the file as a whole: what a checking reader found.
struct LineFinding {
  int line = 0;
  std::string text;
  // Worth a word, yet read as the writer surely meant it (a longitude past
  // the 180th meridian, which a gob stores wrapped): a warning even where
  // other findings fail.
  bool warning_only = false;
};

// The line of the file that the pieces a TextReader hands out belong to.
class LineCounter {
 public:
  // Takes the next piece; true when it goes on a line that the length limit
  // split (the piece before it ended without a line end).
  bool Next(const std::string& piece) {
    const bool goes_on = !ended_;
    if (!goes_on) ++line_;
    ended_ = !piece.empty() && piece.back() == '\n';
    return goes_on;
  }
  int line() const { return line_; }
  // The line of the piece that comes next.
  int next_line() const { return ended_ ? line_ + 1 : line_; }

 private:
  int line_ = 0;
  bool ended_ = true;
};

// A number as strtold reads it in the "C" locale, whatever locale the window
// toolkit or a program that loaded the library has switched the process to.
long double ParseLongDouble(const char* text, char** end);

class TextReader {
 public:
  Status Open(const std::string& path);
  // Reads bytes in memory as the file `name` (see FileReader::OpenMemory).
  void OpenMemory(const std::string& name, const uint8_t* data, size_t size);
  void Close() { file_.Close(); }
  const std::string& path() const { return file_.path(); }

  // The next line, ending in its LF when the LF lies within the limit. False
  // when nothing is left (end of file, Ctrl-Z, or a read error: see status()).
  // The line may hold NUL bytes; readers that stop at the first NUL see a
  // shorter line, exactly as they would in a C buffer.
  bool ReadLine(std::string* line);

  // A read error met so far; ok() otherwise, the end of the file included.
  const Status& status() const { return status_; }

 private:
  void Restart();
  // The next byte after CR removal, or -1 at the end of the text.
  int NextByte();
  bool FillBlock();

  FileReader file_;
  std::vector<uint8_t> block_;
  size_t block_pos_ = 0;
  uint64_t next_offset_ = 0;  // file offset of the byte after the block
  bool ended_ = false;        // end of file, Ctrl-Z or a read error seen
  Status status_;
};

class TextWriter {
 public:
  // Creates the file or cuts it to zero length.
  Status Create(const std::string& path);
  // Appends the stored bytes to `sink` instead (see FileWriter::CreateInMemory).
  void CreateInMemory(const std::string& name, std::vector<uint8_t>* sink);

  // Formats as printf does (in the "C" locale, whatever the process locale)
  // and writes the text with every LF stored as CR LF. Errors stick: once a
  // write failed, later calls do nothing and return that failure.
  Status Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  Status VPrintf(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
  // Writes text as it stands (no format), every LF stored as CR LF.
  Status Write(std::string_view text);

  // The first error so far.
  const Status& status() const { return status_; }
  // Flushes and closes; the first error of the file's life.
  Status Close();

 private:
  FileWriter file_;
  Status status_;
  std::string text_;    // the formatted text
  std::string stored_;  // the same with CR LF line ends
};

}  // namespace kestav::io
