// SHA-256 from the system's own library: nettle on POSIX, the Windows
// cryptography API (bcrypt.dll, a system DLL) on Windows, so that neither
// build carries a hash of its own making nor needs a DLL outside the
// system's. The record of layers names and checks every block it keeps
// with it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kestav::hash {

using Digest = std::array<uint8_t, 32>;

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(const void* data, size_t len);
  // The digest of everything given since the start (or the last Finish),
  // then starts anew. False when the system could not compute it.
  bool Finish(Digest* out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// 64 lowercase hexadecimal digits.
std::string ToHex(const Digest& digest);
// Reads 64 hexadecimal digits (either case); false for anything else.
bool FromHex(std::string_view text, Digest* out);

}  // namespace kestav::hash
