#include "platform/display_text.h"

namespace kestav {

namespace {

constexpr std::string_view kEllipsis = "\u2026";

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string Shortened(std::string_view text, size_t limit) {
  if (text.size() <= limit || limit <= kEllipsis.size() + 2) return std::string(text);
  // The end says more of a path (the file name), so it gets the larger half.
  const size_t room = limit - kEllipsis.size();
  size_t head = room / 2 - 1;
  size_t tail_start = text.size() - (room - head);
  while (head > 0 && IsContinuationByte(text[head])) --head;
  while (tail_start < text.size() && IsContinuationByte(text[tail_start])) ++tail_start;
  return std::string(text.substr(0, head)) + std::string(kEllipsis) +
         std::string(text.substr(tail_start));
}

}  // namespace kestav
