// SpacedScatterBinaryKernel and SpacedScatterMultiLevelKernel on small
// hand-made planes.  Unless a case says otherwise the noise thresholds are 30,
// the spacing rules 0 (no spacing term) and every distance 128 (no dot near).
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "plane_rig.h"

namespace tarvisk::spacing_test {
namespace {

// Spacing rule: gain in the high byte, target distance in the low byte.
constexpr int16_t Rule(int gain, int target) { return static_cast<int16_t>(gain << 8 | target); }

// ---- Two levels ------------------------------------------------------------

struct FaintCase {
  int s;
  int16_t carried;  // E[0] left by the previous row, sixteenths
  bool dot;
  int16_t guard;  // E[-1] afterwards: 3 x the error passed on by sample 0
};

class SpacedFaintSample : public ::testing::TestWithParam<FaintCase> {};

// A sample of 1 or 2 is never added: only the carried error reaches the fixed
// threshold of 400.  From 3 on the sample is added and meets the noise value.
TEST_P(SpacedFaintSample, PrintsOnlyOnCarriedError) {
  const FaintCase& c = GetParam();
  PlaneRig rig(24);
  std::fill(rig.input.begin(), rig.input.end(), 5);
  rig.input[0] = static_cast<uint8_t>(c.s);
  rig.input[1] = 0;  // passes on what it receives
  rig.E(0) = c.carried;
  rig.Run(SpacedScatterBinaryKernel);
  EXPECT_EQ(rig.Bit(0, 0), c.dot);
  EXPECT_EQ(rig.E(-1), c.guard);
  // E[0] was taken and cleared, then received 5 x e0 and 3 x e1 (e1 = 7 e0 >> 4).
  const int e0 = c.guard / 3;
  EXPECT_EQ(rig.E(0), 5 * e0 + 3 * ((7 * e0) >> 4));
}

INSTANTIATE_TEST_SUITE_P(Cases, SpacedFaintSample,
                         ::testing::Values(FaintCase{2, 6400, true, 3 * (400 - 255)},  // carried 400
                                           FaintCase{1, 6400, true, 3 * (400 - 255)},
                                           FaintCase{0, 6400, true, 3 * (400 - 255)},
                                           FaintCase{2, 6399, false, 3 * 399},         // 399: not enough
                                           FaintCase{2, 6368, false, 3 * 398},         // 398 + 2 would reach 400
                                           FaintCase{3, 0, false, 3 * 3},              // 3 < noise 30
                                           FaintCase{3, 432, true, 3 * (30 - 255)}));  // 3 + 27 meets 30

struct PartnerCase {
  uint32_t paired;
  int s;
  int l;          // partner sample at x = 0
  int pd;         // partner distance at position 0
  int16_t limit;  // partner limit C[s]
  bool dot;
  int own = 72;  // own distance, the running distance at the row start
  int incoming = 50;
};

class SpacedPartner : public ::testing::TestWithParam<PartnerCase> {};

// Sample 0 carries 50, so val = s + 50; the noise threshold is 30 and the
// spacing rule (gain 16, target 64) adds 2 x (64 - w).  Own distance 72 gives
// w = 72 and a threshold of 14; a partner dot near enough lowers w and so
// raises the threshold.
TEST_P(SpacedPartner, NearPartnerDotRaisesHighlightThreshold) {
  const PartnerCase& c = GetParam();
  PlaneRig rig(24);
  std::fill(rig.input.begin(), rig.input.end(), 5);
  rig.input[0] = static_cast<uint8_t>(c.s);
  rig.partnerInput[0] = static_cast<uint8_t>(c.l);
  rig.partnerDistance[0] = static_cast<uint8_t>(c.pd);
  std::fill(rig.distanceStore.begin(), rig.distanceStore.end(), static_cast<uint8_t>(c.own));
  std::fill(rig.third(), rig.third() + kNoiseArray, Rule(16, 64));
  rig.second()[c.s] = c.limit;
  rig.E(0) = static_cast<int16_t>(c.incoming * 16);
  rig.plane().paired = c.paired;
  rig.Run(SpacedScatterBinaryKernel);
  EXPECT_EQ(rig.Bit(0, 0), c.dot);
}

INSTANTIATE_TEST_SUITE_P(Cases, SpacedPartner,
                         ::testing::Values(PartnerCase{1, 20, 0, 0, 100, true},    // no partner sample: w stays 72
                                           PartnerCase{1, 20, 30, 0, 100, false},  // partner dot: w = 8, threshold 142
                                           PartnerCase{1, 20, 30, 0, 29, true},    // partner darker than its limit
                                           PartnerCase{1, 20, 30, 0, 30, false},   // partner at its limit
                                           // w 200 lowered to 125 + 8 and kept at 128: threshold 30 - 128 = -98 > -100
                                           PartnerCase{1, 20, 30, 125, 100, false, 200, -120},
                                           PartnerCase{1, 20, 30, 125, 100, true, 200, -98},
                                           PartnerCase{1, 20, 10, 0, 0, false},     // partner lighter than the sample
                                           PartnerCase{1, 20, 30, 72, 100, true},   // partner not nearer than w
                                           PartnerCase{1, 20, 30, 40, 100, true},   // w = 48: threshold 62 < 70
                                           PartnerCase{1, 20, 30, 32, 100, false},  // w = 40: threshold 78 > 70
                                           PartnerCase{1, 48, 30, 0, 100, true},    // 48 is no highlight
                                           PartnerCase{1, 47, 30, 0, 100, false},
                                           PartnerCase{0, 20, 30, 0, 100, true}));  // unpaired planes have no partner

struct SpacingCase {
  int distance;  // the previous row's distances: position 1 meets w = distance + 8, at most 128
  int16_t rule;
  int s;  // sample at position 1, receiving nothing from position 0
  bool dot;
};

class SpacedSpacingTerm : public ::testing::TestWithParam<SpacingCase> {};

// Threshold 30 + (gain x (target - w)) >> 3, the shift rounding down.
TEST_P(SpacedSpacingTerm, ThresholdFollowsRunningDistance) {
  const SpacingCase& c = GetParam();
  PlaneRig rig(24);
  std::fill(rig.input.begin(), rig.input.end(), 5);
  rig.input[0] = 0;
  rig.input[1] = static_cast<uint8_t>(c.s);
  std::fill(rig.distanceStore.begin(), rig.distanceStore.end(), static_cast<uint8_t>(c.distance));
  std::fill(rig.third(), rig.third() + kNoiseArray, c.rule);
  rig.Run(SpacedScatterBinaryKernel);
  EXPECT_FALSE(rig.Bit(0, 0));
  EXPECT_EQ(rig.Bit(0, 1), c.dot);
}

INSTANTIATE_TEST_SUITE_P(Cases, SpacedSpacingTerm,
                         ::testing::Values(SpacingCase{128, Rule(8, 128), 30, true},  // w 128: term 0
                                           SpacingCase{128, Rule(8, 128), 29, false},
                                           SpacingCase{200, Rule(8, 128), 29, false},  // w kept at 128
                                           SpacingCase{64, Rule(3, 67), 28, true},     // -15 >> 3 = -2
                                           SpacingCase{64, Rule(3, 67), 27, false},
                                           SpacingCase{64, Rule(3, 77), 31, true},  // 15 >> 3 = 1
                                           SpacingCase{64, Rule(3, 77), 30, false},
                                           SpacingCase{0, Rule(255, 0), 3, true}));  // far beyond: -255

// The noise position moves by one value per diffused sample, 8 a group at
// full resolution and 4 at half, and restarts at 0 before a group when past
// 248.  Every noise value is out of reach except one.
TEST(SpacedNoise, PositionAdvancesPerDiffusedSample) {
  struct Case {
    bool square;
    int16_t start;
    int marked;
  };
  const Case cases[] = {{true, 0, 8}, {true, 249, 8}, {false, 0, 4}, {false, 249, 4}, {true, 248, 256 - 8}};
  for (const Case& c : cases) {
    PlaneRig rig(32, c.square);
    std::fill(rig.threshold(), rig.threshold() + kNoiseArray, 30000);
    rig.threshold()[c.marked] = 5;
    for (int x = 0; x < 32; x += c.square ? 1 : 2) rig.input[x] = 20;
    rig.plane().noiseIndex = c.start;
    rig.Run(SpacedScatterBinaryKernel);
    // Start 248 does not wrap: the first group reads 248 .. 255.
    const int expected = c.start == 248 ? 0 : 8;
    EXPECT_EQ(rig.Bits(0), 1) << c.square << " " << c.start;
    EXPECT_TRUE(rig.Bit(0, expected)) << c.square << " " << c.start;
  }
}

struct ScaleCase {
  uint32_t paired;
  int s;
  int incoming;
  bool dot;
};

class SpacedPairedScale : public ::testing::TestWithParam<ScaleCase> {};

// Noise 20, spacing term -16 at w = 72.  A paired sample above 128 meets
// (s x 20) >> 6 and no spacing term; at 128 and below, and on unpaired planes,
// 20 + the spacing term.
TEST_P(SpacedPairedScale, DarkPairedSampleScalesNoise) {
  const ScaleCase& c = GetParam();
  PlaneRig rig(24);
  std::fill(rig.input.begin(), rig.input.end(), 5);
  rig.input[0] = static_cast<uint8_t>(c.s);
  std::fill(rig.threshold(), rig.threshold() + kNoiseArray, 20);
  std::fill(rig.third(), rig.third() + kNoiseArray, Rule(16, 64));
  std::fill(rig.distanceStore.begin(), rig.distanceStore.end(), 72);
  rig.E(0) = static_cast<int16_t>(c.incoming * 16);
  rig.plane().paired = c.paired;
  rig.Run(SpacedScatterBinaryKernel);
  EXPECT_EQ(rig.Bit(0, 0), c.dot);
}

INSTANTIATE_TEST_SUITE_P(Cases, SpacedPairedScale,
                         ::testing::Values(ScaleCase{1, 200, -138, true},     // 62 meets 4000 >> 6 = 62
                                           ScaleCase{1, 200, -139, false},    // 61
                                           ScaleCase{0, 200, -139, true},     // unpaired: 61 >= 4
                                           ScaleCase{1, 128, -120, true},     // 8 >= 20 - 16
                                           ScaleCase{1, 129, -120, false}));  // 9 < 2580 >> 6 = 40

struct RestartCase {
  uint32_t paired;
  int partnerAfter;  // partner distance after the blank group
  int after;         // own distance after the blank group
  int w;             // running distance at the group's end
};

class SpacedRestart : public ::testing::TestWithParam<RestartCase> {};

// Group 0 is blank and skipped; the running distance restarts from the entry
// after it, plus 8 but no further than 72.  Position 8 prints nothing, so it
// stores that distance.  The error its entry held from the previous row (500
// carried) is not taken in: it would print.
TEST_P(SpacedRestart, RunningDistanceRestartsAfterBlankGroup) {
  const RestartCase& c = GetParam();
  PlaneRig rig(24);
  rig.D(8) = static_cast<uint8_t>(c.after);
  rig.partnerDistance[8] = static_cast<uint8_t>(c.partnerAfter);
  rig.E(8) = 500 * 16;
  rig.E(3) = 1234;
  rig.plane().paired = c.paired;
  rig.Run(SpacedScatterBinaryKernel);
  EXPECT_EQ(rig.D(8), c.w);
  EXPECT_EQ(rig.D(9), std::min(c.w + 8, 128));
  EXPECT_EQ(rig.Bits(0), 0);
  EXPECT_EQ(rig.E(8), 500 * 16);  // added to, not replaced
  EXPECT_EQ(rig.E(3), 0);         // blank group cleared
  // Left of the restart the backward pass counts back from it, up to 72.
  EXPECT_EQ(rig.D(7), std::min(c.w + 8, 72));
}

INSTANTIATE_TEST_SUITE_P(Cases, SpacedRestart,
                         ::testing::Values(RestartCase{0, 128, 0, 8}, RestartCase{0, 128, 16, 24},
                                           RestartCase{0, 128, 64, 72}, RestartCase{0, 128, 71, 79},
                                           RestartCase{0, 128, 72, 72}, RestartCase{0, 128, 128, 72},
                                           RestartCase{0, 0, 200, 72},  // unpaired: partner ignored
                                           RestartCase{1, 16, 128, 24}, RestartCase{1, 128, 16, 24},
                                           RestartCase{1, 40, 16, 24}, RestartCase{1, 16, 40, 24},
                                           RestartCase{1, 100, 100, 72}, RestartCase{1, 0, 128, 8}));

// The backward pass makes dots visible to the positions before them: each
// position ends at 8 per position from the nearest dot of the row.
TEST(SpacedBackwardPass, LeavesEightLeftOfDot) {
  struct Case {
    std::vector<int> dots;
    std::vector<int> distances;
  };
  const Case cases[] = {
      {{14}, {112, 104, 96, 88, 80, 72, 64, 56, 48, 40, 32, 24, 16, 8, 0, 8}},
      {{5, 14}, {40, 32, 24, 16, 8, 0, 8, 16, 24, 32, 32, 24, 16, 8, 0, 8}},
  };
  for (const Case& c : cases) {
    PlaneRig rig(16);
    for (int x : c.dots) rig.input[x] = 255;
    rig.Run(SpacedScatterBinaryKernel);
    for (int x = 0; x < 16; ++x) {
      EXPECT_EQ(rig.Bit(0, x), std::count(c.dots.begin(), c.dots.end(), x) == 1) << x;
      EXPECT_EQ(rig.D(x), c.distances[x]) << x;
    }
    EXPECT_EQ(rig.D(16), 128);  // the spare byte is read, never written
  }
}

// Off the grid of eighths the backward step takes the right neighbour plus 8
// whenever that neighbour is smaller, even where this raises the entry.
TEST(SpacedBackwardPass, StepsFromTheRightNeighbour) {
  PlaneRig rig(16);
  rig.D(0) = 12;
  rig.D(2) = 10;  // position 1 then meets the diagonal: w = 18 at position 2
  rig.Run(SpacedScatterBinaryKernel);
  EXPECT_EQ(rig.D(0), 12);
  EXPECT_EQ(rig.D(1), 18 + 8);  // 20 before the backward pass
  EXPECT_EQ(rig.D(2), 18);
  EXPECT_EQ(rig.D(3), 26);
}

// Half resolution: even samples are diffused at half the positions, odd
// samples compared with the matrix; columns start at (phase + start) mod 8,
// advance by 4 a group and restart at the period.  The doubled second row
// writes out1 with the second matrix row.
TEST(SpacedHalfResolution, OddSamplesFollowMatrixEvenSamplesDiffuse) {
  for (uint32_t second : {0u, 1u}) {
    PlaneRig rig(32, false);
    for (int c = 0; c < 8; ++c) {
      rig.matrix[c] = static_cast<uint8_t>(10 * (c + 1));     // 10 .. 80
      rig.matrixAlt[c] = static_cast<uint8_t>(10 * (8 - c));  // 80 .. 10
    }
    for (int x = 1; x < 32; x += 2) rig.input[x] = 45;
    rig.input[2] = 255;
    rig.plane().matrixPhase = 4;
    rig.plane().startPixel = 8;
    rig.plane().secondRow = second;
    rig.Run(SpacedScatterBinaryKernel);
    const std::vector<uint8_t> first = {0x20, 0x55, 0x00, 0x55};  // columns 4..7, 0..3, 4..7, 0..3
    const std::vector<uint8_t> alt = {0x75, 0x00, 0x55, 0x00};
    EXPECT_EQ(rig.out[second], second ? alt : first);
    EXPECT_EQ(rig.Bits(1 - second), 0);
    const std::vector<uint8_t> distances = {8, 0, 8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88, 96, 104, 112, 128};
    EXPECT_EQ(rig.distanceStore, distances);
  }
}

// ---- Full ink --------------------------------------------------------------

struct FullInkCase {
  const char* name;
  int levels;
  bool square;
  uint32_t paired;
  int s;
  int16_t noise;
  int incoming;  // carried into the first position
  int bits;      // out0 | out1 << 1 | out2 << 2 at x = 0
  int16_t guard; // E[-1] afterwards: the below-left share of the error passed on
};

// 255 prints the top level whatever its threshold and the error carried in,
// and passes on the top level's error; 254 beside it follows the ordinary
// rules.
TEST(SpacedFullInkSample, TopLevelWhateverTheThresholdAndCarriedError) {
  const FullInkCase cases[] = {
      // Paired: the threshold (s x 68) >> 6 lies above the value itself.
      {"paired, scaled threshold 270", 2, true, 1, 255, 68, 0, 0b1, 2 * 0},
      {"paired, 254 against 269", 2, true, 1, 254, 68, 0, 0b0, 2 * 254},
      {"paired half resolution, scaled threshold 270", 2, false, 1, 255, 68, 0, 0b1, 2 * 0},
      {"unpaired, carried -240 below the noise", 2, true, 0, 255, 30, -240, 0b1, 3 * (15 - 255)},
      {"unpaired, 254 with carried -240", 2, true, 0, 254, 30, -240, 0b0, 3 * 14},
      {"three levels, carried -100", 3, true, 0, 255, 40, -100, 0b010, 3 * (27 - 127)},
      {"three levels, 254 with carried -100", 3, true, 0, 254, 40, -100, 0b001, 3 * 26},
      {"four levels, carried -100", 4, true, 0, 255, 40, -100, 0b011, 3 * (-15 - 85)},
      {"four levels, 254 with carried -100", 4, true, 0, 254, 40, -100, 0b010, 3 * -16},
  };
  for (const FullInkCase& c : cases) {
    SCOPED_TRACE(c.name);
    PlaneRig rig(24, c.square);
    rig.plane().levels = static_cast<uint16_t>(c.levels);
    rig.plane().paired = c.paired;
    std::fill(rig.threshold(), rig.threshold() + kNoiseArray, c.noise);
    rig.input[0] = static_cast<uint8_t>(c.s);
    rig.E(0) = static_cast<int16_t>(c.incoming * 16);
    rig.Run(c.levels == 2 ? SpacedScatterBinaryKernel : SpacedScatterMultiLevelKernel);
    const int bits = rig.Bit(0, 0) | rig.Bit(1, 0) << 1 | rig.Bit(2, 0) << 2;
    EXPECT_EQ(bits, c.bits);
    EXPECT_EQ(rig.E(-1), c.guard);
  }
}

// ---- Several levels --------------------------------------------------------

struct LevelCase {
  int levels;
  int s;
  int16_t noise;
  int bits;  // out0 | out1 << 1 | out2 << 2 at x = 0
  int16_t guard;
};

class SpacedLevels : public ::testing::TestWithParam<LevelCase> {};

// Sample 0 with nothing carried, no spacing term; eight levels compare with
// the noise value shifted right by 2.
TEST_P(SpacedLevels, LevelRules) {
  const LevelCase& c = GetParam();
  PlaneRig rig(24);
  rig.plane().levels = static_cast<uint16_t>(c.levels);
  std::fill(rig.threshold(), rig.threshold() + kNoiseArray, c.noise);
  rig.input[0] = static_cast<uint8_t>(c.s);
  rig.Run(SpacedScatterMultiLevelKernel);
  const int bits = rig.Bit(0, 0) | rig.Bit(1, 0) << 1 | rig.Bit(2, 0) << 2;
  EXPECT_EQ(bits, c.bits);
  EXPECT_EQ(rig.E(-1), c.guard);
}

INSTANTIATE_TEST_SUITE_P(Cases, SpacedLevels,
                         ::testing::Values(
                             // Three levels: one plane per level.
                             LevelCase{3, 200, 40, 0b010, 3 * (72 - 127)},  // direct, 72 >= 40: level 2
                             LevelCase{3, 150, 40, 0b001, 3 * 22},          // direct, 22 < 40: level 1
                             LevelCase{3, 128, 40, 0b001, 0},
                             LevelCase{3, 127, 40, 0b001, 0},  // lowest band: 127 >= 40
                             LevelCase{3, 30, 40, 0b000, 3 * 30}, LevelCase{3, 30, 30, 0b001, 3 * (30 - 127)},
                             // Four levels: the level's bits.
                             LevelCase{4, 250, 40, 0b011, 3 * (80 - 85)}, LevelCase{4, 200, 40, 0b010, 3 * 30},
                             LevelCase{4, 150, 40, 0b010, 3 * (65 - 85)}, LevelCase{4, 100, 40, 0b001, 3 * 15},
                             LevelCase{4, 60, 40, 0b001, 3 * (60 - 85)},
                             // Eight levels: s div 36, one more when the remainder meets the noise.
                             LevelCase{8, 255, 40, 0b111, 3 * 3},
                             LevelCase{8, 255, 12, 0b111, 3 * (3 - 36)},  // 8 is kept at 7
                             LevelCase{8, 251, 40, 0b111, 3 * (35 - 36)}, LevelCase{8, 100, 40, 0b011, 3 * (28 - 36)},
                             LevelCase{8, 40, 40, 0b001, 3 * 4}, LevelCase{8, 20, 40, 0b001, 3 * (20 - 36)},
                             LevelCase{8, 9, 40, 0b000, 3 * 9}));

// Carried error 300 at the row start: three and four levels take it in and
// print level 1 at the light sample 2; eight levels start from 0 and leave
// the entry in place, adding to it.
TEST(SpacedMultiLevel, EightLevelsIgnoreCarriedErrorAtRowStart) {
  struct Case {
    int levels;
    bool dot;
    int16_t firstEntry;
  };
  const Case cases[] = {
      {3, true, 5 * (302 - 127) + 3 * ((7 * (302 - 127)) >> 4)},
      {4, true, 5 * (302 - 85) + 3 * ((7 * (302 - 85)) >> 4)},
      {8, false, 300 * 16 + 5 * 2},
  };
  for (const Case& c : cases) {
    PlaneRig rig(24);
    rig.plane().levels = static_cast<uint16_t>(c.levels);
    std::fill(rig.threshold(), rig.threshold() + kNoiseArray, 40);
    rig.input[0] = 2;
    rig.E(0) = 300 * 16;
    rig.Run(SpacedScatterMultiLevelKernel);
    EXPECT_EQ(rig.Bit(0, 0), c.dot) << c.levels;
    EXPECT_EQ(rig.E(0), c.firstEntry) << c.levels;
  }
}

// A lowest-band dot counts 4 nearer when the previous row had a dot
// diagonally ahead and 2 when it had one straight above; the next position
// stores the running distance.  A direct dot always restarts at 8.
TEST(SpacedMultiLevel, LowBandDotDistance) {
  struct Case {
    int s, above, ahead, next;
  };
  const Case cases[] = {{100, 0, 0, 2}, {100, 0, 128, 6}, {100, 128, 0, 4}, {100, 128, 128, 8}, {200, 0, 0, 8}};
  for (const Case& c : cases) {
    PlaneRig rig(24);
    rig.plane().levels = 3;
    std::fill(rig.threshold(), rig.threshold() + kNoiseArray, 40);
    rig.input[0] = static_cast<uint8_t>(c.s);
    rig.D(0) = static_cast<uint8_t>(c.above);
    rig.D(1) = static_cast<uint8_t>(c.ahead);
    rig.Run(SpacedScatterMultiLevelKernel);
    EXPECT_EQ(rig.D(0), 0);
    EXPECT_EQ(rig.D(1), c.next) << c.s << " " << c.above << " " << c.ahead;
  }
}

// Level counts other than 3, 4 and 8, and non-square planes, are not this
// kernel's: nothing is written and both rows stay as they were.
TEST(SpacedMultiLevel, OtherPlanesLeftUntouched) {
  struct Case {
    int levels;
    bool square;
  };
  const Case cases[] = {{2, true}, {5, true}, {6, true}, {7, true}, {3, false}, {4, false}, {8, false}};
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> error(-400, 400), distance(0, 128);
  for (const Case& c : cases) {
    PlaneRig rig(64, c.square);
    FillVaried(rig.input, rng);
    for (auto& e : rig.errorStore) e = static_cast<int16_t>(error(rng));
    for (auto& d : rig.distanceStore) d = static_cast<uint8_t>(distance(rng));
    const auto errors = rig.errorStore;
    const auto distances = rig.distanceStore;
    rig.plane().levels = static_cast<uint16_t>(c.levels);
    rig.Run(SpacedScatterMultiLevelKernel);
    EXPECT_EQ(rig.Bits(0) + rig.Bits(1) + rig.Bits(2), 0) << c.levels;
    EXPECT_EQ(rig.errorStore, errors) << c.levels;
    EXPECT_EQ(rig.distanceStore, distances) << c.levels;
  }
}

// ---- Whole rows ------------------------------------------------------------

struct Variant {
  const char* name;
  HalftoneKernel kernel;
  int levels;
  bool square;
  uint32_t paired;
};

const Variant kVariants[] = {
    {"binary", SpacedScatterBinaryKernel, 2, true, 0},
    {"binary paired", SpacedScatterBinaryKernel, 2, true, 1},
    {"binary half", SpacedScatterBinaryKernel, 2, false, 0},
    {"binary half paired", SpacedScatterBinaryKernel, 2, false, 1},
    {"three levels", SpacedScatterMultiLevelKernel, 3, true, 0},
    {"four levels", SpacedScatterMultiLevelKernel, 4, true, 0},
    {"eight levels", SpacedScatterMultiLevelKernel, 8, true, 0},
};

// Ink of one sample in contone units: what the kernel took off for its level.
double Ink(const PlaneRig& rig, int levels, int x) {
  const int level =
      levels == 3 ? rig.Bit(0, x) + 2 * rig.Bit(1, x) : rig.Bit(0, x) | rig.Bit(1, x) << 1 | rig.Bit(2, x) << 2;
  switch (levels) {
    case 3:
      return level * 127.5;
    case 4:
      return level * 85.0;
    case 8:
      return level == 7 ? 255.0 : level * 36.0;
    default:
      return level * 255.0;
  }
}

void SetUpNoise(PlaneRig& rig, std::mt19937& rng, bool spacing) {
  std::uniform_int_distribution<int> n(5, 68), limit(16, 160), gain(0, 12), target(8, 72);
  for (int i = 0; i < kNoiseArray; ++i) {
    rig.threshold()[i] = static_cast<int16_t>(n(rng));
    rig.second()[i] = static_cast<int16_t>(limit(rng));
    rig.third()[i] = spacing ? Rule(gain(rng), target(rng)) : 0;
  }
}

// Over a page of rows the dots carry the tone: the error diffusion loses no
// ink beyond what the row ends take.
TEST(SpacedWholeRows, FlatTintsKeepTheirTone) {
  constexpr int kCount = 512, kRows = 48;
  for (const Variant& v : kVariants) {
    for (int tint : {20, 64, 128, 200, 240}) {
      PlaneRig rig(kCount, v.square);
      std::mt19937 rng(tint);
      SetUpNoise(rig, rng, false);
      rig.plane().levels = static_cast<uint16_t>(v.levels);
      rig.plane().paired = v.paired;
      rig.plane().matrixLast = 63;  // odd samples at half resolution: thresholds 2, 6, .. 254
      for (int c = 0; c < 64; ++c) rig.matrix[c] = static_cast<uint8_t>(2 + 4 * ((c * 37) % 64));
      std::fill(rig.input.begin(), rig.input.end(), tint);
      std::fill(rig.partnerInput.begin(), rig.partnerInput.end(), 255 - tint);
      std::fill(rig.distanceStore.begin(), rig.distanceStore.end(), 72);
      double ink = 0;
      for (int r = 0; r < kRows; ++r) {
        for (auto& o : rig.out) std::fill(o.begin(), o.end(), 0);
        rig.plane().noiseIndex = static_cast<int16_t>(rng() & 0xFF);
        rig.Run(v.kernel);
        for (int x = 0; x < kCount; ++x) ink += Ink(rig, v.levels, x);
      }
      const double mean = ink / (kCount * kRows);
      EXPECT_NEAR(mean, tint, 2.0 + 0.02 * tint) << v.name << " tint " << tint;
    }
  }
}

// Varied rows with blank runs, every variant: the distance row always ends
// with no position more than 8 beyond its right neighbour (the backward
// pass), the spare byte is never written, and the output stays within the
// row (exact-size rows: the sanitizer build checks every access).
TEST(SpacedWholeRows, DistanceRowStaysConsistent) {
  constexpr int kCount = 400;
  for (const Variant& v : kVariants) {
    PlaneRig rig(kCount, v.square);
    std::mt19937 rng(99);
    SetUpNoise(rig, rng, true);
    rig.plane().levels = static_cast<uint16_t>(v.levels);
    rig.plane().paired = v.paired;
    std::fill(rig.distanceStore.begin(), rig.distanceStore.end(), 72);
    std::fill(rig.partnerDistance.begin(), rig.partnerDistance.end(), 72);
    const int positions = rig.positions();
    int dots = 0;
    for (int r = 0; r < 30; ++r) {
      FillVaried(rig.input, rng);
      FillVaried(rig.partnerInput, rng);
      for (int j = 0; j < positions; ++j) rig.partnerDistance[j] = static_cast<uint8_t>(rng() % 129);
      const uint8_t spare = static_cast<uint8_t>(rng() % 129);
      rig.D(positions) = spare;
      for (auto& o : rig.out) std::fill(o.begin(), o.end(), 0);
      rig.plane().noiseIndex = static_cast<int16_t>(rng() & 0xFF);
      rig.Run(v.kernel);
      ASSERT_EQ(rig.D(positions), spare) << v.name;
      for (int j = 1; j < positions; ++j) ASSERT_LE(rig.D(j - 1), rig.D(j) + 8) << v.name << " row " << r << " j " << j;
      for (int j = 0; j < positions; ++j) ASSERT_LE(rig.D(j), 136) << v.name;
      dots += rig.Bits(0) + rig.Bits(1) + rig.Bits(2);
    }
    EXPECT_GT(dots, 0) << v.name;
  }
}

}  // namespace
}  // namespace tarvisk::spacing_test
