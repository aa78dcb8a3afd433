// The previous straightforward form of the joint cyan/magenta kernels, kept
// for the tests only: sample by sample with plain branches on every decision.
// The optimized kernels in src/kernels/scatter_cyan_magenta.cpp must give the
// same bits and error rows for every input.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/records.h"

namespace kjtest {
namespace previous_cm {

using namespace tarvisk;

constexpr int kGroup = 8;        // samples per output byte
constexpr int kLookAhead = 16;   // a group is skipped only when this many samples are blank
constexpr int kNoiseLast = 255;  // last index of the threshold sequence
// Noise windows: a group reads eight consecutive thresholds from its position,
// so a left-to-right group never starts above 248 and a right-to-left group
// never below 7.
constexpr int kForwardNoiseMax = kNoiseArray - kGroup;  // 248
constexpr int kBackwardNoiseMin = kGroup - 1;           // 7

// Tone entry bytes.
constexpr int kBase = 0;
constexpr int kFractionA = 1;
constexpr int kStep = 2;
constexpr int kFractionB = 3;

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

// One colour's share of a sample: the error row keeps v >> 1 (an arithmetic
// shift, rounding toward minus infinity) and the next sample in scan order
// gets the rest, so the two shares always add up to v exactly.
inline int16_t SplitError(int16_t v, int16_t* row, int x) {
  const int16_t down = static_cast<int16_t>(v >> 1);
  row[x] = down;
  return static_cast<int16_t>(v - down);
}

struct ToneEntry {
  int base, fractionA, step, fractionB;
};
inline ToneEntry Entry(const uint8_t* tone, uint8_t s) {
  const uint8_t* e = tone + kToneEntryBytes * s;
  return {e[kBase], e[kFractionA], e[kStep], e[kFractionB]};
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

// One serpentine row.  The direction is a template argument so that, within
// a group, the k-th sample's position parity, bit and noise offset are
// constants: left to right the k-th sample sits at an odd position when k is
// odd; right to left (groups scanned from x0 + 7 down) when k is even.  Either
// way odd k takes fraction A and even k fraction B.
template <const Member& kMember, bool kForward>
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

    const uint8_t* cIn = r.cyanIn + x;
    const uint8_t* mIn = r.magentaIn + x;
    int16_t* cErr = r.cyanErr + x;
    int16_t* mErr = r.magentaErr + x;
    const int16_t* noise = r.noise + n;
    uint8_t cyanBits[3] = {0, 0, 0};
    uint8_t magentaBits[3] = {0, 0, 0};
#pragma GCC unroll 8
    for (int k = 0; k < kGroup; ++k) {
      const int at = k * dir;
      const uint8_t c = cIn[at];
      const uint8_t m = mIn[at];
      const ToneEntry ec = Entry(r.tone, c);
      const ToneEntry em = Entry(r.tone, m);
      const int16_t threshold = static_cast<int16_t>(noise[at] >> kMember.noiseShift);

      // A zero sample takes no part in the decision: its working value is
      // 0 and its incoming error is handed on untouched below.
      int16_t a = c != 0 ? static_cast<int16_t>(carryC + ((k & 1) ? ec.fractionA : ec.fractionB)) : int16_t{0};
      int16_t b = m != 0 ? static_cast<int16_t>(carryM + ((k & 1) ? em.fractionA : em.fractionB)) : int16_t{0};
      int levelC = ec.base;
      int levelM = em.base;
      const int16_t step = static_cast<int16_t>(b < a ? ec.step : em.step);
      const int16_t sum = static_cast<int16_t>(a + b);
      if (sum >= step) {
        // Dark enough for two dots: each colour is tested on its own.
        if (a >= threshold) {
          ++levelC;
          a = static_cast<int16_t>(a - ec.step);
        }
        if (b >= threshold) {
          ++levelM;
          b = static_cast<int16_t>(b - em.step);
        }
      } else if (sum >= threshold) {
        // One dot between them: the larger value takes it, magenta on a tie.
        if (b < a) {
          ++levelC;
          a = static_cast<int16_t>(a - step);
        } else {
          ++levelM;
          b = static_cast<int16_t>(b - step);
        }
      }
      if (c == 0) a = carryC;
      if (m == 0) b = carryM;

      // A zero sample never prints.
      const int printC = c != 0 ? levelC : 0;
      const int printM = m != 0 ? levelM : 0;
      const int bit = kForward ? 7 - k : k;
      for (int p = 0; p < kMember.bitPlanes; ++p) {
        cyanBits[p] |= static_cast<uint8_t>(((printC >> p) & 1) << bit);
        magentaBits[p] |= static_cast<uint8_t>(((printM >> p) & 1) << bit);
      }

      // The next sample starts from its own entry of the row above (read
      // before it is rewritten) plus this sample's right share; past the
      // last sample that read lands on the guard entry.
      const int16_t rightC = SplitError(a, cErr, at);
      const int16_t rightM = SplitError(b, mErr, at);
      carryC = static_cast<int16_t>(cErr[at + dir] + rightC);
      carryM = static_cast<int16_t>(mErr[at + dir] + rightM);
    }
    const int byte = low / kGroup;
    for (int p = 0; p < kMember.bitPlanes; ++p) {
      r.cyanOut[p][byte] |= cyanBits[p];
      r.magentaOut[p][byte] |= magentaBits[p];
    }
  }
}

template <const Member& kMember>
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
    CyanMagentaRow<kMember, true>(r, count, noiseStart);
  } else {
    CyanMagentaRow<kMember, false>(r, count, noiseStart);
  }
}

inline void ScatterCyanMagentaBinaryKernel(HalftonePlane* planes, uint16_t, const DyeRoles* roles) {
  CyanMagentaWalk<kBinary>(planes, roles);
}

inline void ScatterCyanMagentaFourLevelKernel(HalftonePlane* planes, uint16_t, const DyeRoles* roles) {
  CyanMagentaWalk<kFourLevel>(planes, roles);
}

inline void ScatterCyanMagentaEightLevelKernel(HalftonePlane* planes, uint16_t, const DyeRoles* roles) {
  CyanMagentaWalk<kEightLevel>(planes, roles);
}

}  // namespace previous_cm
}  // namespace kjtest
