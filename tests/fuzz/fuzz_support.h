// What the fuzz targets share: one entry point, built either with libFuzzer
// (tools/run-fuzz) or with replay_main.cc, which feeds it the seeds and the
// regression cases in the ordinary suite.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace kestav::fuzz {

// A property of the code that the input broke: a finding.
[[noreturn]] inline void Broken(const char* what) {
  std::fprintf(stderr, "fuzz: %s\n", what);
  std::abort();
}

inline void Expect(bool holds, const char* what) {
  if (!holds) Broken(what);
}

// Runs the code under test as a program built with Delphi or C++Builder
// runs it: x87 control word 0x1332 and MXCSR 0x1900, so that an invalid
// operation, a division by zero or an overflow traps (a finding) instead of
// passing silently. The state before comes back at the end of the scope.
class TrappingFloatingPoint {
 public:
#if defined(__i386__) || defined(__x86_64__)
  TrappingFloatingPoint() {
    __asm__ __volatile__("fnstcw %0" : "=m"(control_) : : "memory");
    __asm__ __volatile__("stmxcsr %0" : "=m"(mxcsr_) : : "memory");
    const uint16_t control = 0x1332;
    const uint32_t mxcsr = 0x1900;
    __asm__ __volatile__("fnclex; fldcw %0" : : "m"(control) : "memory");
    __asm__ __volatile__("ldmxcsr %0" : : "m"(mxcsr) : "memory");
  }
  ~TrappingFloatingPoint() {
    __asm__ __volatile__("fnclex; fldcw %0" : : "m"(control_) : "memory");
    __asm__ __volatile__("ldmxcsr %0" : : "m"(mxcsr_) : "memory");
  }

 private:
  uint16_t control_ = 0;
  uint32_t mxcsr_ = 0;
#endif
};

// Whether numbers as printf writes them hold one that is not finite ("nan",
// "inf" in any letter case). Only for text that holds numbers and no names.
inline bool HoldsNonFinite(std::string_view numbers) {
  for (size_t i = 0; i + 3 <= numbers.size(); ++i) {
    const char a = static_cast<char>(numbers[i] | 0x20), b = static_cast<char>(numbers[i + 1] | 0x20),
               c = static_cast<char>(numbers[i + 2] | 0x20);
    if ((a == 'n' && b == 'a' && c == 'n') || (a == 'i' && b == 'n' && c == 'f')) return true;
  }
  return false;
}

}  // namespace kestav::fuzz
