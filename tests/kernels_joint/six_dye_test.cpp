// Joint six-dye error diffusion (plain and spaced) on hand-made planes.

#include <gtest/gtest.h>

#include "rig.h"

namespace kjtest {
namespace {

using tarvisk::HalftoneKernel;

// Dye slots in the order of the roles: K, C, M, Y, light cyan, light magenta.
enum Dye { K = 0, C, M, Y, LC, LM, kDyes };

// The six dyes sit at scrambled positions of the output record.
constexpr uint16_t kPosition[kDyes] = {2, 5, 0, 3, 1, 4};

struct SixRig {
  HalftonePlane planes[6]{};
  DyeRoles roles{{kPosition[K], kPosition[C], kPosition[M], kPosition[Y], kPosition[LC], kPosition[LM]}};
  PlaneRig dye[kDyes];
  std::vector<int16_t> noise = Noise();
  std::vector<int16_t> decoyNoise = Noise(1);

  explicit SixRig(int count) {
    for (auto& d : dye) {
      d.Resize(count, count / 4);
      d.SetDistances(9);
    }
  }
  int Count() const { return dye[K].count; }
  void Run(HalftoneKernel kernel, bool forward, int noiseIndex) {
    for (int i = 0; i < kDyes; ++i) {
      HalftonePlane& p = planes[kPosition[i]];
      PlaneRig& r = dye[i];
      p.pixelCount = static_cast<uint16_t>(r.count);
      p.input = r.input.data();
      p.errorRow = r.Err();
      p.distanceRow = r.Dist();
      p.out0 = r.Out(0);
      p.out1 = r.Out(1);
      // Row fields of the other planes must not matter.
      p.noiseTable = decoyNoise.data();
      p.noiseIndex = static_cast<int16_t>(noiseIndex + 31);
      p.rowParity = forward ? 0 : 1;
    }
    HalftonePlane& black = planes[kPosition[K]];
    black.noiseTable = noise.data();
    black.noiseIndex = static_cast<int16_t>(noiseIndex);
    black.rowParity = forward ? 1 : 0;
    kernel(planes, 3, &roles);  // the index argument is not used
    for (auto& d : dye) {
      d.ExpectUntouchedOutside("six-dye");
      EXPECT_EQ(d.OutRow(1), std::vector<uint8_t>(d.count / 4, 0)) << "second output plane written";
    }
  }
  int Code(Dye d, int x) const { return Pair(dye[d].OutRow(0), x); }
};

constexpr int kL = 0b10;  // one drop, left half
constexpr int kR = 0b01;  // one drop, right half
constexpr int kB = 0b11;  // two drops

struct DropCase {
  const char* name;
  int sample[kDyes];
  int16_t incoming[kDyes];
  int16_t threshold;
  int code[kDyes];
};

// Every case puts its samples at one position of an otherwise white row; the
// position and the direction vary so that the bit packing is checked too.
const DropCase kPlainCases[] = {
    {"Black255TakesTwoDrops", {255, 0, 0, 0, 0, 0}, {}, 20, {kB, 0, 0, 0, 0, 0}},
    // 200 - 128 = 72 against T + 16 after the first drop.
    {"ThresholdRisesBy16PerDrop", {200, 0, 0, 0, 0, 0}, {}, 60, {kL, 0, 0, 0, 0, 0}},
    {"SecondDropBelowTheRisenThreshold", {200, 0, 0, 0, 0, 0}, {}, 55, {kB, 0, 0, 0, 0, 0}},
    {"BlackAndMagentaSingleOnOppositeHalves", {100, 0, 100, 0, 0, 0}, {}, 20, {kL, 0, kR, 0, 0, 0}},
    {"FourSinglesAlternateFromTheLeft", {0, 130, 130, 0, 130, 130}, {}, 20, {0, kR, kL, 0, kR, kL}},
    {"FiveSinglesAlternateAfterBlack", {130, 130, 130, 0, 130, 130}, {}, 20, {kL, kL, kR, 0, kL, kR}},
    {"DoubleDropDoesNotFlipTheSide", {0, 130, 200, 0, 0, 0}, {0, 0, 100, 0, 0, 0}, 20, {0, kL, kB, 0, 0, 0}},
    {"YellowSingleAlwaysRight", {100, 0, 0, 100, 0, 0}, {}, 20, {kL, 0, 0, kR, 0, 0}},
    {"YellowAloneRight", {0, 0, 0, 100, 0, 0}, {}, 20, {0, 0, 0, kR, 0, 0}},
    {"YellowTwoDrops", {0, 0, 0, 255, 0, 0}, {}, 20, {0, 0, 0, kB, 0, 0}},
    {"YellowFixedThreshold", {0, 0, 0, 200, 0, 0}, {}, 80, {0, 0, 0, kR, 0, 0}},
    // Ties go by priority: magenta before light cyan in the plain kernel.
    {"TieMagentaBeforeLightCyan", {0, 0, 100, 0, 100, 0}, {}, 80, {0, 0, kL, 0, 0, 0}},
    // Samples 1 and 2 are white: no value, the incoming error passes on.
    {"SampleOneIsWhite", {1, 0, 0, 0, 0, 0}, {100, 0, 0, 0, 0, 0}, 20, {0, 0, 0, 0, 0, 0}},
    {"SampleTwoIsWhite", {2, 0, 0, 0, 0, 0}, {100, 0, 0, 0, 0, 0}, 20, {0, 0, 0, 0, 0, 0}},
    {"SampleThreeCounts", {3, 0, 0, 0, 0, 0}, {100, 0, 0, 0, 0, 0}, 20, {kL, 0, 0, 0, 0, 0}},
};

// Processing order index of sample x: the noise index before a sample is
// advanced by one, so the sample processed j-th reads entry start + 1 + j.
int OrderOf(int x, int count, bool forward) { return forward ? x : count - 1 - x; }

TEST(SixDye, DropCodesAndHalves) {
  for (const DropCase& k : kPlainCases) {
    for (bool forward : {true, false}) {
      for (int x : {0, 5, 11}) {
        SixRig rig(12);
        for (int d = 0; d < kDyes; ++d) {
          rig.dye[d].input[x] = static_cast<uint8_t>(k.sample[d]);
          rig.dye[d].Err()[x] = k.incoming[d];
        }
        // Incoming errors at a sample that is not the first need the
        // neighbours to hand nothing on: they are white with zero error.
        rig.noise[1 + OrderOf(x, 12, forward)] = k.threshold;
        rig.Run(tarvisk::ScatterSixDyeKernel, forward, 0);
        for (int d = 0; d < kDyes; ++d) {
          for (int s = 0; s < 12; ++s) {
            EXPECT_EQ(rig.Code(static_cast<Dye>(d), s), s == x ? k.code[d] : 0)
                << k.name << " dye " << d << " sample " << s << " of " << x << (forward ? " forward" : " backward");
          }
        }
      }
    }
  }
}

TEST(SixDye, ErrorsAfterDropsAndOfWhiteSamples) {
  struct Case {
    int sample;
    int16_t incoming;
    int16_t down;
  };
  // A full sample is two whole drops (255 counts 256): nothing is left; a
  // white sample of 1 or 2 keeps 100; 103 - 128 = -25 halves to -13; 129
  // counts 130, and 130 - 128 = 2 halves to 1.
  const Case cases[] = {{255, 0, 0}, {1, 100, 50}, {2, 100, 50}, {3, 100, -13}, {0, -7, -4}, {129, 0, 1}};
  for (const Case& k : cases) {
    SixRig rig(8);
    rig.dye[K].input[0] = static_cast<uint8_t>(k.sample);
    rig.dye[K].Err()[0] = k.incoming;
    rig.noise[1] = 20;
    rig.Run(tarvisk::ScatterSixDyeKernel, true, 0);
    EXPECT_EQ(rig.dye[K].Errors()[0], k.down) << "sample " << k.sample;
  }
}

// A sample has two halves, so no dye prints more than two drops there; what
// more drops would have taken stays in the dye's error and prints later.
TEST(SixDye, NoMoreThanTwoDropsPerSampleTheRestStaysInTheError) {
  struct Case {
    const char* name;
    HalftoneKernel kernel;
    Dye dye;
    int16_t incoming;
    uint8_t distance;
    int16_t threshold;
    int16_t down;  // the error row entry after the sample
  };
  // 255 counts 256; with 300 carried in, 556 - 2 * 128 = 300 is left and
  // halves to 150.
  const Case cases[] = {
      // Joint: after two drops black is still the largest value, so the
      // sample is done.
      {"JointBlack", tarvisk::ScatterSixDyeKernel, K, 300, 9, 20, 150},
      {"JointLightMagenta", tarvisk::ScatterSixDyeKernel, LM, 300, 9, 20, 150},
      {"Yellow", tarvisk::ScatterSixDyeKernel, Y, 300, 9, 20, 150},
      // Spaced, one dye over 512: alone against Gap[255] - 200 = -192.
      {"SpacedDenseCyan", tarvisk::ScatterSixDyeSpacedKernel, C, 300, 200, kHighNoise, 150},
      {"SpacedYellowFarFromItsLastDrop", tarvisk::ScatterSixDyeSpacedKernel, Y, 300, 200, kHighNoise, 150},
      // Spaced, middle sums: the joint decision, as in the plain kernel.
      {"SpacedJointBlack", tarvisk::ScatterSixDyeSpacedKernel, K, 200, 9, -200, 100},
  };
  for (const Case& k : cases) {
    SixRig rig(8);
    rig.dye[k.dye].input[0] = 255;
    rig.dye[k.dye].Err()[0] = k.incoming;
    rig.dye[k.dye].Dist()[0] = k.distance;
    rig.noise[1] = k.threshold;
    rig.Run(k.kernel, true, 0);
    EXPECT_EQ(rig.Code(k.dye, 0), kB) << k.name;
    EXPECT_EQ(rig.dye[k.dye].Errors()[0], k.down) << k.name;
    for (int d = 0; d < kDyes; ++d) {
      if (d != k.dye) {
        EXPECT_EQ(rig.Code(static_cast<Dye>(d), 0), 0) << k.name << ": dye " << d;
      }
    }
  }
}

// A dye at full ink prints every drop, row after row: two drops are the
// whole sample, so nothing is left over to hold a drop back.  (Several full
// dyes at once are held back by the joint threshold, which rises with every
// drop: that limit is the joint kernel's.)
TEST(SixDye, FullInkPrintsEveryDrop) {
  for (HalftoneKernel kernel : {tarvisk::ScatterSixDyeKernel, tarvisk::ScatterSixDyeSpacedKernel}) {
    for (int full = 0; full < kDyes; ++full) {
      SixRig rig(64);
      rig.noise = RandomNoise(3);
      std::fill(rig.dye[full].input.begin(), rig.dye[full].input.end(), uint8_t{255});
      int missing = 0;
      for (int row = 0; row < 32; ++row) {
        for (int p = 0; p < 3; ++p) std::fill(rig.dye[full].out[p].begin(), rig.dye[full].out[p].end(), uint8_t{0});
        rig.Run(kernel, row % 2 == 0, row * 11 % 256);
        for (uint8_t b : rig.dye[full].OutRow(0)) missing += 8 - __builtin_popcount(b);
      }
      EXPECT_EQ(missing, 0) << (kernel == tarvisk::ScatterSixDyeKernel ? "plain" : "spaced") << " dye " << full;
    }
  }
}

TEST(SixDye, NoiseIndexRunsForwardInBothDirections) {
  struct Case {
    int noiseIndex;
    int lowAt;
    int firstDrop[2];  // forward, backward
  };
  // Start 253: the samples read 254, 0, 1, ... in processing order (mod 255:
  // entry 255 is never read).  Start 255 reads 1 first.
  const Case cases[] = {{253, 254, {0, 7}}, {253, 0, {1, 6}}, {253, 5, {6, 1}}, {253, 255, {-1, -1}},
                        {255, 1, {0, 7}},   {255, 0, {-1, -1}}, {0, 1, {0, 7}}};
  for (HalftoneKernel kernel : {tarvisk::ScatterSixDyeKernel, tarvisk::ScatterSixDyeSpacedKernel}) {
    for (const Case& k : cases) {
      for (int dir = 0; dir < 2; ++dir) {
        SixRig rig(8);
        for (auto& v : rig.dye[K].input) v = 200;
        rig.noise[k.lowAt] = 20;
        rig.Run(kernel, dir == 0, k.noiseIndex);
        for (int x = 0; x < 8; ++x) {
          EXPECT_EQ(rig.Code(K, x) != 0, x == k.firstDrop[dir])
              << "start " << k.noiseIndex << " low " << k.lowAt << " x " << x << (dir == 0 ? " forward" : " backward");
        }
      }
    }
  }
}

TEST(SixDyeSpaced, PriorityPutsLightCyanBeforeMagenta) {
  SixRig rig(8);
  rig.dye[M].input[0] = 100;
  rig.dye[LC].input[0] = 100;
  rig.noise[1] = 80;
  rig.Run(tarvisk::ScatterSixDyeSpacedKernel, true, 0);
  EXPECT_EQ(rig.Code(M, 0), 0);
  EXPECT_EQ(rig.Code(LC, 0), kL);
}

TEST(SixDyeSpaced, SampleOfOneCounts) {
  SixRig rig(8);
  rig.dye[K].input[0] = 1;
  rig.dye[K].Err()[0] = 100;
  rig.noise[1] = 20;
  rig.Run(tarvisk::ScatterSixDyeSpacedKernel, true, 0);
  EXPECT_EQ(rig.Code(K, 0), kL);
  EXPECT_EQ(rig.dye[K].Errors()[0], -14);  // 101 - 128 = -27
}

// Yellow drops while Mul[s] * (Gap[s] - d) < value, d being the distance
// state, which starts the row at the distance row's entry.  Putting the value
// one below and at the threshold reads Gap[s] (and Mul[s] = 1) back.
TEST(SixDyeSpaced, GapTableThroughTheYellowThreshold) {
  struct Case {
    int s;
    int gap;
  };
  const Case cases[] = {{1, 128}, {2, 90}, {3, 73}, {4, 64}, {10, 40}, {16, 32}, {17, 31}, {100, 12}, {254, 8}};
  for (const Case& k : cases) {
    for (int d : {1, 50, 200}) {
      for (int above : {0, 1}) {
        SixRig rig(8);
        rig.dye[Y].input[0] = static_cast<uint8_t>(k.s);
        rig.dye[Y].Dist()[0] = static_cast<uint8_t>(d);
        // Samples from 128 up count one more (a full sample is two drops).
        rig.dye[Y].Err()[0] = static_cast<int16_t>(k.gap - d - (k.s + k.s / 128) + above);
        rig.noise = Noise(-30000);  // the noise threshold plays no part for yellow
        rig.Run(tarvisk::ScatterSixDyeSpacedKernel, true, 0);
        EXPECT_EQ(rig.Code(Y, 0), above ? kR : 0) << "s " << k.s << " d " << d << " above " << above;
      }
    }
  }
  // A white yellow sample never drops, however far the last drop.
  SixRig rig(8);
  rig.dye[Y].Dist()[0] = 255;
  rig.dye[Y].Err()[0] = 500;
  rig.Run(tarvisk::ScatterSixDyeSpacedKernel, true, 0);
  EXPECT_EQ(rig.Code(Y, 0), 0);
}

TEST(SixDyeSpaced, NearDropRaisesTheThreshold) {
  // Value 10 (Gap 40): a drop 30 samples away holds it back, 31 lets it go.
  for (int d : {29, 30, 31, 60}) {
    SixRig rig(8);
    rig.dye[Y].input[0] = 10;
    rig.dye[Y].Dist()[0] = static_cast<uint8_t>(d);
    rig.Run(tarvisk::ScatterSixDyeSpacedKernel, true, 0);
    EXPECT_EQ(rig.Code(Y, 0), d > 30 ? kR : 0) << "d " << d;
  }
  // Two yellow samples of 10: after the first drop the state is 1, so the
  // second (threshold 39) stays white.
  SixRig rig(8);
  rig.dye[Y].input[0] = 10;
  rig.dye[Y].input[1] = 10;
  rig.dye[Y].SetDistances(60);
  rig.dye[Y].Err()[1] = 100;  // 10 + 100 - 59 = 51 would pass a far threshold
  rig.Run(tarvisk::ScatterSixDyeSpacedKernel, true, 0);
  EXPECT_EQ(rig.Code(Y, 0), kR);
  EXPECT_EQ(rig.Code(Y, 1), kR);  // 51 > 39: drops even right after a drop
  SixRig held(8);
  held.dye[Y].input[0] = 10;
  held.dye[Y].input[1] = 10;
  held.dye[Y].SetDistances(60);
  held.dye[Y].Err()[1] = 80;  // 10 + 80 - 59 = 31 <= 39
  held.Run(tarvisk::ScatterSixDyeSpacedKernel, true, 0);
  EXPECT_EQ(held.Code(Y, 0), kR);
  EXPECT_EQ(held.Code(Y, 1), 0);
}

TEST(SixDyeSpaced, DistanceStatesAndRelaxation) {
  struct Case {
    const char* name;
    bool forward;
    std::vector<uint8_t> before;
    int dropAt;  // yellow sample of 255 here, white elsewhere; -1 none
    std::vector<uint8_t> after;
  };
  const Case cases[] = {
      // A drop writes 0 and restarts the state at 1; the row above caps the
      // state at its entry + 1; the backward pass then spreads the drop.
      {"DropRelaxedBackwards", true, {9, 9, 9, 9, 9, 9, 9, 9}, 6, {6, 5, 4, 3, 2, 1, 0, 1}},
      {"RowAboveCaps", true, {9, 9, 9, 9, 9, 9, 9, 9}, -1, {9, 10, 10, 10, 10, 10, 10, 10}},
      {"StateGrows", true, {3, 200, 200, 200, 200, 200, 200, 200}, -1, {3, 4, 5, 6, 7, 8, 9, 10}},
      {"StateGrowsRightToLeftThenRelaxed", false, {3, 200, 200, 200, 200, 200, 200, 200}, -1,
       {4, 5, 6, 7, 8, 9, 10, 11}},
      {"StateSaturates", true, {254, 255, 255, 255, 255, 255, 255, 255}, -1,
       {254, 255, 255, 255, 255, 255, 255, 255}},
      {"DropRightToLeft", false, {9, 9, 9, 9, 9, 9, 9, 9}, 1, {1, 0, 1, 2, 3, 4, 5, 6}},
  };
  for (const Case& k : cases) {
    SixRig rig(8);
    for (int d = 0; d < kDyes; ++d) {
      for (int x = 0; x < 8; ++x) rig.dye[d].Dist()[x] = k.before[x];
    }
    if (k.dropAt >= 0) rig.dye[Y].input[k.dropAt] = 255;
    rig.Run(tarvisk::ScatterSixDyeSpacedKernel, k.forward, 0);
    EXPECT_EQ(rig.dye[Y].Distances(), k.after) << k.name;
    if (k.dropAt >= 0) {
      EXPECT_EQ(rig.Code(Y, k.dropAt), kB) << k.name;
    }
    // The dyes without drops follow the same rule as yellow without its drop.
    SixRig plain(8);
    for (int x = 0; x < 8; ++x) plain.dye[Y].Dist()[x] = k.before[x];
    plain.Run(tarvisk::ScatterSixDyeSpacedKernel, k.forward, 0);
    for (int d : {K, C, M, LC, LM}) EXPECT_EQ(rig.dye[d].Distances(), plain.dye[Y].Distances()) << k.name;
  }
}

struct SpacedCase {
  const char* name;
  int sample[kDyes];
  uint8_t distance[kDyes];
  int16_t threshold;  // the noise value at the sample
  int code[kDyes];
};

TEST(SixDyeSpaced, SumSelectsTheDecision) {
  const SpacedCase cases[] = {
      // S >= 512: each dye alone against Gap - d (Gap 8 for 255, 40 for 10);
      // the noise threshold plays no part.
      // (254 counts 255, so 254 + 254 + 4 is the dense bound 514.)
      {"DenseEachAlone", {254, 254, 10, 0, 0, 0}, {9, 9, 9, 9, 9, 9}, kHighNoise, {kB, kB, 0, 0, 0, 0}},
      {"DenseFarMagentaDrops", {254, 254, 10, 0, 0, 0}, {9, 9, 50, 9, 9, 9}, kHighNoise, {kB, kB, kL, 0, 0, 0}},
      {"DenseFromExactly514", {254, 254, 4, 0, 0, 0}, {9, 9, 9, 9, 9, 9}, kHighNoise, {kB, kB, 0, 0, 0, 0}},
      {"JointJustBelow514", {254, 254, 3, 0, 0, 0}, {9, 9, 9, 9, 9, 9}, kHighNoise, {0, 0, 0, 0, 0, 0}},
      // Full ink takes both drops whatever the decision gave it.
      {"FullInkBelow514", {255, 255, 1, 0, 0, 0}, {9, 9, 9, 9, 9, 9}, kHighNoise, {kB, kB, 0, 0, 0, 0}},
      // 48 < S < 514: the joint decision against the noise threshold.
      {"MiddleJoint", {254, 250, 0, 0, 0, 0}, {9, 9, 9, 9, 9, 9}, 20, {kB, kB, 0, 0, 0, 0}},
      {"MiddleJointHighNoise", {254, 250, 0, 0, 0, 0}, {9, 9, 9, 9, 9, 9}, kHighNoise, {0, 0, 0, 0, 0, 0}},
      // S <= 48: threshold min(Gap - nearest distance of the five) = 10;
      // the drop goes to the first largest value clear of its own last drop.
      {"SparseUpToExactly48", {0, 48, 0, 0, 0, 0}, {9, 9, 9, 9, 9, 9}, kHighNoise, {0, kL, 0, 0, 0, 0}},
      {"JointJustAbove48", {0, 49, 0, 0, 0, 0}, {9, 9, 9, 9, 9, 9}, kHighNoise, {0, 0, 0, 0, 0, 0}},
      // Sum 40, threshold 28 - 140 = -112: after cyan's drop the sum is -88
      // and the threshold -96, so magenta gets the second drop.
      {"SparseThresholdRisesBy16", {0, 20, 20, 0, 0, 0}, {140, 140, 140, 140, 140, 140}, kHighNoise,
       {0, kR, kL, 0, 0, 0}},
      {"SparseFirstQualifies", {0, 10, 10, 0, 0, 0}, {30, 31, 40, 9, 200, 200}, kHighNoise, {0, kL, 0, 0, 0, 0}},
      {"SparseSecondQualifies", {0, 10, 10, 0, 0, 0}, {30, 30, 40, 9, 200, 200}, kHighNoise, {0, 0, kL, 0, 0, 0}},
      {"SparseNoneQualifies", {0, 10, 10, 0, 0, 0}, {30, 30, 30, 9, 200, 200}, kHighNoise, {0, 0, 0, 0, 0, 0}},
      {"SparseThresholdTooHigh", {0, 10, 10, 0, 0, 0}, {20, 31, 40, 9, 200, 200}, kHighNoise, {0, 0, 0, 0, 0, 0}},
  };
  for (const SpacedCase& k : cases) {
    SixRig rig(8);
    for (int d = 0; d < kDyes; ++d) {
      rig.dye[d].input[0] = static_cast<uint8_t>(k.sample[d]);
      rig.dye[d].Dist()[0] = k.distance[d];
    }
    rig.noise[1] = k.threshold;
    rig.Run(tarvisk::ScatterSixDyeSpacedKernel, true, 0);
    for (int d = 0; d < kDyes; ++d) {
      EXPECT_EQ(rig.Code(static_cast<Dye>(d), 0), k.code[d]) << k.name << " dye " << d;
    }
  }
}

// A right-to-left row is the mirror of a left-to-right one: with mirrored
// samples, errors and distances and the same noise start (the noise index
// runs forward in both directions), each sample gets the same drop code at
// the mirrored position and every error and distance entry mirrors.
TEST(SixDye, RightToLeftRowMirrorsLeftToRight) {
  std::mt19937 gen(41);
  for (HalftoneKernel kernel : {tarvisk::ScatterSixDyeKernel, tarvisk::ScatterSixDyeSpacedKernel}) {
    int drops = 0;
    for (int trial = 0; trial < 30; ++trial) {
      const int count = 8 * (1 + trial % 10);
      const int noiseIndex = static_cast<int>(gen() % 256);
      SixRig left(count), right(count);
      left.noise = right.noise = RandomNoise(trial);
      for (int d = 0; d < kDyes; ++d) {
        const auto row = VariedRow(gen, count);
        for (int x = 0; x < count; ++x) {
          const int16_t e = static_cast<int16_t>(static_cast<int>(gen() % 201) - 100);
          const uint8_t dist = static_cast<uint8_t>(1 + gen() % 60);
          left.dye[d].input[x] = row[x];
          right.dye[d].input[count - 1 - x] = row[x];
          left.dye[d].Err()[x] = e;
          right.dye[d].Err()[count - 1 - x] = e;
          left.dye[d].Dist()[x] = dist;
          right.dye[d].Dist()[count - 1 - x] = dist;
        }
      }
      left.Run(kernel, true, noiseIndex);
      right.Run(kernel, false, noiseIndex);
      for (int d = 0; d < kDyes; ++d) {
        EXPECT_EQ(left.dye[d].Errors(), Reversed(right.dye[d].Errors())) << "trial " << trial << " dye " << d;
        EXPECT_EQ(left.dye[d].Distances(), Reversed(right.dye[d].Distances())) << "trial " << trial << " dye " << d;
        for (int x = 0; x < count; ++x) {
          EXPECT_EQ(left.Code(static_cast<Dye>(d), x), right.Code(static_cast<Dye>(d), count - 1 - x))
              << "trial " << trial << " dye " << d << " x " << x;
          drops += left.Code(static_cast<Dye>(d), x) != 0;
        }
      }
    }
    EXPECT_GT(drops, 50);
  }
}

}  // namespace
}  // namespace kjtest
