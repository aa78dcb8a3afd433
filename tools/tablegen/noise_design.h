// The design of noise table 121, as numbers the halftone search varies: the
// threshold sequence (its distribution and its order along the row), the
// partner limits and the spacing rule.  tools/htsearch proposes designs and
// prints patches through the library's kernels; the generator ships one.
#pragma once

#include <cstdint>
#include <vector>

#include "tablegen.h"

namespace tablegen {

struct ThresholdDesign {
  // Thresholds stay inside the sequence's range 5..68.  The sorted values
  // follow v(t) = low + (high - low) g(t), t = (k + 1/2) / 256, with
  // g(t) = (1 + sign(2t - 1) |2t - 1|^shape) / 2: shape 1 spreads them evenly,
  // below 1 pushes them towards both ends, above 1 towards the middle.
  int low = 5, high = 68;
  double shape = 1.0;
  // Order along the row: a one-dimensional blue-noise order (void-and-cluster
  // on the ring of 256 with a Gaussian of width sigma) when sigma > 0, a
  // seeded shuffle when sigma is 0.
  double sigma = 1.2;
  // Share of a seeded shuffle mixed into the blue-noise order (0: the
  // blue-noise order alone, 1: the shuffle alone).
  double mix = 0;
  uint32_t seed = 0x121u;
};

struct SpacingDesign {
  double metricShare = 0.9;  // Euclidean spacing to the distance rows' metric
  double gainHighlight = 32, gainMidtone = 6, gainShadow = 2;
};

struct NoiseDesign {
  ThresholdDesign thresholds;
  int partnerSum = 160, partnerMin = 16;
  SpacingDesign spacing;
};

constexpr int kNoiseLow = 5, kNoiseHigh = 68;  // the threshold sequence's range

// The shipped design of 121.
const NoiseDesign& ShippedNoiseDesign();
std::vector<int16_t> ThresholdSequence(const ThresholdDesign& design);
// The whole table: three arrays of 256 and the descriptor.
Bytes NoiseTable121(const NoiseDesign& design);

}  // namespace tablegen
