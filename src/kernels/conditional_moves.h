// Conditional moves on one 16-bit signed comparison, shared by the joint
// kernels: each r = g when the condition holds.  Their dot decisions are as
// random as the noise, so they must not be branches; the compiler turns plain
// selects back into branches when the loop gets busy, conditional moves it
// cannot.  Several moves share one comparison, and each waits only for its own
// operands.  On 32-bit x86 the moved values may come from memory ("rm"): it
// has too few registers for all operands of the three-move form.  On x86-64
// they stay in registers, which measured faster.
#pragma once

#include <cstdint>

#if defined(__x86_64__)
#define TARVISK_MOVED_OPERAND "r"
#else
#define TARVISK_MOVED_OPERAND "rm"
#endif

namespace tarvisk::kernels {

inline void MoveIfGe(int16_t x, int16_t y, uint32_t& r1, uint32_t g1) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
  __asm__("cmpw %[y], %[x]\n\tcmovgel %[g1], %[r1]"
          : [r1] "+r"(r1)
          : [x] "r"(x), [y] "r"(y), [g1] TARVISK_MOVED_OPERAND(g1)
          : "cc");
#else
  r1 = x >= y ? g1 : r1;
#endif
}

inline void MoveIfGe(int16_t x, int16_t y, uint32_t& r1, uint32_t g1, uint32_t& r2, uint32_t g2) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
  __asm__("cmpw %[y], %[x]\n\tcmovgel %[g1], %[r1]\n\tcmovgel %[g2], %[r2]"
          : [r1] "+r"(r1), [r2] "+r"(r2)
          : [x] "r"(x), [y] "r"(y), [g1] TARVISK_MOVED_OPERAND(g1), [g2] TARVISK_MOVED_OPERAND(g2)
          : "cc");
#else
  const bool ge = x >= y;
  r1 = ge ? g1 : r1;
  r2 = ge ? g2 : r2;
#endif
}

inline void MoveIfLt(int16_t x, int16_t y, uint32_t& r1, uint32_t g1, uint32_t& r2, uint32_t g2, uint32_t& r3,
                     uint32_t g3) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
  __asm__("cmpw %[y], %[x]\n\tcmovll %[g1], %[r1]\n\tcmovll %[g2], %[r2]\n\tcmovll %[g3], %[r3]"
          : [r1] "+r"(r1), [r2] "+r"(r2), [r3] "+r"(r3)
          : [x] "r"(x), [y] "r"(y), [g1] TARVISK_MOVED_OPERAND(g1), [g2] TARVISK_MOVED_OPERAND(g2),
            [g3] TARVISK_MOVED_OPERAND(g3)
          : "cc");
#else
  const bool lt = x < y;
  r1 = lt ? g1 : r1;
  r2 = lt ? g2 : r2;
  r3 = lt ? g3 : r3;
#endif
}

}  // namespace tarvisk::kernels
