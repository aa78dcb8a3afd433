// One-bit threshold-matrix kernels on hand-made rows and matrices.
#include <gtest/gtest.h>

#include <numeric>

#include "kernels_pattern/pattern_rig.h"

namespace tarvisk::testing {
namespace {

using Bytes = std::vector<uint8_t>;

// The full-mode kernels: the plain and the stride walk, and every form of the
// wide kernel.
std::vector<NamedKernel> FullModeKernels() {
  std::vector<NamedKernel> kernels{{"Binary", PatternBinaryKernel}, {"Stride", PatternBinaryStrideKernel}};
  for (auto& form : WideForms()) kernels.push_back(form);
  return kernels;
}

class FullMode : public ::testing::TestWithParam<NamedKernel> {};

// A 40-column period repeated three times across a 120-byte stride (the shape
// of the method-7 matrix), 72 samples: for the wide kernel one 64-sample
// block and one tail group.
struct Row40 {
  Bytes period = Bytes(40);
  Row40() {
    for (unsigned col = 0; col < 40; ++col) period[col] = uint8_t(7 + 6 * col);
    // The first group starts at column 8 and checks the comparison itself.
    const Bytes edges{255, 255, 1, 2, 128, 129, 254, 200};
    std::copy(edges.begin(), edges.end(), period.begin() + 8);
  }
};

Bytes VariedSamples(unsigned count) {
  Bytes s(count);
  for (unsigned x = 0; x < count; ++x) s[x] = uint8_t((x * 37 + 11) % 256);
  return s;
}

TEST_P(FullMode, ComparesEachSampleWithItsColumnFromThePhasedStart) {
  Row40 r;
  Bytes samples = VariedSamples(72);
  const Bytes first{255, 254, 1, 1, 128, 128, 255, 199};
  std::copy(first.begin(), first.end(), samples.begin());
  PatternRig rig(samples, RepeatRow(r.period, 120), 40, 120);
  rig.plane().matrixPhase = 16;
  rig.plane().startPixel = 32;  // column (16 + 32) mod 40 = 8
  rig.Run(GetParam().kernel);

  // 255 reaches 255 and 1 reaches 1; one below never does.
  EXPECT_EQ(rig.out[0][0], 0xAA);
  for (unsigned g = 0; g < 9; ++g) {
    unsigned expected = 0;
    for (unsigned k = 0; k < 8; ++k) {
      const unsigned x = 8 * g + k;
      expected |= unsigned(samples[x] >= r.period[(8 + x) % 40]) << (7 - k);
    }
    EXPECT_EQ(rig.out[0][g], expected) << "group " << g;
  }
  EXPECT_EQ(rig.out[1], Bytes(9, 0));
}

TEST_P(FullMode, DoubledSecondRowTakesTheAlternateRowAndWritesOut1) {
  Row40 r;
  Bytes altPeriod(40);
  for (unsigned col = 0; col < 40; ++col) altPeriod[col] = uint8_t(250 - 6 * col);
  const Bytes samples = VariedSamples(72);
  PatternRig rig(samples, RepeatRow(r.period, 120), 40, 120);
  rig.SetAlt(RepeatRow(altPeriod, 120));
  rig.plane().secondRow = 1;
  rig.Run(GetParam().kernel);

  Bytes expected(9, 0), fromMain(9, 0);
  for (unsigned x = 0; x < 72; ++x) {
    expected[x / 8] |= uint8_t((samples[x] >= altPeriod[x % 40]) << (7 - x % 8));
    fromMain[x / 8] |= uint8_t((samples[x] >= r.period[x % 40]) << (7 - x % 8));
  }
  ASSERT_NE(expected, fromMain);
  EXPECT_EQ(rig.out[1], expected);
  EXPECT_EQ(rig.out[0], Bytes(9, 0));
}

INSTANTIATE_TEST_SUITE_P(Kernels, FullMode, ::testing::ValuesIn(FullModeKernels()),
                         [](const auto& info) { return info.param.name; });

// Columns 0..7 hold threshold 0, where a processed zero sample would print;
// columns 8..15 hold 200.
TEST(PatternBinary, AllZeroGroupLeavesItsByteButAdvancesTheColumn) {
  Bytes period(16, 0);
  std::fill(period.begin() + 8, period.end(), 200);
  const Bytes samples{0, 0, 0, 0, 0, 0, 0, 0, 100, 250, 100, 250, 100, 250, 199, 200};
  for (auto kernel : {PatternBinaryKernel, PatternBinaryStrideKernel}) {
    PatternRig rig(samples, RepeatRow(period, 64), 16, 64);
    rig.Run(kernel);
    EXPECT_EQ(rig.out[0], (Bytes{0x00, 0x55}));
  }
}

// The plain kernel wraps at the period, the stride kernel (and the wide
// kernel's tail groups) at the stride.  The row here deliberately does not
// repeat its period, so the two wraps read different thresholds.
TEST(PatternBinary, PlainKernelWrapsAtThePeriodStrideKernelsAtTheStride) {
  Bytes row(16, 100);
  std::fill(row.begin() + 8, row.end(), 200);
  const Bytes samples{150, 151, 152, 153, 154, 155, 156, 157, 150, 160, 170, 180, 190, 199, 150, 151,
                      150, 151, 152, 153, 154, 155, 156, 157, 150, 160, 170, 180, 190, 199, 150, 151};
  struct Case {
    HalftoneKernel kernel;
    Bytes expected;
  };
  const Case cases[] = {{PatternBinaryKernel, {0xFF, 0xFF, 0xFF, 0xFF}},
                        {PatternBinaryStrideKernel, {0xFF, 0x00, 0xFF, 0x00}},
                        {PatternBinaryWideKernel, {0xFF, 0x00, 0xFF, 0x00}}};
  for (const auto& c : cases) {
    PatternRig rig(samples, row, 8, 16);
    rig.Run(c.kernel);
    EXPECT_EQ(rig.out[0], c.expected);
  }
}

// Half mode: two samples share a threshold, the column starts at
// (phase + startPixel / 2) mod P and advances by 4 per group, and a sample
// one below its threshold prints (a zero sample prints against 1) unless its
// whole group is 0.
TEST(PatternBinary, HalfModeSharesThresholdsAndPrintsOneBelow) {
  Bytes row(32, 255);  // columns 16..31 are not a repeat: half mode wraps at the period
  const Bytes period{1, 1, 1, 1, 200, 200, 200, 200, 1, 2, 100, 255, 50, 60, 70, 80};
  std::copy(period.begin(), period.end(), row.begin());
  const Bytes samples{0,  5,  1,  0,  99, 98, 254, 255,  // columns 8..11
                      49, 48, 59, 60, 0,  70, 79,  200,  // columns 12..15
                      0,  0,  0,  0,  0,  0,  0,   0,    // wrapped to column 0: blank, skipped
                      200, 199, 198, 0, 0, 0, 0,  1};    // columns 4..7
  for (auto kernel : {PatternBinaryKernel, PatternBinaryStrideKernel}) {
    PatternRig rig(samples, row, 16, 32);
    rig.plane().squarePixels = 0;
    rig.plane().startPixel = 16;
    rig.Run(kernel);
    EXPECT_EQ(rig.out[0], (Bytes{0xEB, 0xB7, 0x00, 0xC0}));
  }
}

TEST(PatternBinary, HalfModeDoubledRowUsesAlternateRow) {
  const Bytes period{10, 20, 30, 40, 50, 60, 70, 80};
  const Bytes alt{80, 70, 60, 50, 40, 30, 20, 10};
  const Bytes samples{9, 9, 19, 19, 59, 59, 69, 69};
  for (auto kernel : {PatternBinaryKernel, PatternBinaryStrideKernel}) {
    PatternRig rig(samples, RepeatRow(period, 64), 8, 64);
    rig.SetAlt(RepeatRow(alt, 64));
    rig.plane().squarePixels = 0;
    rig.plane().secondRow = 1;
    rig.Run(kernel);
    // Thresholds 80, 70, 60, 50 for the pairs: only 59 + 1 >= 60 and 69 + 1 >= 50.
    EXPECT_EQ(rig.out[1], (Bytes{0x0F}));
    EXPECT_EQ(rig.out[0], (Bytes{0x00}));
  }
}

// The wide kernel: one block of 64 blank samples over thresholds of 0 keeps
// the bytes the host put there; the tail group continues at column 64 of the
// row (column 24 of the period), not at the start.
TEST(PatternBinaryWide, BlankBlockKeepsItsBytesAndTheTailContinuesTheColumn) {
  Bytes period(40, 0);
  std::fill(period.begin() + 24, period.begin() + 32, 200);
  Bytes samples(72, 0);
  const Bytes tail{100, 250, 100, 250, 100, 250, 199, 200};
  std::copy(tail.begin(), tail.end(), samples.begin() + 64);
  for (const auto& form : WideForms()) {
    PatternRig rig(samples, RepeatRow(period, 120), 40, 120);
    std::fill(rig.out[0].begin(), rig.out[0].begin() + 8, 0x5A);
    rig.Run(form.kernel);
    EXPECT_EQ(rig.out[0], (Bytes{0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x55})) << form.name;
  }
}

// A block that is not blank stores all eight of its bytes, a blank group
// inside it included.
TEST(PatternBinaryWide, NonBlankBlockStoresItsEightBytes) {
  const Bytes period{10, 20, 30, 40, 50, 60, 70, 80};
  Bytes samples(64, 0);
  samples[0] = 255;
  for (const auto& form : WideForms()) {
    PatternRig rig(samples, RepeatRow(period, 64), 8, 64);
    std::fill(rig.out[0].begin(), rig.out[0].end(), 0x5A);
    rig.Run(form.kernel);
    EXPECT_EQ(rig.out[0], (Bytes{0x80, 0, 0, 0, 0, 0, 0, 0})) << form.name;
  }
}

}  // namespace
}  // namespace tarvisk::testing
