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

}  // namespace

void PatternLevelsKernel(HalftonePlane* planes, uint16_t index, const DyeRoles* /*roles*/) {
  HalftonePlane& p = planes[index];
  if (!p.squarePixels) return;
  const unsigned levels = p.levels;
  if (levels != 3 && levels != 4 && levels != 8) return;
  if (levels == 3 && (!p.levelCuts[0] || !p.levelCuts[1])) return;
  if (levels == 4 && (!p.levelCuts[0] || !p.levelCuts[1] || !p.levelCuts[2])) return;

  const unsigned groups = p.pixelCount / 8u;
  const unsigned period = p.matrixLast + 1u;
  const uint8_t* row = p.matrixRow;
  const uint8_t* samples = p.input;
  unsigned c = (p.matrixPhase + unsigned(p.startPixel)) % period;
  for (unsigned g = 0; g < groups; ++g, c += 8, samples += 8) {
    if (c >= period) c = 0;
    if (GroupIsZero(samples)) continue;
    const uint8_t* t = row + c;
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
// entry says.  Only the two low bits of the level are written.
void PatternToneTableKernel(HalftonePlane* planes, uint16_t index, const DyeRoles* /*roles*/) {
  HalftonePlane& p = planes[index];
  if (!p.squarePixels || (p.levels != 3 && p.levels != 4) || !p.toneTable) return;

  const unsigned groups = p.pixelCount / 8u;
  const unsigned period = p.matrixLast + 1u;
  const unsigned stride = p.matrixStride;
  const uint8_t* row = p.matrixRow;
  const uint8_t* tone = p.toneTable;
  const uint8_t* samples = p.input;
  unsigned c = (p.matrixPhase + unsigned(p.startPixel)) % period;
  for (unsigned g = 0; g < groups; ++g, c += 8, samples += 8) {
    if (c >= stride) c = 0;
    const uint8_t* t = row + c;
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
