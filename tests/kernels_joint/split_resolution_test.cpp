// Split-resolution kernels on hand-made planes: the yellow matrix kernel, the
// black double-width kernel and the cyan/magenta pair kernel.

#include <gtest/gtest.h>

#include "rig.h"

namespace kjtest {
namespace {

using tarvisk::HalftoneKernel;

// ---- PatternFourLevelKernel ----------------------------------------------

struct YellowRig {
  HalftonePlane planes[6]{};
  PlaneRig yellow;
  std::vector<uint8_t> row;  // exactly the eight thresholds of the matrix row
  explicit YellowRig(int count) : row(8, 85) { yellow.Resize(count, count / 8); }
  void Run(int rowParity = 1) {
    HalftonePlane& p = planes[4];
    p.pixelCount = static_cast<uint16_t>(yellow.count);
    p.input = yellow.input.data();
    p.out0 = yellow.Out(0);
    p.out1 = yellow.Out(1);
    p.matrixRow = row.data();
    p.matrixLast = 7;
    p.matrixPhase = 3;   // ignored in this mode
    p.startPixel = 40;   // ignored in this mode
    p.rowParity = static_cast<int16_t>(rowParity);
    tarvisk::PatternFourLevelKernel(planes, 4, nullptr);
    yellow.ExpectUntouchedOutside("yellow");
  }
};

TEST(PatternFourLevel, LevelsFromTheThreeStepQuantiser) {
  for (int parity : {1, 0}) {  // always left to right
    YellowRig rig(16);
    rig.row = {85, 86, 1, 2, 1, 85, 85, 1};
    // Group 0: 255/85 -> 3, 255/86 -> 2, 86/1 -> 2, 86/2 -> 1, 0/1 -> 0,
    // 85/85 -> 1, 170/85 -> 2, 171/1 -> 3.
    const uint8_t group0[8] = {255, 255, 86, 86, 0, 85, 170, 171};
    // Group 1 takes the same eight thresholds: 86 -> 1, 1, 2, 1, 2, 1, 1, 2.
    for (int k = 0; k < 8; ++k) {
      rig.yellow.input[k] = group0[k];
      rig.yellow.input[8 + k] = 86;
    }
    rig.Run(parity);
    EXPECT_EQ(rig.yellow.OutRow(0), (std::vector<uint8_t>{0x95, 0xD6}));
    EXPECT_EQ(rig.yellow.OutRow(1), (std::vector<uint8_t>{0xE3, 0x29}));
  }
}

TEST(PatternFourLevel, ThirdsMeetAt85And170) {
  // Against threshold 86: 85 is the top of the first third (level 0), 170 of
  // the second (level 1), 171 the start of the third (level 2).
  YellowRig rig(24);
  rig.row = {85, 86, 1, 2, 1, 85, 85, 1};
  rig.yellow.input[1] = 85;
  rig.yellow.input[9] = 170;
  rig.yellow.input[17] = 171;
  rig.Run();
  EXPECT_EQ(rig.yellow.OutRow(0), (std::vector<uint8_t>{0x00, 0x40, 0x00}));
  EXPECT_EQ(rig.yellow.OutRow(1), (std::vector<uint8_t>{0x00, 0x00, 0x40}));
}

TEST(PatternFourLevel, OnlyWholeBlankGroupsWriteNothing) {
  // With a zero threshold a zero sample quantises to level 1; the blank test
  // is per group of eight, with no look-ahead.
  YellowRig rig(24);
  rig.row = {0, 0, 0, 0, 0, 0, 0, 0};
  rig.yellow.input[15] = 5;  // group 1 is not blank
  rig.Run();
  EXPECT_EQ(rig.yellow.OutRow(0), (std::vector<uint8_t>{0x00, 0xFF, 0x00}));
  EXPECT_EQ(rig.yellow.OutRow(1), (std::vector<uint8_t>{0x00, 0x00, 0x00}));
}

// ---- Shared walk cases ----------------------------------------------------

struct NoiseCase {
  bool forward;
  int count;
  int noiseIndex;
  int lowAt;
  int fireAt;
};

const NoiseCase kNoiseCases[] = {
    {true, 8, 250, 0, 0},     {true, 8, 250, 7, 7},    {true, 8, 250, 250, -1}, {false, 8, 250, 255, 7},
    {false, 8, 250, 248, 0},  {false, 8, 250, 1, -1},  {false, 32, 10, 41, 31}, {false, 32, 10, 10, 0},
    {false, 32, 240, 0, 16},  {false, 32, 240, 255, 15}, {true, 32, 240, 255, 15}, {true, 32, 240, 0, 16},
};

// ---- ScatterPatternDoubleWidthKernel ---------------------------------------

struct BlackRig {
  HalftonePlane planes[6]{};
  PlaneRig black;
  std::vector<uint8_t> row;
  std::vector<int16_t> noise = Noise();
  Tone tone = TwoLevelTone();
  explicit BlackRig(int count) : row(8, 85) { black.Resize(count, count / 4); }
  void Run(bool forward, int noiseIndex = 0) {
    HalftonePlane& p = planes[1];
    p.pixelCount = static_cast<uint16_t>(black.count);
    p.input = black.input.data();
    p.out0 = black.Out(0);
    p.out1 = black.Out(1);
    p.errorRow = black.Err();
    p.matrixRow = row.data();
    p.matrixLast = 7;
    p.toneTable = tone.data();
    p.noiseTable = noise.data();
    p.noiseIndex = static_cast<int16_t>(noiseIndex);
    p.rowParity = forward ? 1 : 0;
    p.secondRow = 1;  // not looked at
    tarvisk::ScatterPatternDoubleWidthKernel(planes, 1, nullptr);
    black.ExpectUntouchedOutside("black");
  }
  // Level of sample x read back from its 2 x 2 cell; -1 for a cell that no
  // level produces.
  int Level(int x) const {
    const int upper = Pair(black.OutRow(0), x);
    const int lower = Pair(black.OutRow(1), x);
    if (upper == 0 && lower == 0) return 0;
    if (upper == 0b10 && lower == 0) return 1;
    if (upper == 0b10 && lower == 0b01) return 2;
    if (upper == 0b11 && lower == 0b11) return 3;
    return -1;
  }
};

TEST(ScatterPatternDoubleWidth, DarkSampleCutsTheErrorChain) {
  struct Case {
    int middle;
    std::vector<int16_t> errors;  // entries 0..4 after the row
  };
  // On the cells' scale 10 is 13 and 85 is 113 (4/3 of the sample).
  // 51 + 13 = 64 halves to 32 down and 32 along; 85 is still diffused
  // (32 + 113 = 145 halves to 72, one unit lost), 86 and above drop what
  // reached them and pass nothing on.
  const Case cases[] = {{85, {32, 72, 42, 21, 10}}, {86, {32, 0, 6, 3, 1}}, {255, {32, 0, 6, 3, 1}}};
  for (const Case& k : cases) {
    BlackRig rig(16);
    rig.black.input[0] = 10;
    rig.black.input[1] = static_cast<uint8_t>(k.middle);
    rig.black.input[2] = 10;
    rig.black.Err()[0] = 51;
    rig.Run(true);
    const auto e = rig.black.Errors();
    EXPECT_EQ(std::vector<int16_t>(e.begin(), e.begin() + 5), k.errors) << "middle " << k.middle;
  }
}

TEST(ScatterPatternDoubleWidth, FractionIsAlwaysByteOne) {
  for (bool forward : {true, false}) {
    for (int x : {2, 3}) {
      BlackRig rig(16);
      rig.tone = MakeTone([](int s) { return std::array<int, 4>{0, s, 255, 0}; });
      rig.black.input[x] = 40;  // 53 on the cells' scale
      rig.Run(forward);
      EXPECT_EQ(rig.black.Errors()[x], 26) << "x " << x << (forward ? " forward" : " backward");
    }
  }
}

TEST(ScatterPatternDoubleWidth, CellsPerLevelAndPosition) {
  // Thresholds by position within the group in both directions.
  for (bool forward : {true, false}) {
    BlackRig rig(8);
    rig.row = {1, 9, 20, 50, 9, 2, 9, 5};
    // Levels (the sample on the cells' scale against the threshold):
    // 120 (160)/1 -> 2, 0, 200 (218)/20 -> 3, 100 (133)/50 -> 1, 0,
    // 110 (147)/2 -> 2, 0, 90 (120)/5 -> 2.
    rig.black.input = {120, 0, 200, 100, 0, 110, 0, 90};
    rig.Run(forward);
    // Level 1 upper left; 2 upper left and lower right; 3 all four dots.
    EXPECT_EQ(rig.black.OutRow(0), (std::vector<uint8_t>{0x8E, 0x22})) << (forward ? "forward" : "backward");
    EXPECT_EQ(rig.black.OutRow(1), (std::vector<uint8_t>{0x4C, 0x11})) << (forward ? "forward" : "backward");
  }
}

// The cells of levels 1, 2 and 3 print 1, 2 and 4 of their four dots, so a
// dark sample is quantised on the cells' scale: up to half ink (128) the
// levels 1 and 2 share it, above that 2 and 3.  Each case sits at a
// threshold step.
TEST(ScatterPatternDoubleWidth, DarkLevelsOnTheCellsScale) {
  struct Case {
    int sample;
    int threshold;
    int level;
  };
  const Case cases[] = {
      {86, 30, 2},  {86, 31, 1},   // 115: one dot and a third of the way to two
      {100, 48, 2}, {100, 49, 1},  // 133
      {127, 84, 2}, {127, 85, 1},  // 169
      {128, 85, 2},                // 170: two dots, half the ink, at any threshold
      {129, 1, 3},  {129, 2, 2},   // 171
      {170, 28, 3}, {170, 29, 2},  // 198: two dots and a third of the way to four
      {230, 68, 3}, {230, 69, 2},  // 238
      {255, 85, 3},                // every dot
  };
  for (const Case& k : cases) {
    for (bool forward : {true, false}) {
      BlackRig rig(8);
      for (auto& t : rig.row) t = static_cast<uint8_t>(k.threshold);
      rig.black.input[3] = static_cast<uint8_t>(k.sample);
      rig.Run(forward);
      EXPECT_EQ(rig.Level(3), k.level) << "sample " << k.sample << " threshold " << k.threshold;
    }
  }
}

// Over a flat patch the cells print the sample's share of the ink, in the
// light range (diffused) and the dark (the matrix) alike.
TEST(ScatterPatternDoubleWidth, FlatRowsPrintTheirShareOfTheInk) {
  const int levels[] = {20, 64, 85, 86, 128, 170, 200, 255};
  for (int s : levels) {
    BlackRig rig(64);
    rig.noise = RandomNoise(7, 2);
    rig.tone = FourLevelTone();
    uint64_t dots = 0;
    const int rows = 64;
    for (int y = 0; y < rows; ++y) {
      for (auto& v : rig.black.input) v = static_cast<uint8_t>(s);
      // Eight rows of eight thresholds spread evenly over 1..85, scrambled,
      // in turn; serpentine.
      for (int k = 0; k < 8; ++k) rig.row[k] = static_cast<uint8_t>(1 + ((y % 8 * 8 + k) * 29 % 64) * 84 / 63);
      for (int k = 0; k < 2; ++k) std::fill(rig.black.out[k].begin(), rig.black.out[k].end(), uint8_t{0});
      rig.Run(y % 2 == 0, y * 37 % 256);
      for (int k = 0; k < 2; ++k)
        for (uint8_t b : rig.black.OutRow(k)) dots += __builtin_popcount(b);
    }
    const double share = double(dots) / (rows * 64 * 4);
    EXPECT_NEAR(share, s / 255.0, 0.01) << "sample " << s;
  }
}

TEST(ScatterPatternDoubleWidth, ZeroSampleCanPrintFromItsCarry) {
  struct Case {
    int16_t carry;
    int zeroFraction;  // byte 1 of the tone entry of 0
    int16_t noise;
    int level;
    int16_t down;
  };
  // 40 against half of the noise: 80 -> 40 fires, 82 -> 41 does not.  The
  // fraction of a zero sample is added like any other.
  const Case cases[] = {{40, 0, 80, 1, -108}, {40, 0, 82, 0, 20}, {0, 40, 80, 1, -108}, {10, 30, 82, 0, 20}};
  for (const Case& k : cases) {
    BlackRig rig(8);
    const int zeroFraction = k.zeroFraction;
    rig.tone = MakeTone([&](int s) { return std::array<int, 4>{0, s == 0 ? zeroFraction : s, 255, 0}; });
    rig.black.Err()[0] = k.carry;
    rig.noise[0] = k.noise;
    rig.Run(true);
    EXPECT_EQ(rig.Level(0), k.level) << "noise " << k.noise;
    EXPECT_EQ(rig.black.Errors()[0], k.down) << "noise " << k.noise;
  }
}

// Blank 32-sample row over a previous row of 40s: the first two groups are
// skipped, the carry restarts at 0, and each later entry is half of its old
// entry plus the halved value before it.
const std::vector<int16_t> kHalvedBlank = {0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
                                           0,  20, 30, 35, 37, 38, 39, 39, 39, 39, 39, 39, 39, 39, 39, 39};

TEST(ScatterPatternDoubleWidth, BlankLookAhead) {
  for (bool forward : {true, false}) {
    BlackRig rig(32);
    rig.black.SetErrors(40);
    rig.Run(forward);
    EXPECT_EQ(rig.black.Errors(), forward ? kHalvedBlank : Reversed(kHalvedBlank));
    EXPECT_EQ(rig.black.OutRow(0), std::vector<uint8_t>(8, 0));
  }
  // A non-blank sample 15 samples ahead keeps the first group.
  BlackRig rig(32);
  rig.black.SetErrors(40);
  rig.black.input[15] = 200;
  rig.Run(true);
  EXPECT_EQ(rig.black.Errors()[0], 20);
}

TEST(ScatterPatternDoubleWidth, NoisePositionStartAndWraps) {
  for (const NoiseCase& k : kNoiseCases) {
    BlackRig rig(k.count);
    for (auto& v : rig.black.input) v = 60;
    rig.noise[k.lowAt] = 2;
    rig.Run(k.forward, k.noiseIndex);
    for (int x = 0; x < k.count; ++x) {
      EXPECT_EQ(rig.Level(x), x == k.fireAt ? 1 : 0) << "start " << k.noiseIndex << " low " << k.lowAt << " x " << x;
    }
  }
}

TEST(ScatterPatternDoubleWidth, RightToLeftRowMirrorsLeftToRight) {
  std::mt19937 gen(5);
  int printed = 0;
  for (int trial = 0; trial < 40; ++trial) {
    const int count = 8 * (1 + trial % 12);
    const auto in = VariedRow(gen, count);
    std::vector<int16_t> e(count);
    for (auto& v : e) v = static_cast<int16_t>(static_cast<int>(gen() % 161) - 80);
    std::vector<uint8_t> row(8);
    for (auto& t : row) t = static_cast<uint8_t>(1 + gen() % 85);
    const auto noise = RandomNoise(100 + trial);
    const int noiseIndex = static_cast<int>(gen() % 256);
    BlackRig left(count), right(count);
    left.noise = noise;
    for (int i = 0; i < 256; ++i) right.noise[i] = noise[255 - i];
    left.row = row;
    right.row = Reversed(row);
    left.black.input = in;
    right.black.input = Reversed(in);
    for (int x = 0; x < count; ++x) {
      left.black.Err()[x] = e[x];
      right.black.Err()[count - 1 - x] = e[x];
    }
    left.Run(true, noiseIndex);
    right.Run(false, ((256 - noiseIndex - count) % 256 + 256) % 256);
    EXPECT_EQ(left.black.Errors(), Reversed(right.black.Errors())) << "trial " << trial;
    for (int x = 0; x < count; ++x) {
      EXPECT_NE(left.Level(x), -1);
      EXPECT_EQ(left.Level(x), right.Level(count - 1 - x)) << "trial " << trial << " x " << x;
      printed += left.Level(x) > 0;
    }
  }
  EXPECT_GT(printed, 100);
}

// ---- CyanMagentaPairKernel ------------------------------------------------

// The cyan/magenta mode table: row magenta >> 4, column cyan >> 4.
// 0 both by the matrix, 1 cyan diffused, 2 magenta diffused, 3 both jointly.
const uint8_t kModes[16][16] = {
    {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 2, 2}, {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 3, 3, 0, 0},
    {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 3, 3, 3, 0, 0}, {3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 2, 3, 3, 3, 0, 0},
    {3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 2, 3, 3, 0, 0, 0}, {3, 3, 3, 3, 3, 3, 2, 2, 2, 2, 2, 3, 3, 0, 0, 0},
    {3, 3, 3, 3, 3, 2, 2, 2, 0, 0, 0, 3, 0, 0, 0, 0}, {3, 3, 3, 3, 3, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0},
    {3, 3, 1, 1, 1, 1, 1, 1, 0, 0, 2, 0, 2, 0, 0, 0}, {3, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 2, 0, 0, 0},
    {3, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 2, 2, 0, 0, 0}, {3, 3, 3, 3, 3, 3, 3, 3, 0, 0, 0, 0, 2, 0, 0, 0},
    {3, 3, 3, 3, 3, 3, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

struct PairRig {
  static constexpr int kBlack = 3, kCyan = 0, kMagenta = 2;
  HalftonePlane planes[6]{};
  DyeRoles roles{{kBlack, kCyan, kMagenta, 1, 4, 5}};
  PlaneRig black, cyan, magenta;
  std::vector<uint8_t> cyanRow, magentaRow;
  std::vector<int16_t> noise = Noise();
  Tone tone = FourLevelTone();
  std::vector<uint8_t> modes;
  Tone decoyTone = MakeTone([](int) { return std::array<int, 4>{1, 100, 3, 100}; });
  std::vector<int16_t> decoyNoise = Noise(1);
  std::vector<uint8_t> decoyModes = std::vector<uint8_t>(256, 0);

  explicit PairRig(int count) : cyanRow(8, 85), magentaRow(8, 85), modes(256) {
    black.Resize(count, count / 4);
    cyan.Resize(count, count / 8);
    magenta.Resize(count, count / 8);
    for (int r = 0; r < 16; ++r) {
      for (int c = 0; c < 16; ++c) modes[16 * r + c] = kModes[r][c];
    }
  }
  void Run(bool forward, int noiseIndex = 0, bool decoys = true) {
    HalftonePlane& k = planes[kBlack];
    k.pixelCount = static_cast<uint16_t>(black.count);
    k.out0 = black.Out(0);
    k.out1 = black.Out(1);
    for (int i : {kCyan, kMagenta}) {
      HalftonePlane& p = planes[i];
      PlaneRig& r = i == kCyan ? cyan : magenta;
      p.pixelCount = static_cast<uint16_t>(r.count);
      p.input = r.input.data();
      p.errorRow = r.Err();
      p.out0 = r.Out(0);
      p.out1 = r.Out(1);
      p.matrixRow = (i == kCyan ? cyanRow : magentaRow).data();
    }
    HalftonePlane& c = planes[kCyan];
    c.toneTable = tone.data();
    c.noiseTable = noise.data();
    c.noiseIndex = static_cast<int16_t>(noiseIndex);
    c.rowParity = forward ? 1 : 0;
    c.matrixLast = 7;
    c.pairModeTable = modes.data();
    HalftonePlane& m = planes[kMagenta];
    if (decoys) {
      m.toneTable = decoyTone.data();
      m.noiseTable = decoyNoise.data();
      m.noiseIndex = static_cast<int16_t>(noiseIndex + 50);
      m.rowParity = forward ? 0 : 1;
      m.matrixLast = 0;
      m.pairModeTable = decoyModes.data();
    } else {
      m.toneTable = tone.data();
      m.noiseTable = noise.data();
      m.noiseIndex = static_cast<int16_t>(noiseIndex);
      m.rowParity = c.rowParity;
      m.matrixLast = 7;
      m.pairModeTable = modes.data();
    }
    tarvisk::CyanMagentaPairKernel(planes, 5, &roles);  // the index argument is not used
    black.ExpectUntouchedOutside("black");
    cyan.ExpectUntouchedOutside("cyan");
    magenta.ExpectUntouchedOutside("magenta");
  }
  static int Level(const PlaneRig& r, int x) { return Bit(r.OutRow(0), x) | Bit(r.OutRow(1), x) << 1; }
};

struct PairCase {
  const char* name;
  int c, m;
  int16_t carryC, carryM;
  uint8_t tc, tm;
  int16_t noise;
  uint8_t blackUpper, blackLower;  // byte 0 of the two black rows (sample 0: bits 7, 6)
  int levelC, levelM;
  int16_t downC, downM;
};

class CyanMagentaPairMode : public ::testing::TestWithParam<PairCase> {};

TEST_P(CyanMagentaPairMode, QuantisesOnePixel) {
  const PairCase& k = GetParam();
  PairRig rig(16);
  rig.cyan.input[0] = static_cast<uint8_t>(k.c);
  rig.magenta.input[0] = static_cast<uint8_t>(k.m);
  rig.cyan.Err()[0] = k.carryC;
  rig.magenta.Err()[0] = k.carryM;
  rig.cyanRow[0] = k.tc;
  rig.magentaRow[0] = k.tm;
  rig.noise[0] = k.noise;
  rig.black.Out(0)[0] = k.blackUpper;
  rig.black.Out(1)[0] = k.blackLower;
  rig.Run(true);
  EXPECT_EQ(PairRig::Level(rig.cyan, 0), k.levelC);
  EXPECT_EQ(PairRig::Level(rig.magenta, 0), k.levelM);
  EXPECT_EQ(rig.cyan.Errors()[0], k.downC);
  EXPECT_EQ(rig.magenta.Errors()[0], k.downM);
  for (int x = 1; x < 16; ++x) {
    EXPECT_EQ(PairRig::Level(rig.cyan, x) | PairRig::Level(rig.magenta, x), 0) << "sample " << x;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CyanMagentaPairMode,
    ::testing::Values(
        // 10/10: mode 3, diffused jointly; with no black dot nothing fires.
        PairCase{"JointLightHoldsItsCarry", 10, 10, 40, 40, 5, 11, kHighNoise, 0, 0, 0, 0, 25, 25},
        // The black cell's lower right dot sends both to the matrix and
        // drops both errors.
        PairCase{"BlackLowerRightForcesMatrix", 10, 10, 40, 40, 5, 11, kHighNoise, 0, 0x40, 1, 0, 0, 0},
        PairCase{"BlackLowerLeftDoesNot", 10, 10, 40, 40, 5, 11, kHighNoise, 0, 0x80, 0, 0, 25, 25},
        PairCase{"BlackUpperRowDoesNot", 10, 10, 40, 40, 5, 11, kHighNoise, 0xC0, 0, 0, 0, 25, 25},
        PairCase{"BlackNeighbourDoesNot", 10, 10, 40, 40, 5, 11, kHighNoise, 0, 0x10, 0, 0, 25, 25},
        // 200/200: mode 0 from the table.
        PairCase{"Dark200_200ByMatrix", 200, 200, 40, 40, 30, 31, kHighNoise, 0, 0, 3, 2, 0, 0},
        // Both zero in mode 3: nothing tested, carries halved and passed on.
        PairCase{"BothZeroHalveTheirCarries", 0, 0, 30, -20, 5, 5, 2, 0, 0, 0, 0, 15, -10},
        // Mode 3 with the sum reaching the step: both fire when each
        // reaches half the noise value.
        PairCase{"JointBothFire", 10, 10, 40, 40, 5, 11, 60, 0, 0, 1, 1, -18, -18},
        PairCase{"JointSumAtStepNeitherReachesHalf", 10, 10, 40, 40, 5, 11, 102, 0, 0, 0, 0, 25, 25},
        // Below the step only the larger fires, magenta on a tie.
        PairCase{"JointOnlyMagentaLarger", 10, 10, 20, 25, 5, 11, 60, 0, 0, 0, 1, 15, -25},
        PairCase{"JointTieGoesToMagenta", 10, 10, 25, 25, 5, 11, 60, 0, 0, 0, 1, 17, -25},
        PairCase{"JointOnlyCyanLarger", 10, 10, 30, 20, 5, 11, 60, 0, 0, 1, 0, -23, 15},
        // Modes 1 and 2 from the table: one colour diffused, the other by
        // the matrix with its error dropped.
        PairCase{"Mode1CyanDiffused", 40, 130, 0, 30, 85, 40, 60, 0, 0, 1, 2, -23, 0},
        PairCase{"Mode2MagentaDiffused", 128, 48, 30, 0, 40, 85, 60, 0, 0, 2, 1, 0, -19},
        PairCase{"Mode1ZeroCyanTestedWithItsCarry", 0, 220, 40, 10, 85, 40, 60, 0, 0, 1, 3, -23, 0},
        // In mode 3 a zero colour sits out: cyan's carry of 100 neither
        // competes nor fires, and passes on halved.
        PairCase{"Mode3ZeroCyanSitsOut", 0, 30, 100, 0, 85, 85, 50, 0, 0, 0, 1, 50, -28},
        // The same nibbles exchanged select mode 3 (rows are magenta).
        PairCase{"TransposedPairIsJoint", 130, 40, 0, 0, 85, 85, 60, 0, 0, 2, 1, -20, -23}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CyanMagentaPair, JointStepIsTheLargerColoursStep) {
  // Values 50 and 60 (both mode 3) step by 100 and 200.  The sum is compared
  // with the step of the larger working value (magenta's on a tie); a fired
  // colour always gives up its own step.
  struct Case {
    int c, m;
    int16_t carryC, carryM;
    int16_t noise;
    int levelC, levelM;
    int16_t downC, downM;
  };
  const Case cases[] = {
      {50, 60, 20, 6, 130, 1, 1, -15, -67},  // a 70 > b 66: step 100, both fire
      {60, 50, 0, 10, 100, 1, 1, -70, -20},  // a = b = 60: step 100, both fire
      {50, 60, 0, 0, 100, 0, 1, 25, -70},    // a 50 < b 60: step 200, only magenta
  };
  for (const Case& k : cases) {
    PairRig rig(16);
    rig.tone = MakeTone([](int s) {
      return s == 50 ? std::array<int, 4>{0, 50, 100, 50}
                     : s == 60 ? std::array<int, 4>{0, 60, 200, 60} : std::array<int, 4>{0, 0, 85, 0};
    });
    rig.cyan.input[0] = static_cast<uint8_t>(k.c);
    rig.magenta.input[0] = static_cast<uint8_t>(k.m);
    rig.cyan.Err()[0] = k.carryC;
    rig.magenta.Err()[0] = k.carryM;
    rig.noise[0] = k.noise;
    rig.Run(true);
    EXPECT_EQ(PairRig::Level(rig.cyan, 0), k.levelC) << k.c << "/" << k.m;
    EXPECT_EQ(PairRig::Level(rig.magenta, 0), k.levelM) << k.c << "/" << k.m;
    EXPECT_EQ(rig.cyan.Errors()[0], k.downC) << k.c << "/" << k.m;
    EXPECT_EQ(rig.magenta.Errors()[0], k.downM) << k.c << "/" << k.m;
  }
}

TEST(CyanMagentaPair, BlackDotIsLookedUpPerSample) {
  // Black lower rows with the right dot at samples 1 and 6 only: those two
  // pixels are quantised by the matrix, the others diffused.
  PairRig rig(8);
  for (int x = 0; x < 8; ++x) {
    rig.cyan.input[x] = 10;
    rig.magenta.input[x] = 10;
  }
  rig.cyanRow = std::vector<uint8_t>(8, 5);
  rig.magentaRow = std::vector<uint8_t>(8, 5);
  rig.black.Out(1)[0] = 0x10;  // sample 1 right dot
  rig.black.Out(1)[1] = 0x04;  // sample 6 right dot
  rig.black.Out(0)[0] = 0xFF;  // upper row: ignored
  rig.Run(true);
  for (int x = 0; x < 8; ++x) {
    const int expected = (x == 1 || x == 6) ? 1 : 0;
    EXPECT_EQ(PairRig::Level(rig.cyan, x), expected) << "x " << x;
    EXPECT_EQ(PairRig::Level(rig.magenta, x), expected) << "x " << x;
  }
  EXPECT_EQ(rig.cyan.Errors()[1], 0);
  EXPECT_EQ(rig.cyan.Errors()[6], 0);
  EXPECT_NE(rig.cyan.Errors()[2], 0);
}

TEST(CyanMagentaPair, BlackCellsOnlyWithinTheBlackRow) {
  // The black plane halftoned 8 samples; whatever lies past them in its
  // output buffer was not written by the black kernel for this row and
  // forces nothing.
  PairRig rig(16);
  rig.black.Resize(8, 4);
  for (int x = 0; x < 16; ++x) {
    rig.cyan.input[x] = 10;
    rig.magenta.input[x] = 10;
  }
  rig.cyanRow = std::vector<uint8_t>(8, 5);
  rig.magentaRow = std::vector<uint8_t>(8, 5);
  rig.black.Out(1)[1] = 0x40;  // sample 4: inside the black row
  rig.black.Out(1)[2] = 0x40;  // sample 8: past it
  rig.Run(true);
  for (int x = 0; x < 16; ++x) {
    EXPECT_EQ(PairRig::Level(rig.cyan, x), x == 4 ? 1 : 0) << "x " << x;
  }
}

TEST(CyanMagentaPair, BlankLookAheadInBothColours) {
  for (bool forward : {true, false}) {
    PairRig rig(32);
    rig.cyan.SetErrors(40);
    rig.magenta.SetErrors(40);
    rig.Run(forward);
    EXPECT_EQ(rig.cyan.Errors(), forward ? kHalvedBlank : Reversed(kHalvedBlank));
    EXPECT_EQ(rig.magenta.Errors(), forward ? kHalvedBlank : Reversed(kHalvedBlank));
  }
  for (bool inMagenta : {false, true}) {
    PairRig rig(32);
    rig.cyan.SetErrors(40);
    rig.magenta.SetErrors(40);
    (inMagenta ? rig.magenta : rig.cyan).input[15] = 3;
    rig.Run(true);
    EXPECT_EQ(rig.cyan.Errors()[0], 20) << (inMagenta ? "magenta" : "cyan");
  }
}

TEST(CyanMagentaPair, NoisePositionStartAndWraps) {
  for (const NoiseCase& k : kNoiseCases) {
    PairRig rig(k.count);
    for (auto& v : rig.cyan.input) v = 40;
    rig.noise[k.lowAt] = 2;
    rig.Run(k.forward, k.noiseIndex);
    for (int x = 0; x < k.count; ++x) {
      EXPECT_EQ(PairRig::Level(rig.cyan, x), x == k.fireAt ? 1 : 0)
          << "start " << k.noiseIndex << " low " << k.lowAt << " x " << x;
    }
  }
}

// Random rows whose black right dots, matrices and modes vary.
struct PairInputs {
  std::vector<uint8_t> c, m, cyanRow, magentaRow, blackRight;
  std::vector<int16_t> ec, em, noise;
  int noiseIndex;
};

PairInputs RandomPair(std::mt19937& gen, int count, int trial) {
  PairInputs in;
  in.c = VariedRow(gen, count);
  in.m = VariedRow(gen, count);
  in.cyanRow.resize(8);
  in.magentaRow.resize(8);
  for (auto& t : in.cyanRow) t = static_cast<uint8_t>(1 + gen() % 85);
  for (auto& t : in.magentaRow) t = static_cast<uint8_t>(1 + gen() % 85);
  in.blackRight.resize(count);
  for (auto& b : in.blackRight) b = gen() % 5 == 0;
  in.ec.resize(count);
  in.em.resize(count);
  for (auto& v : in.ec) v = static_cast<int16_t>(static_cast<int>(gen() % 161) - 80);
  for (auto& v : in.em) v = static_cast<int16_t>(static_cast<int>(gen() % 161) - 80);
  in.noise = RandomNoise(300 + trial);
  in.noiseIndex = static_cast<int>(gen() % 256);
  return in;
}

void Load(PairRig& rig, const PairInputs& in, bool mirrored) {
  const int count = rig.cyan.count;
  for (int x = 0; x < count; ++x) {
    const int at = mirrored ? count - 1 - x : x;
    rig.cyan.input[at] = in.c[x];
    rig.magenta.input[at] = in.m[x];
    rig.cyan.Err()[at] = in.ec[x];
    rig.magenta.Err()[at] = in.em[x];
    if (in.blackRight[x]) rig.black.Out(1)[at / 4] |= static_cast<uint8_t>(1 << (6 - 2 * (at % 4)));
    // Left dots and the upper row carry no meaning for the colours.
    if (in.blackRight[(x + 1) % count]) rig.black.Out(1)[at / 4] |= static_cast<uint8_t>(2 << (6 - 2 * (at % 4)));
    rig.black.Out(0)[at / 4] |= static_cast<uint8_t>(x % 3 == 0 ? 3 << (6 - 2 * (at % 4)) : 0);
  }
  rig.cyanRow = mirrored ? Reversed(in.cyanRow) : in.cyanRow;
  rig.magentaRow = mirrored ? Reversed(in.magentaRow) : in.magentaRow;
  if (mirrored) {
    for (int i = 0; i < 256; ++i) rig.noise[i] = in.noise[255 - i];
  } else {
    rig.noise = in.noise;
  }
}

TEST(CyanMagentaPair, MagentaPlaneRowFieldsDoNotMatter) {
  std::mt19937 gen(77);
  for (int trial = 0; trial < 20; ++trial) {
    const int count = 8 * (1 + trial % 10);
    const PairInputs in = RandomPair(gen, count, trial);
    PairRig a(count), b(count);
    Load(a, in, false);
    Load(b, in, false);
    a.Run(trial % 2 == 0, in.noiseIndex, true);
    b.Run(trial % 2 == 0, in.noiseIndex, false);
    for (int p = 0; p < 2; ++p) {
      EXPECT_EQ(a.cyan.OutRow(p), b.cyan.OutRow(p)) << "trial " << trial;
      EXPECT_EQ(a.magenta.OutRow(p), b.magenta.OutRow(p)) << "trial " << trial;
    }
    EXPECT_EQ(a.cyan.Errors(), b.cyan.Errors()) << "trial " << trial;
    EXPECT_EQ(a.magenta.Errors(), b.magenta.Errors()) << "trial " << trial;
  }
}

TEST(CyanMagentaPair, RightToLeftRowMirrorsLeftToRight) {
  std::mt19937 gen(99);
  int printed = 0;
  for (int trial = 0; trial < 40; ++trial) {
    const int count = 8 * (1 + trial % 12);
    const PairInputs in = RandomPair(gen, count, trial);
    PairRig left(count), right(count);
    Load(left, in, false);
    Load(right, in, true);
    left.Run(true, in.noiseIndex);
    right.Run(false, ((256 - in.noiseIndex - count) % 256 + 256) % 256);
    EXPECT_EQ(left.cyan.Errors(), Reversed(right.cyan.Errors())) << "trial " << trial;
    EXPECT_EQ(left.magenta.Errors(), Reversed(right.magenta.Errors())) << "trial " << trial;
    for (int x = 0; x < count; ++x) {
      EXPECT_EQ(PairRig::Level(left.cyan, x), PairRig::Level(right.cyan, count - 1 - x)) << "trial " << trial;
      EXPECT_EQ(PairRig::Level(left.magenta, x), PairRig::Level(right.magenta, count - 1 - x)) << "trial " << trial;
      printed += PairRig::Level(left.cyan, x) > 0;
    }
  }
  EXPECT_GT(printed, 100);
}

}  // namespace
}  // namespace kjtest
