// A broad grid through the exports: every product code -1..23, media code
// -1..19 and quality 0..4, with dye sets at allowed and refused resolutions
// and level counts, each halftoning setting and forceGrayPlain off and on.
// Each case checks the status, what the call wrote into the caller's
// record, the derived geometry, the chosen method, and that a refusal holds
// nothing while an acceptance holds exactly what the memory report counts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "color/converter.h"
#include "config_support.h"

namespace {

using configtest::Dyes;
using configtest::FourDyes;
using namespace tarvisk;

struct Geometry {
  uint16_t kXRatio, kYRatio, cXRatio, cYRatio, kXFactor, cXFactor;
  int32_t kNonSquare, cNonSquare, kind;
};

struct GridDyeSet {
  const char* name;
  std::vector<DyeDescriptor> dyes;
  bool allowed;     // resolutions and ratios pass on some product
  bool nonSquare;   // refused by the square-dot products
  bool multiLevel;  // refused by the two-level products
  bool split;       // the black-600 / colour-300 split-resolution set
  Geometry geometry;
};

std::vector<GridDyeSet> DyeSets() {
  return {
      {"one 600x600", Dyes(1, 2, 600, 600), true, false, false, false, {2, 2, 0, 0, 1, 0, 0, 0, 0}},
      {"one 600x300", Dyes(1, 2, 600, 300), true, true, false, false, {2, 1, 0, 0, 1, 0, 1, 0, 0}},
      {"one 1200x1200 4 levels", Dyes(1, 4, 1200, 1200), true, false, true, false, {4, 4, 0, 0, 1, 0, 0, 0, 0}},
      {"one 300x300 5 levels", Dyes(1, 5, 300, 300), true, false, true, false, {1, 1, 0, 0, 1, 0, 0, 0, 0}},
      {"one 300x600", Dyes(1, 2, 300, 600), false, false, false, false, {}},
      {"three", Dyes(3, 2, 300, 300), false, false, false, false, {}},
      {"four 300", Dyes(4, 2, 300, 300), true, false, false, false, {1, 1, 1, 1, 1, 1, 0, 0, 2}},
      {"four K600 C300", FourDyes(2, 600, 600, 2, 300, 300), true, false, false, false, {2, 2, 1, 1, 1, 1, 0, 0, 2}},
      {"four K600 C300 4 levels",
       FourDyes(2, 600, 600, 4, 300, 300),
       true,
       false,
       true,
       true,
       {2, 2, 1, 1, 1, 1, 0, 0, 2}},
      {"four K3 C3 600", Dyes(4, 3, 600, 600), true, false, true, false, {2, 2, 2, 2, 1, 1, 0, 0, 2}},
      {"four K1200x600 C600x300",
       FourDyes(2, 1200, 600, 2, 600, 300),
       true,
       true,
       false,
       false,
       {4, 2, 2, 1, 1, 1, 1, 1, 2}},
      {"four K300 C600", FourDyes(2, 300, 300, 2, 600, 600), false, false, false, false, {}},
      {"four 900", Dyes(4, 2, 900, 900), false, false, false, false, {}},
      {"six 600", Dyes(6, 2, 600, 600), true, false, false, false, {1, 2, 1, 2, 2, 2, 0, 0, 3}},
      {"six 300 3 levels", Dyes(6, 3, 300, 300), true, false, true, false, {1, 1, 1, 1, 1, 1, 0, 0, 3}},
      {"six 1200", Dyes(6, 2, 1200, 1200), false, false, false, false, {}},
  };
}

bool SquareDotProduct(int32_t p) {
  for (int32_t q : {8, 9, 11, 17, 18, 19, 21, 22})
    if (p == q) return true;
  return false;
}
bool TwoLevelProduct(int32_t p) { return p == 7 || p == 10 || p == 12; }
bool ToneLevels(uint16_t levels) { return levels >= 2 && levels <= 4; }
// Level counts the tone-table diffusion kernels print (a table of equal bands
// exists for each); fewer than two print as two.
bool DiffusionLevels(uint16_t levels) { return levels <= 4 || levels == 8; }

// The tone table a diffused plane of `levels` levels gets when its record
// names `record`: that one when it is made for the count (its bands plus one),
// else the table of equal bands for the count.
int ToneTableFor(int record, uint16_t levels) {
  struct Made {
    int table, levels;
  };
  constexpr Made kMade[] = {{701, 2}, {702, 3}, {703, 4}, {704, 4}, {705, 8}, {706, 2}, {707, 4}, {708, 4},
                            {709, 8}, {710, 4}, {711, 7}, {712, 6}, {800, 4}, {801, 4}, {802, 3}};
  const int l = levels < 2 ? 2 : levels;
  for (const Made& m : kMade)
    if (m.table == record && m.levels == l) return record;
  return l == 2 ? 701 : l == 3 ? 702 : l == 4 ? 703 : 705;
}

struct Expected {
  int32_t status = 0;
  int32_t method = -1;
  bool graySet = false;  // the record's grayscale reads 1 afterwards
  bool split = false;
  configtest::Cell cell;
  int blackTone = 0, colourTone = 0;  // the level tables the planes get
};

Expected Expect(const GridDyeSet& set, const Configuration& c) {
  Expected e;
  const uint16_t count = c.dyeCount;
  const int32_t product = (c.productType == 12 && count != 6) ? 10 : c.productType;
  e.graySet = count == 1;
  const bool valid =
      set.allowed && !(set.nonSquare && SquareDotProduct(product)) && !(set.multiLevel && TwoLevelProduct(product));
  if (!valid) {
    e.status = NX_ERR_FAILED;
    return e;
  }
  const int row = configtest::ListedRow(product), column = configtest::ListedColumn(c.mediaType),
            depth = configtest::ListedDepth(c.printQuality);
  if (row < 0 || column < 0 || depth < 0) {
    e.status = NX_ERR_FAILED;
    return e;
  }
  const configtest::Cell cell = configtest::ListedCell(row, depth, column);
  e.cell = cell;
  e.method = cell.method;
  if (c.halftoning == NX_HALFTONING_PATTERN) e.method = product == 18 ? 7 : 0;
  if (c.forceGrayPlain == 1 && c.mediaType == 0) {
    e.method = 8;
    e.graySet = true;
  }
  if (!cell.supported || (cell.blackPlane == 0 && count == 1)) {
    e.status = NX_ERR_FAILED;
    return e;
  }
  const DyeDescriptor& k = set.dyes[0];
  const DyeDescriptor& cy = set.dyes[count > 1 ? 1 : 0];
  // The matrix methods print 3 or 4 levels through the gray tone tables and
  // refuse other multi-level counts.
  const bool matrixMethod = e.method == 0 || e.method == 7 || e.method == 8;
  if (matrixMethod && !(ToneLevels(k.levels) && ToneLevels(cy.levels))) {
    e.status = NX_ERR_FAILED;
    return e;
  }
  // The joint six-dye diffusion writes two dots per sample: every dye at
  // twice the input resolution across .
  if (count == 6 && (e.method == 5 || e.method == 6) && (k.xRes != 600 || cy.xRes != 600)) {
    e.status = NX_ERR_FAILED;
    return e;
  }
  // Six dyes print RGB input only: the converter factory refuses KCMY input,
  // which would prepare no colour tables.
  if (count == 6 && c.inputFormat == NX_INPUT_KCMY) {
    e.status = NX_ERR_FAILED;
    return e;
  }
  // The split mode belongs to the joint diffusion: Pattern and forced gray keep it off.
  e.split = set.split && product == 20 && c.printQuality == 1 && c.mediaType == 0 &&
            c.halftoning != NX_HALFTONING_PATTERN && c.forceGrayPlain != 1;
  // The tone-table diffusion methods give every plane that reads a tone
  // table one made for its dye's level count, and refuse a count none is made
  // for.  The black of method 6 and the split-resolution black read none made
  // for the dye.
  e.blackTone = 700 + cell.blackLevel;
  e.colourTone = 700 + cell.colourLevel;
  const bool toneMethod = (e.method == 1 || e.method == 5 || e.method == 6) && count != 6;
  const bool blackReads = toneMethod && e.method != 6 && !e.split;
  const bool colourReads = toneMethod && count > 1;
  if ((blackReads && !DiffusionLevels(k.levels)) || (colourReads && !DiffusionLevels(cy.levels))) {
    e.status = NX_ERR_FAILED;
    return e;
  }
  if (blackReads) e.blackTone = ToneTableFor(e.blackTone, k.levels);
  if (colourReads) e.colourTone = ToneTableFor(e.colourTone, cy.levels);
  return e;
}

TEST(ConfigurationGrid, ProductsMediaQualitiesDyeSets) {
  int accepted = 0, refused = 0;
  for (GridDyeSet& set : DyeSets()) {
    SCOPED_TRACE(set.name);
    for (int32_t product = -1; product <= 23; ++product)
      for (int32_t media = -1; media <= 19; ++media)
        for (int32_t quality = 0; quality <= 4; ++quality)
          for (int32_t halftoning = 0; halftoning <= 2; ++halftoning)
            for (int32_t gray = 0; gray <= 1; ++gray) {
              std::vector<DyeDescriptor> dyes = set.dyes;
              Configuration config = configtest::Config(dyes, product, media, quality);
              config.halftoning = halftoning;
              config.forceGrayPlain = gray;
              config.intensity = (product + media) % 5 - 2;  // varies; not read on KCMY input
              const Expected e = Expect(set, config);
              SCOPED_TRACE(testing::Message() << "product " << product << " media " << media << " quality " << quality
                                              << " halftoning " << halftoning << " gray " << gray);

              configtest::ApiWorld w;
              const int64_t live = testhooks::LiveBlocks();
              Configuration before = config;
              // The explanation answers what the configuration will, and names
              // a field and a rule exactly when it refuses.
              NxRefusal why;
              std::memset(&why, 0x5a, sizeof why);
              const int32_t explained = NxExplainConfiguration(&config, &why);
              ASSERT_EQ(std::memcmp(&before, &config, sizeof config), 0);
              ASSERT_EQ(testhooks::LiveBlocks(), live);
              const int32_t status = NxSetConfiguration(w.world, &config);
              ASSERT_EQ(status, e.status);
              ASSERT_EQ(explained, status);
              ASSERT_EQ(why.status, status);
              ASSERT_EQ(why.field[0] != '\0', status != 0) << why.field;
              ASSERT_EQ(why.rule[0] != '\0', status != 0) << why.rule;
              ASSERT_NE(std::memchr(why.field, 0, sizeof why.field), nullptr);
              ASSERT_NE(std::memchr(why.rule, 0, sizeof why.rule), nullptr);

              // Caller-record writes: product 12 without six dyes, grayscale.
              Configuration written = before;
              if (written.productType == 12 && written.dyeCount != 6) written.productType = 10;
              if (e.graySet) written.grayscale = 1;
              ASSERT_EQ(std::memcmp(&written, &config, sizeof config), 0);
              ASSERT_EQ(std::memcmp(dyes.data(), set.dyes.data(), dyes.size() * sizeof(DyeDescriptor)), 0);

              if (status != 0) {
                ++refused;
                ASSERT_EQ(w->configured, 0);
                ASSERT_EQ(configtest::HeldHandles(w.world), 0);
                ASSERT_EQ(testhooks::LiveBlocks(), live);
                uint32_t bytes = 99;
                // The memory report refuses exactly what the configuration refuses.
                ASSERT_EQ(NxMemoryReq(&bytes, &config), e.status);
                ASSERT_EQ(bytes, 0u);
                continue;
              }
              ++accepted;
              ASSERT_EQ(w->configured, 1);
              ASSERT_EQ(w->halftoneMethod, e.method);
              ASSERT_EQ(w->colorTableId, 200 + e.cell.colour);
              ASSERT_EQ(w->grayCurveId, 650 + e.cell.gray);
              ASSERT_EQ(w->gainTableId, 140);
              ASSERT_EQ(w->blackPlaneFlag, e.cell.blackPlane);
              ASSERT_EQ(w->blackLevelTableId, e.blackTone);
              ASSERT_EQ(w->colorLevelTableId, e.colourTone);
              ASSERT_EQ(w->fourthLevelTableId, 700 + e.cell.fourth);
              ASSERT_EQ(w->splitResolutionMode, e.split ? 1 : 0);
              const Geometry& g = set.geometry;
              ASSERT_EQ(w->kXRatio, e.split ? 1 : g.kXRatio);
              ASSERT_EQ(w->kYRatio, e.split ? 1 : g.kYRatio);
              ASSERT_EQ(w->kXFactor, e.split ? 2 : g.kXFactor);
              ASSERT_EQ(w->cXRatio, g.cXRatio);
              ASSERT_EQ(w->cYRatio, g.cYRatio);
              ASSERT_EQ(w->cXFactor, g.cXFactor);
              ASSERT_EQ(w->kNonSquare, g.kNonSquare);
              ASSERT_EQ(w->cNonSquare, g.cNonSquare);
              ASSERT_EQ(w->dyeSetKind, g.kind);
              ASSERT_EQ(w->blackWidth, uint32_t{w->kXRatio} * config.maxInputWidth);
              ASSERT_EQ(w->colorWidth, uint32_t{g.cXRatio} * config.maxInputWidth);
              ASSERT_NE(w->matrix, nullptr);
              if (g.kind == kDyeSetSix)
                ASSERT_NE(dynamic_cast<SixDyeConverter*>(w->converter), nullptr);
              else
                ASSERT_NE(dynamic_cast<KcmyCopyConverter*>(w->converter), nullptr);

              // The stored record is the caller's, with its dyes in the World.
              ASSERT_EQ(w->config.dyes, w->storedDyes);
              Configuration stored = w->config;
              stored.dyes = config.dyes;
              ASSERT_EQ(std::memcmp(&stored, &config, sizeof config), 0);
              ASSERT_EQ(std::memcmp(w->storedDyes, dyes.data(), dyes.size() * sizeof(DyeDescriptor)), 0);

              // The memory report of the applied record is what the World holds
              // (the six-dye set of method 5 also counts colour distance rows).
              uint32_t bytes = 0;
              ASSERT_EQ(NxMemoryReq(&bytes, &config), 0);
              const uint32_t overcount = (g.kind == kDyeSetSix && e.method == 5) ? 5 * (w->colorWidth + 1) : 0;
              ASSERT_EQ(bytes, configtest::HeldReportedBytes(w.world) + overcount);
            }
  }
  // The grid reaches both outcomes in quantity.
  EXPECT_GT(accepted, 5000);
  EXPECT_GT(refused, 50000);
}

// The shipped selection table is the listed one, byte for byte.
TEST(ConfigurationGrid, ShippedSelectionTableIsTheListedOne) {
  TableHandle h = nullptr;
  ASSERT_EQ(FindTable(kTableType, kSelectionTableId, &h), 0);
  const void* data = nullptr;
  ASSERT_EQ(LockTable(h, &data), 0);
  const std::vector<uint8_t> listed = configtest::ListedSelectionTable();
  ASSERT_EQ(TableSize(h), listed.size());
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < listed.size(); ++i) {
    ASSERT_EQ(bytes[i], listed[i]) << "row " << i / 216 << " depth " << (i % 216) / 72 << " column " << (i % 72) / 9
                                   << " byte " << i % 9;
  }
  FreeTable(h);
}

}  // namespace
