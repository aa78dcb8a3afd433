// The previous straightforward form of SpacedScatterBinaryKernel, kept for the
// tests only: position by position with plain branches on the faint test,
// the partner test and the dot decision.  The optimized kernel in
// src/kernels/spaced_scatter.cpp must give the same bits, error rows and
// distance rows for every input.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/records.h"
#include "kernels/row_helpers.h"

namespace tarvisk::spacing_test {
namespace previous_spaced {

using namespace tarvisk;


// Error shares in sixteenths: to the next position, and to the positions
// below left, below and below right in the next row.
struct SpacingWeights {
  int16_t right, belowLeft, below, belowRight;
};
constexpr SpacingWeights kPlainWeights{7, 3, 5, 1};
constexpr SpacingWeights kPartnerWeights{8, 2, 4, 2};
static_assert(kPlainWeights.right + kPlainWeights.belowLeft + kPlainWeights.below + kPlainWeights.belowRight == 16);
static_assert(kPartnerWeights.right + kPartnerWeights.belowLeft + kPartnerWeights.below + kPartnerWeights.belowRight ==
              16);

// Distances are in eighths of a position.
constexpr int kDistanceStep = 8;
constexpr int kDistanceMax = 128;
constexpr int kBlankDistance = 72;  // written for blank groups: nine positions
constexpr int kBlankDistanceLimit = kBlankDistance - 1;

constexpr int16_t kFaintThreshold = 400;  // samples too light to be added print only on carried error
constexpr int kFaintBinary = 3;           // two levels: s < 3 is faint
constexpr int kFaintMultiLevel = 2;       // several levels: s < 2 is faint
constexpr int kHighlightLimit = 48;       // partner dots count only below this value
constexpr int kPartnerScaleLimit = 128;   // above it a paired plane scales the noise by s / 64
constexpr int kFullInk = 255;             // prints a dot whatever the threshold and the carried error

constexpr int kGroup = 8;
constexpr int kNoiseWrap = 248;  // the noise position restarts at 0 past this

// The three arrays of the noise table: thresholds, partner limits, spacing rules.
struct SpacingNoise {
  const int16_t* threshold;
  const int16_t* partnerLimit;
  const int16_t* spacing;

  explicit SpacingNoise(const int16_t* table)
      : threshold(table), partnerLimit(table + kNoiseArray), spacing(table + 2 * kNoiseArray) {}

  // Spacing term of rule i at running distance w: gain (high byte) times the
  // shortfall against the target distance (low byte), in eighths.  Positive
  // (a higher threshold) while w is below the target.
  int16_t Term(int i, int w) const {
    const uint16_t rule = static_cast<uint16_t>(spacing[i]);
    const int gain = rule >> 8;
    const int target = rule & 0xFF;
    return static_cast<int16_t>(static_cast<int16_t>(gain * (target - w)) >> 3);
  }
};

using kernels::AllZero16;
using kernels::Add16;

// Error and distance state of one row walk.  `next` holds, in sixteenths and
// 16 bits, what the next position receives from the left and from above: the
// right share of the previous position plus the error the previous row left
// at the next position.  Its arithmetic shift by 4 is the incoming error.
struct SpacingWalk {
  int16_t* error;
  uint8_t* distance;
  int16_t next;
  int w;  // running distance to the last dot

  int16_t Incoming() const { return static_cast<int16_t>(next >> 4); }

  void Dot(int j) {
    distance[j] = 0;
    w = kDistanceStep;
  }

  // A dot of the lowest level band counts as a little nearer when the row
  // above had a dot diagonally ahead or straight above.
  void LowBandDot(int j) {
    int nw = kDistanceStep;
    if (distance[j + 1] == 0) nw -= 4;
    if (distance[j] == 0) nw -= 2;
    distance[j] = 0;
    w = nw;
  }

  // distance[j + 1] still holds the previous row's value here: the diagonal
  // step upwards to the right.
  void NoDot(int j) {
    if (w >= kDistanceMax) {
      distance[j] = kDistanceMax;
      w = kDistanceMax;
    } else {
      distance[j] = static_cast<uint8_t>(w);
      w += kDistanceStep;
    }
    if (distance[j + 1] < w) w = distance[j + 1] + kDistanceStep;
  }

  template <const SpacingWeights& kW>
  void Spread(int j, int16_t e) {
    const int16_t old = error[j + 1];
    error[j - 1] = Add16(error[j - 1], kW.belowLeft * e);
    error[j] = Add16(error[j], kW.below * e);
    error[j + 1] = static_cast<int16_t>(kW.belowRight * e);
    next = Add16(old, kW.right * e);
  }

  // A blank group of n positions from j0: nothing carried into the next
  // group, the running distance restarts from the entry after the group.
  void Blank(int j0, int n) {
    for (int k = 0; k < n; ++k) {
      distance[j0 + k] = kBlankDistance;
      error[j0 + k] = 0;
    }
    next = 0;
  }

  static int Restart(int after) { return after > kBlankDistanceLimit ? kBlankDistance : after + kDistanceStep; }

  // After the row: make every dot visible to the positions left of it.
  void BackwardPass(int positions) {
    for (int j = positions - 1; j >= 1; --j) {
      if (distance[j] < distance[j - 1]) distance[j - 1] = static_cast<uint8_t>(distance[j] + kDistanceStep);
    }
  }
};

// The partner plane's samples and distances, when the pairing handed over
// rows that cover this plane's span; otherwise the partner counts as having
// no dots near (its weights still apply).
struct PartnerView {
  const uint8_t* input = nullptr;
  const uint8_t* distance = nullptr;
};

inline PartnerView FindPartner(const HalftonePlane* planes, const HalftonePlane& p) {
  PartnerView view;
  if (p.partnerInput == nullptr || p.partnerDistanceRow == nullptr || p.partner >= kGroupCount) return view;
  const HalftonePlane& other = planes[p.partner];
  if (other.startPixel != p.startPixel || other.pixelCount < p.pixelCount || other.squarePixels != p.squarePixels)
    return view;
  view.input = p.partnerInput;
  view.distance = p.partnerDistanceRow;
  return view;
}

template <bool kHalf, bool kPaired>
inline void SpacedBinaryRow(const HalftonePlane& p, const PartnerView& partner) {
  static constexpr const SpacingWeights& kW = kPaired ? kPartnerWeights : kPlainWeights;
  constexpr int kPositions = kHalf ? kGroup / 2 : kGroup;
  const int count = p.pixelCount & ~(kGroup - 1);
  const uint8_t* in = p.input;
  uint8_t* out = p.secondRow ? p.out1 : p.out0;
  const uint8_t* row = p.secondRow ? p.matrixRowAlt : p.matrixRow;
  const int period = p.matrixLast + 1;
  int column = kHalf ? (p.matrixPhase + p.startPixel) % period : 0;
  const SpacingNoise noise(p.noiseTable);
  const uint8_t* partnerDistance = kPaired ? partner.distance : nullptr;

  SpacingWalk walk{p.errorRow, p.distanceRow, p.errorRow[0], p.distanceRow[0]};
  walk.error[0] = 0;
  int u = p.noiseIndex & 0xFF;

  for (int x0 = 0; x0 < count; x0 += kGroup) {
    if (u > kNoiseWrap) u = 0;
    if (kHalf && column >= period) column = 0;
    const int j0 = kHalf ? x0 / 2 : x0;
    if (count - x0 > 2 * kGroup && AllZero16(in + x0)) {
      walk.Blank(j0, kPositions);
      const int after = walk.distance[j0 + kPositions];
      if (partnerDistance != nullptr) {
        walk.w = SpacingWalk::Restart(partnerDistance[j0 + kPositions]);
        if (after < walk.w) walk.w = after + kDistanceStep;
      } else {
        walk.w = SpacingWalk::Restart(after);
      }
    } else {
      uint8_t bits = 0;
      for (int k = 0; k < kPositions; ++k) {
        const int x = kHalf ? x0 + 2 * k : x0 + k;
        const int j = j0 + k;
        const int s = in[x];
        const int16_t incoming = walk.Incoming();
        int16_t h;
        int16_t val;
        if (s < kFaintBinary) {
          h = kFaintThreshold;
          val = incoming;
        } else {
          h = noise.threshold[u + k];
          val = Add16(s, incoming);
          if (kPaired && s > kPartnerScaleLimit) {
            h = static_cast<int16_t>((s * h) >> 6);
          } else {
            if (kPaired && partnerDistance != nullptr) {
              const int l = partner.input[x];
              if (l != 0 && s < kHighlightLimit && (l < s || noise.partnerLimit[s] >= l) &&
                  partnerDistance[j] < walk.w) {
                walk.w = partnerDistance[j] + kDistanceStep;
                if (walk.w > kDistanceMax) walk.w = kDistanceMax;
              }
            }
            h = Add16(h, noise.Term(s, walk.w));
          }
        }
        int16_t e;
        if (val >= h || s == kFullInk) {
          bits |= static_cast<uint8_t>(0x80 >> (x - x0));
          e = Add16(val, -255);
          walk.Dot(j);
        } else {
          e = val;
          walk.NoDot(j);
        }
        walk.Spread<kW>(j, e);
        if (kHalf && in[x + 1] >= row[column + k]) bits |= static_cast<uint8_t>(0x80 >> (x + 1 - x0));
      }
      out[x0 / kGroup] |= bits;
    }
    u += kPositions;
    if (kHalf) column += kPositions;
  }
  walk.BackwardPass(kHalf ? count / 2 : count);
}

inline bool HasRows(const HalftonePlane& p) {
  return p.pixelCount >= kGroup && p.input != nullptr && p.noiseTable != nullptr && p.errorRow != nullptr &&
         p.distanceRow != nullptr;
}


inline void SpacedScatterBinaryKernel(HalftonePlane* planes, uint16_t index, const DyeRoles* /*roles*/) {
  const HalftonePlane& p = planes[index];
  if (!HasRows(p) || (p.secondRow ? p.out1 : p.out0) == nullptr) return;
  const bool half = p.squarePixels == 0;
  if (half && (p.secondRow ? p.matrixRowAlt : p.matrixRow) == nullptr) return;
  if (p.paired == 1) {
    const PartnerView partner = FindPartner(planes, p);
    if (half)
      SpacedBinaryRow<true, true>(p, partner);
    else
      SpacedBinaryRow<false, true>(p, partner);
  } else {
    if (half)
      SpacedBinaryRow<true, false>(p, PartnerView{});
    else
      SpacedBinaryRow<false, false>(p, PartnerView{});
  }
}

}  // namespace previous_spaced
}  // namespace tarvisk::spacing_test
