// Joint six-dye error diffusion for the two-level six-dye product.  At every
// contone sample one noisy threshold decides how many drops black, cyan,
// magenta, light cyan and light magenta get together, and the drops go one by
// one to the colour with the largest accumulated value; yellow is diffused
// alone against the same threshold.  Each sample becomes two output bits per
// dye (left and right half), so a sample prints no drop, one drop on either
// half, or two drops.
//
// The spaced member keeps, per dye, the distance to the nearest recent drop
// in the dye's distance row and raises the threshold close to it.
//
// Both kernels are installed on the black plane and reach the other five
// planes through the dye roles.

#include <algorithm>

#include "kernels/conditional_moves.h"
#include "kernels/kernels.h"

namespace tarvisk {
namespace {

using kernels::MoveIfGreater;

constexpr int kGroup = 4;          // samples per output byte (two bits each)
constexpr int kNoisePeriod = 255;  // the threshold index runs 1, 2, ... 254, 0, 1, ...
constexpr int kDrop = 128;         // value one drop takes away
constexpr int kMaxDrops = 2;       // a sample has two halves: no dye prints more drops there
constexpr int kJointRise = 16;     // joint threshold rise per drop handed out
constexpr int kDistanceMax = 255;  // distance states saturate here

// Below and above these sums the spaced kernel leaves the joint decision.
// The bounds are 48 and 512 in sample units, scaled as the values are (a
// full sample is two drops, 256; see SampleValue).
constexpr int ScaledSum(int samples) { return samples * kMaxDrops * kDrop / 255; }
constexpr int kSparseSum = ScaledSum(48);
constexpr int kDenseSum = ScaledSum(512);
static_assert(kSparseSum == 48 && kDenseSum == 514);

// Drop codes, two bits per sample: left half is the high bit of the pair.
constexpr uint8_t kNone = 0b00;
constexpr uint8_t kLeft = 0b10;
constexpr uint8_t kRight = 0b01;
constexpr uint8_t kBoth = 0b11;

// Dye slots used inside the kernels.  The joint five keep black first; the
// two kernels walk them in different priority orders (below).
enum Slot : int { SlotK = 0, SlotC, SlotM, SlotLightC, SlotLightM, SlotY, kSlots };
constexpr int kJoint = 5;
constexpr Role kSlotRole[kSlots] = {RoleBlack, RoleCyan, RoleMagenta, RoleLightCyan, RoleLightMagenta,
                                    RoleYellow};

// Priority of the joint five when values tie: the plain kernel takes magenta
// before light cyan, the spaced kernel light cyan before magenta.
constexpr Slot kPlainPriority[kJoint] = {SlotK, SlotC, SlotM, SlotLightC, SlotLightM};
constexpr Slot kSpacedPriority[kJoint] = {SlotK, SlotC, SlotLightC, SlotM, SlotLightM};

// Gap[v]: the distance (in samples) below which a dye of value v is held back
// near its last drop.  255 for v = 0; else the largest g with g * g * v <=
// 16384, i.e. 128 / sqrt(v) rounded down.
constexpr int kGapScale = 16384;
constexpr int16_t GapOf(int v) {
  if (v == 0) return 255;
  int g = 0;
  while ((g + 1) * (g + 1) * v <= kGapScale) ++g;
  return static_cast<int16_t>(g);
}
struct ShortTable {
  int16_t value[256];
};
constexpr ShortTable MakeGap() {
  ShortTable t{};
  for (int v = 0; v < 256; ++v) t.value[v] = GapOf(v);
  return t;
}
constexpr ShortTable MakeMul() {
  ShortTable t{};
  for (int v = 0; v < 256; ++v) t.value[v] = 1;
  return t;
}
constexpr ShortTable kGap = MakeGap();
// Mul[v] scales the spacing threshold per value; every entry is 1.
constexpr ShortTable kMul = MakeMul();
static_assert(kGap.value[0] == 255 && kGap.value[1] == 128 && kGap.value[2] == 90 && kGap.value[3] == 73 &&
              kGap.value[4] == 64 && kGap.value[255] == 8);
static_assert(kMul.value[0] == 1 && kMul.value[255] == 1);

// Spacing threshold of a dye with sample s at distance state d.
inline int SpacingThreshold(int s, int d) { return kMul.value[s] * (kGap.value[s] - d); }

// Value a sample adds to its dye: two drops (2 x 128) are full ink, so the
// sample is scaled by 256 / 255 and rounded, which makes 255 exactly two
// drops' worth and keeps every lighter tone within half a unit of its share.
constexpr int SampleValue(int s) { return s + (s >> 7); }
constexpr bool RoundsToTwoDropsPerFullSample() {
  for (int s = 0; s < 256; ++s)
    if (SampleValue(s) != (s * kMaxDrops * kDrop * 2 + 255) / (2 * 255)) return false;
  return SampleValue(255) == kMaxDrops * kDrop;
}
static_assert(RoundsToTwoDropsPerFullSample());

// Number of drops that bring value down to at most limit, 128 at a time
// (the count of "while limit < value: value -= 128"), at most the two a
// sample can print, and the value left: what the halves cannot take stays
// in the error.
//
// Branch-free: whether a dye drops is as random as the noise.  The shift
// rounds toward minus infinity, so (x + 127) >> 7 is x / 128 rounded up, and
// at most 0 when x is.
constexpr int kDropShift = 7;
static_assert(1 << kDropShift == kDrop);
inline int DropsDownTo(int& value, int limit) {
  const int drops = std::clamp((value - limit + kDrop - 1) >> kDropShift, 0, kMaxDrops);
  value -= drops * kDrop;
  return drops;
}

// The joint decision: while the threshold stays below the sum of the five
// values, the largest value (first in priority order on a tie) takes a drop
// and the threshold rises.  When the largest belongs to a dye whose two
// halves are inked already, the sample is done: the rest stays in the
// errors and prints at the next samples.
//
// Speed: the five values stay in registers rather than in an array indexed
// by the winner (a store and a reload per drop), and the winner is found by
// conditional moves, since the comparisons are as random as the picture.
// Each drop takes 128 off the sum and adds 16 to the threshold, so the
// number of drops is known before the first: the first n with
// threshold + 16 n >= sum - 128 n; the loop's end does not wait for the
// drops.
constexpr int kDropAndRise = kDrop + kJointRise;  // 144: what one drop closes of the gap
template <bool kMoves>
inline void JointDrops(int (&value)[kSlots], int (&drops)[kSlots], int threshold, const Slot (&order)[kJoint]) {
  int sum = 0;
  for (int i = 0; i < kJoint; ++i) sum += value[i];  // five 16-bit values: no overflow in 32 bits
  if (threshold >= sum) return;
  const int n = (sum - threshold + kDropAndRise - 1) / kDropAndRise;
  // In priority order.
  int v[kJoint], d[kJoint] = {};
  for (int i = 0; i < kJoint; ++i) v[i] = value[order[i]];
  // One bit per dye: it has taken a drop; it has taken both.
  unsigned once = 0, full = 0;
  static_assert(kMaxDrops == 2, "the masks count to two");
  for (int t = 0; t < n; ++t) {
    // The winner, as one bit: strictly larger than every value before it in
    // priority.  Plain selects here came out as branches again.
    int best = v[0];
    unsigned winner = 1;
#pragma GCC unroll 4
    for (int i = 1; i < kJoint; ++i) MoveIfGreater<kMoves>(v[i], best, best, v[i], winner, 1u << i);
    if (winner & full) break;
    full |= once & winner;
    once |= winner;
#pragma GCC unroll 5
    for (int i = 0; i < kJoint; ++i) {
      const int won = int((winner >> i) & 1u);
      v[i] -= kDrop * won;
      d[i] += won;
    }
  }
  for (int i = 0; i < kJoint; ++i) {
    value[order[i]] = v[i];
    drops[order[i]] += d[i];
  }
}

inline uint8_t BlackCode(int drops) { return drops == 0 ? kNone : drops == 1 ? kLeft : kBoth; }
inline uint8_t YellowCode(int drops) { return drops == 0 ? kNone : drops == 1 ? kRight : kBoth; }

struct Dyes {
  const uint8_t* input[kSlots];
  int16_t* error[kSlots];
  uint8_t* distance[kSlots];
  uint8_t* out[kSlots];
};

// What one sample decided: the drop count of each dye and the value each dye
// hands on (its value after the drops, or its incoming error when its sample
// did not count).
struct SampleResult {
  int drops[kSlots];
  int value[kSlots];
};

// The spaced kernel's hand-out of one sample: yellow against its own spacing
// threshold; the five joint dyes each against its own where the sample is
// dense, jointly where it is middling, and where it is sparse by the
// nearest drop of any of them.
template <bool kMoves>
[[gnu::always_inline]] inline void SpacedDrops(SampleResult& r, const uint8_t (&s)[kSlots], const int (&state)[kSlots],
                                               int threshold) {
  r.drops[SlotY] = DropsDownTo(r.value[SlotY], SpacingThreshold(s[SlotY], state[SlotY]));
  int sum = 0;
  for (int i = 0; i < kJoint; ++i) sum += r.value[i];
  if (sum >= kDenseSum) {
    // Dense: every dye against its own spacing threshold.
    for (int i = 0; i < kJoint; ++i) r.drops[i] = DropsDownTo(r.value[i], SpacingThreshold(s[i], state[i]));
  } else if (sum > kSparseSum) {
    JointDrops<kMoves>(r.value, r.drops, threshold, kSpacedPriority);
  } else {
    // Sparse: the nearest drop of any of the five sets one threshold; a
    // drop goes only to a largest value that is clear of its own last drop.
    // The threshold rises whether or not one qualified.
    int nearest = state[0];
    for (int i = 1; i < kJoint; ++i) nearest = std::min(nearest, state[i]);
    int thr = SpacingThreshold(s[0], nearest);
    for (int i = 1; i < kJoint; ++i) thr = std::min(thr, SpacingThreshold(s[i], nearest));
    while (thr < sum) {
      int largest = r.value[0];
      for (int i = 1; i < kJoint; ++i) largest = std::max(largest, r.value[i]);
      for (Slot i : kSpacedPriority) {
        if (r.value[i] == largest && r.drops[i] < kMaxDrops && kGap.value[s[i]] - state[i] < r.value[i]) {
          r.value[i] -= kDrop;
          ++r.drops[i];
          sum -= kDrop;
          break;
        }
      }
      thr += kJointRise;
    }
  }
}

// Full ink prints both drops whatever the hand-out decided: a drop missed
// there is never made up, as no sample holds more than two.
[[gnu::always_inline]] inline void FillFullInk(SampleResult& r, const uint8_t (&s)[kSlots]) {
  for (int i = 0; i < kSlots; ++i) {
    const int missing = s[i] == 255 ? kMaxDrops - r.drops[i] : 0;
    r.value[i] -= missing * kDrop;
    r.drops[i] += missing;
  }
}

// Drop codes.  A single drop of magenta, cyan, light magenta and light cyan
// (in this order) alternates between the halves, starting on the right when
// black took a single (left) drop.  Speed: which dyes take a drop is as
// random as the picture, so the codes are built by arithmetic rather than
// branches.
[[gnu::always_inline]] inline void AddDropCodes(uint8_t (&bits)[kSlots], const SampleResult& r, int x) {
  const int shift = 6 - 2 * (x & (kGroup - 1));
  bits[SlotK] |= static_cast<uint8_t>(BlackCode(r.drops[SlotK]) << shift);
  bits[SlotY] |= static_cast<uint8_t>(YellowCode(r.drops[SlotY]) << shift);
  unsigned right = r.drops[SlotK] == 1 ? 1u : 0u;
  for (Slot i : {SlotM, SlotC, SlotLightM, SlotLightC}) {
    const unsigned single = r.drops[i] == 1 ? 1u : 0u;
    const unsigned both = r.drops[i] >= kMaxDrops ? kBoth : kNone;
    const unsigned code = both | (single * (kLeft >> right));  // kLeft >> 1 is kRight
    right ^= single;
    bits[i] |= static_cast<uint8_t>(code << shift);
  }
}

// Errors: half down (arithmetic shift), the rest to the next sample.  A dye
// whose sample did not count hands on its incoming error.
template <bool kSpaced>
[[gnu::always_inline]] inline void CarryErrors(Dyes& dye, const SampleResult& r, const uint8_t (&s)[kSlots],
                                               int16_t (&carry)[kSlots], int x, int dir) {
  for (int i = 0; i < kSlots; ++i) {
    const bool counts = kSpaced ? s[i] != 0 : s[i] > 2;
    const int16_t e = counts ? static_cast<int16_t>(r.value[i]) : carry[i];
    const int16_t down = static_cast<int16_t>(e >> 1);
    dye.error[i][x] = down;
    carry[i] = static_cast<int16_t>(dye.error[i][x + dir] + (e - down));
  }
}

// The distance rows of the spaced kernel at one sample.
[[gnu::always_inline]] inline void AdvanceDistances(Dyes& dye, const SampleResult& r, int (&state)[kSlots], int x,
                                                    int dir, bool last) {
  for (int i = 0; i < kSlots; ++i) {
    uint8_t* d = dye.distance[i];
    // A drop writes 0 and restarts the count at 1; otherwise the row keeps
    // the count, which grows up to the saturation.  Selects, not branches:
    // drops come as the noise has them.
    const bool dropped = r.drops[i] > 0;
    d[x] = static_cast<uint8_t>(dropped ? 0 : state[i]);
    state[i] = dropped ? 1 : std::min(state[i] + 1, kDistanceMax);
    // The row above may hold a nearer drop at the next sample.  After the
    // last sample there is no next one (and no entry before 0).
    if (!last) state[i] = std::min(state[i], d[x + dir] + 1);
  }
}

// One relaxation pass against the direction of travel carries each drop's
// nearness back over the samples already passed: each entry becomes the
// smaller of itself and one more than the entry after it (in the pass's
// order).  Speed: the entry just written is the next one's input, so the
// pass keeps it in a register instead of reading it back from the row (a
// store and a reload per sample on a serial chain); entries that keep their
// value are stored unchanged.
void RelaxDistances(Dyes& dye, int count, bool forward) {
  for (int i = 0; i < kSlots; ++i) {
    uint8_t* d = dye.distance[i];
    if (forward) {
      unsigned near = d[count - 1];
      for (int p = count - 1; p >= 1; --p) {
        near = std::min<unsigned>(d[p - 1], near + 1);
        d[p - 1] = static_cast<uint8_t>(near);
      }
    } else {
      unsigned near = d[0];
      for (int p = 0; p <= count - 2; ++p) {
        near = std::min<unsigned>(d[p + 1], near + 1);
        d[p + 1] = static_cast<uint8_t>(near);
      }
    }
  }
}

template <bool kSpaced, bool kMoves>
void SixDyeWalk(HalftonePlane* planes, const DyeRoles* roles) {
  const HalftonePlane& black = planes[roles->role[RoleBlack]];
  const int count = black.pixelCount & ~(kGroup - 1);
  if (count == 0) {
    return;
  }
  Dyes dye{};
  for (int i = 0; i < kSlots; ++i) {
    HalftonePlane& p = planes[roles->role[kSlotRole[i]]];
    dye.input[i] = p.input;
    dye.error[i] = p.errorRow;
    dye.distance[i] = p.distanceRow;
    dye.out[i] = p.out0;
  }
  const bool forward = black.rowParity == 1;
  const int dir = forward ? 1 : -1;
  const int16_t* noise = black.noiseTable;
  int noiseAt = black.noiseIndex & 0xFF;

  int x = forward ? 0 : count - 1;
  int16_t carry[kSlots];
  int state[kSlots] = {};
  for (int i = 0; i < kSlots; ++i) {
    carry[i] = dye.error[i][x];
    dye.error[i][x] = 0;
    if (kSpaced) state[i] = dye.distance[i][x];
  }

  for (int g = 0; g < count / kGroup; ++g) {
    uint8_t bits[kSlots] = {};
    const int byte = (forward ? x : x - (kGroup - 1)) / kGroup;
    for (int k = 0; k < kGroup; ++k, x += dir) {
      noiseAt = (noiseAt + 1) % kNoisePeriod;
      const int threshold = noise[noiseAt];
      uint8_t s[kSlots];
      SampleResult r{};
      for (int i = 0; i < kSlots; ++i) {
        s[i] = dye.input[i][x];
        // The plain kernel treats samples of 1 and 2 as white.
        const bool counts = kSpaced ? s[i] != 0 : s[i] > 2;
        r.value[i] = counts ? static_cast<int16_t>(carry[i] + SampleValue(s[i])) : 0;
      }

      if (!kSpaced) {
        r.drops[SlotY] = DropsDownTo(r.value[SlotY], threshold);
        JointDrops<kMoves>(r.value, r.drops, threshold, kPlainPriority);
      } else {
        SpacedDrops<kMoves>(r, s, state, threshold);
      }
      FillFullInk(r, s);
      AddDropCodes(bits, r, x);
      CarryErrors<kSpaced>(dye, r, s, carry, x, dir);
      if (kSpaced) AdvanceDistances(dye, r, state, x, dir, forward ? x == count - 1 : x == 0);
    }
    for (int i = 0; i < kSlots; ++i) dye.out[i][byte] |= bits[i];
  }

  if (kSpaced) RelaxDistances(dye, count, forward);
}

}  // namespace

void ScatterSixDyeKernel(HalftonePlane* planes, uint16_t, const DyeRoles* roles) {
  kernels::WithMoves([&](auto moves) { SixDyeWalk<false, decltype(moves)::value>(planes, roles); });
}

void ScatterSixDyeSpacedKernel(HalftonePlane* planes, uint16_t, const DyeRoles* roles) {
  kernels::WithMoves([&](auto moves) { SixDyeWalk<true, decltype(moves)::value>(planes, roles); });
}

}  // namespace tarvisk
