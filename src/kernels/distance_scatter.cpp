// Distance-map error diffusion: Floyd-Steinberg weights in sixteenths and a
// threshold built from the distance to the nearest dot, kept per position as
// a small map (1 at a dot, one more per position away, at most 9).  The map
// is updated forwards as the row is scanned and backwards from every new dot.
// Where the threshold matrix lies below the value and the nearest dot is far
// enough the threshold drops sharply, so dots settle on the matrix's
// preferred positions.  Both kernels scan left to right.
#include <algorithm>
#include <cstring>

#include "kernels/kernels.h"
#include "kernels/row_helpers.h"

namespace tarvisk {
namespace {

constexpr int kGroup = 8;
constexpr int kFar = 9;                 // the map's largest value: no dot near
constexpr int kStart = 2;               // running distance at the start of a row
constexpr int16_t kLowThreshold = 200;  // samples below lowCut print only on carried error
constexpr int kNearReach = 5;           // from here a dot always rewrites its left neighbours
constexpr int kBinaryRunCap = 18;
constexpr int kMultiLevelRunCap = 9;

// Error shares in sixteenths; the right share is carried in m.
constexpr int kRight = 7, kBelowLeft = 3, kBelow = 5, kBelowRight = 1;
static_assert(kRight + kBelowLeft + kBelow + kBelowRight == 16);

using kernels::AllZero16;
using kernels::Add16;

// The three arrays of the method's noise table, indexed by the diffused value.
struct DistanceNoise {
  const int16_t* reduction;  // threshold drop where the matrix agrees
  const int16_t* closeness;  // threshold per position of closeness
  const int16_t* minimum;    // distance needed for the drop

  explicit DistanceNoise(const int16_t* table)
      : reduction(table), closeness(table + kNoiseArray), minimum(table + 2 * kNoiseArray) {}
};

struct DistanceWalk {
  int16_t* error;
  uint8_t* map;
  const DistanceNoise noise;
  int lowCut;
  int h = kStart;  // running distance
  int16_t m = 0;   // carry in sixteenths
  int run = 0;     // positions processed so far, capped

  // A dot at position j (sample index x in the row) lowers the distances of
  // the positions left of it.  run never exceeds j, so d stays within the row.
  void Backward(int j, int x) {
    int d = 1;
    if (x >= kNearReach && run >= kNearReach) {
      map[j - 1] = 1;
      for (d = 2; d <= kNearReach; ++d) {
        if (map[j - d] > d)
          map[j - d] = static_cast<uint8_t>(d);
        else
          return;
      }
    }
    const int reach = std::min(run, j + 1);
    for (; d < reach; ++d) {
      if (map[j - d] > d)
        map[j - d] = static_cast<uint8_t>(d);
      else
        return;
    }
  }

  // Diffuses value i at position j against matrix threshold t; returns
  // whether it printed.
  bool Diffuse(int j, int x, int i, int t) {
    int16_t tau;
    int16_t val;
    const int16_t carried = static_cast<int16_t>(m >> 4);
    if (i < lowCut) {
      tau = kLowThreshold;
      val = carried;
    } else {
      tau = static_cast<int16_t>(noise.closeness[i] * (kFar - h));
      if (i >= t && h >= noise.minimum[i]) tau = Add16(tau, -noise.reduction[i]);
      val = Add16(i, carried);
    }
    m = error[j + 1];
    const bool dot = val >= tau;
    if (!dot) {
      if (h < kFar) {
        map[j] = static_cast<uint8_t>(h);
        h += 1;
        if (map[j + 1] < h) h = map[j + 1] + 1;  // the previous row's entry, diagonally ahead
      } else {
        map[j] = kFar;
      }
    } else {
      Backward(j, x);
      map[j] = 1;
      h = kStart;
      val = Add16(val, -255);
    }
    error[j - 1] = Add16(error[j - 1], kBelowLeft * val);
    error[j] = Add16(error[j], kBelow * val);  // added to: the entry may still hold the previous row's share
    error[j + 1] = val;
    m = Add16(m, kRight * val);
    return dot;
  }

  // A blank group of n positions from j0.
  void Blank(int j0, int n, int runCap, bool runToCap) {
    for (int k = 0; k < n; ++k) {
      map[j0 + k] = kFar;
      error[j0 + k] = 0;
    }
    h = std::min(map[j0 + n] + 1, kFar);
    run = runToCap ? runCap : std::min(run + n, runCap);
    m = 0;
  }
};

// Whether the group at x0 is left blank: the 16 samples from x0 are all 0
// and enough of the row remains (more than 16 for the row's first group).
inline bool BlankGroup(const uint8_t* in, int count, int x0) {
  const int left = count - x0;
  const bool room = x0 == 0 ? left > 2 * kGroup : left >= 2 * kGroup;
  return room && AllZero16(in + x0);
}

template <bool kHalf>
void DistanceBinaryRow(const HalftonePlane& p) {
  constexpr int kPositions = kHalf ? kGroup / 2 : kGroup;
  const int count = p.pixelCount & ~(kGroup - 1);
  const uint8_t* in = p.input;
  uint8_t* out = p.secondRow ? p.out1 : p.out0;
  const uint8_t* row = p.secondRow ? p.matrixRowAlt : p.matrixRow;
  const int period = p.matrixLast + 1;
  int c = (p.matrixPhase + p.startPixel) % period;
  DistanceWalk walk{p.errorRow, p.distanceRow, DistanceNoise(p.noiseTable), p.lowCut};

  for (int x0 = 0; x0 < count; x0 += kGroup) {
    const int j0 = kHalf ? x0 / 2 : x0;
    if (BlankGroup(in, count, x0)) {
      walk.Blank(j0, kPositions, kBinaryRunCap, false);
      c += kPositions;
    } else {
      uint8_t bits = 0;
      for (int k = 0; k < kPositions; ++k) {
        const int j = j0 + k;
        const int t = row[c];
        if (kHalf) {
          const int x = x0 + 2 * k;
          const int s = in[x];
          // The half-resolution value is lifted by one so that 255 stays 255
          // and every other value meets its threshold one step earlier.
          const int i = s == 255 ? 255 : s + 1;
          if (walk.Diffuse(j, x, i, t)) bits |= static_cast<uint8_t>(0x80 >> (2 * k));
          if (in[x + 1] + 1 >= t) bits |= static_cast<uint8_t>(0x40 >> (2 * k));
        } else {
          if (walk.Diffuse(j, x0 + k, in[x0 + k], t)) bits |= static_cast<uint8_t>(0x80 >> k);
        }
        ++c;
        walk.run = std::min(walk.run + 1, kBinaryRunCap);
      }
      out[x0 / kGroup] |= bits;
    }
    if (c >= period) c = 0;
  }
}

template <int kLevels>
void DistanceMultiLevelRow(const HalftonePlane& p) {
  const int count = p.pixelCount & ~(kGroup - 1);
  const uint8_t* in = p.input;
  const uint8_t* row = p.matrixRow;
  const int period = p.matrixLast + 1;
  int c = (p.matrixPhase + p.startPixel) % period;
  // Darkest cut first; the last one maps the sample onto the diffused lowest step.
  const uint8_t* top = p.levelCuts[0];
  const uint8_t* middle = kLevels == 4 ? p.levelCuts[1] : nullptr;
  const uint8_t* lowest = p.levelCuts[kLevels - 2];
  DistanceWalk walk{p.errorRow, p.distanceRow, DistanceNoise(p.noiseTable), p.lowCut};

  for (int x0 = 0; x0 < count; x0 += kGroup) {
    if (BlankGroup(in, count, x0)) {
      walk.Blank(x0, kGroup, kMultiLevelRunCap, true);
      c += kGroup;
    } else {
      uint8_t plane0 = 0, plane1 = 0;
      for (int k = 0; k < kGroup; ++k) {
        const int x = x0 + k;
        const int s = in[x];
        const int t = row[c];
        const uint8_t bit = static_cast<uint8_t>(0x80 >> k);
        // Upper levels come straight from the cut tables and leave the
        // diffusion state as it is.
        if (top[s] >= t) {
          plane1 |= bit;
          if (kLevels == 4) plane0 |= bit;
        } else if (kLevels == 4 && middle[s] >= t) {
          plane1 |= bit;
        } else if (walk.Diffuse(x, x, lowest[s], t)) {
          plane0 |= bit;
        }
        ++c;
        walk.run = std::min(walk.run + 1, kMultiLevelRunCap);
      }
      const int byte = x0 / kGroup;
      p.out0[byte] |= plane0;
      p.out1[byte] |= plane1;
    }
    if (c >= period) c = 0;
  }
}

}  // namespace

void DistanceScatterBinaryKernel(HalftonePlane* planes, uint16_t index, const DyeRoles* /*roles*/) {
  const HalftonePlane& p = planes[index];
  if (!kernels::HasRows(p) || (p.secondRow ? p.out1 : p.out0) == nullptr ||
      (p.secondRow ? p.matrixRowAlt : p.matrixRow) == nullptr)
    return;
  if (p.squarePixels == 1)
    DistanceBinaryRow<false>(p);
  else
    DistanceBinaryRow<true>(p);
}

void DistanceScatterMultiLevelKernel(HalftonePlane* planes, uint16_t index, const DyeRoles* /*roles*/) {
  const HalftonePlane& p = planes[index];
  if (p.squarePixels != 1 || !kernels::HasRows(p) || p.out0 == nullptr || p.out1 == nullptr || p.matrixRow == nullptr) return;
  if (p.levels == 3 && p.levelCuts[0] != nullptr && p.levelCuts[1] != nullptr) {
    DistanceMultiLevelRow<3>(p);
  } else if (p.levels == 4 && p.levelCuts[0] != nullptr && p.levelCuts[1] != nullptr && p.levelCuts[2] != nullptr) {
    DistanceMultiLevelRow<4>(p);
  }
}

}  // namespace tarvisk
