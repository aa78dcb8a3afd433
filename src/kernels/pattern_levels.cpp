// Ordered dither for dyes of several levels per sample.  The level is written
// as bits over the bit planes: out0 carries level bit 0, out1 bit 1, out2 bit
// 2, the first sample of each group in bit 7 of its byte.
#include "kernels/kernels.h"
#include "kernels/pattern_rows.h"

namespace tarvisk {
namespace {

// An eight-level sample takes its level from its value in steps of 36, plus
// one where it reaches its threshold; 255 would come to 8 and prints as 7.
constexpr unsigned kEightLevelStep = 36;
constexpr unsigned kEightLevelTop = 7;

struct LevelBytes {
  unsigned b0 = 0, b1 = 0, b2 = 0;
  void Put(unsigned level, int k) {
    const int bit = 7 - k;
    b0 |= (level & 1u) << bit;
    b1 |= ((level >> 1) & 1u) << bit;
    b2 |= ((level >> 2) & 1u) << bit;
  }
};

// Three levels: A and B are the darker and the lighter cut; a cut one below
// the threshold still reaches it.
unsigned ThreeLevels(const uint8_t* const* cuts, unsigned s, unsigned t) {
  if (cuts[0][s] + 1u >= t) return 2;
  if (cuts[1][s] + 1u >= t) return 1;
  return 0;
}

unsigned FourLevels(const uint8_t* const* cuts, unsigned s, unsigned t) {
  if (cuts[0][s] >= t) return 3;
  if (cuts[1][s] >= t) return 2;
  if (cuts[2][s] >= t) return 1;
  return 0;
}

unsigned EightLevels(unsigned s, unsigned t) {
  const unsigned u = s / kEightLevelStep + (s >= t ? 1u : 0u);
  return u > kEightLevelTop ? kEightLevelTop : u;
}

// The matrix walk of both kernels.  A square plane takes one matrix column
// per sample.  A plane twice as wide as it is high takes one column per two
// samples (the dots of a column pair share its threshold, as in the one-bit
// kernels' half mode), so the pattern keeps its square cells on paper; its
// walk wraps at the period.
class MatrixWalk {
 public:
  MatrixWalk(const HalftonePlane& p, unsigned fullWrap)
      : row_(p.matrixRow),
        period_(p.matrixLast + 1u),
        half_(!p.squarePixels),
        wrap_(half_ ? period_ : fullWrap),
        c_((p.matrixPhase + (half_ ? p.startPixel / 2u : unsigned(p.startPixel))) % period_) {}

  // Thresholds of the next group of eight samples.
  const uint8_t* Next() {
    if (c_ >= wrap_) c_ = 0;
    const uint8_t* t = row_ + c_;
    if (half_) {
      for (int k = 0; k < 8; ++k) pairs_[k] = t[k / 2];
      t = pairs_;
    }
    c_ += half_ ? 4 : 8;
    return t;
  }

 private:
  const uint8_t* row_;
  unsigned period_;
  bool half_;
  unsigned wrap_;
  unsigned c_;
  uint8_t pairs_[8] = {};
};

}  // namespace

void PatternLevelsKernel(HalftonePlane* planes, uint16_t index, const DyeRoles* /*roles*/) {
  HalftonePlane& p = planes[index];
  const unsigned levels = p.levels;
  if (levels != 3 && levels != 4 && levels != 8) return;
  if (levels == 3 && (!p.levelCuts[0] || !p.levelCuts[1])) return;
  if (levels == 4 && (!p.levelCuts[0] || !p.levelCuts[1] || !p.levelCuts[2])) return;

  const unsigned groups = p.pixelCount / 8u;
  const uint8_t* samples = p.input;
  MatrixWalk walk(p, p.matrixLast + 1u);
  for (unsigned g = 0; g < groups; ++g, samples += 8) {
    const uint8_t* t = walk.Next();
    if (GroupIsZero(samples)) continue;
    LevelBytes bytes;
    for (int k = 0; k < 8; ++k) {
      const unsigned level = levels == 3   ? ThreeLevels(p.levelCuts, samples[k], t[k])
                             : levels == 4 ? FourLevels(p.levelCuts, samples[k], t[k])
                                           : EightLevels(samples[k], t[k]);
      bytes.Put(level, k);
    }
    if (levels == 8) {
      // Eight levels store the group's three bytes.
      p.out0[g] = uint8_t(bytes.b0);
      p.out1[g] = uint8_t(bytes.b1);
      p.out2[g] = uint8_t(bytes.b2);
    } else {
      p.out0[g] |= uint8_t(bytes.b0);
      p.out1[g] |= uint8_t(bytes.b1);
    }
  }
}

// Level = tone entry byte 0, plus one where byte 1 reaches the threshold.
// Every group is processed, blank ones too: a zero sample prints whatever its
// entry says.  Only the two low bits of the level are written.  A square
// plane's walk wraps at the row stride.
void PatternToneTableKernel(HalftonePlane* planes, uint16_t index, const DyeRoles* /*roles*/) {
  HalftonePlane& p = planes[index];
  if ((p.levels != 3 && p.levels != 4) || !p.toneTable) return;

  const unsigned groups = p.pixelCount / 8u;
  const uint8_t* tone = p.toneTable;
  const uint8_t* samples = p.input;
  MatrixWalk walk(p, p.matrixStride);
  for (unsigned g = 0; g < groups; ++g, samples += 8) {
    const uint8_t* t = walk.Next();
    LevelBytes bytes;
    for (int k = 0; k < 8; ++k) {
      const uint8_t* entry = tone + kToneEntryBytes * samples[k];
      bytes.Put(entry[0] + (entry[1] >= t[k] ? 1u : 0u), k);
    }
    p.out0[g] |= uint8_t(bytes.b0);
    p.out1[g] |= uint8_t(bytes.b1);
  }
}

}  // namespace tarvisk
