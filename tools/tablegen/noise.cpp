// Noise tables: 121 for the tone-table and dot-spacing error diffusion
// (thresholds, partner limits, spacing rules) and 120 for the distance-map
// error diffusion (threshold reduction, closeness factor, minimum distance).
// Each is three arrays of 256 signed 16-bit values.
#include <algorithm>
#include <cmath>
#include <vector>

#include "noise_design.h"

namespace tablegen {
namespace {

constexpr int kEntries = 256;

// A blue-noise order of the 256 positions of a ring: void-and-cluster in one
// dimension with a Gaussian of the ring distance.  Consecutive thresholds are
// then spread apart (a high one tends to follow a low one), so the noise breaks
// up worms without adding low-frequency graininess.  Integer energies keep the
// order independent of floating-point evaluation.
std::vector<int> RingRanks(double sigma, uint32_t seed) {
  const int n = kEntries;
  const int radius = static_cast<int>(std::ceil(4.5 * sigma));
  std::vector<int64_t> kernel(2 * radius + 1);
  for (int d = -radius; d <= radius; ++d)
    kernel[d + radius] = std::llround(std::exp(-d * d / (2 * sigma * sigma)) * (1 << 24));
  std::vector<int64_t> energy(n, 0);
  std::vector<uint8_t> on(n, 0);
  auto set = [&](int p, bool value) {
    on[p] = value;
    for (int d = -radius; d <= radius; ++d) energy[(p + d + n) % n] += value ? kernel[d + radius] : -kernel[d + radius];
  };
  auto tightest = [&] {
    int best = -1;
    for (int p = 0; p < n; ++p)
      if (on[p] && (best < 0 || energy[p] > energy[best])) best = p;
    return best;
  };
  auto loosest = [&] {
    int best = -1;
    for (int p = 0; p < n; ++p)
      if (!on[p] && (best < 0 || energy[p] < energy[best])) best = p;
    return best;
  };
  const int initial = n / 10;
  uint32_t state = seed;
  for (int placed = 0; placed < initial;) {
    state = state * 1664525u + 1013904223u;
    const int p = static_cast<int>((state >> 8) % n);
    if (!on[p]) {
      set(p, true);
      ++placed;
    }
  }
  for (int guard = 0; guard < 50 * n; ++guard) {
    const int c = tightest();
    set(c, false);
    const int v = loosest();
    set(v, true);
    if (c == v) break;
  }
  const std::vector<uint8_t> startOn = on;
  const std::vector<int64_t> startEnergy = energy;
  std::vector<int> rank(n);
  for (int r = initial - 1; r >= 0; --r) {
    const int c = tightest();
    set(c, false);
    rank[c] = r;
  }
  on = startOn;
  energy = startEnergy;
  for (int r = initial; r < n; ++r) {
    const int v = loosest();
    set(v, true);
    rank[v] = r;
  }
  return rank;
}

// ---- 121 -------------------------------------------------------------------
// Spacing rule.  The target distance is the nearest-dot distance of an even
// (hexagonal) arrangement of dots at coverage a = i / 255: spacing
// sqrt(2 / (sqrt(3) a)) positions, measured in eighths along the distance
// rows' chessboard-like metric, which shortens a Euclidean spacing by about
// metricShare on average.  The gain is strongest in the highlights, where
// single dots must keep their distance, and fades out towards the mid-tones.
constexpr int kTargetMin = 8, kTargetMax = 136;

int16_t SpacingRule(const SpacingDesign& design, int i) {
  const double a = std::max(i, 1) / 255.0;
  const double spacing = std::sqrt(2.0 / (std::sqrt(3.0) * a));
  const int target = std::clamp(static_cast<int>(std::lround(8 * design.metricShare * spacing)), kTargetMin, kTargetMax);
  double gain;
  if (i <= 128)
    gain = design.gainHighlight + (design.gainMidtone - design.gainHighlight) * i / 128.0;
  else
    gain = design.gainMidtone + (design.gainShadow - design.gainMidtone) * (i - 128) / 127.0;
  const int g = static_cast<int>(std::lround(gain));
  return static_cast<int16_t>(static_cast<uint16_t>(g << 8 | target));
}

// A seeded shuffle of the ranks 0..255 (Fisher-Yates over a fixed LCG).
std::vector<int> ShuffledRanks(uint32_t seed) {
  std::vector<int> rank(kEntries);
  for (int i = 0; i < kEntries; ++i) rank[i] = i;
  uint32_t state = seed;
  for (int i = kEntries - 1; i > 0; --i) {
    state = state * 1664525u + 1013904223u;
    std::swap(rank[i], rank[(state >> 8) % uint32_t(i + 1)]);
  }
  return rank;
}

}  // namespace

std::vector<int16_t> ThresholdSequence(const ThresholdDesign& design) {
  const int low = std::clamp(design.low, kNoiseLow, kNoiseHigh), high = std::clamp(design.high, low, kNoiseHigh);
  std::vector<int> values(kEntries);
  for (int k = 0; k < kEntries; ++k) {
    const double u = 2 * (k + 0.5) / kEntries - 1;
    const double g = 0.5 * (1 + std::copysign(std::pow(std::fabs(u), design.shape), u));
    values[k] = std::clamp(static_cast<int>(std::lround(low + (high - low) * g)), low, high);
  }
  std::vector<int> rank = ShuffledRanks(design.seed);
  if (design.sigma > 0) {
    // Each position's blue-noise rank moved towards its shuffled rank; the
    // positions are then ranked again by the blend (ties by position).
    const std::vector<int> blue = RingRanks(design.sigma, design.seed);
    std::vector<std::pair<double, int>> keys(kEntries);
    for (int i = 0; i < kEntries; ++i) keys[i] = {(1 - design.mix) * blue[i] + design.mix * rank[i], i};
    std::sort(keys.begin(), keys.end());
    for (int r = 0; r < kEntries; ++r) rank[keys[r].second] = r;
  }
  std::vector<int16_t> sequence(kEntries);
  for (int i = 0; i < kEntries; ++i) sequence[i] = static_cast<int16_t>(values[rank[i]]);
  return sequence;
}

Bytes NoiseTable121(const NoiseDesign& design) {
  Bytes t(3 * kEntries * 2);
  const std::vector<int16_t> sequence = ThresholdSequence(design.thresholds);
  for (int i = 0; i < kEntries; ++i) {
    PutI16(t, 2 * i, sequence[i]);
    PutI16(t, 2 * (kEntries + i), static_cast<int16_t>(std::max(design.partnerMin, design.partnerSum - i)));
    PutI16(t, 2 * (2 * kEntries + i), SpacingRule(design.spacing, i));
  }
  Append(t, Descriptor(Kind::kNoiseTable, {1, kNoiseLow, kNoiseHigh, static_cast<uint16_t>(design.partnerSum)}));
  return t;
}

namespace {

// ---- 120 -------------------------------------------------------------------
// Threshold reduction: strong for the first printable values (dots must land on
// the guide matrix's positions), lowest in the mid-tones, strong again in the
// shadows where the remaining holes should sit on the matrix's positions.
constexpr int kReductionStart = 201, kReductionMid = 38, kReductionEnd = 600;
constexpr int kReductionFirst = 3, kMidLow = 96, kMidHigh = 160;
// Closeness factor: raises the threshold near a dot, at both ends of the range.
constexpr int kClosenessEnd = 38, kClosenessLow = 64, kClosenessHigh = 192;
// Minimum distance: about the dot spacing of value i, 16 / sqrt(i) positions.
constexpr double kMinDistanceScale = 16.0;
constexpr int kMinDistanceLast = 235;

int Reduction(int i) {
  if (i < kReductionFirst) return 0;
  if (i < kMidLow) {
    const double u = double(kMidLow - i) / (kMidLow - kReductionFirst);
    return static_cast<int>(std::lround(kReductionMid + (kReductionStart - kReductionMid) * u * u));
  }
  if (i <= kMidHigh) return kReductionMid;
  const double u = double(i - kMidHigh) / (255 - kMidHigh);
  return static_cast<int>(std::lround(kReductionMid + (kReductionEnd - kReductionMid) * u * u));
}

int Closeness(int i) {
  if (i < kClosenessLow) {
    const double u = double(kClosenessLow - i) / kClosenessLow;
    return static_cast<int>(std::lround(kClosenessEnd * u * u));
  }
  if (i <= kClosenessHigh) return 0;
  const double u = double(i - kClosenessHigh) / (255 - kClosenessHigh);
  return static_cast<int>(std::lround(kClosenessEnd * u * u));
}

int MinDistance(int i) {
  if (i == 0 || i >= kMinDistanceLast) return 0;
  return std::max(1, static_cast<int>(std::lround(kMinDistanceScale / std::sqrt(double(i)))));
}

Bytes NoiseTable120() {
  Bytes t(3 * kEntries * 2);
  for (int i = 0; i < kEntries; ++i) {
    PutI16(t, 2 * i, static_cast<int16_t>(Reduction(i)));
    PutI16(t, 2 * (kEntries + i), static_cast<int16_t>(Closeness(i)));
    PutI16(t, 2 * (2 * kEntries + i), static_cast<int16_t>(MinDistance(i)));
  }
  Append(t, Descriptor(Kind::kNoiseTable, {3, kReductionStart, kReductionMid, kReductionEnd}));
  return t;
}

}  // namespace

// The design tools/htsearch found best over the judged set-ups (see
// docs/TABLES.md): thresholds 10..68 pushed towards both ends (shape 0.68),
// in a blue-noise order with a sixth of a shuffle mixed in, which breaks the
// worms of method 1 without the clumps of a plain shuffle.
const NoiseDesign& ShippedNoiseDesign() {
  static const NoiseDesign design = [] {
    NoiseDesign d;
    d.thresholds = ThresholdDesign{10, 68, 0.6791, 1.2160, 0.1686, 0x12fu};
    return d;
  }();
  return design;
}

void AddNoiseTables(TableSet& tables) {
  tables[120] = NoiseTable120();
  tables[121] = NoiseTable121(ShippedNoiseDesign());
}

}  // namespace tablegen
