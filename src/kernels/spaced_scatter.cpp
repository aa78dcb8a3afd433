// Dot-spacing error diffusion: Floyd-Steinberg weights in sixteenths, with a
// threshold that grows while the sample is close to the nearest dot already
// printed, so that light tones come out as evenly spaced single dots.  The
// distance to the nearest dot is kept per position in the plane's distance
// row (eighths of a position) and carried from row to row.  Paired cyan and
// magenta planes also count the partner's dots in highlights.  Both kernels
// always scan left to right.
#include <cstdint>
#include <cstring>

#include "kernels/conditional_moves.h"
#include "kernels/kernels.h"
#include "kernels/row_helpers.h"

namespace tarvisk {
namespace {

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

// Full ink prints the top level at every position, whatever the threshold and
// the carried error.  It cannot print more than every dot, so an error it
// left unprinted would never be paid back: a scaled threshold above 255, or
// the negative error carried out of a tint, would stay as holes in a solid.
// The error passed on is the ordinary one of the top level.
constexpr int kFullInk = 255;
constexpr int16_t kFullInkThreshold = INT16_MIN;  // every value meets it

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

PartnerView FindPartner(const HalftonePlane* planes, const HalftonePlane& p) {
  PartnerView view;
  if (p.partnerInput == nullptr || p.partnerDistanceRow == nullptr || p.partner >= kGroupCount) return view;
  const HalftonePlane& other = planes[p.partner];
  if (other.startPixel != p.startPixel || other.pixelCount < p.pixelCount || other.squarePixels != p.squarePixels)
    return view;
  view.input = p.partnerInput;
  view.distance = p.partnerDistanceRow;
  return view;
}

// ---- The two-level row, branch-free ------------------------------------------
//
// Whether a position fires is as random as the noise, and in highlights so is
// the partner test and the step of the running distance: as branches these
// miss about every other time.  So each position computes every outcome up
// front and picks by conditional moves.  The compiler turns plain selects
// back into branches in a loop this busy (kernels/conditional_moves.h).

using kernels::FireMoves;
using kernels::MoveIf;
using kernels::MoveIfLess;

// After the row: make every dot visible to the positions left of it, as
// SpacingWalk::BackwardPass does.  The value just written is kept in a
// register instead of being read back from the row: the read after the store
// made every position wait for the store, a third of the kernel's time.
template <bool kMoves>
inline void SpreadDotsLeft(uint8_t* distance, int positions) {
  if (positions < 1) return;
  int right = distance[positions - 1];
  for (int j = positions - 1; j >= 1; --j) {
    int left = distance[j - 1];
    MoveIfLess<kMoves>(right, left, left, static_cast<uint8_t>(right + kDistanceStep));
    distance[j - 1] = static_cast<uint8_t>(left);  // unchanged where no dot is nearer
    right = left;
  }
}

template <bool kHalf, bool kPaired, bool kMoves>
void SpacedBinaryRow(const HalftonePlane& p, const PartnerView& partner) {
  static constexpr const SpacingWeights& kW = kPaired ? kPartnerWeights : kPlainWeights;
  constexpr int kPositions = kHalf ? kGroup / 2 : kGroup;
  constexpr int kStride = kHalf ? 2 : 1;  // contone samples per diffused position
  const int count = p.pixelCount & ~(kGroup - 1);
  const uint8_t* in = p.input;
  uint8_t* out = p.secondRow ? p.out1 : p.out0;
  const uint8_t* row = p.secondRow ? p.matrixRowAlt : p.matrixRow;
  const int period = p.matrixLast + 1;
  int column = kHalf ? (p.matrixPhase + p.startPixel) % period : 0;
  const SpacingNoise noise(p.noiseTable);
  // The partner's rows belong to another plane: they never overlap this
  // plane's error or distance row.
  const uint8_t* partnerDistance = kPaired ? partner.distance : nullptr;
  const uint8_t* partnerInput = kPaired ? partner.input : nullptr;

  // The rows are walked through locals: the distance row is bytes, and a
  // store through it would otherwise make the compiler reload everything.
  int16_t* const error = p.errorRow;
  uint8_t* const distance = p.distanceRow;
  int16_t next = error[0];  // right share plus the entry ahead, sixteenths
  error[0] = 0;
  int w = distance[0];  // running distance to the last dot
  int u = p.noiseIndex & 0xFF;

  for (int x0 = 0; x0 < count; x0 += kGroup) {
    if (u > kNoiseWrap) u = 0;
    if (kHalf && column >= period) column = 0;
    const int j0 = kHalf ? x0 / 2 : x0;
    if (count - x0 > 2 * kGroup && AllZero16(in + x0)) {
      for (int k = 0; k < kPositions; ++k) {
        distance[j0 + k] = kBlankDistance;
        error[j0 + k] = 0;
      }
      next = 0;
      const int after = distance[j0 + kPositions];
      if (partnerDistance != nullptr) {
        w = SpacingWalk::Restart(partnerDistance[j0 + kPositions]);
        if (after < w) w = after + kDistanceStep;
      } else {
        w = SpacingWalk::Restart(after);
      }
    } else {
      // What the group reads from the previous row, taken before the group
      // writes anything: the error entry ahead of each position and the
      // distance diagonally ahead.
      int16_t ahead[kPositions];
      int aheadDistance[kPositions];
      for (int k = 0; k < kPositions; ++k) {
        ahead[k] = error[j0 + k + 1];
        aheadDistance[k] = distance[j0 + k + 1];
      }
      // Every position adds to the entries below left and below and sets the
      // one below right.  The two entries still open are kept here and each
      // stored once it is complete.
      int16_t belowLeft = error[j0 - 1];
      int16_t below = error[j0];
      unsigned fires = 0;  // scan order, first position in bit kPositions - 1
      for (int k = 0; k < kPositions; ++k) {
        const int x = x0 + kStride * k;
        const int j = j0 + k;
        const int s = in[x];
        const bool faint = s < kFaintBinary;
        // Faint samples and full ink have fixed thresholds, taken by one move
        // (one unsigned compare finds both: s below kFaintBinary or at kFullInk).
        const bool fixed = static_cast<unsigned>(s - kFaintBinary) > static_cast<unsigned>(kFullInk - 1 - kFaintBinary);
        int fixedThreshold = kFullInkThreshold;
        MoveIfLess<kMoves>(s, kFaintBinary, fixedThreshold, kFaintThreshold);
        const int16_t t = noise.threshold[u + k];
        if (kPaired && partnerDistance != nullptr) {
          // A partner dot nearer than the own one counts in highlights.
          const int l = partnerInput[x];
          const bool counts = !faint && s < kHighlightLimit && l != 0 && (l < s || noise.partnerLimit[s] >= l);
          const int pd = partnerDistance[j];
          int nearer = w;
          MoveIfLess<kMoves>(pd, w, nearer, pd + kDistanceStep > kDistanceMax ? kDistanceMax : pd + kDistanceStep);
          MoveIf<kMoves>(counts, w, nearer);
        }
        int h = Add16(t, noise.Term(s, w));
        if (kPaired) MoveIf<kMoves>(s > kPartnerScaleLimit, h, static_cast<int16_t>((s * t) >> 6));
        MoveIf<kMoves>(fixed, h, fixedThreshold);
        const int16_t val = Add16(faint ? 0 : s, next >> 4);

        // No dot: the position keeps the running distance (capped), which
        // then grows by a step, or restarts from the previous row's distance
        // ahead when that is nearer.  A dot: distance 0, running distance 8.
        int d = w >= kDistanceMax ? kDistanceMax : w;
        int grown = w + kDistanceStep;
        MoveIfLess<kMoves>(kDistanceMax - 1, w, grown, kDistanceMax);
        MoveIfLess<kMoves>(aheadDistance[k], grown, grown, aheadDistance[k] + kDistanceStep);
        int e = val;
        const bool fire = FireMoves<kMoves>(val, static_cast<int16_t>(h), e, Add16(val, -255), grown, kDistanceStep, d, 0);
        w = grown;
        distance[j] = static_cast<uint8_t>(d);
        fires = 2 * fires + fire;

        error[j - 1] = Add16(belowLeft, kW.belowLeft * e);
        belowLeft = Add16(below, kW.below * e);
        below = static_cast<int16_t>(kW.belowRight * e);
        next = Add16(ahead[k], kW.right * e);
      }
      error[j0 + kPositions - 1] = belowLeft;
      error[j0 + kPositions] = below;

      unsigned bits = fires;
      if (kHalf) {
        // Diffused samples sit at the even positions (bits 7, 5, 3, 1); the
        // odd samples follow the matrix alone.
        bits = 0;
        for (int k = 0; k < kPositions; ++k) {
          bits |= ((fires >> (kPositions - 1 - k)) & 1u) << (7 - 2 * k);
          bits |= unsigned(in[x0 + 2 * k + 1] >= row[column + k]) << (6 - 2 * k);
        }
      }
      out[x0 / kGroup] |= static_cast<uint8_t>(bits);
    }
    u += kPositions;
    if (kHalf) column += kPositions;
  }
  SpreadDotsLeft<kMoves>(distance, kHalf ? count / 2 : count);
}

// Level rules of the multi-level kernel, one per level count.
template <int kLevels>
struct LevelRule;

template <>
struct LevelRule<3> {
  static constexpr int kDirect = 128;  // from here a sample always prints level 1 or 2
  static constexpr int kStep = 127;
  static constexpr int kRuleScale = 2;
};
template <>
struct LevelRule<4> {
  static constexpr int kUpper = 170;  // level 2 or 3
  static constexpr int kDirect = 85;  // level 1 or 2
  static constexpr int kStep = 85;
  static constexpr int kRuleScale = 3;
};
template <>
struct LevelRule<8> {
  static constexpr int kDirect = 36;  // level s div 36, or one more
  static constexpr int kStep = 36;
  static constexpr int kRuleScale = 7;
  static constexpr int kTop = 7;
};

template <int kLevels>
void SpacedMultiLevelRow(const HalftonePlane& p) {
  using Rule = LevelRule<kLevels>;
  const int count = p.pixelCount & ~(kGroup - 1);
  const uint8_t* in = p.input;
  const SpacingNoise noise(p.noiseTable);

  // The eight-level plane starts without the error the previous row left at
  // the first position.
  SpacingWalk walk{p.errorRow, p.distanceRow, 0, p.distanceRow[0]};
  if constexpr (kLevels != 8) {
    walk.next = walk.error[0];
    walk.error[0] = 0;
  }
  int u = p.noiseIndex & 0xFF;

  for (int x0 = 0; x0 < count; x0 += kGroup) {
    if (u > kNoiseWrap) u = 0;
    if (count - x0 > 2 * kGroup && AllZero16(in + x0)) {
      walk.Blank(x0, kGroup);
      walk.w = SpacingWalk::Restart(walk.distance[x0 + kGroup]);
    } else {
      uint8_t plane0 = 0, plane1 = 0, plane2 = 0;
      for (int k = 0; k < kGroup; ++k) {
        const int j = x0 + k;
        const int s = in[j];
        const int16_t t = noise.threshold[u + k];
        const int16_t incoming = walk.Incoming();
        int level = 0;
        int16_t e;
        if (s >= Rule::kDirect) {
          // Direct dot: the sample prints at least at its band's base level.
          if constexpr (kLevels == 8) {
            int i = s / Rule::kDirect;
            int16_t r = Add16(incoming, s % Rule::kDirect);
            if (r >= (t >> 2)) {
              r = Add16(r, -Rule::kStep);
              i += 1;
            }
            level = i > Rule::kTop ? Rule::kTop : i;
            e = r;
          } else {
            int base = 1;
            int16_t v;
            if constexpr (kLevels == 4) {
              if (s >= Rule::kUpper) {
                base = 2;
                v = Add16(s + incoming, -Rule::kUpper);
              } else {
                v = Add16(s + incoming, -Rule::kDirect);
              }
            } else {
              v = Add16(s + incoming, -Rule::kDirect);
            }
            if (v < t && s != kFullInk) {
              level = base;
              e = v;
            } else {
              level = base + 1;
              e = Add16(v, -Rule::kStep);
            }
          }
          walk.Dot(j);
        } else {
          int16_t h;
          int16_t val;
          if (s < kFaintMultiLevel) {
            h = kFaintThreshold;
            val = incoming;
          } else {
            const int16_t base = kLevels == 8 ? static_cast<int16_t>(t >> 2) : t;
            h = Add16(base, noise.Term(Rule::kRuleScale * s, walk.w));
            val = Add16(s, incoming);
          }
          if (val >= h) {
            level = 1;
            e = Add16(val, -Rule::kStep);
            walk.LowBandDot(j);
          } else {
            e = val;
            walk.NoDot(j);
          }
        }
        walk.Spread<kPlainWeights>(j, e);
        const uint8_t bit = static_cast<uint8_t>(0x80 >> k);
        if constexpr (kLevels == 3) {
          // One plane per level.
          if (level == 1) plane0 |= bit;
          if (level == 2) plane1 |= bit;
        } else {
          if (level & 1) plane0 |= bit;
          if (level & 2) plane1 |= bit;
          if (kLevels == 8 && (level & 4)) plane2 |= bit;
        }
      }
      const int byte = x0 / kGroup;
      p.out0[byte] |= plane0;
      p.out1[byte] |= plane1;
      if constexpr (kLevels == 8) p.out2[byte] |= plane2;
    }
    u += kGroup;
  }
  walk.BackwardPass(count);
}

}  // namespace

void SpacedScatterBinaryKernel(HalftonePlane* planes, uint16_t index, const DyeRoles* /*roles*/) {
  const HalftonePlane& p = planes[index];
  if (!kernels::HasRows(p) || (p.secondRow ? p.out1 : p.out0) == nullptr) return;
  const bool half = p.squarePixels == 0;
  if (half && (p.secondRow ? p.matrixRowAlt : p.matrixRow) == nullptr) return;
  kernels::WithMoves([&](auto moves) {
    constexpr bool kMoves = decltype(moves)::value;
    if (p.paired == 1) {
      const PartnerView partner = FindPartner(planes, p);
      if (half)
        SpacedBinaryRow<true, true, kMoves>(p, partner);
      else
        SpacedBinaryRow<false, true, kMoves>(p, partner);
    } else {
      if (half)
        SpacedBinaryRow<true, false, kMoves>(p, PartnerView{});
      else
        SpacedBinaryRow<false, false, kMoves>(p, PartnerView{});
    }
  });
}

void SpacedScatterMultiLevelKernel(HalftonePlane* planes, uint16_t index, const DyeRoles* /*roles*/) {
  const HalftonePlane& p = planes[index];
  if (p.squarePixels != 1 || !kernels::HasRows(p) || p.out0 == nullptr || p.out1 == nullptr) return;
  switch (p.levels) {
    case 3:
      SpacedMultiLevelRow<3>(p);
      break;
    case 4:
      SpacedMultiLevelRow<4>(p);
      break;
    case 8:
      if (p.out2 != nullptr) SpacedMultiLevelRow<8>(p);
      break;
    default:
      break;  // other level counts are not this kernel's
  }
}

}  // namespace tarvisk
