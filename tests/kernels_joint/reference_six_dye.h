// The previous straightforward form of ScatterSixDyeKernel and
// ScatterSixDyeSpacedKernel, kept for the tests only: sample by sample, dye
// by dye, with the drop loops and branches as first written (a full sample
// worth two drops, no more than two drops per dye and sample).  The optimized
// kernels in src/kernels/scatter_six_dye.cpp must give the same drop codes,
// error rows and distance rows for every input.
#pragma once

#include <algorithm>
#include <cstdint>

#include "core/records.h"

namespace kjtest {
namespace previous_six_dye {

using namespace tarvisk;


constexpr int kGroup = 4;          // samples per output byte (two bits each)
constexpr int kNoisePeriod = 255;  // the threshold index runs 1, 2, ... 254, 0, 1, ...
constexpr int kDrop = 128;         // value one drop takes away
constexpr int kMaxDrops = 2;       // a sample's two halves
constexpr int kJointRise = 16;     // joint threshold rise per drop handed out
constexpr int kDistanceMax = 255;  // distance states saturate here

// Below and above these sums the spaced kernel leaves the joint decision.
// 48 and 512 in sample units, scaled as the values are.
constexpr int kSparseSum = 48;
constexpr int kDenseSum = 514;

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

// A full sample is two drops: 255 counts as 256, the rest scaled and rounded.
inline int SampleValue(int s) { return (s * 256 * 2 + 255) / (2 * 255); }

// Number of drops that bring value down to at most limit, 128 at a time
// (the count of "while limit < value: value -= 128"), and the value left.
// No more drops than the two halves of a sample.
inline int DropsDownTo(int& value, int limit) {
  int drops = 0;
  while (limit < value && drops < kMaxDrops) {
    value -= kDrop;
    ++drops;
  }
  return drops;
}

// The joint decision: while the threshold stays below the sum of the five
// values, the largest value (first in priority order on a tie) takes a drop
// and the threshold rises; when the largest has both halves inked already
// the sample is done.  The loop runs in 32 bits so it always ends.
inline void JointDrops(int (&value)[kSlots], int (&drops)[kSlots], int threshold, const Slot (&order)[kJoint]) {
  int sum = 0;
  for (int i = 0; i < kJoint; ++i) sum += value[i];
  while (threshold < sum) {
    Slot best = order[0];
    for (int i = 1; i < kJoint; ++i) {
      if (value[order[i]] > value[best]) best = order[i];
    }
    if (drops[best] >= kMaxDrops) break;
    value[best] -= kDrop;
    ++drops[best];
    sum -= kDrop;
    threshold += kJointRise;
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

template <bool kSpaced>
inline void SixDyeWalk(HalftonePlane* planes, const DyeRoles* roles) {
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
        JointDrops(r.value, r.drops, threshold, kPlainPriority);
      } else {
        r.drops[SlotY] = DropsDownTo(r.value[SlotY], SpacingThreshold(s[SlotY], state[SlotY]));
        int sum = 0;
        for (int i = 0; i < kJoint; ++i) sum += r.value[i];
        if (sum >= kDenseSum) {
          // Dense: every dye against its own spacing threshold.
          for (int i = 0; i < kJoint; ++i) r.drops[i] = DropsDownTo(r.value[i], SpacingThreshold(s[i], state[i]));
        } else if (sum > kSparseSum) {
          JointDrops(r.value, r.drops, threshold, kSpacedPriority);
        } else {
          // Sparse: the nearest drop of any of the five sets one threshold;
          // a drop goes only to a largest value that is clear of its own
          // last drop.  The threshold rises whether or not one qualified.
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
      // Full ink prints both drops whatever the hand-out decided: a drop
      // missed there is never made up, as no sample holds more than two.
      for (int i = 0; i < kSlots; ++i) {
        const int missing = s[i] == 255 ? kMaxDrops - r.drops[i] : 0;
        r.value[i] -= missing * kDrop;
        r.drops[i] += missing;
      }

      // Drop codes.  A single drop of magenta, cyan, light magenta and light
      // cyan (in this order) alternates between the halves, starting on the
      // right when black took a single (left) drop.
      const int shift = 6 - 2 * (x & (kGroup - 1));
      bits[SlotK] |= static_cast<uint8_t>(BlackCode(r.drops[SlotK]) << shift);
      bits[SlotY] |= static_cast<uint8_t>(YellowCode(r.drops[SlotY]) << shift);
      bool right = r.drops[SlotK] == 1;
      for (Slot i : {SlotM, SlotC, SlotLightM, SlotLightC}) {
        uint8_t code = kNone;
        if (r.drops[i] >= 2) {
          code = kBoth;
        } else if (r.drops[i] == 1) {
          code = right ? kRight : kLeft;
          right = !right;
        }
        bits[i] |= static_cast<uint8_t>(code << shift);
      }

      // Errors: half down (arithmetic shift), the rest to the next sample.
      // A dye whose sample did not count hands on its incoming error.
      for (int i = 0; i < kSlots; ++i) {
        const bool counts = kSpaced ? s[i] != 0 : s[i] > 2;
        const int16_t e = counts ? static_cast<int16_t>(r.value[i]) : carry[i];
        const int16_t down = static_cast<int16_t>(e >> 1);
        dye.error[i][x] = down;
        carry[i] = static_cast<int16_t>(dye.error[i][x + dir] + (e - down));
      }

      if (kSpaced) {
        const bool last = forward ? x == count - 1 : x == 0;
        for (int i = 0; i < kSlots; ++i) {
          uint8_t* d = dye.distance[i];
          if (r.drops[i] > 0) {
            d[x] = 0;
            state[i] = 1;
          } else {
            d[x] = static_cast<uint8_t>(state[i]);
            state[i] = std::min(state[i] + 1, kDistanceMax);
          }
          // The row above may hold a nearer drop at the next sample.  After
          // the last sample there is no next one (and no entry before 0).
          if (!last && d[x + dir] < state[i]) state[i] = d[x + dir] + 1;
        }
      }
    }
    for (int i = 0; i < kSlots; ++i) dye.out[i][byte] |= bits[i];
  }

  if (kSpaced) {
    // One relaxation pass against the direction of travel carries each drop's
    // nearness back over the samples already passed.
    for (int i = 0; i < kSlots; ++i) {
      uint8_t* d = dye.distance[i];
      if (forward) {
        for (int p = count - 1; p >= 1; --p) {
          if (d[p] < d[p - 1]) d[p - 1] = static_cast<uint8_t>(d[p] + 1);
        }
      } else {
        for (int p = 0; p <= count - 2; ++p) {
          if (d[p] < d[p + 1]) d[p + 1] = static_cast<uint8_t>(d[p] + 1);
        }
      }
    }
  }
}

inline void ScatterSixDyeKernel(HalftonePlane* planes, uint16_t, const DyeRoles* roles) {
  SixDyeWalk<false>(planes, roles);
}

inline void ScatterSixDyeSpacedKernel(HalftonePlane* planes, uint16_t, const DyeRoles* roles) {
  SixDyeWalk<true>(planes, roles);
}

}  // namespace previous_six_dye
}  // namespace kjtest
