// Two-level tone-table error diffusion: ScatterBinaryKernel for square planes,
// ScatterThirdsBinaryKernel for non-square planes 1200 samples across (a third
// of the error goes down), ScatterPatternBinaryKernel for the other non-square
// planes (even samples diffused at half resolution, odd samples dithered
// against the threshold matrix).
#include <algorithm>

#include "kernels/kernels.h"
#include "kernels/scatter_walk.h"

namespace tarvisk {

constexpr ScatterRule kBinaryRule{0, 1, true, true, false};
constexpr ScatterRule kThirdsRule{0, 1, false, false, true};

void ScatterBinaryKernel(HalftonePlane* planes, uint16_t index, const DyeRoles* /*roles*/) {
  ScatterWalk<kBinaryRule>(planes[index]);
}

void ScatterThirdsBinaryKernel(HalftonePlane* planes, uint16_t index, const DyeRoles* /*roles*/) {
  HalftonePlane& p = planes[index];
  if (p.squarePixels) return;
  ScatterWalk<kThirdsRule>(p);
}

namespace {

// Left to right the matrix column restarts at 0 once it passes this column,
// so a row reads columns up to 123 of the 128-column matrix.
constexpr int kPatternColumnLimit = 120;
// Right to left it restarts at the last column once it falls below 7, so the
// four columns read down from c stay at 4 or above.
constexpr int kPatternColumnFloor = 7;
constexpr int kPairsPerGroup = 4;

struct PatternRow {
  const uint8_t* in;
  const uint8_t* tone;
  const int16_t* noise;
  const uint8_t* row;
  int16_t* err;  // one entry per pair of samples
  uint8_t* out;
  int count;
  int period;
};

template <bool kMoves>
void PatternForward(const HalftonePlane& p, const PatternRow& r) {
  int16_t carry = r.err[0];
  r.err[0] = 0;
  int n = p.noiseIndex & (kNoiseLength - 1);
  int c = int((p.matrixPhase + unsigned(p.startPixel)) % unsigned(r.period));
  // Four columns are read from c; with a period below 124 the column wraps
  // early enough to stay inside the row.
  const int columnLimit = std::max(0, std::min(kPatternColumnLimit, r.period - kPairsPerGroup));
  for (int x0 = 0; x0 < r.count; x0 += 8) {
    const int j0 = x0 / 2;
    if (n > kNoiseWrapUp) n = 0;
    if (c > columnLimit) c = 0;
    if (r.count - x0 > kBlankRun && RunIsZero(r.in + x0)) {
      for (int k = 0; k < kPairsPerGroup; ++k) r.err[j0 + k] = 0;
      carry = 0;
      n += kPairsPerGroup;
      c += kPairsPerGroup;
      continue;
    }
    unsigned fires = 0, parities = 0, odd = 0;  // even samples in bits 7, 5, 3, 1
    int16_t v = carry;
    for (int k = 0; k < kPairsPerGroup; ++k) {
      // Even sample x0 + 2k: diffused; every diffused sample sits at an even
      // position, so a left-to-right row always takes e[3].
      const unsigned s = r.in[x0 + 2 * k];
      const uint8_t* entry = r.tone + kToneEntryBytes * s;
      const int16_t old = k > 0 ? r.err[j0 + k] : int16_t(0);
      const int bit = 7 - 2 * k;
      fires |= unsigned(Diffuse<kMoves>(v, old, s, entry[3], entry[2], r.noise[n + k])) << bit;
      parities |= (entry[0] & 1u) << bit;
      const int16_t down = int16_t(v >> 1);
      v = int16_t(v - down);
      r.err[j0 + k] = down;
      // Odd sample x0 + 2k + 1: the matrix alone.
      odd |= unsigned(r.in[x0 + 2 * k + 1] >= r.row[c + k]) << (bit - 1);
    }
    const unsigned byte = ((fires ^ parities) & SetBytes(LoadGroup(r.in + x0), kAnyBit)) | odd;
    const int16_t right = v;
    r.out[x0 / 8] |= uint8_t(byte);
    carry = int16_t(r.err[j0 + kPairsPerGroup] + right);
    n += kPairsPerGroup;
    c += kPairsPerGroup;
  }
}

template <bool kMoves>
void PatternBackward(const HalftonePlane& p, const PatternRow& r) {
  const int pairs = r.count / 2;
  int16_t carry = r.err[pairs - 1];
  r.err[pairs - 1] = 0;
  int n = (p.noiseIndex + pairs - 1) & (kNoiseLength - 1);
  int c = int((p.matrixPhase + unsigned(p.startPixel) + unsigned(pairs - 1)) % unsigned(r.period));
  const int lastColumn = r.period - 1;
  for (int x0 = r.count - 8; x0 >= 0; x0 -= 8) {
    const int j0 = x0 / 2;
    if (n < kNoiseWrapDown) n = kNoiseLength - 1;
    if (c < kPatternColumnFloor) c = lastColumn;
    if (x0 + 8 > kBlankRun && RunIsZero(r.in + x0 - 8)) {
      for (int k = 0; k < kPairsPerGroup; ++k) r.err[j0 + k] = 0;
      carry = 0;
      n -= kPairsPerGroup;
      c -= kPairsPerGroup;
      continue;
    }
    unsigned fires = 0, parities = 0, odd = 0;  // even samples in bits 1, 3, 5, 7
    int16_t v = carry;
    for (int k = 0; k < kPairsPerGroup; ++k) {
      // Odd sample x0 + 7 - 2k first in scan order, then its even partner.
      odd |= unsigned(r.in[x0 + 7 - 2 * k] >= r.row[c - k]) << (2 * k);
      const int j = j0 + kPairsPerGroup - 1 - k;
      const unsigned s = r.in[x0 + 6 - 2 * k];
      const uint8_t* entry = r.tone + kToneEntryBytes * s;
      const int16_t old = k > 0 ? r.err[j] : int16_t(0);
      const int bit = 2 * k + 1;
      // Right to left an even position takes e[1].
      fires |= unsigned(Diffuse<kMoves>(v, old, s, entry[1], entry[2], r.noise[n - k])) << bit;
      parities |= (entry[0] & 1u) << bit;
      const int16_t down = int16_t(v >> 1);
      v = int16_t(v - down);
      r.err[j] = down;
    }
    const unsigned byte = ((fires ^ parities) & SetBytes(LoadGroup(r.in + x0), kAnyBit)) | odd;
    const int16_t right = v;
    r.out[x0 / 8] |= uint8_t(byte);
    carry = int16_t(r.err[j0 - 1] + right);
    n -= kPairsPerGroup;
    c -= kPairsPerGroup;
  }
}

}  // namespace

void ScatterPatternBinaryKernel(HalftonePlane* planes, uint16_t index, const DyeRoles* /*roles*/) {
  HalftonePlane& p = planes[index];
  PatternRow r;
  r.count = p.pixelCount & ~7;
  if (r.count == 0) return;
  r.in = p.input;
  r.tone = p.toneTable;
  r.noise = p.noiseTable;
  r.err = p.errorRow;
  r.out = p.secondRow ? p.out1 : p.out0;
  r.row = p.secondRow ? p.matrixRowAlt : p.matrixRow;
  r.period = p.matrixLast + 1;
  kernels::WithMoves([&](auto moves) {
    if (p.rowParity == 1)
      PatternForward<decltype(moves)::value>(p, r);
    else
      PatternBackward<decltype(moves)::value>(p, r);
  });
}

}  // namespace tarvisk
