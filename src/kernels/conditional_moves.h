// Conditional moves, shared by the diffusion kernels: each r = g when the
// condition holds.  Their dot decisions are as random as the noise, so they
// must not be branches; the compiler turns plain selects back into branches
// when the loop gets busy, conditional moves it cannot.  Several moves share
// one comparison, and each waits only for its own operands.
//
// On x86 the moves are written out in assembly; each helper takes kMoves
// false for its plain select, which gives the same values.  A kernel asks
// the SIMD dispatcher once per call (WithMoves) and runs its walk in the
// form it answers, so the choice costs nothing per sample.
// On 32-bit x86 the moved values may come from memory ("rm"): it has too few
// registers for all operands of the three-move forms; on x86-64 they stay in
// registers.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/simd.h"

#if defined(__x86_64__)
#define TARVISK_MOVED_OPERAND "r"
#else
#define TARVISK_MOVED_OPERAND "rm"
#endif

namespace tarvisk::kernels {

// Runs body(std::true_type) when the SIMD dispatcher lets the conditional
// moves run, body(std::false_type) for the portable selects.
template <class Body>
inline void WithMoves(Body&& body) {
  if (simd::ConditionalMoves())
    body(std::true_type{});
  else
    body(std::false_type{});
}

// r1 = g1 when x >= y (16-bit signed).
template <bool kMoves>
inline void MoveIfGe(int16_t x, int16_t y, uint32_t& r1, uint32_t g1) {
#if TARVISK_X86_SIMD
  if constexpr (kMoves) {
    __asm__("cmpw %[y], %[x]\n\tcmovgel %[g1], %[r1]"
            : [r1] "+r"(r1)
            : [x] "r"(x), [y] "r"(y), [g1] TARVISK_MOVED_OPERAND(g1)
            : "cc");
    return;
  }
#endif
  r1 = x >= y ? g1 : r1;
}

template <bool kMoves>
inline void MoveIfGe(int16_t x, int16_t y, uint32_t& r1, uint32_t g1, uint32_t& r2, uint32_t g2) {
#if TARVISK_X86_SIMD
  if constexpr (kMoves) {
    __asm__("cmpw %[y], %[x]\n\tcmovgel %[g1], %[r1]\n\tcmovgel %[g2], %[r2]"
            : [r1] "+r"(r1), [r2] "+r"(r2)
            : [x] "r"(x), [y] "r"(y), [g1] TARVISK_MOVED_OPERAND(g1), [g2] TARVISK_MOVED_OPERAND(g2)
            : "cc");
    return;
  }
#endif
  const bool ge = x >= y;
  r1 = ge ? g1 : r1;
  r2 = ge ? g2 : r2;
}

// r1..r3 = g1..g3 when x < y (16-bit signed).
template <bool kMoves>
inline void MoveIfLt(int16_t x, int16_t y, uint32_t& r1, uint32_t g1, uint32_t& r2, uint32_t g2, uint32_t& r3,
                     uint32_t g3) {
#if TARVISK_X86_SIMD
  if constexpr (kMoves) {
    __asm__("cmpw %[y], %[x]\n\tcmovll %[g1], %[r1]\n\tcmovll %[g2], %[r2]\n\tcmovll %[g3], %[r3]"
            : [r1] "+r"(r1), [r2] "+r"(r2), [r3] "+r"(r3)
            : [x] "r"(x), [y] "r"(y), [g1] TARVISK_MOVED_OPERAND(g1), [g2] TARVISK_MOVED_OPERAND(g2),
              [g3] TARVISK_MOVED_OPERAND(g3)
            : "cc");
    return;
  }
#endif
  const bool lt = x < y;
  r1 = lt ? g1 : r1;
  r2 = lt ? g2 : r2;
  r3 = lt ? g3 : r3;
}

// r1 = g1 and r2 = g2 when x > y (32-bit signed).
template <bool kMoves>
inline void MoveIfGreater(int x, int y, int& r1, int g1, unsigned& r2, unsigned g2) {
#if TARVISK_X86_SIMD
  if constexpr (kMoves) {
    __asm__("cmpl %[y], %[x]\n\tcmovgl %[g1], %[r1]\n\tcmovgl %[g2], %[r2]"
            : [r1] "+r"(r1), [r2] "+r"(r2)
            : [x] "r"(x), [y] "r"(y), [g1] "rm"(g1), [g2] "rm"(g2)
            : "cc");
    return;
  }
#endif
  const bool greater = x > y;
  r1 = greater ? g1 : r1;
  r2 = greater ? g2 : r2;
}

// r = g when a < b (32-bit signed).
template <bool kMoves>
inline void MoveIfLess(int a, int b, int& r, int g) {
#if TARVISK_X86_SIMD
  if constexpr (kMoves) {
    __asm__("cmpl %[b], %[a]\n\tcmovll %[g], %[r]"
            : [r] "+r"(r)
            : [a] "r"(a), [b] "r"(b), [g] TARVISK_MOVED_OPERAND(g)
            : "cc");
    return;
  }
#endif
  r = a < b ? g : r;
}

// r = g when c.
template <bool kMoves>
inline void MoveIf(bool c, int& r, int g) {
#if TARVISK_X86_SIMD
  if constexpr (kMoves) {
    __asm__("testb %[c], %[c]\n\tcmovnel %[g], %[r]" : [r] "+r"(r) : [c] "q"(c), [g] TARVISK_MOVED_OPERAND(g) : "cc");
    return;
  }
#endif
  r = c ? g : r;
}

// r1 = g1 and r2 = g2 when flag is not 0 (the flag is known long before r).
template <bool kMoves>
inline void MoveIfSet(unsigned flag, uint32_t& r1, uint32_t g1, uint32_t& r2, uint32_t g2) {
#if TARVISK_X86_SIMD
  if constexpr (kMoves) {
    __asm__("testl %[f], %[f]\n\tcmovnel %[g1], %[r1]\n\tcmovnel %[g2], %[r2]"
            : [r1] "+r"(r1), [r2] "+r"(r2)
            : [f] "r"(flag), [g1] TARVISK_MOVED_OPERAND(g1), [g2] TARVISK_MOVED_OPERAND(g2)
            : "cc");
    return;
  }
#endif
  r1 = flag != 0 ? g1 : r1;
  r2 = flag != 0 ? g2 : r2;
}

// v = fired when v >= threshold (16-bit signed); returns whether it was.
template <bool kMoves>
inline bool FireSelect(int16_t& v, int16_t fired, int16_t threshold) {
#if TARVISK_X86_SIMD
  if constexpr (kMoves) {
    bool fire;
    __asm__("cmpw %[t], %[v]\n\tcmovgew %[f], %[v]" : [v] "+r"(v), "=@ccge"(fire) : [t] "r"(threshold), [f] "r"(fired));
    return fire;
  }
#endif
  const bool fire = v >= threshold;
  v = fire ? fired : v;
  return fire;
}

// The dot decision of the dot-spacing walk: when val >= h (16-bit signed) e,
// w and d take their values for a dot.  Returns whether it fired.
template <bool kMoves>
inline bool FireMoves(int16_t val, int16_t h, int& e, int eDot, int& w, int wDot, int& d, int dDot) {
#if TARVISK_X86_SIMD
  if constexpr (kMoves) {
    bool fire;
    __asm__("cmpw %[h], %[v]\n\tcmovgel %[e1], %[e]\n\tcmovgel %[w1], %[w]\n\tcmovgel %[d1], %[d]"
            : [e] "+r"(e), [w] "+r"(w), [d] "+r"(d), "=@ccge"(fire)
            : [v] "r"(val), [h] TARVISK_MOVED_OPERAND(h), [e1] TARVISK_MOVED_OPERAND(eDot),
              [w1] TARVISK_MOVED_OPERAND(wDot), [d1] TARVISK_MOVED_OPERAND(dDot));
    return fire;
  }
#endif
  const bool fire = val >= h;
  e = fire ? eDot : e;
  w = fire ? wDot : w;
  d = fire ? dDot : d;
  return fire;
}

}  // namespace tarvisk::kernels
