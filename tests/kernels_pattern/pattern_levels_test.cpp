// Multi-level threshold-matrix kernels on hand-made rows, cut tables and tone
// tables.
#include <gtest/gtest.h>

#include "kernels_pattern/pattern_rig.h"

namespace tarvisk::testing {
namespace {

using Bytes = std::vector<uint8_t>;

// Eight levels: level = s div 36 + (s >= t), 8 printed as 7; the group's three
// bytes are stored, and a blank group keeps what was there.
TEST(PatternLevels, EightLevelsFromSteps36AndTheThreshold) {
  const Bytes period{1, 128, 255, 35, 36, 200, 253, 252};
  const Bytes samples{255, 255, 255, 35, 35, 0, 251, 252,   // levels 7 7 7 1 0 0 6 7
                      0, 0, 0, 0, 0, 0, 0, 0,               // blank
                      0, 36, 71, 72, 108, 144, 180, 216};   // levels 0 1 1 3 4 4 5 6
  PatternRig rig(samples, RepeatRow(period, 64), 8, 64);
  rig.plane().levels = 8;
  for (auto& o : rig.out) std::fill(o.begin(), o.end(), 0xA5);
  rig.Run(PatternLevelsKernel);
  EXPECT_EQ(rig.out[0], (Bytes{0xF1, 0xA5, 0x72}));
  EXPECT_EQ(rig.out[1], (Bytes{0xE3, 0xA5, 0x11}));
  EXPECT_EQ(rig.out[2], (Bytes{0xE3, 0xA5, 0x0F}));
}

// Three levels: 2 when A[s] + 1 >= t, else 1 when B[s] + 1 >= t; a cut of 0
// still gives level 2 against a threshold of 1.  ORed into out0 and out1.
TEST(PatternLevels, ThreeLevelsFromTwoCutTablesWithOneBelow) {
  Bytes a(256), b(256);
  for (unsigned s = 0; s < 256; ++s) {
    a[s] = uint8_t(s / 2);
    b[s] = uint8_t(s);
  }
  a[10] = 0, b[10] = 0;
  a[20] = 50, b[20] = 100;
  a[30] = 255, b[30] = 255;
  a[40] = 99, b[40] = 150;
  const Bytes period{1, 2, 51, 52, 100, 101, 255, 151};
  const Bytes samples{10, 10, 20, 20, 20, 40, 30, 40};  // levels 2 0 2 1 1 1 2 1
  PatternRig rig(samples, RepeatRow(period, 64), 8, 64);
  rig.plane().levels = 3;
  rig.plane().levelCuts[0] = a.data();
  rig.plane().levelCuts[1] = b.data();
  rig.out[0][0] = 0x40;
  rig.Run(PatternLevelsKernel);
  EXPECT_EQ(rig.out[0], (Bytes{0x5D}));
  EXPECT_EQ(rig.out[1], (Bytes{0xA2}));
  EXPECT_EQ(rig.out[2], (Bytes{0x00}));
}

// Four levels: 3, 2, 1 when A, B, C reach the threshold, with no one-below.
TEST(PatternLevels, FourLevelsFromThreeCutTables) {
  Bytes a(256, 0), b(256, 0), c(256, 0);
  auto set = [&](unsigned s, uint8_t va, uint8_t vb, uint8_t vc) { a[s] = va, b[s] = vb, c[s] = vc; };
  set(1, 50, 0, 0);
  set(2, 49, 50, 0);
  set(3, 49, 49, 50);
  set(4, 49, 49, 49);
  set(5, 99, 100, 0);
  set(6, 100, 0, 0);
  set(7, 99, 99, 99);
  set(8, 0, 0, 100);
  const Bytes period{50, 50, 50, 50, 100, 100, 100, 100};
  const Bytes samples{1, 2, 3, 4, 5, 6, 7, 8};  // levels 3 2 1 0 2 3 0 1
  PatternRig rig(samples, RepeatRow(period, 64), 8, 64);
  rig.plane().levels = 4;
  rig.plane().levelCuts[0] = a.data();
  rig.plane().levelCuts[1] = b.data();
  rig.plane().levelCuts[2] = c.data();
  rig.Run(PatternLevelsKernel);
  EXPECT_EQ(rig.out[0], (Bytes{0xA5}));
  EXPECT_EQ(rig.out[1], (Bytes{0xCC}));
}

// The tone-table kernel: level = e[0] + (e[1] >= t); blank groups are
// processed like any other; only the two low bits of the level are written;
// the walk wraps at the stride.  The row does not repeat its period, so a wrap
// at the period would read other thresholds.
TEST(PatternToneTable, LevelFromToneEntryWithoutBlankShortcut) {
  Bytes tone(1024, 0);
  auto entry = [&](unsigned s, uint8_t base, uint8_t fraction) {
    tone[4 * s] = base;
    tone[4 * s + 1] = fraction;
    tone[4 * s + 2] = 255;
  };
  entry(0, 1, 0);
  entry(10, 0, 10);
  entry(20, 2, 30);
  entry(30, 3, 200);
  entry(40, 3, 0);
  entry(50, 1, 100);
  Bytes row(16, 255);
  const Bytes period{10, 11, 30, 31, 200, 201, 100, 99};
  std::copy(period.begin(), period.end(), row.begin());
  const Bytes samples{10, 10, 20, 20, 30, 30, 50, 50,  // levels 1 0 3 2 4 3 2 2
                      10, 0,  10, 0,  50, 0,  50, 0,   // against 255: 0 1 0 1 1 1 1 1
                      40, 10, 40, 10, 0,  0,  0,  0,   // wrapped: 3 0 3 0 1 1 1 1
                      0,  0,  0,  0,  0,  0,  0,  0};  // blank, still level 1
  for (unsigned levels : {3u, 4u}) {
    PatternRig rig(samples, row, 8, 16);
    rig.plane().levels = uint16_t(levels);
    rig.plane().toneTable = tone.data();
    rig.Run(PatternToneTableKernel);
    EXPECT_EQ(rig.out[0], (Bytes{0xA4, 0x5F, 0xAF, 0xFF}));
    EXPECT_EQ(rig.out[1], (Bytes{0x37, 0x00, 0xA0, 0x00}));
    EXPECT_EQ(rig.out[2], (Bytes{0, 0, 0, 0}));
  }
}

// Level counts the kernels do not serve print nothing.
TEST(PatternLevels, NothingForOtherLevelCounts) {
  Bytes cuts(256, 255), tone(1024, 0);
  for (unsigned s = 0; s < 256; ++s) tone[4 * s] = 3;  // would print level 3 everywhere
  const Bytes period{1, 50, 100, 150, 200, 250, 255, 2};
  const Bytes samples{255, 200, 150, 100, 50, 25, 12, 6};
  struct Case {
    HalftoneKernel kernel;
    unsigned levels;
  };
  const Case cases[] = {{PatternLevelsKernel, 2}, {PatternLevelsKernel, 5}, {PatternToneTableKernel, 2},
                        {PatternToneTableKernel, 8}};
  for (const auto& c : cases) {
    PatternRig rig(samples, RepeatRow(period, 64), 8, 64);
    HalftonePlane& p = rig.plane();
    p.levels = uint16_t(c.levels);
    p.levelCuts[0] = p.levelCuts[1] = p.levelCuts[2] = cuts.data();
    p.toneTable = tone.data();
    rig.Run(c.kernel);
    for (const auto& o : rig.out) EXPECT_EQ(o, Bytes{0}) << c.levels << " levels";
  }
  // The same plane with a served level count does print.
  PatternRig rig(samples, RepeatRow(period, 64), 8, 64);
  rig.plane().levels = 4;
  rig.plane().toneTable = tone.data();
  rig.Run(PatternToneTableKernel);
  EXPECT_EQ(rig.out[0], Bytes{0xFF});
}

// A plane twice as wide as it is high takes one matrix column per two
// samples: neighbours 2j and 2j + 1 share a threshold, the column starts at
// phase + startPixel / 2 and the walk wraps at the period (the row here does
// not repeat its period, so a wrap at the stride would read other values).
// Both kernels, each of its level rules, the same walk.
TEST(PatternLevels, NonSquarePlanesShareOneColumnPerTwoSamples) {
  Bytes tone(1024, 0), a(256, 0), b(256, 0), c(256, 0);
  for (unsigned s = 0; s < 256; ++s) {
    tone[4 * s] = 1;             // level 1, or 2 where the fraction reaches the threshold
    tone[4 * s + 1] = uint8_t(s);
    tone[4 * s + 2] = 85;
    c[s] = uint8_t(s);           // four levels: 1 where s >= t, else 0
  }
  Bytes row(24, 0);
  const Bytes period{10, 20, 30, 40, 50, 60, 70, 80};
  std::copy(period.begin(), period.end(), row.begin());
  // Threshold columns for startPixel 8: first column 8 / 2 = 4.
  //   group 0: 50 50 60 60 70 70 80 80
  //   group 1: 10 10 20 20 30 30 40 40   (wrapped at the period)
  const Bytes samples{49, 50, 59, 60, 69, 70, 79, 80,   // below, at, below, at ...: 0 1 0 1 0 1 0 1
                      10, 9, 20, 19, 30, 29, 40, 39};   // 1 0 1 0 1 0 1 0
  const Bytes reached{0x55, 0xAA};

  struct Case {
    const char* name;
    HalftoneKernel kernel;
    bool tone;
  };
  for (const Case& k : {Case{"tone table", PatternToneTableKernel, true}, Case{"cut tables", PatternLevelsKernel, false}}) {
    PatternRig rig(samples, row, 8, 24);
    HalftonePlane& p = rig.plane();
    p.squarePixels = 0;
    p.startPixel = 8;
    p.levels = 4;
    p.toneTable = tone.data();
    p.levelCuts[0] = a.data();
    p.levelCuts[1] = b.data();
    p.levelCuts[2] = c.data();
    rig.Run(k.kernel);
    if (k.tone) {
      // Every sample prints level 1 at least; the reached ones level 2.
      EXPECT_EQ(rig.out[0], (Bytes{uint8_t(~reached[0]), uint8_t(~reached[1])})) << k.name;
      EXPECT_EQ(rig.out[1], reached) << k.name;
    } else {
      EXPECT_EQ(rig.out[0], reached) << k.name;
      EXPECT_EQ(rig.out[1], (Bytes{0, 0})) << k.name;
    }
  }
}

}  // namespace
}  // namespace tarvisk::testing
