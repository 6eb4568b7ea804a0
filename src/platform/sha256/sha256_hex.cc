/*
 * Converts digests to and from text. ToHex writes each byte as two lowercase digits, high nibble
 * first, and FromHex reverses that, reading either letter case through DigitValue.
 */
#include "platform/sha256.h"

namespace kestav::hash {

namespace {

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string ToHex(const Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(digest.size() * 2);
  for (uint8_t byte : digest) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

bool FromHex(std::string_view text, Digest* out) {
  if (text.size() != out->size() * 2) return false;
  for (size_t i = 0; i < out->size(); ++i) {
    // For example, "a7" gives a high digit of 10 and a low digit of 7, stored as 10<<4|7 = 167.
    const int high = DigitValue(text[2 * i]), low = DigitValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    (*out)[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return true;
}

}  // namespace kestav::hash
