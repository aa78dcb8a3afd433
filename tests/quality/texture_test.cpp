// The error-diffusion textures the shipped tables give, measured on flat
// patches printed through the exports (every 8th level, 256 x 256 samples
// after 32 settling rows), held to the goals where the tables reach them and
// to the point reached where no table the kernels read does (docs/TABLES.md
// has the evidence).  A quality test: any table that keeps the figures
// passes, whatever its bytes.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "figures.h"
#include "platform/platform.h"
#include "setups.h"

namespace {

using namespace htsearch;

std::vector<int> EveryEighthLevel() {
  std::vector<int> levels;
  for (int g = 8; g < 256; g += 8) levels.push_back(g);
  return levels;
}

// ---- The measuring itself -------------------------------------------------------
Patch Pattern(int size, const std::function<double(int, int)>& ink) {
  Patch p;
  p.rows = p.cols = size;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) p.v.push_back(ink(y, x));
  return p;
}

TEST(TextureFigures, WhiteNoiseIsFlatAndIsotropic) {
  std::mt19937 random(20);
  std::bernoulli_distribution dot(0.25);
  const Figures f = Measure(Pattern(256, [&](int, int) { return dot(random) ? 1.0 : 0.0; }), 64);
  EXPECT_NEAR(f.coverage, 0.25, 0.01);
  EXPECT_NEAR(f.lf, 1.0, 0.15);
  EXPECT_NEAR(f.anisotropy, 0.0, 0.5);
  EXPECT_NEAR(f.verticalPairs, 0.25, 0.03);
}

TEST(TextureFigures, ColumnsAndLatticesShow) {
  // Every other column: all energy at one frequency, every dot above another.
  const Figures columns = Measure(Pattern(128, [](int, int x) { return x % 2 ? 1.0 : 0.0; }), 128);
  EXPECT_GT(columns.anisotropy, 10.0);
  EXPECT_DOUBLE_EQ(columns.verticalPairs, 1.0);
  EXPECT_LT(columns.lf, 0.01);
  // A checkerboard: no dot above another, and no energy below the corner of
  // the spectrum.
  const Figures checker = Measure(Pattern(128, [](int y, int x) { return (x + y) % 2 ? 1.0 : 0.0; }), 128);
  EXPECT_DOUBLE_EQ(checker.verticalPairs, 0.0);
  EXPECT_LT(checker.lf, 1e-6);
  // Clumps of 8 x 8: the energy sits at low frequencies.
  std::mt19937 random(7);
  std::vector<int> cells(32 * 32);
  for (int& c : cells) c = int(random() % 2);
  const Figures clumps = Measure(Pattern(256, [&](int y, int x) { return double(cells[(y / 8) * 32 + x / 8]); }), 128);
  EXPECT_GT(clumps.lf, 2.0);
}

TEST(TextureFigures, LevelsBetweenUnequalStepsCountFromTheirBand) {
  // Level 1 of a table whose levels print 0, 160/255, 240/255, full: a
  // patch of level 1 only is flat, whatever the level count says.
  const std::vector<double> density = {0, 160 / 255.0, 240 / 255.0, 1.0};
  const Figures flat = Measure(Pattern(64, [&](int, int) { return density[1]; }), 160, 4, density);
  EXPECT_NEAR(flat.toneError, 0, 1e-9);
  EXPECT_EQ(flat.lf, -1);  // no spectrum
}

// ---- The shipped tables -----------------------------------------------------------
struct TextureCase {
  const char* setUp;
  char dye;
  double lfMedian, anisMean, anisMax, toneError;
  const char* note;  // where a bound is the point reached rather than the goal
};

// Goals: methods 1 and 5 lf 0.13, anisotropy 1.0 / 2.5 dB, tone error 0.002;
// method 4 lf 0.09, anisotropy 1.5 / 4 dB.
const TextureCase kTextureCases[] = {
    {"m1", 'K', 0.135, 1.0, 2.5, 0.002, "lf: reached 0.132 (goal 0.13)"},
    {"m1", 'C', 0.136, 1.0, 2.5, 0.002, "lf: reached 0.134"},
    {"m1-ml", 'K', 0.143, 1.0, 2.5, 0.002, "lf: reached 0.140"},
    {"m1-ml", 'C', 0.141, 1.01, 2.5, 0.002, "lf: reached 0.138, anisotropy mean 1.002"},
    {"m4", 'K', 0.09, 2.1, 15.0, 0.002, "anisotropy: reached 2.00 / 14.5 dB (the lattice at 50 %)"},
};

void PrintTo(const TextureCase& c, std::ostream* os) { *os << c.setUp << " " << c.dye; }

class ShippedTexture : public ::testing::TestWithParam<TextureCase> {};

TEST_P(ShippedTexture, StaysWithinItsBounds) {
  const TextureCase& c = GetParam();
  const JudgedSetUp* judged = FindSetUp(c.setUp);
  ASSERT_NE(judged, nullptr);
  SetUpSummary summary;
  std::string error;
  ASSERT_TRUE(Judge(*judged, EveryEighthLevel(), 256, 32, summary, error)) << error;
  const DyeSummary* d = nullptr;
  for (const auto& s : summary.dyes)
    if (s.dye == c.dye) d = &s;
  ASSERT_NE(d, nullptr);
  EXPECT_LE(d->lfMedian, c.lfMedian) << c.note;
  EXPECT_LE(d->anisMean, c.anisMean) << c.note;
  EXPECT_LE(d->anisMax, c.anisMax) << c.note;
  EXPECT_LE(d->toneErrorMax, c.toneError) << c.note;
}

INSTANTIATE_TEST_SUITE_P(Methods, ShippedTexture, ::testing::ValuesIn(kTextureCases),
                         [](const ::testing::TestParamInfo<TextureCase>& info) {
                           std::string name = std::string(info.param.setUp) + "_" + info.param.dye;
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

TEST(ShippedTexture, CyanAndMagentaTogetherStayNearEachPlane) {
  // Method 5, four levels: the joint pattern at most 1.25 dB above the
  // quieter plane at every level (reached 1.16; goal 1.0).
  SetUpSummary summary;
  std::string error;
  ASSERT_TRUE(Judge(*FindSetUp("m5"), EveryEighthLevel(), 256, 32, summary, error)) << error;
  EXPECT_LE(summary.combinedAnisExcess, 1.25);
  for (const auto& d : summary.dyes) EXPECT_LE(d.toneErrorMax, 0.002) << d.dye;
}

// Half ink from threshold matrix 102 (void-and-cluster): one period.
Patch MatrixHalfTone() {
  tarvisk::TableHandle handle = nullptr;
  const void* data = nullptr;
  Patch p;
  if (tarvisk::FindTable(tarvisk::kTableType, 102, &handle) != 0 || tarvisk::LockTable(handle, &data) != 0) return p;
  const auto* t = static_cast<const uint8_t*>(data);
  const int period = t[0] + 1, stride = t[1];
  const uint8_t* rows = t + 5;  // period, stride, three phases
  p = Pattern(period, [&](int y, int x) { return 128 >= rows[y * stride + x] ? 1.0 : 0.0; });
  tarvisk::UnlockTable(handle);
  tarvisk::FreeTable(handle);
  return p;
}

TEST(ShippedTexture, MethodFourBlackAtHalfInkStacksNoMoreThanTheMatrix) {
  // The vertical-neighbour share of method 4's black at 50 % stays within
  // 0.1 of void-and-cluster's (matrix 102), on the page of every 8th level
  // (printed after other levels the share runs up to 0.6: the lattice there
  // is the kernel's, see docs/TABLES.md).
  const Patch matrix = MatrixHalfTone();
  ASSERT_GT(matrix.rows, 0);
  const double reference = Measure(matrix, 128).verticalPairs;
  EXPECT_GT(reference, 0.2);
  EXPECT_LT(reference, 0.5);
  SetUpSummary summary;
  std::string error;
  ASSERT_TRUE(Judge(*FindSetUp("m4"), EveryEighthLevel(), 256, 32, summary, error)) << error;
  ASSERT_EQ(summary.dyes.front().dye, 'K');
  EXPECT_LE(summary.dyes.front().verticalPairs, reference + 0.1);
}

}  // namespace
