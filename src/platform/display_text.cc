/*
 * Makes arbitrary bytes fit to echo to a person. TerminalText walks the input once: it copies
 * printable ASCII and well-formed UTF-8, doubles the backslash and escapes every other byte, and
 * QuotedName builds on its result. SequenceLength is the UTF-8 check. DisplayWidth and Shortened
 * work at character boundaries by recognising continuation bytes.
 */
#include "platform/display_text.h"

#include <cstdint>

namespace kestav {

namespace {

constexpr std::string_view kEllipsis = "\u2026";
constexpr char kHex[] = "0123456789abcdef";

// Writes the byte as \x and two lowercase hex digits, high nibble first: 0x1B becomes \x1b.
void Escape(uint8_t b, std::string* out) {
  *out += "\\x";
  *out += kHex[b >> 4];
  *out += kHex[b & 15];
}

bool Continuation(uint8_t b) { return (b & 0xC0) == 0x80; }
bool IsContinuationByte(char c) { return Continuation(static_cast<uint8_t>(c)); }

// The length of the well-formed UTF-8 sequence at text[i] (overlong forms,
// surrogates and values past U+10FFFF are not), or 0.
size_t SequenceLength(std::string_view text, size_t i) {
  const auto at = [&](size_t k) { return static_cast<uint8_t>(text[i + k]); };
  const uint8_t lead = at(0);
  size_t n = 0;
  // Most leads allow any continuation byte second. E0, ED, F0 and F4 narrow that range, which
  // rejects overlong forms, surrogates (ED A0–BF) and values above U+10FFFF.
  uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  }
  // The bounds test runs before at(1), so a sequence cut off by the end of the text is never read
  // past. ASCII, C0–C1, F5–FF and stray continuation bytes as leads leave n at 0.
  if (n == 0 || i + n > text.size() || at(1) < low || at(1) > high) return 0;
  for (size_t k = 2; k < n; ++k) {
    if (!Continuation(at(k))) return 0;
  }
  return n;
}

}  // namespace

std::string TerminalText(std::string_view raw) {
  std::string out;
  for (size_t i = 0; i < raw.size();) {
    const auto b = static_cast<uint8_t>(raw[i]);
    if (b == '\\') {
      out += "\\\\";
      ++i;
    } else if (b >= 0x20 && b < 0x7F) {
      out += raw[i++];
    } else if (size_t n = b >= 0x80 ? SequenceLength(raw, i) : 0;
               n > 0 && !(b == 0xC2 && static_cast<uint8_t>(raw[i + 1]) < 0xA0)) {
      out.append(raw, i, n);  // a character, not a C1 control
      i += n;
    } else {
      // One byte at a time: after a bad lead, the next byte is judged on its own.
      Escape(b, &out);
      ++i;
    }
  }
  return out;
}

std::string QuotedName(std::string_view raw) {
  std::string shown = TerminalText(raw);
  const bool hides = raw.empty() || raw.find(' ') != std::string_view::npos ||
                     shown.size() != raw.size() || shown.find('\\') != std::string::npos;
  return hides ? "'" + shown + "'" : shown;
}

size_t DisplayWidth(std::string_view text) {
  size_t width = 0;
  for (char c : text) width += !Continuation(static_cast<uint8_t>(c));
  return width;
}

std::string Shortened(std::string_view text, size_t limit) {
  if (text.size() <= limit || limit <= kEllipsis.size() + 2) return std::string(text);
  // The end says more of a path (the file name), so it gets the larger half.
  const size_t room = limit - kEllipsis.size();
  // With limit 80: room is 77, head is 37 bytes and the tail is 40, so 37 + 3 + 40 = 80. The loops
  // below only shrink either part, to keep characters whole.
  size_t head = room / 2 - 1;
  size_t tail_start = text.size() - (room - head);
  while (head > 0 && IsContinuationByte(text[head])) --head;
  while (tail_start < text.size() && IsContinuationByte(text[tail_start])) ++tail_start;
  return std::string(text.substr(0, head)) + std::string(kEllipsis) +
         std::string(text.substr(tail_start));
}

}  // namespace kestav
