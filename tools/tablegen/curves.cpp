// Tone tables (701..712, 800..802), level-cut tables (630..642) and the dye
// amount model tables (850..859).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "tablegen.h"

namespace tablegen {
namespace {

// How the two fractions (bytes 1 and 3) of a tone table are made.
enum class Fractions {
  kRule,          // both: value minus the band's first value (1 -> 0, 255 -> the whole step)
  kRuleByte1,     // byte 1 by the rule, byte 3 zero
  kTuned,         // both the same tuned curve
  kTunedPair,     // two tuned curves that differ, one per scan parity
  kTunedByte1,    // byte 1 tuned (compared with matrix thresholds), byte 3 zero
};

struct Band {
  int first;  // first value of the band; the band ends where the next begins
  int step;   // byte 2 of every entry of the band
};

struct ToneTableDesign {
  int id;
  Fractions fractions;
  std::vector<Band> bands;
};

const std::vector<ToneTableDesign>& ToneTableDesigns() {
  static const std::vector<ToneTableDesign> designs = {
      {701, Fractions::kRule, {{0, 255}}},
      {702, Fractions::kRule, {{0, 128}, {128, 127}}},
      {703, Fractions::kRule, {{0, 85}, {85, 85}, {170, 85}}},
      {704, Fractions::kTuned, {{0, 160}, {160, 80}, {240, 16}}},
      {705, Fractions::kRule, {{0, 36}, {36, 37}, {73, 36}, {109, 37}, {146, 36}, {182, 37}, {219, 36}}},
      {706, Fractions::kTuned, {{0, 255}}},
      {707, Fractions::kTunedPair, {{0, 160}, {160, 80}, {240, 16}}},
      {708, Fractions::kRule, {{0, 128}, {128, 80}, {208, 47}}},
      {709, Fractions::kRuleByte1, {{0, 64}, {64, 32}, {96, 32}, {128, 32}, {160, 32}, {192, 32}, {224, 31}}},
      {710, Fractions::kRule, {{0, 85}, {85, 85}, {170, 85}}},
      {711, Fractions::kTunedPair, {{0, 255}, {129, 255}, {193, 255}, {225, 255}, {241, 255}, {249, 255}}},
      {712, Fractions::kRule, {{0, 128}, {128, 64}, {192, 32}, {224, 16}, {240, 15}}},
      {800, Fractions::kTunedByte1, {{0, 255}, {86, 255}, {171, 255}}},
      {801, Fractions::kTunedByte1, {{0, 255}, {160, 255}, {240, 255}}},
      {802, Fractions::kTunedByte1, {{0, 255}, {128, 255}}},
  };
  return designs;
}

// Tuned progress through a band: t in [0, 1) is how far the value lies above the
// band's first value.  The error diffusion keeps the mean level at base +
// fraction / step, so any bend here shows as a tone error; the dot gain of the
// inks is already in the colour tables.  Measured on rendered flat patches, a
// curve 0.12 below the straight line mid-band printed up to 2 % light; the
// straight line (gain 0) prints the level.
constexpr double kBandGain = 0.0;
double BandCurve(double t) { return t * (1.0 - kBandGain * (1.0 - t)); }

// The second curve of a pair moves the fraction up at one scan parity and down
// at the other, by at most this share of the step in the middle of the band;
// the mean stays on BandCurve.
constexpr double kPairSpread = 0.04;

Bytes ToneTable(const ToneTableDesign& design, double pairSpread = kPairSpread) {
  Bytes t(1024);
  const size_t n = design.bands.size();
  for (int v = 0; v < 256; ++v) {
    size_t band = 0;
    while (band + 1 < n && v >= design.bands[band + 1].first) ++band;
    const int first = design.bands[band].first;
    const int end = band + 1 < n ? design.bands[band + 1].first : 256;
    const int step = design.bands[band].step;
    // Matrix tone tables reach a full extra level at 255 (every threshold fires).
    const bool lastMatrixBand = design.fractions == Fractions::kTunedByte1 && end == 256;
    const double progress = double(v - first) / double(lastMatrixBand ? end - 1 - first : end - first);
    int f1 = 0, f3 = 0;
    switch (design.fractions) {
      case Fractions::kRule:
      case Fractions::kRuleByte1: {
        int f = v - first;
        if (v == 1) f = 0;
        f1 = f;
        f3 = design.fractions == Fractions::kRule ? f : 0;
        break;
      }
      case Fractions::kTuned:
      case Fractions::kTunedPair:
      case Fractions::kTunedByte1: {
        const double base = step * BandCurve(progress);
        const double spread = design.fractions == Fractions::kTunedPair ? step * pairSpread * std::sin(M_PI * progress) : 0;
        f1 = static_cast<int>(std::lround(base + spread));
        f3 = design.fractions == Fractions::kTunedByte1 ? 0 : static_cast<int>(std::lround(base - spread));
        if (v == 1) f1 = f3 = 0;  // a lone value 1 prints nothing, as in the rule tables
        // Inside a band the fractions stay short of a full extra level.
        f1 = std::min(f1, step - 1 + (design.fractions == Fractions::kTunedByte1));
        f3 = std::min(f3, step - 1);
        f3 = std::max(f3, 0);
        break;
      }
    }
    // Full ink: 255 adds the whole step of its band at every sample, so the
    // error never falls and every sample reaches the band's upper level.
    if (v == 255) {
      f1 = step;
      f3 = design.fractions == Fractions::kTunedByte1 || design.fractions == Fractions::kRuleByte1 ? 0 : step;
    }
    t[4 * v + 0] = static_cast<uint8_t>(band);
    t[4 * v + 1] = static_cast<uint8_t>(f1);
    t[4 * v + 2] = static_cast<uint8_t>(step);
    t[4 * v + 3] = static_cast<uint8_t>(f3);
  }
  Append(t, Descriptor(Kind::kToneTable, {static_cast<uint16_t>(n + 1), static_cast<uint16_t>(design.id)}));
  return t;
}

// ---- Level cuts ------------------------------------------------------------
// A dye of L levels has L - 1 cut tables, darkest level first.  The share of
// positions that reach level k at contone s is cut_k[s] / 255; the level ramps
// follow one another along x = (L - 1) s / 255 and overlap by a soft corner of
// half-width w, so that the change from one drop size to the next is not a
// visible step.  The sum of the shares stays x everywhere.
double SoftRamp(double u, double w, bool softStart, bool softEnd) {
  if (softStart && u > -w && u < w) return (u + w) * (u + w) / (4 * w);
  if (softEnd && u > 1 - w && u < 1 + w) return 1 - (1 + w - u) * (1 + w - u) / (4 * w);
  return std::clamp(u, 0.0, 1.0);
}

Bytes LevelCut(int levels, int level, double w) {
  Bytes t(256);
  for (int s = 0; s < 256; ++s) {
    const double x = (levels - 1) * s / 255.0;
    const double share = SoftRamp(x - (level - 1), w, level > 1, level < levels - 1);
    t[s] = static_cast<uint8_t>(std::lround(255 * share));
  }
  return t;
}

// ---- Dye amount model tables -------------------------------------------------
// Ink per printed level in tenths of a picolitre, level 0 first.  Each list
// holds a point for every level of the tone tables that the mode's selection
// records pair with it (the model reads the point above a sample's level as
// well): four points beside the four-level table 703, two beside 701.
struct DyeAmountDesign {
  int id;
  std::vector<uint8_t> color;
  std::vector<uint8_t> black;
};

constexpr int32_t kColorNominal = 8000;
constexpr int32_t kBlackNominal = 33000;

const std::vector<DyeAmountDesign>& DyeAmountDesigns() {
  static const std::vector<DyeAmountDesign> designs = {
      {850, {0, 100}, {0, 180}},                   // plain, draft: one drop size, no tone table
      {851, {0, 40, 79, 118}, {0, 60, 120, 180}},  // plain, normal: 703 and 703
      {852, {0, 40, 82, 126}, {0, 180}},           // plain, best: 701 and 703
      {853, {0, 37, 74, 110}, {0, 170}},           // coated, normal and draft: 701 and 703
      {854, {0, 38, 78, 120}, {0, 95, 170}},       // coated, best: 701 and 707
      {855, {0, 35, 70, 104}, {0, 55, 110, 165}},  // photo media, normal and draft: 703 and 703
      {856, {0, 34, 70, 108}, {0, 60, 115, 165}},  // photo media, best: 701 and 707
      {857, {0, 30, 60, 90}, {0, 53, 107, 160}},   // film, draft: 703 and 703
      {858, {0, 33, 66, 98}, {0, 53, 107, 160}},   // film, normal: 703 and 703
      {859, {0, 32, 66, 100}, {0, 56, 108, 160}},  // film, best: 703 and 703
  };
  return designs;
}

Bytes DyeAmountTable(const DyeAmountDesign& design) {
  Bytes t(8, 0);
  PutI32(t, 0, kColorNominal);
  PutI32(t, 4, kBlackNominal);
  t.push_back(static_cast<uint8_t>(design.color.size()));
  t.insert(t.end(), design.color.begin(), design.color.end());
  t.push_back(static_cast<uint8_t>(design.black.size()));
  t.insert(t.end(), design.black.begin(), design.black.end());
  return t;
}

}  // namespace

Bytes ToneTableWithSpread(int id, double pairSpread) {
  for (const auto& design : ToneTableDesigns())
    if (design.id == id) return ToneTable(design, pairSpread);
  return {};
}

void AddToneTables(TableSet& tables) {
  for (const auto& design : ToneTableDesigns()) tables[design.id] = ToneTable(design);
}

void AddLevelCutTables(TableSet& tables) {
  constexpr double kCorner300 = 0.10;  // 300 dpi drops: a short overlap
  constexpr double kCorner600 = 0.16;  // 600 dpi drops are smaller: overlap more
  for (int k = 0; k < 3; ++k) tables[630 + k] = LevelCut(4, 3 - k, kCorner300);  // black, 4 levels
  for (int k = 0; k < 2; ++k) tables[633 + k] = LevelCut(3, 2 - k, kCorner300);  // colour, 3 levels
  for (int k = 0; k < 3; ++k) tables[635 + k] = LevelCut(4, 3 - k, kCorner300);  // colour, 4 levels
  for (int k = 0; k < 2; ++k) tables[638 + k] = LevelCut(3, 2 - k, kCorner600);  // spare: 3 levels at 600 dpi
  for (int k = 0; k < 3; ++k) tables[640 + k] = LevelCut(4, 3 - k, kCorner600);  // colour, 4 levels, 600 x 600
}

void AddDyeAmountTables(TableSet& tables) {
  for (const auto& design : DyeAmountDesigns()) tables[design.id] = DyeAmountTable(design);
}

}  // namespace tablegen
