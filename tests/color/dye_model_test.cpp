// Dye amount compensation model.
#include "config/dye_model.h"

#include <gtest/gtest.h>

#include <cmath>

#include "color/test_support.h"

namespace {

using colortest::Handle;
using colortest::InstalledTables;
using colortest::TestWorld;
using tarvisk::DyeAmountModel;

// Builds the bytes of a model table: two 32-bit nominals, low byte first and colour before black,
// then a count byte and its points for colour, then the same for black. The nominal 8000 (0x1F40)
// becomes 40 1F 00 00.
std::vector<uint8_t> ModelTable(int32_t colorNominal, int32_t blackNominal, std::vector<uint8_t> colorPoints,
                                std::vector<uint8_t> blackPoints) {
  std::vector<uint8_t> t;
  for (int32_t v : {colorNominal, blackNominal})
    for (int i = 0; i < 4; ++i) t.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
  t.push_back(static_cast<uint8_t>(colorPoints.size()));
  t.insert(t.end(), colorPoints.begin(), colorPoints.end());
  t.push_back(static_cast<uint8_t>(blackPoints.size()));
  t.insert(t.end(), blackPoints.begin(), blackPoints.end());
  return t;
}

// Two-level tone table: level 0, fraction v, step 255.
std::vector<uint8_t> LinearToneTable() {
  std::vector<uint8_t> t(1024);
  for (int v = 0; v < 256; ++v) {
    t[4 * v] = 0;
    t[4 * v + 1] = static_cast<uint8_t>(v);
    t[4 * v + 2] = 255;
    t[4 * v + 3] = static_cast<uint8_t>(v);
  }
  return t;
}

// Four-level tone table of three equal bands: level v / 85, fraction v mod 85
// (255: the whole last step).
std::vector<uint8_t> FourLevelToneTable() {
  std::vector<uint8_t> t(1024);
  for (int v = 0; v < 256; ++v) {
    // 255 / 85 is 3, a band whose upper level would be a fifth one. So 255 stays in band 2 with
    // fraction 255 - 170 = 85, a full step up to level 3.
    const int band = v == 255 ? 2 : v / 85;
    t[4 * v] = static_cast<uint8_t>(band);
    t[4 * v + 1] = t[4 * v + 3] = static_cast<uint8_t>(v - 85 * band);
    t[4 * v + 2] = 85;
  }
  return t;
}

// Zero below firstNonzero, then a ramp that starts at 1, then 255 from first255 on. A first255
// above 255 leaves the jump out: LevelCut(100, 300) ends at 156.
std::vector<uint8_t> LevelCut(int firstNonzero, int first255) {
  std::vector<uint8_t> t(256, 0);
  for (int i = firstNonzero; i < 256; ++i) t[i] = i >= first255 ? 255 : static_cast<uint8_t>(1 + (i - firstNonzero));
  return t;
}

TEST(DyeAmountModel, TableByMediaAndQuality) {
  // Qualities 1 and 2 share a table for some media (853, 855) but not for media 0. Result 0 means
  // no table, as for media 1 or a quality outside 0..2, and ModelSetUp turns it into a failure.
  struct Case {
    int32_t quality, media;
    uint16_t table;
  } cases[] = {{0, 0, 852}, {1, 0, 851}, {2, 0, 850}, {0, 2, 854},  {1, 10, 853}, {2, 16, 853}, {0, 3, 859},
               {1, 5, 858}, {2, 9, 857}, {0, 4, 856}, {1, 14, 855}, {2, 8, 855},  {1, 12, 855}, {1, 1, 0},
               {0, 17, 0},  {1, 18, 0},  {1, -1, 0},  {3, 0, 0},    {-1, 0, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(DyeAmountModel::TableFor(c.quality, c.media), c.table) << c.quality << "/" << c.media;
}

// Starts from the four-dye set (dyeSetKind 2), in which only the colour dyes are compensated. The
// order of calls is ModelSetUp, ModelSetDye, then an adjustment. Without WithToneTables the model
// works from the breaks between its points.
struct ModelFixture : ::testing::Test {
  InstalledTables tables;
  TestWorld w;
  DyeAmountModel model;

  void SetUp() override { w->dyeSetKind = 2; }
  void WithToneTables() {
    tables.Put(701, LinearToneTable());
    for (auto& h : w->toneTables) h = Handle(701);
  }
};

// A product without a model is no error: set-up and adjustment both return 0 and the node keeps
// its values, so a caller can make the same calls for it.
TEST_F(ModelFixture, OtherProductsHaveNoModel) {
  EXPECT_EQ(model.ModelSetUp(w.get(), 10, 1, 0), 0);
  EXPECT_EQ(model.state, DyeAmountModel::kSetUp);
  EXPECT_EQ(model.active, 0);
  uint8_t k = 10, c = 20, m = 30, y = 40;
  EXPECT_EQ(model.ModelAdjustNode(k, c, m, y), 0);
  EXPECT_EQ(c, 20);
}

// The two causes give different codes: media 1 has no table number and gives NX_ERR_FAILED, while
// a number whose table is absent gives NX_ERR_SYSTEM. Failure is final for the object, so even
// media 0 is refused afterwards.
TEST_F(ModelFixture, RefusedMediaOrMissingTableFailsTheModel) {
  EXPECT_EQ(model.ModelSetUp(w.get(), 20, 1, 1), NX_ERR_FAILED);
  EXPECT_EQ(model.state, DyeAmountModel::kFailed);
  EXPECT_EQ(model.ModelSetUp(w.get(), 20, 1, 0), NX_ERR_FAILED);  // stays failed
  EXPECT_EQ(model.ModelSetDye(2, 9000), NX_ERR_FAILED);

  DyeAmountModel other;
  tables.Remove(851);
  EXPECT_EQ(other.ModelSetUp(w.get(), 20, 1, 0), NX_ERR_SYSTEM);
  EXPECT_EQ(other.state, DyeAmountModel::kFailed);
}

TEST_F(ModelFixture, SetUpReadsNominalsAndPoints) {
  WithToneTables();
  tables.Put(853, ModelTable(8000, 33000, {0, 40, 100}, {0, 70, 180, 250}));
  ASSERT_EQ(model.ModelSetUp(w.get(), 20, 1, 2), 0);
  // Slots 0 and 1 take the black nominal and slots 2..7 the colour one, though the table stores
  // colour first.
  EXPECT_EQ(model.nominal[0], 33000);
  EXPECT_EQ(model.nominal[1], 33000);
  for (int k = 2; k < 8; ++k) EXPECT_EQ(model.nominal[k], 8000);
  EXPECT_EQ(model.colorPointCount, 3);
  EXPECT_EQ(model.blackPointCount, 4);
  EXPECT_EQ(model.colorPoints[1], 40);
  EXPECT_EQ(model.blackPoints[3], 250);
  EXPECT_EQ(model.useToneTable[4], 1);
  EXPECT_EQ(model.active, 1);
  EXPECT_EQ(model.colorOn, 1);
  EXPECT_EQ(model.blackOn, 0);
  EXPECT_EQ(model.colorPending, 3);
}

TEST_F(ModelFixture, MeasuredAmountsAndDeviations) {
  WithToneTables();
  tables.Put(851, ModelTable(8000, 33000, {0, 100}, {0, 100}));
  ASSERT_EQ(model.ModelSetUp(w.get(), 20, 1, 0), 0);
  // Colour amounts follow measured = 0.7 * value + 2500, cut to a whole number: 9000 gives 6300 +
  // 2500 = 8800. The deviation is in thousandths of the nominal: (8800 - 8000) * 1000 / 8000 =
  // 100. The value 8000 is a case apart: the formula would give 8100, but an amount equal to the
  // nominal is kept.
  struct Case {
    int32_t kind, value, measured, deviation;
  } cases[] = {
      {2, 7857, 7999, 0},                              // -1000 / 8000 truncates to 0
      {4, 9000, 8800, 100},                            //
      {6, 5000, 6000, -250},                           //
      {3, 11000, 10200, 275}, {0, 36300, 36300, 100},  // black amounts are taken as they stand
      {5, 8000, 8000, 0},                              // equal to nominal: no deviation
  };
  for (const Case& c : cases) {
    EXPECT_EQ(model.ModelSetDye(c.kind, c.value), 0);
    EXPECT_EQ(model.measured[c.kind], c.measured) << c.value;
    EXPECT_EQ(model.deviation[c.kind], c.deviation) << c.value;
  }
  EXPECT_EQ(model.state, DyeAmountModel::kDyesGiven);
}

// The amounts -1 and -2 count as no deviation, just like an amount equal to the nominal. The model
// must stay active until the third such colour dye arrives.
TEST_F(ModelFixture, ThreeColourDyesWithoutDeviationSwitchTheModelOff) {
  tables.Put(851, ModelTable(8000, 33000, {0, 100}, {0, 100}));
  ASSERT_EQ(model.ModelSetUp(w.get(), 20, 1, 0), 0);
  model.ModelSetDye(0, -1);  // black never counts in the four-dye set
  model.ModelSetDye(2, -1);
  model.ModelSetDye(4, -2);
  EXPECT_EQ(model.active, 1);
  model.ModelSetDye(6, 8000);
  EXPECT_EQ(model.active, 0);
  EXPECT_EQ(model.colorOn, 0);
}

TEST_F(ModelFixture, OnlyFourDyeSetsAreCompensated) {
  tables.Put(851, ModelTable(8000, 33000, {0, 100}, {0, 100}));
  w->dyeSetKind = 0;
  ASSERT_EQ(model.ModelSetUp(w.get(), 20, 1, 0), 0);
  EXPECT_EQ(model.active, 0);
  uint8_t k = 200;
  EXPECT_EQ(model.ModelAdjustValue(0, k), 0);
  EXPECT_EQ(k, 200);
}

TEST_F(ModelFixture, ToneTableMappingMovesTowardTheScaledAmount) {
  WithToneTables();
  tables.Put(851, ModelTable(8000, 33000, {0, 100}, {0, 100}));
  ASSERT_EQ(model.ModelSetUp(w.get(), 20, 1, 0), 0);
  model.ModelSetDye(0, 40000);  // black: never changes in this set
  model.ModelSetDye(2, 9000);   // cyan: 10% more ink per dot
  model.ModelSetDye(4, 6000);   // magenta: measured 6700, deviation -162
  model.ModelSetDye(6, 7857);   // yellow: deviation 0
  for (int v = 0; v < 256; ++v) {
    uint8_t k = static_cast<uint8_t>(v), c = k, m = k, y = k;
    ASSERT_EQ(model.ModelAdjustNode(k, c, m, y), 0);
    EXPECT_EQ(k, v);
    EXPECT_EQ(y, v);
    // The divisor is 1000 plus the deviation: cyan 200 becomes 200000 / 1100 = 181.8 and magenta
    // 200 becomes 200000 / 838 = 238.7. From 214 on magenta would pass 255 and must stop there.
    EXPECT_NEAR(c, v * 1000.0 / 1100.0, 1.0) << v;
    EXPECT_NEAR(m, std::min(255.0, v * 1000.0 / 838.0), 1.0) << v;
  }
  EXPECT_EQ(model.state, DyeAmountModel::kApplied);
}

TEST_F(ModelFixture, TwoPointsWithoutToneTablesScaleByTheAmountRatio) {
  tables.Put(851, ModelTable(8000, 33000, {0, 100}, {0, 100}));
  ASSERT_EQ(model.ModelSetUp(w.get(), 20, 1, 0), 0);
  EXPECT_EQ(model.useToneTable[2], 0);
  model.ModelSetDye(2, 9000);  // 8800
  model.ModelSetDye(4, 5000);  // 6000
  for (int v = 0; v < 256; ++v) {
    uint8_t c = static_cast<uint8_t>(v), m = c;
    model.ModelAdjustValue(2, c);
    model.ModelAdjustValue(4, m);
    // With only the end points the result is exact integer arithmetic on the measured amount: 100
    // becomes 800000 / 8800 = 90. Magenta meets the limit at 192, where the quotient is 256.
    EXPECT_EQ(c, v * 8000 / 8800);
    EXPECT_EQ(m, std::min(255, v * 8000 / 6000));
  }
}

TEST_F(ModelFixture, BreaksComeFromTheLevelCutTables) {
  tables.Put(851, ModelTable(8000, 33000, {0, 30, 60, 100}, {0, 50, 100}));
  tables.Put(633, LevelCut(100, 300));
  tables.Put(634, LevelCut(60, 180));
  tables.Put(630, LevelCut(120, 300));
  w->colorLevelCuts[0] = Handle(633);
  w->colorLevelCuts[1] = Handle(634);
  w->blackLevelCuts[0] = Handle(630);
  ASSERT_EQ(model.ModelSetUp(w.get(), 20, 1, 0), 0);
  // 59 is the last zero entry of table 634 and 180 its first 255, while the black break 120 is the
  // first non-zero entry of table 630. The outer breaks are 0 and 255, so four points need two
  // inner breaks.
  EXPECT_EQ(std::vector<int>(model.colorBreaks, model.colorBreaks + 4), (std::vector<int>{0, 59, 180, 255}));
  EXPECT_EQ(std::vector<int>(model.blackBreaks, model.blackBreaks + 3), (std::vector<int>{0, 120, 255}));

  // Amounts at the breaks are the points; between them they are interpolated.
  EXPECT_EQ(model.ValueToAmount(false, 0), 0);
  // Amounts are in thousandths of a point, so point 30 reads as 30000.
  EXPECT_EQ(model.ValueToAmount(false, 59), 30000);
  EXPECT_EQ(model.ValueToAmount(false, 180), 60000);
  EXPECT_EQ(model.ValueToAmount(false, 255), 100000);
  EXPECT_EQ(model.ValueToAmount(true, 120), 50000);
  EXPECT_EQ(model.AmountToValue(false, 0), 0);
  EXPECT_EQ(model.AmountToValue(false, 100000), 255);
  for (int v = 1; v < 255; ++v) EXPECT_NEAR(model.AmountToValue(false, model.ValueToAmount(false, v)), v, 1) << v;
}

// Three points need an inner break, and the test installs neither tone tables nor level cuts to
// supply it. Two points need only the ends, so they set up without either.
TEST_F(ModelFixture, AMissingLevelCutTableFailsTheSetUp) {
  tables.Put(851, ModelTable(8000, 33000, {0, 30, 100}, {0, 100}));
  ASSERT_EQ(model.ModelSetUp(w.get(), 20, 1, 0), NX_ERR_FAILED);
  EXPECT_EQ(model.state, DyeAmountModel::kFailed);
}

TEST_F(ModelFixture, NoMeasuredAmountFailsTheAdjustment) {
  WithToneTables();
  tables.Put(851, ModelTable(8000, 33000, {0, 100}, {0, 100}));
  ASSERT_EQ(model.ModelSetUp(w.get(), 20, 1, 0), 0);
  uint8_t c = 100;
  EXPECT_EQ(model.ModelAdjustValue(2, c), NX_ERR_FAILED);  // no dyes given yet
  DyeAmountModel other;
  ASSERT_EQ(other.ModelSetUp(w.get(), 20, 1, 0), 0);
  // 0.7 * -4000 + 2500 is -300. This call's own result is not checked: the failure is expected
  // from ModelAdjustNode, which also leaves the model in kFailed.
  other.ModelSetDye(2, -4000);  // measured -300
  uint8_t k = 1, m = 2, y = 3;
  EXPECT_EQ(other.ModelAdjustNode(k, c, m, y), NX_ERR_FAILED);
  EXPECT_EQ(other.state, DyeAmountModel::kFailed);
}

}  // namespace

namespace {

// An amount is read at a sample's level and at the level above: a four-level
// tone table needs four points.  With them the dark band keeps its steps; with
// fewer the model switches itself off instead of reading amounts that are not
// there (which flattened 171..255 to one value).
TEST_F(ModelFixture, PointsForEveryLevelOfTheToneTableOrNoCompensation) {
  tables.Put(703, FourLevelToneTable());
  for (auto& h : w->toneTables) h = Handle(703);
  // Black has four points in each case, so the colour count alone decides. Band 2 reads points 2
  // and 3, and a list of three ends at point 2.
  struct Case {
    std::vector<uint8_t> points;
    bool compensates;
  } cases[] = {{{0, 40, 79, 118}, true}, {{0, 60, 118}, false}, {{0, 100}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points.size());
    DyeAmountModel m;
    tables.Put(851, ModelTable(8000, 33000, c.points, {0, 60, 120, 180}));
    const int32_t status = m.ModelSetUp(w.get(), 20, 1, 0);
    if (!c.compensates) {
      EXPECT_EQ(status, NX_ERR_FAILED);
      EXPECT_EQ(m.state, DyeAmountModel::kFailed);
      continue;
    }
    ASSERT_EQ(status, 0);
    m.ModelSetDye(2, 9000);  // 1.1 times the nominal ink per dot
    // The last band (171..255) stays a ramp: rising, and as many distinct
    // values as 1/1.1 of its 85 leaves.
    int previous = -1, distinct = 0;
    for (int v = 171; v < 256; ++v) {
      uint8_t k = 0, cyan = static_cast<uint8_t>(v), mg = 0, y = 0;
      ASSERT_EQ(m.ModelAdjustNode(k, cyan, mg, y), 0);
      EXPECT_GE(cyan, previous) << v;
      EXPECT_LT(cyan, v) << v;
      distinct += cyan != previous;
      previous = cyan;
    }
    // 85 / 1.1 is about 77, so 75 leaves room for only a few lost steps. The first value counts as
    // distinct because previous starts at -1.
    EXPECT_GE(distinct, 75);
    uint8_t k = 0, full = 255, mg = 0, y = 0;
    m.ModelAdjustNode(k, full, mg, y);
    EXPECT_NEAR(full, 255 * 1000.0 / 1100.0, 6.0);  // the points are not quite even
  }
}

}  // namespace
