// DistanceScatterBinaryKernel and DistanceScatterMultiLevelKernel on small
// hand-made planes.  Unless a case says otherwise: colour low cut 4, the
// closeness factor 20 for every value, no threshold reduction, matrix
// thresholds 255 (the matrix never agrees), and a distance map of 9 (no dot
// near) left by the previous row.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "plane_rig.h"

namespace tarvisk::spacing_test {
namespace {

struct DistanceTables {
  int reduction = 0;
  int closeness = 20;
  int minimum = 0;
};

PlaneRig DistanceRig(int count, bool square = true, DistanceTables t = {}) {
  PlaneRig rig(count, square);
  std::fill(rig.threshold(), rig.threshold() + kNoiseArray, static_cast<int16_t>(t.reduction));
  std::fill(rig.second(), rig.second() + kNoiseArray, static_cast<int16_t>(t.closeness));
  std::fill(rig.third(), rig.third() + kNoiseArray, static_cast<int16_t>(t.minimum));
  std::fill(rig.matrix.begin(), rig.matrix.end(), 255);
  std::fill(rig.matrixAlt.begin(), rig.matrixAlt.end(), 255);
  std::fill(rig.distanceStore.begin(), rig.distanceStore.end(), 9);
  return rig;
}

// ---- Two levels ------------------------------------------------------------

struct FarCase {
  int at;         // position of the only sample, value 4 (the low cut)
  int16_t above;  // error the previous row left there
  bool dot;
};

class DistanceFar : public ::testing::TestWithParam<FarCase> {};

// Blank positions raise the running distance by one each from 2; at 9 the
// closeness threshold is 0 and any value of 0 or more prints.  One step
// nearer (8) the threshold is 38.
TEST_P(DistanceFar, AnyNonNegativeValuePrintsFarFromDots) {
  const FarCase& c = GetParam();
  PlaneRig rig = DistanceRig(16, true, {0, 38, 0});
  rig.input[c.at] = 4;
  rig.E(c.at) = c.above;
  rig.Run(DistanceScatterBinaryKernel);
  for (int x = 0; x < 16; ++x) EXPECT_EQ(rig.Bit(0, x), c.dot && x == c.at) << x;
}

INSTANTIATE_TEST_SUITE_P(Cases, DistanceFar,
                         ::testing::Values(FarCase{7, 0, true}, FarCase{9, 0, true},
                                           FarCase{6, 0, false},      // distance 8: 4 < 38
                                           FarCase{7, -64, true},     // 4 - 4 = 0 still prints
                                           FarCase{7, -80, false}));  // -1 does not

// Where the matrix agrees (threshold 10 at the sample's column, value 10) the
// reduction applies only from the minimum distance on: position 2 has running
// distance 4, so the threshold is 20 x 5 = 100, less 1000.
TEST(DistanceReduction, NeedsMinimumDistance) {
  struct Case {
    int minimum;
    int matrix;
    bool dot;
  };
  const Case cases[] = {{3, 10, true}, {4, 10, true}, {5, 10, false}, {4, 11, false}};
  for (const Case& c : cases) {
    PlaneRig rig = DistanceRig(16, true, {1000, 20, c.minimum});
    rig.matrix[2] = static_cast<uint8_t>(c.matrix);
    rig.input[2] = 10;
    rig.Run(DistanceScatterBinaryKernel);
    EXPECT_EQ(rig.Bit(0, 2), c.dot) << c.minimum << " " << c.matrix;
  }
}

struct LowCutCase {
  int lowCut;
  int s;
  int16_t above;  // previous row's error at position 1
  bool dot;
};

class DistanceLowCut : public ::testing::TestWithParam<LowCutCase> {};

// Position 1 (running distance 3): a value below the low cut is not added and
// meets 200; from the low cut on it is added and meets 20 x (9 - 3) = 120.
TEST_P(DistanceLowCut, ValueBelowLowCutNeverAdded) {
  const LowCutCase& c = GetParam();
  PlaneRig rig = DistanceRig(16);
  rig.plane().lowCut = static_cast<uint8_t>(c.lowCut);
  rig.input[1] = static_cast<uint8_t>(c.s);
  rig.E(1) = c.above;
  rig.Run(DistanceScatterBinaryKernel);
  EXPECT_EQ(rig.Bit(0, 1), c.dot);
  EXPECT_EQ(rig.Bits(0), c.dot ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, DistanceLowCut,
                         ::testing::Values(LowCutCase{4, 3, 3200, true},   // carried 200
                                           LowCutCase{4, 3, 3199, false},  // 199; 202 if added
                                           LowCutCase{4, 0, 3200, true}, LowCutCase{4, 3, 1872, false},  // 117 < 200
                                           LowCutCase{3, 3, 1872, true},   // black: 3 + 117 meets 120
                                           LowCutCase{3, 3, 1856, false},  // 3 + 116
                                           LowCutCase{3, 2, 3200, true}));

// Half resolution: odd samples print when s + 1 meets the matrix, even samples
// are diffused as s + 1 except 255.  The error passed on shows the value:
// E[-1] receives 3 x (value - 255) after a dot (threshold 20 x 7 = 140).
TEST(DistanceHalfResolution, FullInkCases) {
  struct Case {
    int even, odd;
    bool evenDot, oddDot;
    int16_t guard;
  };
  const Case cases[] = {
      {255, 255, true, true, 0},        // 255 stays 255; 256 meets 255
      {254, 254, true, true, 0},        // lifted to 255
      {253, 253, true, false, 3 * -1},  // 254
      {200, 0, true, false, 3 * (201 - 255)},
      {100, 0, false, false, 3 * 101},
  };
  for (const Case& c : cases) {
    PlaneRig rig = DistanceRig(16, false);
    rig.input[0] = static_cast<uint8_t>(c.even);
    rig.input[1] = static_cast<uint8_t>(c.odd);
    rig.Run(DistanceScatterBinaryKernel);
    EXPECT_EQ(rig.Bit(0, 0), c.evenDot) << c.even;
    EXPECT_EQ(rig.Bit(0, 1), c.oddDot) << c.odd;
    EXPECT_EQ(rig.E(-1), c.guard) << c.even;
  }
  // At full resolution the same 200 is not lifted.
  PlaneRig full = DistanceRig(16);
  full.input[0] = 200;
  full.Run(DistanceScatterBinaryKernel);
  EXPECT_TRUE(full.Bit(0, 0));
  EXPECT_EQ(full.E(-1), 3 * (200 - 255));
}

// The map after one dot of value 100 (threshold 20 x (9 - h)).  Left of a dot
// at x < 5 the update reaches no further than the run counter (x = 3: two
// positions); from x = 5 on it rewrites the four positions left of it at
// least, each to its distance, until one is already as near.
TEST(DistanceBackwardUpdate, BinaryMap) {
  struct Case {
    int at;
    std::vector<int> map;
  };
  const Case cases[] = {
      {3, {2, 2, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9, 9}},
      {7, {2, 3, 4, 4, 3, 2, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const Case& c : cases) {
    PlaneRig rig = DistanceRig(16);
    rig.input[c.at] = 100;
    rig.Run(DistanceScatterBinaryKernel);
    for (int x = 0; x < 16; ++x) {
      EXPECT_EQ(rig.Bit(0, x), x == c.at) << x;
      EXPECT_EQ(rig.D(x), c.map[x]) << "dot " << c.at << " x " << x;
    }
    EXPECT_EQ(rig.D(16), 9);  // the spare byte is read, never written
  }
}

// A blank group is skipped; the position after it starts with no carry
// although its entry holds 300 from the previous row (that would print), and
// that entry is added to.  At the row start E[0] is not read either.  The running distance
// restarts from the map entry after the blank group, plus one, at most 9.
TEST(DistanceBlankGroup, CarryRestartsAndEntryIsAddedTo) {
  struct Case {
    int count;
    int lead;   // samples of 3 before the blank run; the previous row left 300 after them
    int first;  // first position after the blank group
    int after;  // previous row's map entry there
    int map;    // what the position stores
  };
  const Case cases[] = {
      {32, 0, 8, 1, 2}, {32, 0, 8, 3, 4},  {32, 0, 8, 8, 9},
      {32, 0, 8, 9, 9}, {32, 0, 8, 20, 9}, {40, 8, 16, 3, 4},  // the carry of 300 reaching the blank group is dropped
      {16, 0, 0, 5, 2},                                        // the row start: running distance 2
  };
  for (const Case& c : cases) {
    PlaneRig rig = DistanceRig(c.count);
    // Samples of 3 are below the low cut: they keep groups from being blank
    // and print only on a carried 200.
    rig.input[c.count - 9] = 3;
    std::fill(rig.input.begin(), rig.input.begin() + c.lead, 3);
    if (c.lead > 0) rig.E(c.lead) = 300 * 16;
    rig.D(c.first) = static_cast<uint8_t>(c.after);
    rig.E(c.first) = 300 * 16;
    rig.E(c.first + 1) = 10 * 16;
    rig.E(c.first - 1) = 77;
    rig.Run(DistanceScatterBinaryKernel);
    EXPECT_EQ(rig.Bits(0), 0) << c.first;
    // Position first passes on 0, the next one its carried 10: 3 x 10 below left.
    EXPECT_EQ(rig.E(c.first), 300 * 16 + 3 * 10) << c.first;
    EXPECT_EQ(rig.E(c.first - 1), c.first == 0 ? 77 : 0) << c.first;  // the blank group is cleared
    EXPECT_EQ(rig.D(c.first), c.map) << c.first << " " << c.after;
    if (c.first > 0) {
      EXPECT_EQ(rig.D(c.first - 1), 9);
    }
  }
}

// Which groups are blank: 16 zero samples from the group's start, and more
// than 16 samples left for the row's first group, at least 16 for the
// others.  A blank group's map becomes 9 and its errors 0; a processed blank
// position stores the running distance (here at most 3) and takes its error
// step.
TEST(DistanceBlankGroup, NeedsRoomToTheRowEnd) {
  struct Case {
    int count;
    int firstZero;  // samples from here on are 0, before it 3 (never printed)
    int at;         // position looked at
    bool blank;
  };
  const Case cases[] = {
      {16, 0, 0, false},                        // the first group with 16 samples left
      {24, 0, 0, true},   {24, 8, 8, true},     // a later group with exactly 16 left
      {32, 16, 16, true}, {24, 16, 16, false},  // the last group
  };
  for (const Case& c : cases) {
    PlaneRig rig = DistanceRig(c.count);
    std::fill(rig.input.begin(), rig.input.begin() + c.firstZero, 3);
    std::fill(rig.distanceStore.begin(), rig.distanceStore.end(), 2);  // keeps processed positions near
    for (int j = 0; j < c.count; ++j) rig.E(j) = 160;
    rig.Run(DistanceScatterBinaryKernel);
    EXPECT_EQ(rig.Bits(0), 0);
    if (c.blank) {
      EXPECT_EQ(rig.D(c.at), 9) << c.count << " " << c.at;
      EXPECT_EQ(rig.E(c.at), 0) << c.count << " " << c.at;
    } else {
      EXPECT_LT(rig.D(c.at), 9) << c.count << " " << c.at;
      EXPECT_NE(rig.E(c.at), 0) << c.count << " " << c.at;
    }
  }
}

// Full resolution: columns start at (phase + start) mod 16, advance per
// sample and restart at the period after a group.  Where the matrix agrees
// (threshold 10 at column 2) the large reduction makes the dot; elsewhere the
// previous row's map of 2 keeps the running distance at 3 (threshold 120).
// Half resolution: odd samples meet the matrix, one column per pair.
TEST(DistanceMatrix, ColumnsFollowPhaseAndPeriod) {
  PlaneRig full = DistanceRig(32, true, {1000, 20, 0});
  full.plane().matrixLast = 15;
  full.plane().matrixPhase = 8;
  full.matrix[2] = 10;  // meets the sample exactly
  std::fill(full.distanceStore.begin(), full.distanceStore.end(), 2);
  std::fill(full.input.begin(), full.input.end(), 10);
  full.Run(DistanceScatterBinaryKernel);
  EXPECT_EQ(full.out[0], (std::vector<uint8_t>{0x00, 0x20, 0x00, 0x20}));  // x = 10 and 26

  for (uint32_t second : {0u, 1u}) {
    PlaneRig half = DistanceRig(32, false);
    for (int c = 0; c < 8; ++c) {
      half.matrix[c] = static_cast<uint8_t>(30 * c);
      half.matrixAlt[c] = static_cast<uint8_t>(30 * (7 - c));
    }
    half.plane().matrixPhase = 4;
    half.plane().startPixel = 16;
    half.plane().secondRow = second;
    for (int x = 1; x < 32; x += 2) half.input[x] = 100;  // prints where 101 >= 30 c
    half.Run(DistanceScatterBinaryKernel);
    const std::vector<uint8_t> first = {0x00, 0x55, 0x00, 0x55};  // columns 4..7, 0..3, ...
    const std::vector<uint8_t> alt = {0x55, 0x00, 0x55, 0x00};
    EXPECT_EQ(half.out[second], second ? alt : first);
    EXPECT_EQ(half.Bits(1 - second), 0);
  }
}

// ---- Several levels --------------------------------------------------------

// Cut tables: the top level for value 250, the middle (four levels) for 150;
// the lowest step diffuses the value itself.  Matrix 128.
PlaneRig LevelRig(int levels, DistanceTables t = {}) {
  PlaneRig rig = DistanceRig(16, true, t);
  rig.plane().levels = static_cast<uint16_t>(levels);
  std::fill(rig.matrix.begin(), rig.matrix.end(), 128);
  for (auto& cut : rig.cuts) cut.assign(256, 0);
  std::vector<uint8_t>& lowest = rig.cuts[levels - 2];
  for (int s = 0; s < 256; ++s) lowest[s] = static_cast<uint8_t>(s);
  rig.cuts[0][250] = 255;
  rig.cuts[0][200] = 255;
  if (levels == 4) rig.cuts[1][150] = 255;
  return rig;
}

// Position 1 is resolved by a cut table: its bits only.  Its error entry and
// map entry keep what they held, and position 2 continues with the carry that
// position 0 left (carried 10 from above plus 7 x 50).
TEST(DistanceMultiLevel, CutLevelLeavesDiffusionUntouched) {
  struct Case {
    int levels;
    int s;
    int bits;  // out0 | out1 << 1 at x = 1
  };
  const Case cases[] = {{4, 250, 0b11}, {4, 150, 0b10}, {3, 250, 0b10}};
  for (const Case& c : cases) {
    PlaneRig rig = LevelRig(c.levels);
    rig.input[0] = 50;
    rig.input[1] = static_cast<uint8_t>(c.s);
    rig.input[2] = 60;
    rig.E(1) = 10 * 16;
    rig.Run(DistanceScatterMultiLevelKernel);
    EXPECT_EQ(rig.Bit(0, 1) | rig.Bit(1, 1) << 1, c.bits);
    EXPECT_EQ(rig.Bits(0) + rig.Bits(1), __builtin_popcount(c.bits));
    // Position 0 passed on 50; position 2 took 60 + (160 + 350) >> 4 = 91.
    EXPECT_EQ(rig.E(-1), 3 * 50);
    EXPECT_EQ(rig.E(0), 5 * 50);
    EXPECT_EQ(rig.E(1), 50 + 3 * 91);
    EXPECT_EQ(rig.D(1), 9);
    EXPECT_EQ(rig.D(2), 3);
  }
}

// Positions resolved by the top cut leave the previous row's map: a dot there
// (1) right of a position 9 away.  A dot at x = 6 rewrites that neighbour and
// goes on, so the position left of it drops to 2; at x = 3 the update stops
// at the neighbour.
TEST(DistanceMultiLevel, BackwardUpdateNextToDotOfPreviousRow) {
  struct Case {
    int at;
    std::vector<int> map;  // positions 0 .. at
  };
  const Case cases[] = {{6, {9, 5, 4, 3, 2, 1, 1}}, {3, {9, 9, 1, 1}}};
  for (const Case& c : cases) {
    PlaneRig rig = LevelRig(3, {0, 10, 0});
    for (int x = 0; x < c.at; ++x) rig.input[x] = 200;
    rig.input[c.at] = 100;
    rig.D(c.at - 1) = 1;
    rig.Run(DistanceScatterMultiLevelKernel);
    EXPECT_TRUE(rig.Bit(0, c.at));
    EXPECT_EQ(rig.Bits(1), c.at);
    for (int x = 0; x <= c.at; ++x) EXPECT_EQ(rig.D(x), c.map[x]) << "dot " << c.at << " x " << x;
  }
}

// A blank first group sets the run counter to 9, so a dot right after it
// reaches back over all eight blank positions.  (The lowest step here maps a
// sample of 0 to 100, which prints where nothing is near.)
TEST(DistanceMultiLevel, BlankGroupSetsRunToNine) {
  PlaneRig rig = DistanceRig(24, true, {0, 10, 0});
  rig.plane().levels = 3;
  std::fill(rig.matrix.begin(), rig.matrix.end(), 128);
  rig.cuts[0].assign(256, 0);
  rig.cuts[1].assign(256, 100);
  std::fill(rig.input.begin() + 16, rig.input.end(), 5);  // group 1 is not blank
  rig.Run(DistanceScatterMultiLevelKernel);
  EXPECT_TRUE(rig.Bit(0, 8));
  const std::vector<int> map = {8, 7, 6, 5, 4, 3, 2, 1, 1};
  for (int x = 0; x <= 8; ++x) EXPECT_EQ(rig.D(x), map[x]) << x;
}

// Level counts other than 3 and 4, and non-square planes, write nothing and
// leave both rows as they were.
TEST(DistanceMultiLevel, OtherPlanesWriteNothing) {
  struct Case {
    int levels;
    bool square;
  };
  const Case cases[] = {{2, true}, {5, true}, {8, true}, {3, false}, {4, false}};
  std::mt19937 rng(11);
  for (const Case& c : cases) {
    PlaneRig rig = LevelRig(4);
    rig.plane().levels = static_cast<uint16_t>(c.levels);
    rig.plane().squarePixels = c.square ? 1 : 0;
    FillVaried(rig.input, rng);
    for (auto& e : rig.errorStore) e = static_cast<int16_t>(rng() % 801) - 400;
    for (auto& d : rig.distanceStore) d = static_cast<uint8_t>(1 + rng() % 9);
    const auto errors = rig.errorStore;
    const auto map = rig.distanceStore;
    rig.Run(DistanceScatterMultiLevelKernel);
    EXPECT_EQ(rig.Bits(0) + rig.Bits(1) + rig.Bits(2), 0) << c.levels;
    EXPECT_EQ(rig.errorStore, errors) << c.levels;
    EXPECT_EQ(rig.distanceStore, map) << c.levels;
  }
}

// ---- Whole rows ------------------------------------------------------------

// Tables in the shape of the method's: the reduction grows towards the ends,
// the closeness factor is large at the ends and small in the mid-tones.
void SetUpDistanceNoise(PlaneRig& rig) {
  for (int i = 0; i < kNoiseArray; ++i) {
    const int edge = std::min(i, 255 - i);
    rig.threshold()[i] = static_cast<int16_t>(i <= 2 ? 0 : 40 + 3 * (128 - edge));
    rig.second()[i] = static_cast<int16_t>(edge < 64 ? 38 - edge / 2 : 6);
    rig.third()[i] = static_cast<int16_t>(i == 0 ? 0 : i < 8 ? 16 - i : i < 235 ? 2 : 0);
  }
  for (int c = 0; c < 64; ++c) rig.matrix[c] = rig.matrixAlt[c] = static_cast<uint8_t>(2 + 4 * ((c * 37) % 64));
  rig.plane().matrixLast = 63;
}

// Over a page of flat tints the dots carry the tone.
TEST(DistanceWholeRows, FlatTintsKeepTheirTone) {
  constexpr int kCount = 512, kRows = 48;
  for (bool square : {true, false}) {
    for (int tint : {16, 64, 128, 200, 240}) {
      PlaneRig rig(kCount, square);
      SetUpDistanceNoise(rig);
      std::fill(rig.distanceStore.begin(), rig.distanceStore.end(), 9);
      std::fill(rig.input.begin(), rig.input.end(), tint);
      int dots = 0;
      for (int r = 0; r < kRows; ++r) {
        std::fill(rig.out[0].begin(), rig.out[0].end(), 0);
        rig.Run(DistanceScatterBinaryKernel);
        dots += rig.Bits(0);
      }
      const double mean = 255.0 * dots / (kCount * kRows);
      EXPECT_NEAR(mean, tint, 2.0 + 0.03 * tint) << (square ? "full" : "half") << " tint " << tint;
    }
  }
}

// Varied rows with blank runs: the map stays within 1..9, every dot of a
// full-resolution row is at 1, and the spare byte is never written.
TEST(DistanceWholeRows, MapStaysInRange) {
  struct Variant {
    HalftoneKernel kernel;
    int levels;
    bool square;
  };
  const Variant variants[] = {{DistanceScatterBinaryKernel, 2, true},
                              {DistanceScatterBinaryKernel, 2, false},
                              {DistanceScatterMultiLevelKernel, 3, true},
                              {DistanceScatterMultiLevelKernel, 4, true}};
  std::mt19937 rng(5);
  for (const Variant& v : variants) {
    PlaneRig rig(400, v.square);
    SetUpDistanceNoise(rig);
    rig.plane().levels = static_cast<uint16_t>(v.levels);
    rig.plane().lowCut = 3;
    for (auto& cut : rig.cuts) cut.assign(256, 0);
    for (int s = 0; s < 256; ++s) {
      rig.cuts[0][s] = static_cast<uint8_t>(s > 170 ? 3 * (s - 170) : 0);
      rig.cuts[1][s] = static_cast<uint8_t>(s > 85 ? std::min(255, 3 * (s - 85)) : 0);
      rig.cuts[v.levels == 4 ? 2 : 1][s] = static_cast<uint8_t>(std::min(255, 3 * s));
    }
    std::fill(rig.distanceStore.begin(), rig.distanceStore.end(), 9);
    const int positions = rig.positions();
    int dots = 0;
    for (int r = 0; r < 30; ++r) {
      FillVaried(rig.input, rng);
      const uint8_t spare = static_cast<uint8_t>(1 + rng() % 9);
      rig.D(positions) = spare;
      for (auto& o : rig.out) std::fill(o.begin(), o.end(), 0);
      rig.plane().matrixPhase = static_cast<uint16_t>(8 * (rng() % 8));
      rig.Run(v.kernel);
      ASSERT_EQ(rig.D(positions), spare);
      for (int j = 0; j < positions; ++j) {
        ASSERT_GE(rig.D(j), 1);
        ASSERT_LE(rig.D(j), 9);
      }
      if (v.square && v.levels == 2) {
        for (int x = 0; x < 400; ++x) {
          if (rig.Bit(0, x)) {
            ASSERT_EQ(rig.D(x), 1) << x;
          }
        }
      }
      dots += rig.Bits(0) + rig.Bits(1);
    }
    EXPECT_GT(dots, 0);
  }
}

}  // namespace
}  // namespace tarvisk::spacing_test
