// The conditional-move helpers of the diffusion kernels, in the form the SIMD
// dispatcher picks and with every portable form forced: each moves exactly
// when its comparison holds, on both sides of every boundary of the 16-bit
// and 32-bit signed ranges.
#include "kernels/conditional_moves.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/simd.h"

namespace {

using namespace tarvisk::kernels;
namespace simd = tarvisk::simd;

std::vector<int32_t> Operands() {
  std::vector<int32_t> v = {INT16_MIN, INT16_MIN + 1, -256, -1, 0, 1, 255, 256, INT16_MAX - 1, INT16_MAX};
  std::mt19937 rng(7);
  for (int i = 0; i < 40; ++i) v.push_back(int16_t(rng()));
  return v;
}

// Every helper on one pair of operands; the results in one list.
// A 32-bit operand from two 16-bit ones: a in the high half.
int32_t Wide(int32_t a, int32_t b) { return int32_t((uint32_t(a) << 16) | uint16_t(b)); }

template <bool kMoves>
std::vector<int64_t> AllMoves(int32_t a, int32_t b) {
  const int16_t x = int16_t(a), y = int16_t(b);
  std::vector<int64_t> out;
  // Moved values known only at run time, as in the kernels: on 32-bit x86 a
  // moved operand may have to sit in memory, where a constant cannot.
  static volatile int32_t moved[6] = {21, 22, 23, 4, 5, 6};
  const uint32_t g1 = moved[0], g2 = moved[1], g3 = moved[2];
  const int eDot = moved[3], wDot = moved[4], dDot = moved[5];
  uint32_t r1 = 11, r2 = 12, r3 = 13;
  MoveIfGe<kMoves>(x, y, r1, 21);
  out.push_back(r1);
  r1 = 11;
  MoveIfGe<kMoves>(x, y, r1, 21, r2, 22);
  out.insert(out.end(), {r1, r2});
  r1 = 11, r2 = 12;
  MoveIfLt<kMoves>(x, y, r1, g1, r2, g2, r3, g3);
  out.insert(out.end(), {r1, r2, r3});
  int i1 = 31;
  unsigned u2 = 32;
  MoveIfGreater<kMoves>(Wide(a, b), Wide(b, a), i1, 41, u2, 42);  // full 32-bit operands
  out.insert(out.end(), {i1, u2});
  int i = 51;
  MoveIfLess<kMoves>(Wide(a, b), Wide(b, a), i, 61);
  out.push_back(i);
  i = 51;
  MoveIf<kMoves>(a < b, i, 61);
  out.push_back(i);
  r1 = 11, r2 = 12;
  MoveIfSet<kMoves>(uint32_t(a) & 0x10000u, r1, 21, r2, 22);
  out.insert(out.end(), {r1, r2});
  r1 = 11, r2 = 12;
  MoveIfSet<kMoves>(uint32_t(a), r1, 21, r2, 22);
  out.insert(out.end(), {r1, r2});
  int16_t v = x;
  out.push_back(FireSelect<kMoves>(v, int16_t(x - 7), y));
  out.push_back(v);
  int e = 1, w = 2, d = 3;
  out.push_back(FireMoves<kMoves>(x, y, e, eDot, w, wDot, d, dDot));
  out.insert(out.end(), {e, w, d});
  return out;
}

// What every helper means, written as plain selects.
std::vector<int64_t> Meant(int32_t a, int32_t b) {
  const int16_t x = int16_t(a), y = int16_t(b);
  const bool ge = x >= y, lt = x < y;
  const bool greater = Wide(a, b) > Wide(b, a), less = Wide(a, b) < Wide(b, a);
  return {ge ? 21 : 11,
          ge ? 21 : 11,
          ge ? 22 : 12,
          lt ? 21 : 11,
          lt ? 22 : 12,
          lt ? 23 : 13,
          greater ? 41 : 31,
          greater ? 42u : 32u,
          less ? 61 : 51,
          a < b ? 61 : 51,
          (uint32_t(a) & 0x10000u) ? 21 : 11,
          (uint32_t(a) & 0x10000u) ? 22 : 12,
          uint32_t(a) ? 21 : 11,
          uint32_t(a) ? 22 : 12,
          ge,
          ge ? int16_t(x - 7) : x,
          ge,
          ge ? 4 : 1,
          ge ? 5 : 2,
          ge ? 6 : 3};
}

TEST(ConditionalMoves, MoveExactlyWhenTheirComparisonHoldsInEveryForm) {
  for (int32_t a : Operands())
    for (int32_t b : Operands()) {
      ASSERT_EQ(AllMoves<true>(a, b), Meant(a, b)) << "conditional moves, " << a << " against " << b;
      ASSERT_EQ(AllMoves<false>(a, b), Meant(a, b)) << "portable selects, " << a << " against " << b;
    }
}

// The kernels take the form WithMoves hands them: the conditional moves
// while the dispatcher allows them, the selects with every portable form
// forced.
TEST(ConditionalMoves, KernelsTakeTheFormTheDispatcherAllows) {
  const bool before = simd::PortableForced();
  for (bool portable : {false, true}) {
    simd::ForcePortable(portable);
    bool moves = !portable;
    WithMoves([&](auto form) { moves = decltype(form)::value; });
    EXPECT_EQ(moves, !portable && TARVISK_X86_SIMD);
  }
  simd::ForcePortable(before);
}

TEST(ConditionalMoves, TheOverrideTurnsEveryPackedFormOff) {
  const bool before = simd::PortableForced();
  simd::ForcePortable(true);
  EXPECT_FALSE(simd::ConditionalMoves());
  EXPECT_FALSE(simd::Sse2());
  EXPECT_FALSE(simd::Avx2());
  simd::ForcePortable(false);
  // Without the override the packed forms follow the processor (x86 builds).
  EXPECT_EQ(simd::Sse2(), TARVISK_X86_SIMD && simd::Detected().sse2);
  EXPECT_EQ(simd::Avx2(), TARVISK_X86_SIMD && simd::Detected().avx2);
  EXPECT_EQ(simd::ConditionalMoves(), bool(TARVISK_X86_SIMD));
  simd::ForcePortable(before);
}

}  // namespace
