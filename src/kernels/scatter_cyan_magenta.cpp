// Joint cyan/magenta error diffusion: the cyan and magenta planes are diffused
// together, sample by sample, so that in light tones only the stronger of the
// two colours gets a dot and the two overlap only where the combined tone asks
// for it.  One serpentine walk serves the two-, four- and eight-level members;
// they differ only in the noise shift and in the bit planes they write.
//
// The kernel is installed on the cyan plane and finds both planes through the
// dye roles; the magenta plane carries the empty kernel.  Everything it reads
// of the row (count, direction, noise start, tables) comes from the cyan plane.
//
// Speed: the two running values are one serial chain through the whole row,
// and every decision on it (two dots or one, which colour, whether each
// reaches its threshold) is as random as the noise: a branch on them would
// go the wrong way about every other sample, so the walk computes all the
// comparisons and combines them with bit arithmetic; zero samples are masked
// rather than branched on, and the output bytes are built from bit masks once
// per group, like the tone-table scatter walk does.

#include <cstring>

#include "kernels/conditional_moves.h"
#include "kernels/kernels.h"
#include "kernels/scatter_walk.h"

namespace tarvisk {
namespace {

using namespace joint;

struct Member {
  int noiseShift;     // thresholds are the noise values shifted right by this
  int bitPlanes;      // low bits of the level written, one bit plane each
  bool followsSecondRow;  // two-level rows write out1 while the doubled row runs
};

constexpr Member kBinary{0, 1, true};
constexpr Member kFourLevel{1, 2, false};
constexpr Member kEightLevel{2, 3, false};

// True when the kLookAhead samples starting at x in the direction of travel
// are zero in both planes.  The caller has checked that they lie in the row.
inline bool BlankAhead(const uint8_t* cyan, const uint8_t* magenta, int x, bool forward) {
  const int first = forward ? x : x - (kLookAhead - 1);
  uint64_t c[2];
  uint64_t m[2];
  std::memcpy(c, cyan + first, sizeof c);
  std::memcpy(m, magenta + first, sizeof m);
  return ((c[0] | c[1] | m[0] | m[1]) == 0);
}

struct Rows {
  const uint8_t* cyanIn;
  const uint8_t* magentaIn;
  int16_t* cyanErr;
  int16_t* magentaErr;
  uint8_t* cyanOut[3];
  uint8_t* magentaOut[3];
  const uint8_t* tone;
  const int16_t* noise;
};

// The output bits of one colour for one group, accumulated in scan order:
// two levels, bit 0 of each level, first sample in bit 7; more levels, the
// levels themselves, first sample in the top byte.  One word per colour,
// because the walk has few registers to spare.
struct GroupBits {
  uint64_t acc = 0;
};

using kernels::MoveIfGe;
using kernels::MoveIfLt;

// A candidate value of a colour after the decision: the 16-bit value in the
// low half and, in bit 16, whether the colour fired.  The selects carry the
// fire bit along with the value, so the output needs no logic of its own.
constexpr uint32_t kFired = 1u << 16;
inline uint32_t Candidate(int16_t v) { return uint16_t(v); }
inline uint32_t FiredCandidate(int16_t v, int step) { return uint16_t(v - step) | kFired; }

// One sample of the walk.  a and b arrive holding the running values of
// cyan and magenta (the carry: the previous sample's right share plus this
// sample's entry of the row above) and leave holding their values after the
// decision, before the split.
//
// A zero sample takes part in the decision with the value 0 and keeps its
// incoming value untouched: its fraction and step are masked to 0, its
// decision value is masked to 0, and the caller masks its dot off.  kNoZero:
// the group has no zero sample in either plane, and the masks drop out.
//
// The decision, written with branches:
//   step = b < a ? stepC : stepM
//   if (a + b >= step)           each colour fires when it reaches the threshold
//   else if (a + b >= threshold) the larger takes the one dot, magenta on a tie
// and a colour that fires loses its own step (in the one-dot case step is
// the winner's own).  Here every outcome is computed up front and picked by
// conditional moves, three deep from the sum.
template <const Member& kMember, bool kNoZero, bool kMoves>
inline void JointSample(int16_t& a, int16_t& b, unsigned c, unsigned m, const uint8_t* ec, const uint8_t* em,
                        unsigned fraction, int16_t threshold, unsigned& fireC, unsigned& fireM) {
  const unsigned maskC = kNoZero || c != 0 ? ~0u : 0u;
  const unsigned maskM = kNoZero || m != 0 ? ~0u : 0u;
  a = int16_t(a + int16_t(ec[fraction] & maskC));
  b = int16_t(b + int16_t(em[fraction] & maskM));
  const int16_t da = int16_t(a & int16_t(maskC));  // the values the decision sees
  const int16_t db = int16_t(b & int16_t(maskM));
  const int16_t sum = int16_t(da + db);
  const uint32_t keepC = Candidate(a), keepM = Candidate(b);
  const uint32_t firedC = FiredCandidate(a, int(ec[kStep] & maskC));
  const uint32_t firedM = FiredCandidate(b, int(em[kStep] & maskM));

  // Two dots: each colour on its own threshold.
  uint32_t twoC = keepC, twoM = keepM;
  MoveIfGe<kMoves>(da, threshold, twoC, firedC);
  MoveIfGe<kMoves>(db, threshold, twoM, firedM);
  // One dot: the sum reaches the threshold, and the larger colour takes it.
  uint32_t sumC = keepC, sumM = keepM;
  MoveIfGe<kMoves>(sum, threshold, sumC, firedC, sumM, firedM);
  uint32_t step = em[kStep], oneC = keepC, oneM = sumM;
  MoveIfLt<kMoves>(db, da, step, ec[kStep], oneC, sumC, oneM, keepM);
  // Which of the two cases.
  uint32_t outC = oneC, outM = oneM;
  MoveIfGe<kMoves>(sum, int16_t(step), outC, twoC, outM, twoM);

  a = int16_t(outC);
  b = int16_t(outM);
  fireC = outC >> 16;
  fireM = outM >> 16;
}

// One group of a serpentine row.  Left to right the k-th sample sits at an
// odd position when k is odd; right to left (groups scanned from x0 + 7
// down) when k is even.  Either way odd k takes fraction A and even k
// fraction B.
template <const Member& kMember, bool kForward, bool kNoZero, bool kMoves>
inline void JointGroup(const Rows& r, int x, int n, int16_t& carryC, int16_t& carryM, GroupBits& bc,
                       GroupBits& bm) {
  constexpr int dir = kForward ? 1 : -1;
  const uint8_t* cIn = r.cyanIn + x;
  const uint8_t* mIn = r.magentaIn + x;
  int16_t* cErr = r.cyanErr + x;
  int16_t* mErr = r.magentaErr + x;
  const int16_t* noise = r.noise + n;
  // The group's first sample starts from the carry, which already holds its
  // entry of the row above (or deliberately not, after a skipped group);
  // every sample adds its entry below, so the first one's is taken out of
  // the carry first (16-bit wrapping arithmetic: adding it back is exact).
  int16_t a = int16_t(carryC - cErr[0]);
  int16_t b = int16_t(carryM - mErr[0]);
  uint64_t accC = 0, accM = 0;
  // Even k takes fraction B (byte 3), odd k fraction A (byte 1).
  unsigned fraction = kFractionB;
  // Not unrolled: fully unrolled (or in pairs), the loads of later samples
  // were hoisted and pushed the running values out to the stack, which put
  // a store and a reload on the chain; the loop costs less than that.
#pragma GCC unroll 1
  for (int k = 0; k < kGroup; ++k, fraction ^= kFractionA ^ kFractionB) {
    const int at = k * dir;
    const unsigned c = cIn[at];
    const unsigned m = mIn[at];
    const uint8_t* ec = r.tone + kToneEntryBytes * c;
    const uint8_t* em = r.tone + kToneEntryBytes * m;
    // The sample's entry of the row above, read before it is rewritten.
    a = int16_t(a + cErr[at]);
    b = int16_t(b + mErr[at]);
    const int16_t threshold = int16_t(noise[at] >> kMember.noiseShift);
    unsigned fireC, fireM;
    JointSample<kMember, kNoZero, kMoves>(a, b, c, m, ec, em, fraction, threshold, fireC, fireM);

    if (kMember.bitPlanes == 1) {
      accC = 2 * accC + ((ec[kBase] & 1u) ^ fireC);
      accM = 2 * accM + ((em[kBase] & 1u) ^ fireM);
    } else {
      accC = (accC << 8) | uint8_t(ec[kBase] + fireC);
      accM = (accM << 8) | uint8_t(em[kBase] + fireM);
    }

    // The row keeps v >> 1 (an arithmetic shift, rounding toward minus
    // infinity) and the next sample in scan order gets the rest, so the two
    // shares always add up to v exactly.
    const int16_t downC = int16_t(a >> 1);
    const int16_t downM = int16_t(b >> 1);
    cErr[at] = downC;
    mErr[at] = downM;
    a = int16_t(a - downC);
    b = int16_t(b - downM);
  }
  // The entry after the group (a guard at either end of the row) starts the
  // next group's carry.
  carryC = int16_t(cErr[kGroup * dir] + a);
  carryM = int16_t(mErr[kGroup * dir] + b);
  bc.acc = accC;
  bm.acc = accM;
}

// The bit planes of one colour's group, zero samples masked off (printed:
// bit 7 - (x - low) set for a non-zero sample x).
template <const Member& kMember, bool kForward>
inline void StoreGroup(const GroupBits& g, unsigned printed, uint8_t* const* out, int byte) {
  if (kMember.bitPlanes == 1) {
    const unsigned odd = unsigned(g.acc) & 0xFF;  // scan order
    out[0][byte] |= uint8_t((kForward ? odd : kMirrorByte[odd]) & printed);
  } else {
    // Scan order put the first sample in the top byte: left to right that
    // is the leftmost sample, which SetBytes wants in byte 0.
    const uint64_t levels = kForward ? __builtin_bswap64(g.acc) : g.acc;
    for (int p = 0; p < kMember.bitPlanes; ++p) out[p][byte] |= uint8_t(SetBytes(levels >> p, kBit0) & printed);
  }
}

template <const Member& kMember, bool kForward, bool kMoves>
void CyanMagentaRow(const Rows& r, int count, int noiseStart) {
  constexpr int dir = kForward ? 1 : -1;
  int n = kForward ? noiseStart : (noiseStart + count - 1) & kNoiseLast;
  int x = kForward ? 0 : count - 1;
  int16_t carryC = r.cyanErr[x];
  int16_t carryM = r.magentaErr[x];
  r.cyanErr[x] = 0;
  r.magentaErr[x] = 0;

  for (int g = 0; g < count / kGroup; ++g, n += kGroup * dir, x += kGroup * dir) {
    if (kForward) {
      if (n > kForwardNoiseMax) n = 0;
    } else {
      if (n < kBackwardNoiseMin) n = kNoiseLast;
    }
    const int low = kForward ? x : x - (kGroup - 1);
    const int remaining = kForward ? count - x : x + 1;
    if (remaining > kLookAhead && BlankAhead(r.cyanIn, r.magentaIn, x, kForward)) {
      for (int k = 0; k < kGroup; ++k) {
        r.cyanErr[low + k] = 0;
        r.magentaErr[low + k] = 0;
      }
      carryC = 0;
      carryM = 0;
      continue;
    }

    // A group without zero samples (most of a picture) takes the walk
    // without the zero masks.
    const unsigned printedC = SetBytes(LoadGroup(r.cyanIn + low), kAnyBit);
    const unsigned printedM = SetBytes(LoadGroup(r.magentaIn + low), kAnyBit);
    GroupBits bc, bm;
    if ((printedC & printedM) == 0xFF)
      JointGroup<kMember, kForward, true, kMoves>(r, x, n, carryC, carryM, bc, bm);
    else
      JointGroup<kMember, kForward, false, kMoves>(r, x, n, carryC, carryM, bc, bm);
    StoreGroup<kMember, kForward>(bc, printedC, r.cyanOut, low / kGroup);
    StoreGroup<kMember, kForward>(bm, printedM, r.magentaOut, low / kGroup);
  }
}

template <const Member& kMember, bool kMoves>
void CyanMagentaWalk(HalftonePlane* planes, const DyeRoles* roles) {
  HalftonePlane& cyan = planes[roles->role[RoleCyan]];
  HalftonePlane& magenta = planes[roles->role[RoleMagenta]];

  // Only whole groups are halftoned, so nothing past pixelCount is touched.
  const int count = cyan.pixelCount & ~(kGroup - 1);
  if (count == 0) {
    return;
  }
  const bool second = kMember.followsSecondRow && cyan.secondRow == 1;
  const Rows r{cyan.input,
               magenta.input,
               cyan.errorRow,
               magenta.errorRow,
               {second ? cyan.out1 : cyan.out0, cyan.out1, cyan.out2},
               {second ? magenta.out1 : magenta.out0, magenta.out1, magenta.out2},
               cyan.toneTable,  // the same table serves both colours
               cyan.noiseTable};
  const int noiseStart = cyan.noiseIndex & kNoiseLast;
  if (cyan.rowParity == 1) {
    CyanMagentaRow<kMember, true, kMoves>(r, count, noiseStart);
  } else {
    CyanMagentaRow<kMember, false, kMoves>(r, count, noiseStart);
  }
}

}  // namespace

void ScatterCyanMagentaBinaryKernel(HalftonePlane* planes, uint16_t, const DyeRoles* roles) {
  kernels::WithMoves([&](auto moves) { CyanMagentaWalk<kBinary, decltype(moves)::value>(planes, roles); });
}

void ScatterCyanMagentaFourLevelKernel(HalftonePlane* planes, uint16_t, const DyeRoles* roles) {
  kernels::WithMoves([&](auto moves) { CyanMagentaWalk<kFourLevel, decltype(moves)::value>(planes, roles); });
}

void ScatterCyanMagentaEightLevelKernel(HalftonePlane* planes, uint16_t, const DyeRoles* roles) {
  kernels::WithMoves([&](auto moves) { CyanMagentaWalk<kEightLevel, decltype(moves)::value>(planes, roles); });
}

}  // namespace tarvisk
