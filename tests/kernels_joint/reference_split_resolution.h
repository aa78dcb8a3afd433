// The previous straightforward forms of ScatterPatternDoubleWidthKernel and
// CyanMagentaPairKernel, kept for the tests only: sample by sample with plain
// branches on the light test, the pair mode and the dot decisions (the black
// value put on its cells' scale first).  The optimized kernels in
// src/kernels/split_resolution.cpp must give the same cells, bits and error
// rows for every input.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/records.h"

namespace kjtest {
namespace previous_split {

using namespace tarvisk;

constexpr int kGroup = 8;
constexpr int kLookAhead = 16;
constexpr int kNoiseLast = 255;
constexpr int kForwardNoiseMax = kNoiseArray - kGroup;  // 248
constexpr int kBackwardNoiseMin = kGroup - 1;           // 7

constexpr int kBase = 0;
constexpr int kFractionA = 1;
constexpr int kStep = 2;

// Three-step quantiser: the value range in thirds, each third split once by
// the threshold t.  Level 0..3.
constexpr int kThird = 85;
constexpr int Quantise(int s, int t) {
  const int base = s <= kThird ? 0 : s <= 2 * kThird ? 1 : 2;
  const int remainder = s - base * kThird;
  return base + (remainder >= t ? 1 : 0);
}

// Serpentine frame of one row: count, direction, first sample, noise start.
struct Walk {
  int count;
  bool forward;
  int dir;
  int x;  // first scanned sample of the current group
  int n;  // noise position of the current group
};

inline Walk StartWalk(const HalftonePlane& p) {
  Walk w{};
  w.count = p.pixelCount & ~(kGroup - 1);  // whole groups only
  w.forward = p.rowParity == 1;
  w.dir = w.forward ? 1 : -1;
  w.x = w.forward ? 0 : w.count - 1;
  const int start = p.noiseIndex & kNoiseLast;
  w.n = w.forward ? start : (start + w.count - 1) & kNoiseLast;
  return w;
}

// Wraps the noise position so the group's eight thresholds stay in the table.
inline void WrapNoise(Walk& w) {
  if (w.forward) {
    if (w.n > kForwardNoiseMax) w.n = 0;
  } else {
    if (w.n < kBackwardNoiseMin) w.n = kNoiseLast;
  }
}

inline int GroupLow(const Walk& w) { return w.forward ? w.x : w.x - (kGroup - 1); }

// True when the group may be skipped: more than the look-ahead remains and
// the look-ahead samples from the group's first scanned sample are blank in
// every given row.
inline bool SkipGroup(const Walk& w, const uint8_t* a, const uint8_t* b) {
  const int remaining = w.forward ? w.count - w.x : w.x + 1;
  if (remaining <= kLookAhead) return false;
  const int first = w.forward ? w.x : w.x - (kLookAhead - 1);
  uint64_t v[2];
  std::memcpy(v, a + first, sizeof v);
  uint64_t any = v[0] | v[1];
  if (b != nullptr) {
    std::memcpy(v, b + first, sizeof v);
    any |= v[0] | v[1];
  }
  return any == 0;
}

inline void Advance(Walk& w) {
  w.n += kGroup * w.dir;
  w.x += kGroup * w.dir;
}

// Matrix threshold of the k-th scanned sample: the row's entries are used by
// position within the group in both directions (with the 8-column matrix,
// entry last - k of a right-to-left group is the entry of the sample's
// position).
inline int MatrixThreshold(const uint8_t* row, int last, int k, bool forward) {
  return forward ? row[k] : row[last - k];
}

// Black cells: sample x owns bits 7 - 2(x mod 4) (left) and 6 - 2(x mod 4)
// (right) of byte x div 4 in each of the two black output rows.
constexpr int kCellsPerByte = 4;
inline int CellShift(int x) { return 6 - 2 * (x & (kCellsPerByte - 1)); }
constexpr uint8_t kCellLeft = 0b10;
constexpr uint8_t kCellRight = 0b01;

// Pair mode table: 16 rows (magenta >> 4) of 16 columns (cyan >> 4).
constexpr int kModeColumns = 16;

// 2 x 2 black cell of each level: {upper row, lower row}.  Level 2 puts its
// two dots on the diagonal, upper left and lower right.
struct Cell {
  uint8_t upper, lower;
};
constexpr Cell kCell[4] = {
    {0, 0},
    {kCellLeft, 0},
    {kCellLeft, kCellRight},
    {kCellLeft | kCellRight, kCellLeft | kCellRight},
};

// The black value on the cells' own scale: the cells of levels 0..3 print 0,
// 1, 2 and 4 of their four dots, so the level coordinate u (85 per level)
// whose cells print s / 255 is 4s / 3 up to half ink and 85 + 2s / 3 above,
// rounded to the nearest.
inline int CellScale(int s) { return 2 * s <= 255 ? (8 * s + 3) / 6 : (2 * s + 255 + 1) / 3; }

inline void ScatterPatternDoubleWidthKernel(HalftonePlane* planes, uint16_t index, const DyeRoles*) {
  HalftonePlane& p = planes[index];
  Walk w = StartWalk(p);
  if (w.count == 0) return;
  int16_t* err = p.errorRow;
  const uint8_t* in = p.input;
  const uint8_t* tone = p.toneTable;
  const int16_t* noise = p.noiseTable;
  int16_t carry = err[w.x];
  err[w.x] = 0;

  for (int g = 0; g < w.count / kGroup; ++g) {
    WrapNoise(w);
    const int low = GroupLow(w);
    if (SkipGroup(w, in, nullptr)) {
      std::fill(err + low, err + low + kGroup, int16_t{0});
      carry = 0;
      Advance(w);
      continue;
    }
    uint8_t upper[2] = {0, 0};
    uint8_t lower[2] = {0, 0};
    for (int k = 0; k < kGroup; ++k) {
      const int x = w.x + k * w.dir;
      const int s = in[x];
      const int u = CellScale(s);
      int16_t v = carry;
      int level;
      if (s <= kThird) {
        // Light values are diffused; a zero sample still takes its fraction
        // and can print from the carried error.
        const uint8_t* e = tone + kToneEntryBytes * u;
        level = e[kBase];
        v = static_cast<int16_t>(v + e[kFractionA]);
        if (v >= static_cast<int16_t>(noise[w.n + k * w.dir] >> 1)) {
          ++level;
          v = static_cast<int16_t>(v - e[kStep]);
        }
        // The halved value goes both down and along the row, so an odd value
        // loses one unit.
        v = static_cast<int16_t>(v >> 1);
      } else {
        // Darker values come from the matrix and drop the error that reached
        // them: the chain is cut here.
        level = Quantise(u, MatrixThreshold(p.matrixRow, p.matrixLast, k, w.forward));
        v = 0;
      }
      err[x] = v;
      carry = static_cast<int16_t>(err[x + w.dir] + v);

      const Cell cell = kCell[std::min(level, 3)];
      const int half = (x - low) / kCellsPerByte;
      upper[half] |= static_cast<uint8_t>(cell.upper << CellShift(x));
      lower[half] |= static_cast<uint8_t>(cell.lower << CellShift(x));
    }
    const int byte = low / kCellsPerByte;
    for (int h = 0; h < 2; ++h) {
      p.out0[byte + h] |= upper[h];
      p.out1[byte + h] |= lower[h];
    }
    Advance(w);
  }
}

inline void CyanMagentaPairKernel(HalftonePlane* planes, uint16_t, const DyeRoles* roles) {
  HalftonePlane& cp = planes[roles->role[RoleCyan]];
  HalftonePlane& mp = planes[roles->role[RoleMagenta]];
  const HalftonePlane& kp = planes[roles->role[RoleBlack]];
  Walk w = StartWalk(cp);
  if (w.count == 0) return;

  const uint8_t* cIn = cp.input;
  const uint8_t* mIn = mp.input;
  int16_t* cErr = cp.errorRow;
  int16_t* mErr = mp.errorRow;
  const uint8_t* tone = cp.toneTable;  // used for both colours
  const int16_t* noise = cp.noiseTable;
  // Modes by (magenta high nibble, cyan high nibble); without a table both
  // colours are quantised by the matrix.
  const uint8_t* modes = cp.pairModeTable;
  const int last = cp.matrixLast;
  // The lower black row as the black kernel has written it for this output
  // row.  Only the cells the black plane halftoned are looked at.
  const uint8_t* blackLower = kp.out1;
  const int blackCells = blackLower != nullptr ? (kp.pixelCount & ~(kGroup - 1)) : 0;

  int16_t kc = cErr[w.x];
  int16_t km = mErr[w.x];
  cErr[w.x] = 0;
  mErr[w.x] = 0;

  for (int g = 0; g < w.count / kGroup; ++g) {
    WrapNoise(w);
    const int low = GroupLow(w);
    if (SkipGroup(w, cIn, mIn)) {
      std::fill(cErr + low, cErr + low + kGroup, int16_t{0});
      std::fill(mErr + low, mErr + low + kGroup, int16_t{0});
      kc = 0;
      km = 0;
      Advance(w);
      continue;
    }
    uint8_t bits[4] = {0, 0, 0, 0};  // cyan low, cyan high, magenta low, magenta high
    for (int k = 0; k < kGroup; ++k) {
      const int x = w.x + k * w.dir;
      const int c = cIn[x];
      const int m = mIn[x];
      const uint8_t* ec = tone + kToneEntryBytes * c;
      const uint8_t* em = tone + kToneEntryBytes * m;
      // Half threshold: the noise value shifted right once.
      const int16_t h = static_cast<int16_t>(noise[w.n + k * w.dir] >> 1);
      const int tc = MatrixThreshold(cp.matrixRow, last, k, w.forward);
      const int tm = MatrixThreshold(mp.matrixRow, last, k, w.forward);

      const bool blackDot =
          x < blackCells && ((blackLower[x / kCellsPerByte] >> CellShift(x)) & kCellRight) != 0;
      const int mode = blackDot || modes == nullptr ? 0 : modes[kModeColumns * (m >> 4) + (c >> 4)];

      int levelC;
      int levelM;
      int16_t dc = 0;
      int16_t dm = 0;
      switch (mode) {
        case 1:  // cyan diffused, magenta by the matrix
          levelM = Quantise(m, tm);
          levelC = ec[kBase];
          kc = static_cast<int16_t>(kc + ec[kFractionA]);
          if (kc >= h) {
            ++levelC;
            kc = static_cast<int16_t>(kc - ec[kStep]);
          }
          dc = static_cast<int16_t>(kc >> 1);
          break;
        case 2:  // cyan by the matrix, magenta diffused
          levelC = Quantise(c, tc);
          levelM = em[kBase];
          km = static_cast<int16_t>(km + em[kFractionA]);
          if (km >= h) {
            ++levelM;
            km = static_cast<int16_t>(km - em[kStep]);
          }
          dm = static_cast<int16_t>(km >> 1);
          break;
        case 3: {  // both diffused jointly
          levelC = ec[kBase];
          levelM = em[kBase];
          int16_t a = c != 0 ? static_cast<int16_t>(kc + ec[kFractionA]) : int16_t{0};
          int16_t b = m != 0 ? static_cast<int16_t>(km + em[kFractionA]) : int16_t{0};
          if (c != 0 || m != 0) {
            const int16_t q = b < a ? int16_t{ec[kStep]} : int16_t{em[kStep]};
            const int16_t sum = static_cast<int16_t>(a + b);
            if (sum >= q) {
              if (a >= h) {
                ++levelC;
                a = static_cast<int16_t>(a - ec[kStep]);
              }
              if (b >= h) {
                ++levelM;
                b = static_cast<int16_t>(b - em[kStep]);
              }
            } else if (sum >= h) {
              // Only the larger fires; magenta on a tie.
              if (b < a) {
                ++levelC;
                a = static_cast<int16_t>(a - ec[kStep]);
              } else {
                ++levelM;
                b = static_cast<int16_t>(b - em[kStep]);
              }
            }
          }
          // A zero colour passes its carry on halved.
          dc = static_cast<int16_t>((c == 0 ? kc : a) >> 1);
          dm = static_cast<int16_t>((m == 0 ? km : b) >> 1);
          break;
        }
        default:  // mode 0, and any entry outside 0..3: both by the matrix
          levelC = Quantise(c, tc);
          levelM = Quantise(m, tm);
          break;
      }

      // The halved error goes down and along the row; a colour quantised by
      // the matrix passes none on.
      cErr[x] = dc;
      mErr[x] = dm;
      kc = static_cast<int16_t>(cErr[x + w.dir] + dc);
      km = static_cast<int16_t>(mErr[x + w.dir] + dm);

      const int bit = 7 - (x & (kGroup - 1));
      bits[0] |= static_cast<uint8_t>((levelC & 1) << bit);
      bits[1] |= static_cast<uint8_t>(((levelC >> 1) & 1) << bit);
      bits[2] |= static_cast<uint8_t>((levelM & 1) << bit);
      bits[3] |= static_cast<uint8_t>(((levelM >> 1) & 1) << bit);
    }
    const int byte = low / kGroup;
    cp.out0[byte] |= bits[0];
    cp.out1[byte] |= bits[1];
    mp.out0[byte] |= bits[2];
    mp.out1[byte] |= bits[3];
    Advance(w);
  }
}

}  // namespace previous_split
}  // namespace kjtest
