// Dot-spacing and distance-map error diffusion kernels on one row of a letter
// page at 600 dpi (5100 samples, rounded up to whole groups of eight).
// Reported as ns per sample per plane.  Rows carry their error and distance
// state from one iteration to the next, as the rows of a page do.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "core/records.h"
#include "kernels/kernels.h"

namespace tarvisk {
namespace {

// 8.5 x 600 is 5100, which is 637.5 groups of eight, so 638 groups make 5104. The output buffers
// divide it by 8 and rely on there being no remainder.
constexpr int kSamples = 5104;  // 8.5 in at 600 dpi, rounded up to a multiple of 8

// Ramp climbs from 0 to 254 over the row. Highlight stays within 10..39, stepping every 64
// samples. Both are the values before the jitter of up to 6 either way.
enum class Content { Ramp, Highlight };

// Owns the buffers of one row, and planes that hold raw pointers into them. A copy of a Row would
// still point into the first one's buffers, and resizing a vector after construction would leave
// its pointer dangling.
struct Row {
  explicit Row(bool square, Content content)
      : positions(square ? kSamples : kSamples / 2),
        input(kSamples),
        partnerInput(kSamples),
        error(positions + 2, 0),
        distance(positions + 1, 72),
        partnerDistance(positions + 1, 72),
        noise(3 * kNoiseArray),
        matrix(128),
        cuts{std::vector<uint8_t>(256), std::vector<uint8_t>(256), std::vector<uint8_t>(256)} {
    // A fixed seed gives each benchmark the same jitter, so their times compare on equal input.
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> jitter(-6, 6);
    for (int x = 0; x < kSamples; ++x) {
      // In Highlight, x = 1920 gives 1920 / 64 = 30, and 30 % 30 = 0 brings the level back to 10.
      const int base = content == Content::Ramp ? x * 255 / kSamples : 10 + (x / 64) % 30;
      input[x] = static_cast<uint8_t>(std::clamp(base + jitter(rng), 0, 255));
      partnerInput[x] = static_cast<uint8_t>(std::clamp(base / 2 + jitter(rng), 0, 255));
    }
    for (auto& o : out) o.assign(kSamples / 8, 0);
    // 83 shares no factor with 255, so the 128 thresholds are all different and lie in 1..255: c =
    // 4 gives 332 % 255 + 1 = 78.
    for (int c = 0; c < 128; ++c) matrix[c] = static_cast<uint8_t>(1 + (c * 83) % 255);
    for (int s = 0; s < 256; ++s) {
      // Three curves of slope 3, starting above 170, above 85 and at 0. Sample 100 maps to 0, 45
      // and 255.
      cuts[0][s] = static_cast<uint8_t>(s > 170 ? std::min(255, 3 * (s - 170)) : 0);
      cuts[1][s] = static_cast<uint8_t>(s > 85 ? std::min(255, 3 * (s - 85)) : 0);
      cuts[2][s] = static_cast<uint8_t>(std::min(255, 3 * s));
    }
    HalftonePlane& p = planes[0];
    p.pixelCount = kSamples;
    p.squarePixels = square ? 1 : 0;
    p.input = input.data();
    p.out0 = out[0].data();
    p.out1 = out[1].data();
    p.out2 = out[2].data();
    p.noiseTable = noise.data();
    // Points one past the start, so that index -1 is valid as well as index positions; that is
    // what the two extra entries are for.
    p.errorRow = error.data() + 1;
    p.distanceRow = distance.data();
    p.matrixRow = matrix.data();
    p.matrixRowAlt = matrix.data();
    p.matrixLast = 127;
    p.lowCut = 4;
    p.levels = 2;
    // The copy comes first and the two pointers are replaced after it. Plane 1 therefore shares
    // plane 0's error row, noise and outputs, and differs in input and distance row.
    planes[1] = p;
    planes[1].input = partnerInput.data();
    planes[1].distanceRow = partnerDistance.data();
  }

  // Noise tables in the shape of the dot-spacing method's: thresholds 5..68,
  // partner limits 16..160, spacing rules of moderate gain.
  void SpacingNoise() {
    std::mt19937 rng(2);
    std::uniform_int_distribution<int> n(5, 68), limit(16, 160), gain(0, 12), target(8, 72);
    for (int i = 0; i < kNoiseArray; ++i) {
      noise[i] = static_cast<int16_t>(n(rng));
      noise[kNoiseArray + i] = static_cast<int16_t>(limit(rng));
      // High byte gain, low byte target: 12 and 72 pack to 12 * 256 + 72 = 3144.
      noise[2 * kNoiseArray + i] = static_cast<int16_t>(gain(rng) << 8 | target(rng));
    }
  }

  // Tables in the shape of the distance-map method's.
  void DistanceNoise() {
    for (int i = 0; i < kNoiseArray; ++i) {
      // Counts from the nearer end, so entries 10 and 245 both get edge 10, hence 40 + 3 * 118 =
      // 394 in the first array and 38 - 5 = 33 in the second.
      const int edge = std::min(i, 255 - i);
      noise[i] = static_cast<int16_t>(i <= 2 ? 0 : 40 + 3 * (128 - edge));
      noise[kNoiseArray + i] = static_cast<int16_t>(edge < 64 ? 38 - edge / 2 : 6);
      noise[2 * kNoiseArray + i] = static_cast<int16_t>(i == 0 ? 0 : i < 8 ? 16 - i : i < 235 ? 2 : 0);
    }
    // Replaces the constructor's 72 in place, so the plane's distanceRow stays valid.
    std::fill(distance.begin(), distance.end(), 9);
  }

  // Hands plane 0 the same two buffers that planes[1] already uses.
  void Pair() {
    HalftonePlane& p = planes[0];
    p.paired = 1;
    p.partner = 1;
    p.partnerInput = partnerInput.data();
    p.partnerDistanceRow = partnerDistance.data();
  }

  // Must stay the first member: members are initialised in declaration order, and error and
  // distance take their sizes from it.
  int positions;
  std::vector<uint8_t> input, partnerInput;
  std::vector<int16_t> error;
  std::vector<uint8_t> distance, partnerDistance;
  std::vector<int16_t> noise;
  std::vector<uint8_t> matrix;
  std::vector<uint8_t> cuts[3];
  std::vector<uint8_t> out[3];
  HalftonePlane planes[6]{};
  DyeRoles roles{{0, 1, 2, 3, 4, 5}};
};

// Filled by position from the macro's arguments, so the order of the fields must match the lists
// at the bottom.
struct Setup {
  HalftoneKernel kernel;
  bool spacing;  // spacing tables, else distance-map tables
  bool square;
  bool paired;
  int levels;
};

// Everything up to the loop is untimed setup. The row is built once, and the kernel then runs on
// it again and again without a reset.
void Run(benchmark::State& state, Setup setup, Content content) {
  Row row(setup.square, content);
  if (setup.spacing)
    row.SpacingNoise();
  else
    row.DistanceNoise();
  if (setup.paired) row.Pair();
  HalftonePlane& p = row.planes[0];
  p.levels = static_cast<uint16_t>(setup.levels);
  // Three levels take the latest and the earliest curve and pass over the middle one; the other
  // level counts get all three.
  if (setup.levels == 3) {
    p.levelCuts[0] = row.cuts[0].data();
    p.levelCuts[1] = row.cuts[2].data();
  } else {
    for (int i = 0; i < 3; ++i) p.levelCuts[i] = row.cuts[i].data();
  }
  int16_t noiseIndex = 0;
  for (auto _ : state) {
    p.noiseIndex = noiseIndex;
    // 97 is odd, so the start visits all 256 values before it repeats: 0, 97, 194, 35 and so on.
    noiseIndex = static_cast<int16_t>((noiseIndex + 97) & 0xFF);
    setup.kernel(row.planes, 0, &row.roles);
    // Together these two make the compiler treat the output as read, so the kernel's stores cannot
    // be dropped.
    benchmark::DoNotOptimize(row.out[0].data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
  // Seconds per sample (printed with its SI prefix, e.g. 9.4n).
  state.counters["per_sample"] =
      benchmark::Counter(kSamples, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Setup's values come in as variadic arguments because their number includes commas. Each use
// defines and registers two benchmarks.
#define TARVISK_SPACING_BENCH(name, ...)                                                        \
  void name##Ramp(benchmark::State& s) { Run(s, Setup{__VA_ARGS__}, Content::Ramp); }           \
  void name##Highlight(benchmark::State& s) { Run(s, Setup{__VA_ARGS__}, Content::Highlight); } \
  BENCHMARK(name##Ramp);                                                                        \
  BENCHMARK(name##Highlight)

TARVISK_SPACING_BENCH(SpacedBinaryFull, SpacedScatterBinaryKernel, true, true, false, 2);
TARVISK_SPACING_BENCH(SpacedBinaryFullPaired, SpacedScatterBinaryKernel, true, true, true, 2);
TARVISK_SPACING_BENCH(SpacedBinaryHalf, SpacedScatterBinaryKernel, true, false, false, 2);
TARVISK_SPACING_BENCH(SpacedBinaryHalfPaired, SpacedScatterBinaryKernel, true, false, true, 2);
TARVISK_SPACING_BENCH(SpacedThreeLevels, SpacedScatterMultiLevelKernel, true, true, false, 3);
TARVISK_SPACING_BENCH(SpacedFourLevels, SpacedScatterMultiLevelKernel, true, true, false, 4);
TARVISK_SPACING_BENCH(SpacedEightLevels, SpacedScatterMultiLevelKernel, true, true, false, 8);
// With spacing false these rows use the distance-map tables, and none of them is paired.
TARVISK_SPACING_BENCH(DistanceBinaryFull, DistanceScatterBinaryKernel, false, true, false, 2);
TARVISK_SPACING_BENCH(DistanceBinaryHalf, DistanceScatterBinaryKernel, false, false, false, 2);
TARVISK_SPACING_BENCH(DistanceThreeLevels, DistanceScatterMultiLevelKernel, false, true, false, 3);
TARVISK_SPACING_BENCH(DistanceFourLevels, DistanceScatterMultiLevelKernel, false, true, false, 4);

}  // namespace
}  // namespace tarvisk

BENCHMARK_MAIN();
