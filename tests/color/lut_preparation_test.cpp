// Working colour table preparation and the gains.
#include <gtest/gtest.h>

#include <cmath>

#include "color/adjustment.h"
#include "color/converter.h"
#include "color/test_support.h"
#include "config/config.h"

namespace {

using colortest::BlockBytes;
using colortest::BuildTetraOffsets;
using colortest::InstalledTables;
using colortest::Pack;
using colortest::RandomLut;
using colortest::TestWorld;
using tarvisk::ApplyGains;
using tarvisk::LutInterpolate;

constexpr int kNodes = 17 * 17 * 17;
constexpr uint16_t kColorTable = 230;  // 230 and 231 for the six-dye pair
constexpr uint16_t kGrayCurve = 655;

// Colour value of grid index i: 0 gives 0, 16 gives exactly 255, and the values between are cut
// down, so 8 gives 127.
uint32_t NodeValue(int i) { return static_cast<uint32_t>(i * 255) >> 4; }

// Power curve rounded to the nearest byte. 0 and 255 stay fixed for the gammas used here, 1.0 is
// the identity, and a gamma below 1 lifts the middle: at 0.6, 128 becomes 169.
std::vector<uint8_t> Curve(double gamma) {
  std::vector<uint8_t> c(256);
  for (int i = 0; i < 256; ++i) c[i] = static_cast<uint8_t>(std::floor(255 * std::pow(i / 255.0, gamma) + 0.5));
  return c;
}

TEST(ApplyGains, ScalesEachByteByItsOwnGain) {
  const uint8_t quad144[4] = {144, 144, 144, 144};
  uint8_t node[4] = {100, 255, 100, 0};
  ApplyGains(quad144, node);
  // Gains are in 128ths, and the result is cut down and limited to a byte: 100 * 144 / 128 = 112.5
  // gives 112, while 255 would become 286 and stays 255.
  EXPECT_EQ(node[0], 112);
  EXPECT_EQ(node[1], 255);
  EXPECT_EQ(node[2], 112);
  EXPECT_EQ(node[3], 0);
  // Quad bytes 0..3 belong to node bytes 1, 2, 3, 0 (C, M, Y, K).
  const uint8_t mixed[4] = {96, 112, 160, 128};
  uint8_t n2[4] = {200, 200, 200, 200};
  ApplyGains(mixed, n2);
  EXPECT_EQ(n2[0], 200);  // K: 128
  EXPECT_EQ(n2[1], 150);  // C: 96
  EXPECT_EQ(n2[2], 175);  // M: 112
  EXPECT_EQ(n2[3], 250);  // Y: 160
  const uint8_t unity[4] = {128, 128, 128, 128};
  for (int v = 0; v < 256; ++v) {
    uint8_t n[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v)};
    ApplyGains(unity, n);
    ASSERT_EQ(n[2], v);
  }
}

// Starts with nothing to fold in: intensity, gain step and tone are 0, the dyes have no
// calibration, and product 10 has no dye model. Each test then changes what it is about. The world
// holds the converter through a raw pointer; ReleaseTables and a failed LutPreparation both
// release it, so another run needs a new one.
struct PrepFixture : ::testing::Test {
  InstalledTables tables;
  TestWorld w;
  Configuration config{};
  DyeDescriptor dyes[6]{};
  std::vector<uint16_t> offsets = BuildTetraOffsets();
  std::vector<uint8_t> lut = RandomLut(31), lut2 = RandomLut(32), gray = Curve(0.9);
  std::vector<std::vector<uint8_t>> curves;
  int64_t blocksBefore = 0;

  void SetUp() override {
    tables.Put(122, offsets);
    tables.Put(kColorTable, lut);
    tables.Put(kColorTable + 1, lut2);
    // Five groups of four equal gains, 96, 112, 128, 144 and 160. Gain step -2 takes group 0, and
    // step 0 takes group 2, which is unity.
    tables.Put(140, std::vector<uint8_t>{96,  96,  96,  96,  112, 112, 112, 112, 128, 128,
                                         128, 128, 144, 144, 144, 144, 160, 160, 160, 160});
    const double gammas[5] = {0.6, 0.8, 1.0, 1.2, 1.4};
    // Tables 600..604 serve intensities -2..2, so the middle intensity has the identity curve.
    for (int i = 0; i < 5; ++i) {
      curves.push_back(Curve(gammas[i]));
      tables.Put(static_cast<uint16_t>(600 + i), curves.back());
    }
    tables.Put(kGrayCurve, gray);
    // Load counts and the block baseline are taken once the tables are in place, so later changes
    // come from the preparation and not from this set-up.
    tarvisk::testhooks::ResetTableLoads();
    blocksBefore = tarvisk::testhooks::LiveBlocks();

    w->dyeSetKind = 2;
    w->colorTableId = kColorTable;
    w->gainTableId = 140;
    w->grayCurveId = kGrayCurve;
    w->converter = new tarvisk::InterleavedRgbConverter;
    config.dyes = dyes;
    config.dyeCount = 4;
    const int32_t kinds[4] = {0, 2, 4, 6};
    for (int i = 0; i < 4; ++i) {
      dyes[i].kind = kinds[i];
      dyes[i].dyeCalibration = -1;
    }
    config.productType = 10;
    config.printQuality = 1;
    config.inputFormat = 3;
  }
  // Runs after each test, so each one also checks that no block outlives ReleaseTables, even when
  // the preparation failed.
  void TearDown() override {
    tarvisk::ReleaseTables(w.get());
    EXPECT_EQ(tarvisk::testhooks::LiveBlocks(), blocksBefore);
  }

  std::vector<uint8_t> Primary() { return BlockBytes(w->primaryLut); }
  // Node i of a table as a packed value.
  static uint32_t At(const std::vector<uint8_t>& t, int i) {
    // Byte 0 of a node is the low byte of the packed value, which puts K in bits 0..7 and cyan in
    // bits 8..15.
    uint32_t v;
    std::memcpy(&v, t.data() + 4 * i, 4);
    return v;
  }
  template <class F>
  void ForEachNode(F f) {
    // Visits nodes in ascending index, blue fastest. The gray replay below depends on this order.
    for (int r = 0; r < 17; ++r)
      for (int g = 0; g < 17; ++g)
        for (int b = 0; b < 17; ++b) f(r * 289 + g * 17 + b, NodeValue(r), NodeValue(g), NodeValue(b));
  }
  uint32_t Interp(const std::vector<uint8_t>& t, uint32_t r, uint32_t g, uint32_t b) {
    return LutInterpolate(Pack(r, g, b), offsets.data(), t.data());
  }
  static uint32_t Gained(uint32_t v, uint8_t gain) {
    uint8_t node[4];
    std::memcpy(node, &v, 4);
    const uint8_t quad[4] = {gain, gain, gain, gain};
    ApplyGains(quad, node);
    std::memcpy(&v, node, 4);
    return v;
  }
};

TEST_F(PrepFixture, WithNothingToFoldInTheTableIsTheColourTable) {
  ASSERT_EQ(tarvisk::LutPreparation(w.get(), &config), 0);
  const auto primary = Primary();
  ASSERT_EQ(primary.size(), tarvisk::kLutBytes);
  EXPECT_TRUE(std::equal(primary.begin(), primary.end(), lut.begin()));
  EXPECT_NE(w->tetraOffsets, nullptr);
  EXPECT_EQ(w->secondaryLut, nullptr);
  // The cache: all zero but the empty key of entry 0.
  const auto cache = BlockBytes(w->colorCache);
  ASSERT_EQ(cache.size(), tarvisk::kColorCacheBytes);
  uint32_t first;
  std::memcpy(&first, cache.data(), 4);
  EXPECT_EQ(first, 0xFFFFFFFFu);
  EXPECT_TRUE(std::all_of(cache.begin() + 4, cache.end(), [](uint8_t b) { return b == 0; }));
  // No curve or gain table was needed.
  for (uint16_t id = 600; id <= 604; ++id) EXPECT_EQ(tarvisk::testhooks::TableLoads(id), 0u);
  EXPECT_EQ(tarvisk::testhooks::TableLoads(140), 0u);
  // The two blocks are the primary table and the cache; the converter and the tetra offsets do not
  // count as blocks.
  EXPECT_EQ(tarvisk::testhooks::LiveBlocks(), blocksBefore + 2);
}

TEST_F(PrepFixture, PackedConvertersGetNoCache) {
  // The fixture's converter must be deleted before its pointer is overwritten, or nothing could
  // free it. LutPreparation decides from the converter whether to make a cache.
  delete w->converter;
  w->converter = new tarvisk::InterleavedRgbSimdConverter;
  ASSERT_EQ(tarvisk::LutPreparation(w.get(), &config), 0);
  EXPECT_EQ(w->colorCache, nullptr);
}

// Intensity runs from -2 to 2. With four dyes 7 acts as 0 and leaves the table as it is, while
// product 12 refuses it and the failure also clears the converter that was set before the call.
TEST_F(PrepFixture, OutOfRangeIntensityIsMiddleExceptOnTheSixDyeProduct) {
  config.intensity = 7;
  ASSERT_EQ(tarvisk::LutPreparation(w.get(), &config), 0);
  const auto primary = Primary();
  EXPECT_TRUE(std::equal(primary.begin(), primary.end(), lut.begin()));

  TestWorld six;
  six->dyeSetKind = 3;
  six->colorTableId = kColorTable;
  six->gainTableId = 140;
  six->converter = new tarvisk::SixDyeConverter;
  config.productType = 12;
  EXPECT_EQ(tarvisk::LutPreparation(six.get(), &config), NX_ERR_FAILED);
  EXPECT_EQ(six->converter, nullptr);  // released
  EXPECT_EQ(six->primaryLut, nullptr);
}

TEST_F(PrepFixture, GainStepAloneRebuildsThroughTheGains) {
  config.gainStep = 1;  // group 3: 144 / 128
  ASSERT_EQ(tarvisk::LutPreparation(w.get(), &config), 0);
  EXPECT_EQ(w->toneQuad[0], 144);
  const auto primary = Primary();
  ForEachNode([&](int i, uint32_t r, uint32_t g, uint32_t b) {
    // The gain works on the interpolated dye values, not on the colour that is looked up.
    ASSERT_EQ(At(primary, i), Gained(Interp(lut, r, g, b), 144)) << i;
  });
}

TEST_F(PrepFixture, IntensityCurveAndItsGains) {
  // The curve changes the colour before the lookup. The gain group follows gainStep, which is
  // still 0, and not the intensity: group 4 would give 160.
  config.intensity = 2;  // curve 604, gains on with group 2 (unity)
  ASSERT_EQ(tarvisk::LutPreparation(w.get(), &config), 0);
  const auto& c = curves[4];
  const auto primary = Primary();
  ForEachNode([&](int i, uint32_t r, uint32_t g, uint32_t b) {
    ASSERT_EQ(At(primary, i), Interp(lut, c[r], c[g], c[b])) << i;
  });
  EXPECT_EQ(w->toneQuad[3], 128);
}

TEST_F(PrepFixture, AdjustmentTurnsTheCurveOffButKeepsItsGains) {
  config.intensity = 1;
  config.gainStep = -2;  // group 0: 96 / 128
  config.tone = 2;
  ASSERT_EQ(tarvisk::LutPreparation(w.get(), &config), 0);
  // Tone 2 activates the adjustment, and the curve for intensity 1 is then not even loaded. The
  // expected values come from the adjusted colour, with the gain of group 0 applied last.
  EXPECT_EQ(tarvisk::testhooks::TableLoads(603), 0u);
  tarvisk::ColorAdjustment adjustment;
  adjustment.SetupAdjustment(0, 2, 0);
  const auto primary = Primary();
  int changed = 0;
  ForEachNode([&](int i, uint32_t r, uint32_t g, uint32_t b) {
    uint8_t r8 = static_cast<uint8_t>(r), g8 = static_cast<uint8_t>(g), b8 = static_cast<uint8_t>(b);
    adjustment.ApplyAdjustment(r8, g8, b8);
    changed += r8 != r;
    ASSERT_EQ(At(primary, i), Gained(Interp(lut, r8, g8, b8), 96)) << i;
  });
  // Without this count the test could pass with an adjustment that changes nothing.
  EXPECT_GT(changed, 1000);
}

TEST_F(PrepFixture, GrayWithOneDyeUsesTheGrayCurve) {
  w->dyeSetKind = 0;
  config.dyeCount = 1;
  config.grayscale = 1;
  ASSERT_EQ(tarvisk::LutPreparation(w.get(), &config), 0);
  auto primary = Primary();
  ForEachNode([&](int i, uint32_t r, uint32_t g, uint32_t b) {
    // The weights add up to 100, and the 50 rounds to the nearest level. Pure red gives 7700 / 100
    // = 77 and reads gray[178]; white reads gray[0]. Comparing the whole packed value also checks
    // that C, M and Y are 0.
    const uint32_t L = (30 * r + 59 * g + 11 * b + 50) / 100;
    ASSERT_EQ(At(primary, i), gray[255 - L]) << i;
  });

  // With the intensity curve: v = 255 - curve[L].
  tarvisk::ReleaseTables(w.get());
  w->converter = new tarvisk::InterleavedRgbConverter;
  config.intensity = -2;
  ASSERT_EQ(tarvisk::LutPreparation(w.get(), &config), 0);
  primary = Primary();
  ForEachNode([&](int i, uint32_t r, uint32_t g, uint32_t b) {
    const uint32_t L = (30 * r + 59 * g + 11 * b + 50) / 100;
    ASSERT_EQ(At(primary, i), gray[255 - curves[0][L]]) << i;
  });
}

TEST_F(PrepFixture, GrayWithColourDyesReadsTheTableBeingRewritten) {
  config.grayscale = 1;
  ASSERT_EQ(tarvisk::LutPreparation(w.get(), &config), 0);
  const auto primary = Primary();
  // Replay in node order on a working copy.
  std::vector<uint8_t> working = lut;
  int differsFromOriginal = 0;
  // A lookup can reach nodes that were already rewritten, so the result depends on the order of
  // the walk. Reading from an untouched copy would give other values, which the count of
  // differences confirms for this table.
  ForEachNode([&](int i, uint32_t r, uint32_t g, uint32_t b) {
    const uint32_t L = (30 * r + 59 * g + 11 * b + 50) / 100;
    const uint32_t v = Interp(working, L, L, L);
    differsFromOriginal += v != Interp(lut, L, L, L);
    std::memcpy(working.data() + 4 * i, &v, 4);
  });
  EXPECT_EQ(primary, working);
  EXPECT_GT(differsFromOriginal, 0);
}

TEST_F(PrepFixture, SixDyeProductPreparesBothTables) {
  delete w->converter;
  w->converter = new tarvisk::SixDyeConverter;
  w->dyeSetKind = 3;
  config.productType = 12;
  config.dyeCount = 6;
  config.intensity = 0;
  ASSERT_EQ(tarvisk::LutPreparation(w.get(), &config), 0);
  EXPECT_EQ(Primary(), lut);
  EXPECT_EQ(BlockBytes(w->secondaryLut), lut2);
  EXPECT_EQ(w->colorCache, nullptr);
  EXPECT_EQ(w->toneQuad[0], 128);

  tarvisk::ReleaseTables(w.get());
  w->converter = new tarvisk::SixDyeConverter;
  // Unlike the four-dye case, the gain group comes from the intensity here: gainStep is 0, yet
  // group 3 applies. Both tables take the same curve and gains.
  config.intensity = 1;  // curve 603, gains group 3
  ASSERT_EQ(tarvisk::LutPreparation(w.get(), &config), 0);
  const auto primary = Primary(), secondary = BlockBytes(w->secondaryLut);
  const auto& c = curves[3];
  ForEachNode([&](int i, uint32_t r, uint32_t g, uint32_t b) {
    ASSERT_EQ(At(primary, i), Gained(Interp(lut, c[r], c[g], c[b]), 144)) << i;
    ASSERT_EQ(At(secondary, i), Gained(Interp(lut2, c[r], c[g], c[b]), 144)) << i;
  });
}

// dyeSetKind 3 is accepted with product 12 but not with product 20, although that product has a
// dye amount model for four dyes.
TEST_F(PrepFixture, SixDyesOfAnotherProductAreRefused) {
  w->dyeSetKind = 3;
  config.productType = 20;
  config.dyeCount = 6;
  EXPECT_EQ(tarvisk::LutPreparation(w.get(), &config), NX_ERR_FAILED);
  EXPECT_EQ(w->converter, nullptr);
}

TEST_F(PrepFixture, FailuresReleaseEverything) {
  // A missing of 0 removes no table. failAfter is the number of allocations that succeed first: 0
  // fails the working table, 1 lets it through and fails the cache, and -1 leaves allocation
  // alone. The last case therefore checks that a block already made is given back.
  struct Case {
    const char* name;
    uint16_t missing;
    int64_t failAfter;
    int32_t status;
  } cases[] = {
      {"colour table missing", kColorTable, -1, NX_ERR_SYSTEM},
      {"offsets missing", 122, -1, NX_ERR_SYSTEM},
      {"curve missing", 600, -1, NX_ERR_SYSTEM},
      {"no memory for the working table", 0, 0, NX_ERR_MEMORY},
      {"no memory for the cache", 0, 1, NX_ERR_MEMORY},
  };
  for (const Case& c : cases) {
    InstalledTables local;
    local.Put(122, offsets);
    local.Put(kColorTable, lut);
    local.Put(140, std::vector<uint8_t>(20, 128));
    local.Put(600, curves[0]);
    if (c.missing) local.Remove(c.missing);
    TestWorld fresh;
    fresh->dyeSetKind = 2;
    fresh->colorTableId = kColorTable;
    fresh->gainTableId = 140;
    fresh->converter = new tarvisk::InterleavedRgbConverter;
    Configuration cfg = config;
    // At intensity 0 no curve is loaded, so the case without table 600 would not fail.
    cfg.intensity = -2;
    if (c.failAfter >= 0) tarvisk::testhooks::FailAllocationAfter(c.failAfter);
    EXPECT_EQ(tarvisk::LutPreparation(fresh.get(), &cfg), c.status) << c.name;
    tarvisk::testhooks::FailAllocationAfter(-1);
    EXPECT_EQ(fresh->converter, nullptr) << c.name;
    EXPECT_EQ(fresh->primaryLut, nullptr) << c.name;
    EXPECT_EQ(fresh->colorCache, nullptr) << c.name;
    EXPECT_EQ(fresh->tetraOffsets, nullptr) << c.name;
    EXPECT_EQ(tarvisk::testhooks::LiveBlocks(), blocksBefore) << c.name;
  }
}

// ---- The dye amount model inside the preparation ---------------------------

struct ModelPrep : PrepFixture {
  std::vector<uint8_t> tone = std::vector<uint8_t>(1024);
  void SetUp() override {
    PrepFixture::SetUp();
    // Product 20 has a dye model, and quality 1 with media 0 selects table 851.
    config.productType = 20;
    config.mediaType = 0;
    config.printQuality = 1;
    // Table 851: nominal 8000 / 33000, two points each.
    tables.Put(851, std::vector<uint8_t>{0x40, 0x1F, 0, 0, 0xE8, 0x80, 0, 0, 2, 0, 100, 2, 0, 100});
    for (int v = 0; v < 256; ++v) {
      tone[4 * v + 1] = static_cast<uint8_t>(v);
      tone[4 * v + 2] = 255;
    }
    tables.Put(701, tone);
    for (auto& h : w->toneTables) h = colortest::Handle(701);
  }
};

// The model is set up here, but a calibration of -1 counts as no deviation. With the three colour
// dyes like that it switches itself off, and the table stays as loaded.
TEST_F(ModelPrep, NoCalibrationLeavesTheColourTable) {
  ASSERT_EQ(tarvisk::LutPreparation(w.get(), &config), 0);
  EXPECT_EQ(Primary(), lut);
}

TEST_F(ModelPrep, ACalibratedCyanMovesOnlyCyan) {
  dyes[1].dyeCalibration = 9000;   // cyan: measured 8800
  dyes[0].dyeCalibration = 50000;  // black: never compensated with four dyes
  ASSERT_EQ(tarvisk::LutPreparation(w.get(), &config), 0);
  const auto primary = Primary();
  int moved = 0;
  ForEachNode([&](int i, uint32_t r, uint32_t g, uint32_t b) {
    const uint32_t plain = Interp(lut, r, g, b), got = At(primary, i);
    // The mask leaves out the cyan byte, so K, M and Y must match exactly. Black is given 50000
    // against a nominal of 33000 and still must not move.
    ASSERT_EQ(got & 0xFFFF00FFu, plain & 0xFFFF00FFu) << i;
    const int c = (plain >> 8) & 255, cg = (got >> 8) & 255;
    // 8800 is 1.1 times the nominal 8000, so a cyan of 200 should come out near 181.8.
    ASSERT_NEAR(cg, c * 1000.0 / 1100.0, 1.0) << i;
    moved += cg != c;
  });
  EXPECT_GT(moved, 3000);
}

// ModelSetUp fails for media 1, but LutPreparation carries on and returns 0. The cyan calibration
// then has no effect on the table.
TEST_F(ModelPrep, RefusedMediaStillConfiguresWithoutCompensation) {
  config.mediaType = 1;
  dyes[1].dyeCalibration = 9000;
  ASSERT_EQ(tarvisk::LutPreparation(w.get(), &config), 0);
  EXPECT_EQ(Primary(), lut);
}

}  // namespace
