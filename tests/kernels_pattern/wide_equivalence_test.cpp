// The wide kernel against the stride kernel, and both against a plain
// reading of the ordered-dither rule, over random rows, phases and lengths.
#include <gtest/gtest.h>

#include <random>

#include "kernels_pattern/pattern_rig.h"

namespace tarvisk::testing {
namespace {

using Bytes = std::vector<uint8_t>;

struct MatrixShape {
  unsigned period;
  unsigned stride;
};

// Samples in runs: blank runs (long enough to make whole blank blocks), flat
// runs, random runs and runs of the extremes 0, 254 and 255.
Bytes RandomRow(std::mt19937& rng, unsigned count) {
  Bytes row(count);
  unsigned x = 0;
  while (x < count) {
    const unsigned run = std::min<unsigned>(count - x, 1 + rng() % 90);
    const unsigned kind = rng() % 5;
    const uint8_t flat = uint8_t(rng());
    for (unsigned i = 0; i < run; ++i, ++x) {
      switch (kind) {
        case 0: row[x] = 0; break;
        case 1: row[x] = flat; break;
        case 2: row[x] = uint8_t(rng()); break;
        case 3: row[x] = (rng() & 1) ? 255 : 254; break;
        default: row[x] = (rng() % 3 == 0) ? uint8_t(rng()) : 0; break;
      }
    }
  }
  return row;
}

// The rule itself: sample x prints when it reaches the threshold of column
// (phase + start + x) mod P, unless all eight samples of its group are 0.
Bytes DitherByRule(const Bytes& samples, const Bytes& period, unsigned phase, unsigned start) {
  Bytes out(samples.size() / 8, 0);
  for (unsigned x = 0; x < samples.size(); ++x) {
    const unsigned g = x / 8;
    bool blank = true;
    for (unsigned k = 0; k < 8; ++k) blank = blank && samples[8 * g + k] == 0;
    if (blank) continue;
    if (samples[x] >= period[(phase + start + x) % period.size()]) out[g] |= uint8_t(0x80 >> (x % 8));
  }
  return out;
}

TEST(PatternBinaryWide, SameBitsAsTheStrideKernelOverRandomRows) {
  std::mt19937 rng(20240611);
  const MatrixShape shapes[] = {{8, 64}, {40, 120}, {16, 80}, {24, 96}};
  unsigned blocksSeen = 0, printed = 0;
  for (int trial = 0; trial < 600; ++trial) {
    const MatrixShape shape = shapes[trial % 4];
    Bytes period(shape.period), altPeriod(shape.period);
    // Real matrices hold no threshold 0; 255 and 1 are frequent here.
    for (auto& t : period) t = uint8_t(rng() % 4 == 0 ? (rng() & 1 ? 255 : 1) : 1 + rng() % 255);
    for (auto& t : altPeriod) t = uint8_t(1 + rng() % 255);
    const unsigned count = 8 * (1 + rng() % 260);  // 8 .. 2080 samples
    const unsigned phase = 8 * (rng() % 16);
    const unsigned start = 8 * (rng() % 400);
    const bool second = rng() % 4 == 0;
    const Bytes samples = RandomRow(rng, count);

    auto setUp = [&](PatternRig& rig) {
      rig.SetAlt(RepeatRow(altPeriod, shape.stride));
      rig.plane().matrixPhase = uint16_t(phase);
      rig.plane().startPixel = uint16_t(start);
      rig.plane().secondRow = second;
    };
    const unsigned used = second ? 1 : 0;
    PatternRig stride(samples, RepeatRow(period, shape.stride), shape.period, shape.stride);
    setUp(stride);
    stride.Run(PatternBinaryStrideKernel);
    const Bytes reference = DitherByRule(samples, second ? altPeriod : period, phase, start);
    ASSERT_EQ(stride.out[used], reference) << "trial " << trial;
    for (const auto& kernel : WideForms()) {
      PatternRig rig(samples, RepeatRow(period, shape.stride), shape.period, shape.stride);
      setUp(rig);
      rig.Run(kernel.kernel);
      ASSERT_EQ(rig.out[used], stride.out[used]) << kernel.name << " trial " << trial << " count " << count;
      ASSERT_EQ(rig.out[1 - used], Bytes(count / 8, 0));
    }
    blocksSeen += count / 64;
    for (uint8_t b : reference) printed += b != 0;
  }
  // The rows really exercised blocks and printed something.
  EXPECT_GT(blocksSeen, 5000u);
  EXPECT_GT(printed, 10000u);
}

// A matrix whose stride is its period (the 128-column one) cannot feed a
// block from every column; the wide kernel then walks the row group by group
// and stays inside it.
TEST(PatternBinaryWide, RowOnlyOnePeriodLongIsWalkedGroupByGroup) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 50; ++trial) {
    Bytes period(128);
    for (auto& t : period) t = uint8_t(1 + rng() % 255);
    const unsigned count = 8 * (1 + rng() % 100);
    const unsigned phase = 8 * (rng() % 16);
    const Bytes samples = RandomRow(rng, count);
    for (const auto& kernel : WideForms()) {
      PatternRig rig(samples, period, 128, 128);
      rig.plane().matrixPhase = uint16_t(phase);
      rig.Run(kernel.kernel);
      ASSERT_EQ(rig.out[0], DitherByRule(samples, period, phase, 0)) << kernel.name;
    }
  }
}

// Half mode (both walks) against its plain reading: sample x prints when
// s + 1 reaches the threshold of column (phase + start / 2 + x / 2) mod P,
// unless its group is blank.
TEST(PatternBinary, HalfModeMatchesThePlainRuleOverRandomRows) {
  std::mt19937 rng(31337);
  unsigned printed = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const unsigned period = trial % 2 ? 8 : 40, stride = trial % 2 ? 64 : 120;
    Bytes periodRow(period);
    for (auto& t : periodRow) t = uint8_t(rng() % 5 == 0 ? (rng() % 3) : rng());  // 0 and 1 too
    const unsigned count = 8 * (1 + rng() % 200);
    const unsigned phase = 8 * (rng() % 16), start = 8 * (rng() % 300);
    const Bytes samples = RandomRow(rng, count);
    Bytes expected(count / 8, 0);
    for (unsigned x = 0; x < count; ++x) {
      bool blank = true;
      for (unsigned k = 0; k < 8; ++k) blank = blank && samples[x / 8 * 8 + k] == 0;
      const unsigned t = periodRow[(phase + start / 2 + x / 2) % period];
      if (!blank && samples[x] + 1u >= t) expected[x / 8] |= uint8_t(0x80 >> (x % 8));
    }
    for (auto kernel : {PatternBinaryKernel, PatternBinaryStrideKernel}) {
      PatternRig rig(samples, RepeatRow(periodRow, stride), period, stride);
      rig.plane().squarePixels = 0;
      rig.plane().matrixPhase = uint16_t(phase);
      rig.plane().startPixel = uint16_t(start);
      rig.Run(kernel);
      ASSERT_EQ(rig.out[0], expected) << "trial " << trial;
    }
    for (uint8_t b : expected) printed += b != 0;
  }
  EXPECT_GT(printed, 5000u);
}

}  // namespace
}  // namespace tarvisk::testing
