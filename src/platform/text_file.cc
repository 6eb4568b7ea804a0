/*
 * Reads and writes text files with CR LF line ends. TextReader pulls the file in 64 KiB blocks
 * through file_.ReadAt, drops every carriage return, and stops at the first Ctrl-Z or read
 * failure, keeping that failure in status_. TextWriter formats in the C locale, turns each newline
 * into CR LF, and keeps the first failure, so that later writes do nothing and return it.
 */
#include "platform/text_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/os.h"

namespace kestav::io {

namespace {

constexpr size_t kReadBlock = 64 * 1024;
constexpr uint8_t kCtrlZ = 0x1A;

}  // namespace

long double ParseLongDouble(const char* text, char** end) { return os::ParseLongDouble(text, end); }

// ---- TextReader -----------------------------------------------------------

void TextReader::Restart() {
  block_.clear();
  block_pos_ = 0;
  next_offset_ = 0;
  ended_ = false;
  status_ = Status::Ok();
}

Status TextReader::Open(const std::string& path) {
  Restart();
  return file_.Open(path);
}

void TextReader::OpenMemory(const std::string& name, const uint8_t* data, size_t size) {
  Restart();
  file_.OpenMemory(name, data, size);
}

bool TextReader::FillBlock() {
  // Once ended_ is set, no further read is tried until Restart.
  if (ended_ || !file_.is_open() || next_offset_ >= file_.size()) {
    ended_ = true;
    return false;
  }
  size_t n = static_cast<size_t>(std::min<uint64_t>(kReadBlock, file_.size() - next_offset_));
  block_.resize(n);
  Status s = file_.ReadAt(next_offset_, block_.data(), n);
  if (!s.ok()) {
    status_ = s;
    ended_ = true;
    return false;
  }
  block_pos_ = 0;
  next_offset_ += n;
  return true;
}

int TextReader::NextByte() {
  for (;;) {
    if (ended_) return -1;
    if (block_pos_ == block_.size() && !FillBlock()) return -1;
    uint8_t c = block_[block_pos_++];
    if (c == kCtrlZ) {
      ended_ = true;  // nothing after a Ctrl-Z is ever read
      return -1;
    }
    if (c != '\r') return c;
  }
}

bool TextReader::ReadLine(std::string* line) {
  line->clear();
  // A line longer than kTextLineLimit is returned in pieces, and its remainder starts the next
  // call. The result is false only when nothing was read, so a last line without a newline still
  // counts.
  while (line->size() < kTextLineLimit) {
    int c = NextByte();
    if (c < 0) break;
    line->push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  return !line->empty();
}

// ---- TextWriter -----------------------------------------------------------

Status TextWriter::Create(const std::string& path) {
  status_ = file_.Create(path, FileWriter::Mode::kReplace);
  return status_;
}

void TextWriter::CreateInMemory(const std::string& name, std::vector<uint8_t>* sink) {
  file_.CreateInMemory(name, sink);
  status_ = Status::Ok();
}

Status TextWriter::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Status s = VPrintf(format, args);
  va_end(args);
  return s;
}

Status TextWriter::VPrintf(const char* format, va_list args) {
  if (!status_.ok()) return status_;
  int err = 0;
  va_list measure;
  va_copy(measure, args);
  // The first call only measures the text. The copy of args is needed because a va_list used once
  // cannot be passed again to the second call.
  int length = os::FormatInCLocale(nullptr, 0, format, measure);
  va_end(measure);
  if (length >= 0) {
    text_.resize(static_cast<size_t>(length) + 1);
    length = os::FormatInCLocale(text_.data(), text_.size(), format, args);
  }
  // errno is read before anything else can change it, and EINVAL is used when the formatter left
  // it at 0.
  if (length < 0) err = errno ? errno : EINVAL;
  if (length < 0) {
    status_ = Status(Fault::kWriteFailed, file_.path(), err);
    return status_;
  }
  text_.resize(static_cast<size_t>(length));
  return Write(text_);
}

Status TextWriter::Write(std::string_view text) {
  if (!status_.ok()) return status_;
  stored_.clear();
  stored_.reserve(text.size() + text.size() / 8 + 2);
  for (char c : text) {
    if (c == '\n') stored_.push_back('\r');
    stored_.push_back(c);
  }
  KeepFirst(status_, file_.Write(stored_.data(), stored_.size()));
  return status_;
}

// A failure on close is kept only if no earlier write failed, so the first cause is the one
// reported.
Status TextWriter::Close() {
  Status s = file_.Close();
  KeepFirst(status_, s);
  return status_;
}

}  // namespace kestav::io
