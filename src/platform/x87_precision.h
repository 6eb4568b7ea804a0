// The x87 unit as the coordinate arithmetic needs it: 64-bit significands,
// rounding to nearest.
//
// A library inherits the x87 control word of the program that loaded it.
// Windows starts x64 programs with 53-bit precision, and programs built with
// other compilers often set it on x86 too; every long double step would then
// round to double and stored bytes would change. Each exported function
// holds an X87Precision for its whole run, which sets the precision it needs
// and gives the caller its own control word back.
#pragma once

#include <cstdint>

namespace kestav {

class X87Precision {
 public:
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
  X87Precision() {
    __asm__ __volatile__("fnstcw %0" : "=m"(saved_) : : "memory");
    // Precision control (bits 8-9) 11: 64 bits; rounding control (10-11) 00.
    const uint16_t wanted = static_cast<uint16_t>((saved_ & ~0x0F00u) | 0x0300u);
    __asm__ __volatile__("fldcw %0" : : "m"(wanted) : "memory");
  }
  ~X87Precision() { __asm__ __volatile__("fldcw %0" : : "m"(saved_) : "memory"); }
#else
  X87Precision() = default;
#endif
  X87Precision(const X87Precision&) = delete;
  X87Precision& operator=(const X87Precision&) = delete;

 private:
  uint16_t saved_ = 0;
};

}  // namespace kestav
