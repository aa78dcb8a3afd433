// Joint cyan/magenta error diffusion on hand-made planes.

#include <gtest/gtest.h>

#include "rig.h"

namespace kjtest {
namespace {

using tarvisk::HalftoneKernel;

// Cyan and magenta sit at dye positions 4 and 1; the kernel must find them
// through the roles.  The magenta plane carries misleading row fields (its
// own tone table, noise start and direction) that the kernel must not use.
struct CmRig {
  static constexpr int kCyan = 4;
  static constexpr int kMagenta = 1;
  HalftonePlane planes[6]{};
  DyeRoles roles{{0, kCyan, kMagenta, 3, 5, 2}};
  PlaneRig cyan, magenta;
  std::vector<int16_t> noise = Noise();
  Tone tone = TwoLevelTone();
  Tone decoyTone = MakeTone([](int) { return std::array<int, 4>{3, 200, 1, 200}; });
  std::vector<int16_t> decoyNoise = Noise(1);

  explicit CmRig(int count) {
    cyan.Resize(count, count / 8);
    magenta.Resize(count, count / 8);
  }
  void Run(HalftoneKernel kernel, bool forward, int noiseIndex, bool secondRow = false) {
    Bind(planes[kCyan], cyan);
    Bind(planes[kMagenta], magenta);
    HalftonePlane& c = planes[kCyan];
    c.toneTable = tone.data();
    c.noiseTable = noise.data();
    c.noiseIndex = static_cast<int16_t>(noiseIndex);
    c.rowParity = forward ? 1 : 0;
    c.secondRow = secondRow ? 1 : 0;
    HalftonePlane& m = planes[kMagenta];
    m.toneTable = decoyTone.data();
    m.noiseTable = decoyNoise.data();
    m.noiseIndex = static_cast<int16_t>(noiseIndex + 77);
    m.rowParity = forward ? 0 : 1;
    m.secondRow = secondRow ? 0 : 1;
    kernel(planes, 0, &roles);  // the index argument is not used
    cyan.ExpectUntouchedOutside("cyan");
    magenta.ExpectUntouchedOutside("magenta");
  }
  static void Bind(HalftonePlane& p, PlaneRig& r) {
    p.pixelCount = static_cast<uint16_t>(r.count);
    p.input = r.input.data();
    p.errorRow = r.Err();
    p.out0 = r.Out(0);
    p.out1 = r.Out(1);
    p.out2 = r.Out(2);
  }
};

// One non-zero pair at sample 0 of a 16-sample row (too short for the blank
// shortcut), threshold T at the noise position of sample 0.
struct PairCase {
  const char* name;
  int c, m;
  int16_t carryC, carryM;  // incoming errors (the error row at sample 0)
  int16_t threshold;
  int cyanBit, magentaBit;
  int16_t downC, downM;  // error row entries left at sample 0
};

class CyanMagentaSample : public ::testing::TestWithParam<PairCase> {};

TEST_P(CyanMagentaSample, DecidesBothColoursAtOneSample) {
  const PairCase& k = GetParam();
  CmRig rig(16);
  rig.cyan.input[0] = static_cast<uint8_t>(k.c);
  rig.magenta.input[0] = static_cast<uint8_t>(k.m);
  rig.cyan.Err()[0] = k.carryC;
  rig.magenta.Err()[0] = k.carryM;
  rig.noise[9] = k.threshold;
  rig.Run(tarvisk::ScatterCyanMagentaBinaryKernel, true, 9);
  const auto cOut = rig.cyan.OutRow(0);
  const auto mOut = rig.magenta.OutRow(0);
  EXPECT_EQ(Bit(cOut, 0), k.cyanBit);
  EXPECT_EQ(Bit(mOut, 0), k.magentaBit);
  EXPECT_EQ(rig.cyan.Errors()[0], k.downC);
  EXPECT_EQ(rig.magenta.Errors()[0], k.downM);
  // Nothing else in the row prints: the following samples are zero.
  EXPECT_EQ(cOut[0] & 0x7F, 0);
  EXPECT_EQ(mOut[0] & 0x7F, 0);
  EXPECT_EQ(cOut[1] | mOut[1], 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CyanMagentaSample,
    ::testing::Values(
        // 40/40: one dot at most (80 < 255); on a tie magenta takes it.
        PairCase{"Light40_40TieGoesToMagenta", 40, 40, 0, 0, 30, 0, 1, 20, -108},
        PairCase{"Light41_40CyanLarger", 41, 40, 0, 0, 30, 1, 0, -107, 20},
        PairCase{"Light40_41MagentaLarger", 40, 41, 0, 0, 30, 0, 1, 20, -107},
        PairCase{"Light40_40SumBelowThreshold", 40, 40, 0, 0, 81, 0, 0, 20, 20},
        PairCase{"Light40_40SumAtThreshold", 40, 40, 0, 0, 80, 0, 1, 20, -108},
        // 200/200: sum >= step, each colour against the threshold on its own.
        PairCase{"Dark200_200BothFire", 200, 200, 0, 0, 199, 1, 1, -28, -28},
        PairCase{"Dark200_200NeitherReaches", 200, 200, 0, 0, 201, 0, 0, 100, 100},
        PairCase{"Dark200_100OnlyCyanReaches", 200, 100, 0, 0, 150, 1, 0, -28, 50},
        // A zero cyan sample: its large carry takes no part, magenta decides
        // alone and cyan's error passes on unchanged.
        PairCase{"ZeroCyanPassesCarry", 0, 30, 100, 0, 25, 0, 1, 50, -113},
        PairCase{"NonZeroCyanTakesTheDot", 1, 30, 100, 0, 25, 1, 0, -77, 15},
        PairCase{"ZeroMagentaPassesCarry", 30, 0, 0, -60, 25, 1, 0, -113, -30}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CyanMagenta, ZeroSamplesHandTheirErrorOnUntested) {
  // Every threshold after sample 0 is 1: a zero sample that were tested with
  // its carry would print.
  CmRig rig(16);
  rig.noise = Noise(1);
  rig.noise[0] = 30;
  rig.cyan.input[0] = 40;
  rig.magenta.input[0] = 40;
  rig.Run(tarvisk::ScatterCyanMagentaBinaryKernel, true, 0);
  EXPECT_EQ(rig.cyan.OutRow(0), (std::vector<uint8_t>{0x00, 0x00}));
  EXPECT_EQ(rig.magenta.OutRow(0), (std::vector<uint8_t>{0x80, 0x00}));
  // Half of each value goes down (rounding toward minus infinity), the rest
  // along the row to the next zero sample.
  EXPECT_EQ(rig.cyan.Errors(), (std::vector<int16_t>{20, 10, 5, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(rig.magenta.Errors(), (std::vector<int16_t>{-108, -54, -27, -13, -7, -3, -2, -1, 0, 0, 0, 0, 0, 0, 0, 0}));
}

struct FractionCase {
  int x;
  bool forward;
  bool inMagenta;
  int16_t down;  // fraction A = 40 gives 20, fraction B = 20 gives 10
};

TEST(CyanMagenta, FractionByPositionAndDirection) {
  // A at odd positions and B at even ones left to right, swapped right to left.
  const FractionCase cases[] = {
      {0, true, false, 10},  {1, true, false, 20},  {14, true, true, 10}, {15, true, true, 20},
      {0, false, false, 20}, {1, false, false, 10}, {14, false, true, 20}, {15, false, true, 10},
  };
  for (const FractionCase& k : cases) {
    CmRig rig(16);
    rig.tone = MakeTone([](int s) { return std::array<int, 4>{0, s, 255, s / 2}; });
    (k.inMagenta ? rig.magenta : rig.cyan).input[k.x] = 40;
    rig.Run(tarvisk::ScatterCyanMagentaBinaryKernel, k.forward, 0);
    EXPECT_EQ((k.inMagenta ? rig.magenta : rig.cyan).Errors()[k.x], k.down)
        << "x " << k.x << (k.forward ? " forward" : " backward");
  }
}

// Error rows of a 32-sample blank row whose previous row left 40 everywhere:
// the first two groups in scan order are skipped (entries zeroed, carry 0),
// the last two are processed, and the carry restarts at 0 after the skip.
const std::vector<int16_t> kBlankForward = {0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
                                            0,  0,  0,  0,  0,  0,  20, 30, 35, 37, 39,
                                            39, 40, 40, 40, 40, 40, 40, 40, 40, 40};

TEST(CyanMagenta, BlankLookAheadSkipsAllButTheLastSixteen) {
  for (bool forward : {true, false}) {
    CmRig rig(32);
    rig.cyan.SetErrors(40);
    rig.magenta.SetErrors(40);
    rig.Run(tarvisk::ScatterCyanMagentaBinaryKernel, forward, 0);
    const auto expected = forward ? kBlankForward : Reversed(kBlankForward);
    EXPECT_EQ(rig.cyan.Errors(), expected) << (forward ? "forward" : "backward");
    EXPECT_EQ(rig.magenta.Errors(), expected) << (forward ? "forward" : "backward");
  }
}

struct LookAheadCase {
  const char* name;
  int x;           // position (left to right) of the one non-zero sample
  bool inMagenta;
  bool firstGroupSkipped;
};

TEST(CyanMagenta, LookAheadSeesSixteenSamplesInBothPlanes) {
  // A processed first group hands the old entries on: 20, 30, 35, ...
  const std::vector<int16_t> processed = {20, 30, 35, 37, 39, 39, 40, 40};
  const LookAheadCase cases[] = {
      {"CyanInNextGroup", 12, false, false},
      {"MagentaAtLastLookedAt", 15, true, false},
      {"MagentaInFirstGroup", 3, true, false},
      {"BeyondLookAhead", 16, false, true},
      {"FarBeyond", 30, true, true},
  };
  for (bool forward : {true, false}) {
    for (const LookAheadCase& k : cases) {
      CmRig rig(32);
      rig.cyan.SetErrors(40);
      rig.magenta.SetErrors(40);
      const int x = forward ? k.x : 31 - k.x;
      (k.inMagenta ? rig.magenta : rig.cyan).input[x] = 1;
      rig.Run(tarvisk::ScatterCyanMagentaBinaryKernel, forward, 0);
      std::vector<int16_t> first(8);
      const auto errors = rig.cyan.Errors();
      for (int i = 0; i < 8; ++i) first[i] = errors[forward ? i : 31 - i];
      EXPECT_EQ(first, k.firstGroupSkipped ? std::vector<int16_t>(8, 0) : processed)
          << k.name << (forward ? " forward" : " backward");
    }
  }
}

struct NoiseCase {
  bool forward;
  int count;
  int noiseIndex;
  int lowAt;   // the only noise entry below the running values
  int fireAt;  // the sample that uses it, -1 when none does
};

// Which sample uses which noise entry: the start position, the +-8 per group
// and the wraps before each group (above 248 to 0, below 7 to 255).
const NoiseCase kNoiseCases[] = {
    {true, 8, 250, 0, 0},     {true, 8, 250, 7, 7},     {true, 8, 250, 250, -1},
    {false, 8, 250, 255, 7},  {false, 8, 250, 248, 0},  {false, 8, 250, 1, -1},
    {false, 8, 250, 0, -1},   {false, 32, 10, 41, 31},  {false, 32, 10, 34, 24},
    {false, 32, 10, 33, 23},  {false, 32, 10, 10, 0},   {false, 32, 240, 15, 31},
    {false, 32, 240, 7, 23},  {false, 32, 240, 0, 16},  {false, 32, 240, 255, 15},
    {false, 32, 240, 240, 0}, {true, 32, 240, 240, 0},  {true, 32, 240, 255, 15},
    {true, 32, 240, 0, 16},   {true, 32, 240, 15, 31},
};

TEST(CyanMagenta, NoisePositionStartAndWraps) {
  struct Member {
    HalftoneKernel kernel;
    int16_t low;  // gives threshold 1 after the member's shift
  };
  const Member members[] = {{tarvisk::ScatterCyanMagentaBinaryKernel, 1},
                            {tarvisk::ScatterCyanMagentaFourLevelKernel, 2},
                            {tarvisk::ScatterCyanMagentaEightLevelKernel, 4}};
  for (const Member& member : members) {
    for (const NoiseCase& k : kNoiseCases) {
      CmRig rig(k.count);
      for (auto& v : rig.cyan.input) v = 100;
      rig.noise[k.lowAt] = member.low;
      rig.Run(member.kernel, k.forward, k.noiseIndex);
      const auto out = rig.cyan.OutRow(0);
      for (int x = 0; x < k.count; ++x) {
        EXPECT_EQ(Bit(out, x), x == k.fireAt ? 1 : 0)
            << (k.forward ? "forward" : "backward") << " count " << k.count << " start " << k.noiseIndex
            << " low entry " << k.lowAt << " sample " << x;
      }
    }
  }
}

TEST(CyanMagenta, SecondRowWritesOut1InTheTwoLevelMemberOnly) {
  for (bool second : {false, true}) {
    CmRig rig(16);
    rig.noise = Noise(10);
    rig.cyan.input[2] = 200;
    rig.magenta.input[5] = 200;
    rig.Run(tarvisk::ScatterCyanMagentaBinaryKernel, true, 0, second);
    EXPECT_EQ(rig.cyan.OutRow(second ? 1 : 0)[0], 0x20);
    EXPECT_EQ(rig.magenta.OutRow(second ? 1 : 0)[0], 0x04);
    EXPECT_EQ(rig.cyan.OutRow(second ? 0 : 1)[0], 0x00);
    EXPECT_EQ(rig.magenta.OutRow(second ? 0 : 1)[0], 0x00);
  }
  // The multi-level members write out0 and out1 as bit planes regardless.
  CmRig rig(16);
  rig.noise = Noise(10);
  rig.tone = FourLevelTone();
  rig.cyan.input[2] = 255;  // base 2 + fired step: level 3
  rig.Run(tarvisk::ScatterCyanMagentaFourLevelKernel, true, 0, true);
  EXPECT_EQ(rig.cyan.OutRow(0)[0], 0x20);
  EXPECT_EQ(rig.cyan.OutRow(1)[0], 0x20);
}

struct LevelCase {
  const char* name;
  HalftoneKernel kernel;
  int base;       // tone entry base level of the sample
  int16_t noise;  // noise value at the sample
  int fraction;
  int bits[3];    // expected bits in out0, out1, out2
};

TEST(CyanMagenta, LevelBitsPerMember) {
  const LevelCase cases[] = {
      // Four levels: threshold noise >> 1; level 3 in both planes, 2 in out1.
      {"FourLevelFires", tarvisk::ScatterCyanMagentaFourLevelKernel, 2, 168, 84, {1, 1, 0}},
      {"FourLevelHalvedThresholdMissed", tarvisk::ScatterCyanMagentaFourLevelKernel, 2, 170, 84, {0, 1, 0}},
      {"FourLevelOddNoiseRoundsDown", tarvisk::ScatterCyanMagentaFourLevelKernel, 0, 5, 2, {1, 0, 0}},
      // Levels 4..7 keep only their two low bits.
      {"FourLevelFourPrintsNothing", tarvisk::ScatterCyanMagentaFourLevelKernel, 4, 200, 10, {0, 0, 0}},
      {"FourLevelFiveAsOne", tarvisk::ScatterCyanMagentaFourLevelKernel, 4, 20, 10, {1, 0, 0}},
      // Eight levels: threshold noise >> 2, three bit planes.
      {"EightLevelSeven", tarvisk::ScatterCyanMagentaEightLevelKernel, 6, 120, 30, {1, 1, 1}},
      {"EightLevelSix", tarvisk::ScatterCyanMagentaEightLevelKernel, 6, 124, 30, {0, 1, 1}},
      {"EightLevelNoiseFiveIsOne", tarvisk::ScatterCyanMagentaEightLevelKernel, 0, 5, 1, {1, 0, 0}},
      {"BinaryKeepsBitZeroOnly", tarvisk::ScatterCyanMagentaBinaryKernel, 2, 10, 30, {1, 0, 0}},
  };
  for (const LevelCase& k : cases) {
    for (bool inMagenta : {false, true}) {
      CmRig rig(16);
      const int base = k.base;
      const int fraction = k.fraction;
      rig.tone = MakeTone([&](int s) {
        return s == 250 ? std::array<int, 4>{base, fraction, 36, fraction} : std::array<int, 4>{0, 0, 255, 0};
      });
      (inMagenta ? rig.magenta : rig.cyan).input[6] = 250;
      rig.noise[6] = k.noise;
      rig.Run(k.kernel, true, 0);
      const PlaneRig& r = inMagenta ? rig.magenta : rig.cyan;
      for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(Bit(r.OutRow(p), 6), k.bits[p]) << k.name << " plane " << p << (inMagenta ? " magenta" : " cyan");
      }
    }
  }
}

TEST(CyanMagenta, StepIsTheLargerColoursStep) {
  // Cyan 50 steps by 100, magenta 60 by 200; the step of the comparison is
  // cyan's only while magenta's value is below cyan's.
  struct Case {
    int c, m;
    int16_t carryC;
    int16_t threshold;
    int cyanBit, magentaBit;
    int16_t downC, downM;
  };
  const Case cases[] = {
      // a = b = 60: step 200, sum 120 below it: the single dot goes to magenta.
      {50, 60, 10, 100, 0, 1, 30, -70},
      // a = 70 > b = 60: step 100, sum 130 reaches it: each on its own.
      {50, 60, 20, 65, 1, 0, -15, 30},
      // Cyan 60 (a = 60) over magenta 50: step 200, the single dot is cyan's
      // and it takes cyan's step.
      {60, 50, 0, 100, 1, 0, -70, 25},
  };
  for (const Case& k : cases) {
    CmRig rig(16);
    rig.tone = MakeTone([](int s) {
      return s == 50 ? std::array<int, 4>{0, 50, 100, 50}
                     : s == 60 ? std::array<int, 4>{0, 60, 200, 60} : std::array<int, 4>{0, 0, 255, 0};
    });
    rig.cyan.input[0] = static_cast<uint8_t>(k.c);
    rig.magenta.input[0] = static_cast<uint8_t>(k.m);
    rig.cyan.Err()[0] = k.carryC;
    rig.noise[0] = k.threshold;
    rig.Run(tarvisk::ScatterCyanMagentaBinaryKernel, true, 0);
    EXPECT_EQ(Bit(rig.cyan.OutRow(0), 0), k.cyanBit) << "carry " << k.carryC;
    EXPECT_EQ(Bit(rig.magenta.OutRow(0), 0), k.magentaBit) << "carry " << k.carryC;
    EXPECT_EQ(rig.cyan.Errors()[0], k.downC) << "carry " << k.carryC;
    EXPECT_EQ(rig.magenta.Errors()[0], k.downM) << "carry " << k.carryC;
  }
}

TEST(CyanMagenta, NoiseShiftIsArithmetic) {
  // Noise -5 >> 1 is -3 (not -2): a = -1, b = -2 give a sum of -3 that
  // reaches it, and the larger (cyan) fires.
  CmRig rig(16);
  rig.tone = MakeTone([](int s) { return std::array<int, 4>{0, s == 250 ? 1 : 0, 36, s == 250 ? 1 : 0}; });
  rig.cyan.input[0] = 250;
  rig.magenta.input[0] = 250;
  rig.cyan.Err()[0] = -2;
  rig.magenta.Err()[0] = -3;
  rig.noise[0] = -5;
  rig.Run(tarvisk::ScatterCyanMagentaFourLevelKernel, true, 0);
  EXPECT_EQ(Bit(rig.cyan.OutRow(0), 0), 1);
  EXPECT_EQ(Bit(rig.magenta.OutRow(0), 0), 0);
  EXPECT_EQ(rig.cyan.Errors()[0], -19);  // (-1 - 36) >> 1
}

TEST(CyanMagenta, ZeroSampleNeverPrintsEvenWhenItWinsTheDot) {
  // A negative threshold lets the single dot go to magenta's working value 0
  // over cyan's -9; a zero sample still prints nothing and keeps its carry.
  CmRig rig(16);
  rig.cyan.input[0] = 1;
  rig.cyan.Err()[0] = -10;
  rig.magenta.Err()[0] = 6;
  rig.noise[0] = -20;
  rig.Run(tarvisk::ScatterCyanMagentaBinaryKernel, true, 0);
  EXPECT_EQ(rig.cyan.OutRow(0)[0], 0);
  EXPECT_EQ(rig.magenta.OutRow(0)[0], 0);
  EXPECT_EQ(rig.cyan.Errors()[0], -5);   // -9 >> 1
  EXPECT_EQ(rig.magenta.Errors()[0], 3);  // the carry, halved
}

// The three members share one walk: with a two-level tone table and the
// noise scaled by 2 and 4, the four- and eight-level members must repeat the
// two-level decisions exactly and leave their higher bit planes empty.
TEST(CyanMagenta, MembersShareOneWalk) {
  std::mt19937 gen(11);
  for (int trial = 0; trial < 40; ++trial) {
    const int count = 8 * (1 + trial % 12);
    const bool forward = trial % 2 == 0;
    const int noiseIndex = static_cast<int>(gen() % 256);
    const auto c = VariedRow(gen, count);
    const auto m = VariedRow(gen, count);
    std::vector<int16_t> ec(count), em(count);
    for (auto& v : ec) v = static_cast<int16_t>(static_cast<int>(gen() % 301) - 150);
    for (auto& v : em) v = static_cast<int16_t>(static_cast<int>(gen() % 301) - 150);

    std::vector<uint8_t> bitsC[3], bitsM[3];
    std::vector<int16_t> errC[3], errM[3];
    const HalftoneKernel kernels[] = {tarvisk::ScatterCyanMagentaBinaryKernel,
                                      tarvisk::ScatterCyanMagentaFourLevelKernel,
                                      tarvisk::ScatterCyanMagentaEightLevelKernel};
    for (int member = 0; member < 3; ++member) {
      CmRig rig(count);
      rig.noise = RandomNoise(5, 1 << member);
      rig.cyan.input = c;
      rig.magenta.input = m;
      for (int x = 0; x < count; ++x) {
        rig.cyan.Err()[x] = ec[x];
        rig.magenta.Err()[x] = em[x];
      }
      rig.Run(kernels[member], forward, noiseIndex);
      bitsC[member] = rig.cyan.OutRow(0);
      bitsM[member] = rig.magenta.OutRow(0);
      errC[member] = rig.cyan.Errors();
      errM[member] = rig.magenta.Errors();
      for (int p = 1; p < 3; ++p) {
        EXPECT_EQ(rig.cyan.OutRow(p), std::vector<uint8_t>(count / 8, 0));
        EXPECT_EQ(rig.magenta.OutRow(p), std::vector<uint8_t>(count / 8, 0));
      }
    }
    for (int member = 1; member < 3; ++member) {
      EXPECT_EQ(bitsC[member], bitsC[0]) << "trial " << trial << " member " << member;
      EXPECT_EQ(bitsM[member], bitsM[0]) << "trial " << trial << " member " << member;
      EXPECT_EQ(errC[member], errC[0]) << "trial " << trial << " member " << member;
      EXPECT_EQ(errM[member], errM[0]) << "trial " << trial << " member " << member;
    }
    // The inputs really exercise the kernel: some dots, some blank.
    if (trial == 0) {
      int dots = 0;
      for (uint8_t b : bitsC[0]) dots += __builtin_popcount(b);
      EXPECT_GT(dots, 0);
    }
  }
}

// A right-to-left row is the mirror image of a left-to-right one: mirrored
// inputs and error rows, the noise sequence reversed (entry i read as
// 255 - i) and the start chosen so that the mirrored sample meets the same
// noise value.  Since left-to-right odd positions and right-to-left even ones
// take the same fraction, every bit and error entry must mirror exactly.
TEST(CyanMagenta, RightToLeftRowMirrorsLeftToRight) {
  std::mt19937 gen(23);
  const HalftoneKernel kernels[] = {tarvisk::ScatterCyanMagentaBinaryKernel,
                                    tarvisk::ScatterCyanMagentaFourLevelKernel,
                                    tarvisk::ScatterCyanMagentaEightLevelKernel};
  for (int trial = 0; trial < 60; ++trial) {
    const int count = 8 * (1 + trial % 16);
    const HalftoneKernel kernel = kernels[trial % 3];
    const auto c = VariedRow(gen, count);
    const auto m = VariedRow(gen, count);
    std::vector<int16_t> ec(count), em(count);
    for (auto& v : ec) v = static_cast<int16_t>(static_cast<int>(gen() % 201) - 100);
    for (auto& v : em) v = static_cast<int16_t>(static_cast<int>(gen() % 201) - 100);
    const int noiseIndex = static_cast<int>(gen() % 256);
    const auto noise = RandomNoise(trial, 1 << (trial % 3));
    const Tone tone = MakeTone([](int s) {
      return std::array<int, 4>{s / 86, s % 86, 85, (s * 7) % 86};
    });

    CmRig left(count), right(count);
    left.tone = right.tone = tone;
    left.noise = noise;
    for (int i = 0; i < 256; ++i) right.noise[i] = noise[255 - i];
    left.cyan.input = c;
    left.magenta.input = m;
    right.cyan.input = Reversed(c);
    right.magenta.input = Reversed(m);
    for (int x = 0; x < count; ++x) {
      left.cyan.Err()[x] = ec[x];
      left.magenta.Err()[x] = em[x];
      right.cyan.Err()[count - 1 - x] = ec[x];
      right.magenta.Err()[count - 1 - x] = em[x];
    }
    left.Run(kernel, true, noiseIndex);
    right.Run(kernel, false, ((256 - noiseIndex - count) % 256 + 256) % 256);

    EXPECT_EQ(left.cyan.Errors(), Reversed(right.cyan.Errors())) << "trial " << trial;
    EXPECT_EQ(left.magenta.Errors(), Reversed(right.magenta.Errors())) << "trial " << trial;
    int dots = 0;
    for (int p = 0; p < 3; ++p) {
      for (int x = 0; x < count; ++x) {
        const int mx = count - 1 - x;
        EXPECT_EQ(Bit(left.cyan.OutRow(p), x), Bit(right.cyan.OutRow(p), mx)) << "trial " << trial << " x " << x;
        EXPECT_EQ(Bit(left.magenta.OutRow(p), x), Bit(right.magenta.OutRow(p), mx)) << "trial " << trial << " x " << x;
        dots += Bit(left.cyan.OutRow(p), x) + Bit(left.magenta.OutRow(p), x);
      }
    }
    if (count >= 64) {
      EXPECT_GT(dots, 0) << "trial " << trial;
    }
  }
}

}  // namespace
}  // namespace kjtest
