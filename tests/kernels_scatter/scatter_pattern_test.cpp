// ScatterPatternBinaryKernel on hand-made rows: even samples diffused at half
// resolution (one error entry per pair), odd samples against the matrix.
#include <gtest/gtest.h>

#include "kernels_scatter/scatter_rig.h"

namespace tarvisk::testing {
namespace {

ScatterRig PatternRig(const Bytes& samples, unsigned period) {
  ScatterRig rig(samples, unsigned(samples.size() / 2));
  rig.plane().squarePixels = 0;
  rig.plane().matrixLast = uint16_t(period - 1);
  rig.matrix.assign(period, 200);
  return rig;
}

// Left to right the diffused (even) samples take e[3], right to left e[1].
// Odd samples: 255 prints against 255, 0 against 0, 128 not against 129.
TEST(ScatterPatternBinary, EvenSamplesDiffusedOddSamplesDithered) {
  const Bytes samples{100, 255, 100, 0, 100, 128, 100, 0};
  struct Case {
    int16_t parity;
    uint8_t out;
    Errors after;
  };
  const Case cases[] = {
      // 10+40 = 50 < 120: 25|25; -20+25+40 = 45 >= 20 fires: -210 -> -105|-105;
      // 30-105+40 = -35 < 200: -18|-17; 5-17+40 = 28 < 60: 14|14.  Odd: x1, x3 print.
      {1, 0x20 | 0x50, {25, -105, -18, 14}},
      // From x6: 5+90 = 95 < 120: 47|48; 30+48+90 = 168 >= 20 fires: -87 -> -44|-43;
      // -20-43+90 = 27 < 200: 13|14; 10+14+90 = 114 >= 60 fires: -141 -> -71.  Odd: x1, x3.
      {0, 0x88 | 0x50, {-71, 13, -44, 47}},
  };
  for (const auto& c : cases) {
    ScatterRig rig = PatternRig(samples, 128);
    SetEntry(rig.tone, 100, 0, 90, 255, 40);
    const int16_t noise[4] = {120, 20, 200, 60};
    for (int k = 0; k < 4; ++k) {
      rig.noise[k] = noise[k];        // left to right from n = 0
      rig.noise[255 - k] = noise[k];  // right to left: n = 3 wraps to 255
    }
    // Left to right columns 0..3; right to left column 3 wraps to 127 and
    // the odd samples x7, x5, x3, x1 read columns 127, 126, 125, 124.
    const Bytes marks{255, 0, 129, 1};
    std::copy(marks.begin(), marks.end(), rig.matrix.begin());
    std::copy(marks.begin(), marks.end(), rig.matrix.begin() + 124);
    rig.SetEntries({10, -20, 30, 5});
    rig.plane().rowParity = c.parity;
    rig.Run(ScatterPatternBinaryKernel);
    EXPECT_EQ(rig.out[0], Bytes{c.out}) << "parity " << c.parity;
    EXPECT_EQ(rig.Entries(), c.after) << "parity " << c.parity;
  }
}

// The matrix column over a long row: left to right it restarts at 0 once it
// passes 120 (columns 124..127 are never read); right to left it restarts at
// 127 once it falls below 7 (columns 0..3 are never read).  Columns 0..3 and
// 124..127 hold threshold 0, the rest 200; odd samples are 128, even ones 0,
// so a dot marks each group that read a marked column.
TEST(ScatterPatternBinary, MatrixColumnWrapsAt120And7) {
  struct Case {
    int16_t parity;
    uint16_t phase, start;
    std::vector<unsigned> markedBytes;
  };
  const Case cases[] = {
      {1, 0, 0, {0, 31}},    // columns 0, 4, ..., 120, then 124 > 120 restarts at 0
      {1, 64, 8, {13}},      // from column 72: 120 at group 12, restart at group 13
      {0, 0, 0, {32, 1}},    // from (159) mod 128 = 31 down to 7, then 3 < 7 -> 127
      {0, 64, 8, {14}},      // from (64 + 8 + 159) mod 128 = 103
  };
  for (const auto& c : cases) {
    Bytes samples(320, 0);
    for (unsigned x = 1; x < 320; x += 2) samples[x] = 128;
    ScatterRig rig = PatternRig(samples, 128);
    for (int col : {0, 1, 2, 3, 124, 125, 126, 127}) rig.matrix[col] = 0;
    rig.plane().rowParity = c.parity;
    rig.plane().matrixPhase = c.phase;
    rig.plane().startPixel = c.start;
    rig.Run(ScatterPatternBinaryKernel);
    Bytes expected(40, 0);
    for (unsigned b : c.markedBytes) expected[b] = 0x55;
    EXPECT_EQ(rig.out[0], expected) << "parity " << c.parity << " phase " << c.phase;
  }
}

// A blank group is skipped (an odd zero sample does not print even against
// threshold 0) except among the last two groups of the scan.
TEST(ScatterPatternBinary, OddZeroPrintsAgainstZeroOnlyWhenNotSkipped) {
  for (int16_t parity : {1, 0}) {
    ScatterRig rig = PatternRig(Bytes(24, 0), 128);
    std::fill(rig.matrix.begin(), rig.matrix.end(), 0);
    rig.SetEntries({9, 8, 7, 6, 5, 4, 3, 2, 1, -1, -2, -3});
    rig.plane().rowParity = parity;
    rig.Run(ScatterPatternBinaryKernel);
    const Bytes expected = parity ? Bytes{0x00, 0x55, 0x55} : Bytes{0x55, 0x55, 0x00};
    EXPECT_EQ(rig.out[0], expected) << "parity " << parity;
    const Errors e = rig.Entries();
    const unsigned skipped = parity ? 0 : 8;  // the first group scanned
    for (unsigned j = skipped; j < skipped + 4; ++j) EXPECT_EQ(e[j], 0) << j;
  }
}

// The doubled second row takes matrixRowAlt and writes out1.
TEST(ScatterPatternBinary, SecondRowTakesAlternateMatrixRow) {
  Bytes samples(16, 0);
  for (unsigned x = 1; x < 16; x += 2) samples[x] = uint8_t(60 + 10 * x);
  ScatterRig rig = PatternRig(samples, 128);
  rig.matrixAlt.assign(128, 255);
  for (int col = 0; col < 8; ++col) rig.matrixAlt[col] = uint8_t(130 - 10 * col);
  rig.plane().secondRow = 1;
  rig.Run(ScatterPatternBinaryKernel);
  // Odd samples 70, 90, 110, 130 | 150, 170, 190, 210 against 130, 120, 110, 100 | 90, 80, 70, 60.
  EXPECT_EQ(rig.out[1], (Bytes{0x05, 0x55}));
  EXPECT_EQ(rig.out[0], (Bytes{0x00, 0x00}));
}

// With a period of 8 (a matrix without stride) the left-to-right column
// restarts early enough that its four reads stay inside the 8-byte row:
// columns 0..3, 4..7, 0..3, ...
TEST(ScatterPatternBinary, ShortPeriodStaysInsideTheRow) {
  Bytes samples(32, 0);
  for (unsigned x = 1; x < 32; x += 2) samples[x] = 128;
  ScatterRig rig = PatternRig(samples, 8);
  rig.matrix = {0, 200, 200, 200, 200, 200, 200, 0};
  rig.Run(ScatterPatternBinaryKernel);
  EXPECT_EQ(rig.out[0], (Bytes{0x40, 0x01, 0x40, 0x01}));
}

}  // namespace
}  // namespace tarvisk::testing
