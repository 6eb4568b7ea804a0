// The floating-point state that the coordinate arithmetic needs, for the
// length of one exported call, and the caller's own state given back.
//
// A library runs with the x87 control word and the SSE control register
// (MXCSR) of the program that loaded it. Windows starts x64 programs with
// 53-bit x87 precision, and programs built with Delphi or C++Builder run
// with the control word 0x1332 and MXCSR 0x1900: invalid operation,
// division by zero and overflow unmasked, so that any such step traps and
// brings the host program down. Each exported function therefore holds a
// FloatingPointScope for its whole run:
//
//  - on entry it saves the whole x87 environment (control word, status word
//    with its flags, tags) and MXCSR, then sets the control word 0x037F (all
//    exceptions masked, 64-bit precision, round to nearest) and MXCSR 0x1F80
//    (all masked, round to nearest, flush-to-zero and denormals-are-zero
//    off, flags cleared);
//  - on exit it restores both exactly, so the caller gets its masks and its
//    own flags back, and no flag raised inside is left pending.
//
// Written as inline assembly for every build: msvcrt's _controlfp touches
// only x87 on x86 and only MXCSR on x64, with no precision control there.
// The constructor and destructor are always inlined, so each export's own
// code holds the instructions.
#pragma once

#include <cstdint>

namespace kestav {

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#define KESTAV_HAS_X87 1
#define KESTAV_ALWAYS_INLINE __attribute__((always_inline)) inline
#else
#define KESTAV_ALWAYS_INLINE inline
#endif

// The state that the arithmetic runs in.
inline constexpr uint16_t kWorkingControlWord = 0x037F;
inline constexpr uint32_t kWorkingMxcsr = 0x1F80;

class FloatingPointScope {
 public:
#ifdef KESTAV_HAS_X87
  KESTAV_ALWAYS_INLINE FloatingPointScope() {
    // fnstenv also masks every x87 exception; fldcw then sets the rest.
    __asm__ __volatile__("fnstenv %0" : "=m"(env_) : : "memory");
    __asm__ __volatile__("stmxcsr %0" : "=m"(mxcsr_) : : "memory");
    __asm__ __volatile__("fldcw %0" : : "m"(kWorkingControlWord) : "memory");
    __asm__ __volatile__("ldmxcsr %0" : : "m"(kWorkingMxcsr) : "memory");
  }
  KESTAV_ALWAYS_INLINE ~FloatingPointScope() {
    __asm__ __volatile__("fldenv %0" : : "m"(env_) : "memory");
    __asm__ __volatile__("ldmxcsr %0" : : "m"(mxcsr_) : "memory");
  }
#else
  FloatingPointScope() = default;
#endif
  FloatingPointScope(const FloatingPointScope&) = delete;
  FloatingPointScope& operator=(const FloatingPointScope&) = delete;

 private:
#ifdef KESTAV_HAS_X87
  struct Environment {
    uint8_t bytes[28];  // the 32-bit protected-mode image of fnstenv
  } env_;
  uint32_t mxcsr_ = 0;
#endif
};

}  // namespace kestav
