// NxSetConfiguration and NxMemoryReq through the exports: the normalisation,
// the listed configurations, the unchanged shortcut, release on failure,
// memory counts, bad records and the configuration dump.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "color/converter.h"
#include "config_support.h"
#include "diag/diagnostics.h"

namespace {

using configtest::ApiWorld;
using configtest::Dye;
using configtest::Dyes;
using configtest::FourDyes;
using namespace tarvisk;

// Gives the handle the table store holds for an id, so a test can compare it with the one in a
// World. A failed lookup reports the id and lets the test go on with whatever handle it got.
TableHandle Handle(uint16_t id) {
  TableHandle h = nullptr;
  EXPECT_EQ(FindTable(kTableType, id, &h), 0) << id;
  return h;
}

// ---- Listed configurations --------------------------------------------------

TEST(SetConfiguration, ProductTwelveWithFourDyesIsProductTen) {
  // With four dyes, product 12 is turned into product 10 before the selection row is read, so
  // method and colour table come from product 10's row.
  auto dyes = Dyes(4, 2, 300, 300);
  Configuration config = configtest::Config(dyes, 12, 0, NX_QUALITY_BEST, NX_INPUT_RGB24);
  // Kept from before the call, because configuring writes the new product number back into the
  // caller's record.
  const Configuration original = config;
  ApiWorld w;
  ASSERT_EQ(NxSetConfiguration(w.world, &config), 0);
  EXPECT_EQ(config.productType, 10);
  EXPECT_EQ(w->config.productType, 10);
  // Row of product 10, Best, Plain: 11/11/1/4/1/1/0.
  EXPECT_EQ(w->halftoneMethod, 4);
  EXPECT_EQ(w->colorTableId, 211);
  // One colour table is enough for four dyes; the six-dye set-up further down holds a second one
  // as well.
  EXPECT_EQ(w->secondaryLut, nullptr);

  // The report counts the record as it is applied (product 10's row), not
  // product 12's row that the record names before the rewrite.
  uint32_t asGiven = 0, asApplied = 0;
  // Both spellings of the same job, product 12 as given and product 10 as rewritten, must be
  // counted alike, and the applied one must match what the World holds.
  ASSERT_EQ(NxMemoryReq(&asGiven, &original), 0);
  ASSERT_EQ(NxMemoryReq(&asApplied, &config), 0);
  EXPECT_EQ(asApplied, configtest::HeldReportedBytes(w.world));
  EXPECT_EQ(asGiven, asApplied);
}

TEST(SetConfiguration, SplitResolution) {
  // Black prints 600 x 600 at 2 levels and colour 300 x 300 at 4, from input at 300 and 120 pixels
  // wide. This mix of a finer two-level black and a coarser multi-level colour turns the split
  // mode on.
  auto dyes = FourDyes(2, 600, 600, 4, 300, 300);
  Configuration config = configtest::Config(dyes, 20, 0, NX_QUALITY_NORMAL, NX_INPUT_RGB24, 300, 120);
  ApiWorld w;
  testhooks::ResetTableLoads();
  ASSERT_EQ(NxSetConfiguration(w.world, &config), 0);
  EXPECT_EQ(w->splitResolutionMode, 1);
  EXPECT_EQ(w->kXRatio, 1);
  EXPECT_EQ(w->kYRatio, 1);
  // Black needs 600 / 300 = 2 dots per pixel. In split mode this is held in the factor while the
  // ratio stays 1, so the black row keeps 120 samples instead of 240.
  EXPECT_EQ(w->kXFactor, 2);
  EXPECT_EQ(w->cXRatio, 1);
  EXPECT_EQ(w->blackWidth, 120u);
  EXPECT_EQ(w->colorWidth, 120u);
  EXPECT_EQ(w->halftoneMethod, 5);
  EXPECT_EQ(w->matrix, Handle(104));
  EXPECT_EQ(w->pairModeTable, Handle(123));
  EXPECT_EQ(w->toneTables[0], Handle(703));
  // Entries 0 to 2 share one handle, so releasing the tables has to cope with the same table
  // appearing more than once; only entry 3 differs.
  EXPECT_EQ(w->toneTables[1], w->toneTables[0]);
  EXPECT_EQ(w->toneTables[2], w->toneTables[0]);
  EXPECT_EQ(w->toneTables[3], Handle(800));
  EXPECT_EQ(w->fourthLevelTableId, 800);

  // Pattern halftoning leaves the mode off: black keeps its ratio.
  auto dyes2 = dyes;
  // The same job is applied again to the World that is already in split mode, so this also checks
  // that the mode and its pair table are cleared. The factor of 2 now goes into the ratio, and the
  // black row grows to 120 x 2 = 240.
  Configuration pattern = configtest::Config(dyes2, 20, 0, NX_QUALITY_NORMAL, NX_INPUT_RGB24, 300, 120);
  pattern.halftoning = NX_HALFTONING_PATTERN;
  ASSERT_EQ(NxSetConfiguration(w.world, &pattern), 0);
  EXPECT_EQ(w->splitResolutionMode, 0);
  EXPECT_EQ(w->kXRatio, 2);
  EXPECT_EQ(w->blackWidth, 240u);
  EXPECT_EQ(w->halftoneMethod, 0);
  EXPECT_EQ(w->pairModeTable, nullptr);
}

// The joint six-dye methods (Normal and Best on Dovrin) write two dots per
// contone sample into every dye's row, so every dye must print at twice the
// input resolution across; the matrix method of Draft takes any factor (a
// fuzzed job found the joint kernel writing past rows sized for one dot).
TEST(SetConfiguration, JointSixDyeMethodsNeedTwoDotsPerSample) {
  struct Case {
    // kRes is set in both directions on dye 0 and cRes on the other five.
    uint16_t kRes, cRes;
    int32_t quality, status;
    uint32_t memory;  // 0: the memory report refuses it too
  };
  // With input at 300, 600 gives the two dots per sample that the joint methods write and 300
  // gives one. The mixed rows show that black or colour alone at one dot is enough for a refusal,
  // and the Draft row shows that one dot is fine for the matrix method.
  const Case cases[] = {
      {600, 600, NX_QUALITY_BEST, 0, 1},        {600, 600, NX_QUALITY_NORMAL, 0, 1},
      {300, 300, NX_QUALITY_NORMAL, NX_ERR_FAILED, 0}, {600, 300, NX_QUALITY_BEST, NX_ERR_FAILED, 0},
      {300, 600, NX_QUALITY_NORMAL, NX_ERR_FAILED, 0}, {300, 300, NX_QUALITY_DRAFT, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kRes << "/" << c.cRes << " quality " << c.quality);
    std::vector<DyeDescriptor> dyes = Dyes(6, 2, c.cRes, c.cRes);
    dyes[0].xRes = dyes[0].yRes = c.kRes;
    Configuration config = configtest::Config(dyes, 12, 0, c.quality, NX_INPUT_RGB24, 300, 64);
    uint32_t bytes = 0;
    // The memory column is a flag and not a byte count: nonzero means the report must accept the
    // record. Report and configuration thus have to agree on each row.
    EXPECT_EQ(NxMemoryReq(&bytes, &config) == 0, c.memory != 0);
    ApiWorld w;
    EXPECT_EQ(NxSetConfiguration(w.world, &config), c.status);
  }
}

TEST(SetConfiguration, SixDyesAt600From300) {
  // All six dyes print 600 x 600 from input at 300, so there are two dots per sample in each
  // direction, but the two directions are stored differently.
  auto dyes = Dyes(6, 2, 600, 600);
  Configuration config = configtest::Config(dyes, 12, 0, NX_QUALITY_BEST, NX_INPUT_RGB24, 300, 64);
  ApiWorld w;
  ASSERT_EQ(NxSetConfiguration(w.world, &config), 0);
  EXPECT_EQ(config.productType, 12);
  EXPECT_EQ(w->dyeSetKind, kDyeSetSix);
  EXPECT_EQ(w->kXRatio, 1);
  EXPECT_EQ(w->kYRatio, 2);  // two output rows per input row
  EXPECT_EQ(w->cXRatio, 1);
  EXPECT_EQ(w->cYRatio, 2);
  // Across, the doubling sits in the factor and the ratio stays 1, so rows hold one sample per
  // input pixel. Down, the ratio itself is 2.
  EXPECT_EQ(w->kXFactor, 2);
  EXPECT_EQ(w->cXFactor, 2);
  EXPECT_EQ(w->blackWidth, 64u);
  // The cast checks the concrete class of the converter, as the pointer in the World only has the
  // base type.
  EXPECT_NE(dynamic_cast<SixDyeConverter*>(w->converter), nullptr);
  EXPECT_EQ(w->converter->ditherEnabled, 1);
  EXPECT_NE(w->primaryLut, nullptr);
  EXPECT_NE(w->secondaryLut, nullptr);
  // 64 pixels at a ratio of 1 take 64 bytes, one per sample, in each of the six buffers.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(BlockSize(w->rowBuffers[i]), 64u) << i;
}

TEST(SetConfiguration, ForceGrayPlain) {
  // The override needs Plain media and a force value of exactly 1. The rows with 2 and -1 show
  // that other nonzero values leave the listed method 4 in place, and the media 2 row shows that
  // the flag has no effect there.
  struct Case {
    int32_t media, force;
    int32_t method;
    uint16_t grayscale;
  };
  // Product 7 Best: Plain 11/11/1/4, media 2 (column 1) 13/13/1/4.
  const Case cases[] = {{0, 1, 8, 1}, {0, 0, 4, 0}, {2, 1, 4, 0}, {0, 2, 4, 0}, {0, -1, 4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "media " << c.media << " force " << c.force);
    auto dyes = Dyes(4, 2, 600, 600);
    Configuration config = configtest::Config(dyes, 7, c.media, NX_QUALITY_BEST, NX_INPUT_RGB24);
    config.forceGrayPlain = c.force;
    ApiWorld w;
    ASSERT_EQ(NxSetConfiguration(w.world, &config), 0);
    EXPECT_EQ(w->halftoneMethod, c.method);
    // Choosing method 8 also marks the job as grayscale, in the caller's record as well as in the
    // stored copy, so a host can see that its record was changed.
    EXPECT_EQ(config.grayscale, c.grayscale);
    EXPECT_EQ(w->config.grayscale, c.grayscale);
    // The matrix follows the method that was finally chosen: 105 for method 8, and 102 for the
    // method 4 of the listed row.
    EXPECT_EQ(w->matrix, Handle(c.method == 8 ? 105 : 102));
  }
}

TEST(SetConfiguration, PatternHalftoning) {
  struct Case {
    int32_t product, halftoning, method;
    uint16_t matrix;
  };
  // Product 18 answers the pattern request with method 7 and matrix 103, and treats scatter like
  // auto. The other four products fall back to method 0 with matrix 100.
  const Case cases[] = {
      {18, NX_HALFTONING_PATTERN, 7, 103}, {18, NX_HALFTONING_AUTO, 6, 102},    {18, NX_HALFTONING_SCATTER, 6, 102},
      {7, NX_HALFTONING_PATTERN, 0, 100},  {20, NX_HALFTONING_PATTERN, 0, 100}, {22, NX_HALFTONING_PATTERN, 0, 100},
      {13, NX_HALFTONING_PATTERN, 0, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "product " << c.product << " halftoning " << c.halftoning);
    auto dyes = Dyes(4, 2, 300, 300);
    Configuration config = configtest::Config(dyes, c.product, 0, NX_QUALITY_BEST, NX_INPUT_RGB24);
    config.halftoning = c.halftoning;
    ApiWorld w;
    ASSERT_EQ(NxSetConfiguration(w.world, &config), 0);
    EXPECT_EQ(w->halftoneMethod, c.method);
    EXPECT_EQ(w->matrix, Handle(c.matrix));
  }
}

TEST(SetConfiguration, EveryInputFormatGetsItsConverter) {
  // Formats 1 and 4 are known values that are still refused, while 6 and -1 lie outside the known
  // ones. All four have to leave the World as empty as before.
  struct Case {
    int32_t format;
    int32_t status;
  };
  // RGB 32 and BGR 24 have no row callback: no band could print them.
  const Case cases[] = {{0, 0}, {1, NX_ERR_FAILED}, {2, 0}, {3, 0}, {4, NX_ERR_FAILED}, {5, 0}, {6, NX_ERR_FAILED},
                        {-1, NX_ERR_FAILED}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    auto dyes = Dyes(4, 2, 300, 300);
    Configuration config = configtest::Config(dyes, 13, 2, NX_QUALITY_NORMAL, c.format);
    ApiWorld w;
    // Counted after the World exists, so its own blocks are part of the starting number and only
    // those of the configuration can show up as a difference.
    const int64_t live = testhooks::LiveBlocks();
    ASSERT_EQ(NxSetConfiguration(w.world, &config), c.status);
    EXPECT_EQ(w->configured, c.status == 0);
    if (c.status != 0) {
      EXPECT_EQ(configtest::HeldHandles(w.world), 0);
      EXPECT_EQ(testhooks::LiveBlocks(), live);
      // A refused World has no converter, and the checks below would follow a null pointer.
      continue;
    }
    // This stops the test on failure, since the cache check below calls through the converter.
    ASSERT_NE(w->converter, nullptr);
    // Working colour tables for every RGB format, none for KCMY.
    EXPECT_EQ(w->primaryLut != nullptr, c.format != NX_INPUT_KCMY);
    // KCMY input already comes in dye values and needs no colour conversion, so neither the nodes
    // nor the offsets used to interpolate between them are built.
    EXPECT_EQ(w->tetraOffsets != nullptr, c.format != NX_INPUT_KCMY);
    // Whether a cache exists is decided by the converter itself, so the test asks it instead of
    // listing formats again.
    EXPECT_EQ(w->colorCache != nullptr, w->converter->UsesColorCache() == 1);
  }
}

// ---- Bad records -------------------------------------------------------------

TEST(SetConfiguration, BadRecords) {
  // Null pointers and zero resolutions give the exception status, values outside the supported set
  // the failed status. Both columns are kept, although they agree on each row, so that a
  // difference between report and configuration would be caught on its own.
  struct Case {
    const char* name;
    std::function<void(Configuration&)> spoil;
    int32_t status;
    int32_t reportStatus;  // the report refuses exactly what the configuration refuses
  };
  const Case cases[] = {
      {"zero x resolution", [](Configuration& c) { c.inputXRes = 0; }, NX_ERR_EXCEPTION, NX_ERR_EXCEPTION},
      {"zero y resolution", [](Configuration& c) { c.inputYRes = 0; }, NX_ERR_EXCEPTION, NX_ERR_EXCEPTION},
      {"no dye array", [](Configuration& c) { c.dyes = nullptr; }, NX_ERR_EXCEPTION, NX_ERR_EXCEPTION},
      {"three dyes", [](Configuration& c) { c.dyeCount = 3; }, NX_ERR_FAILED, NX_ERR_FAILED},
      {"seven dyes", [](Configuration& c) { c.dyeCount = 7; }, NX_ERR_FAILED, NX_ERR_FAILED},
      {"65535 dyes, no array",
       [](Configuration& c) {
         // The count is wrong and the array is missing. The failed status, and not the exception
         // one, shows that the count is checked before the array is looked at.
         c.dyeCount = 65535;
         c.dyes = nullptr;
       },
       NX_ERR_FAILED, NX_ERR_FAILED},
      {"media 1", [](Configuration& c) { c.mediaType = 1; }, NX_ERR_FAILED, NX_ERR_FAILED},
      {"media -5", [](Configuration& c) { c.mediaType = -5; }, NX_ERR_FAILED, NX_ERR_FAILED},
      {"product -1", [](Configuration& c) { c.productType = -1; }, NX_ERR_FAILED, NX_ERR_FAILED},
      {"product 16", [](Configuration& c) { c.productType = 16; }, NX_ERR_FAILED, NX_ERR_FAILED},
      {"quality -1", [](Configuration& c) { c.printQuality = -1; }, NX_ERR_FAILED, NX_ERR_FAILED},
      {"quality 4", [](Configuration& c) { c.printQuality = 4; }, NX_ERR_FAILED, NX_ERR_FAILED},
      {"format 7", [](Configuration& c) { c.inputFormat = 7; }, NX_ERR_FAILED, NX_ERR_FAILED},
      {"row too wide", [](Configuration& c) { c.maxInputWidth = 40000; }, NX_ERR_FAILED, NX_ERR_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The array has six records while the count is set back to 4, the valid count from which each
    // case is spoiled.
    auto dyes = Dyes(6, 2, 600, 600);
    Configuration config = configtest::Config(dyes, 13, 0, NX_QUALITY_NORMAL, NX_INPUT_RGB24);
    config.dyeCount = 4;
    c.spoil(config);
    ApiWorld w;
    const int64_t live = testhooks::LiveBlocks();
    EXPECT_EQ(NxSetConfiguration(w.world, &config), c.status);
    EXPECT_EQ(w->configured, 0);
    EXPECT_EQ(configtest::HeldHandles(w.world), 0);
    EXPECT_EQ(testhooks::LiveBlocks(), live);
    // The odd starting value shows that a refused report writes 0 and does not just leave the
    // caller's variable alone.
    uint32_t bytes = 77;
    EXPECT_EQ(NxMemoryReq(&bytes, &config), c.reportStatus);
    if (c.reportStatus != 0) {
      EXPECT_EQ(bytes, 0u);
    }
  }
  // Null arguments.
  auto dyes = Dyes(4, 2, 300, 300);
  // Each pointer argument is passed as null in turn, with the other one valid, so each check is
  // reached separately.
  Configuration config = configtest::Config(dyes, 13, 0, 1);
  ApiWorld w;
  uint32_t bytes = 0;
  EXPECT_EQ(NxSetConfiguration(nullptr, &config), NX_ERR_EXCEPTION);
  EXPECT_EQ(NxSetConfiguration(w.world, nullptr), NX_ERR_EXCEPTION);
  EXPECT_EQ(NxMemoryReq(nullptr, &config), NX_ERR_EXCEPTION);
  EXPECT_EQ(NxMemoryReq(&bytes, nullptr), NX_ERR_EXCEPTION);
}

TEST(SetConfiguration, NeedsTheDiagnosticsBlock) {
  auto dyes = Dyes(4, 2, 300, 300);
  Configuration config = configtest::Config(dyes, 13, 0, 1);
  ApiWorld w;
  // The pointer is kept so that it can be put back. The last call then succeeds with the same
  // World and record, which shows that the missing block was the only cause.
  DiagnosticsBlock* diag = w->diagnostics;
  w->diagnostics = nullptr;
  EXPECT_EQ(NxSetConfiguration(w.world, &config), NX_ERR_EXCEPTION);
  // The inner function is called directly too, so the check cannot live in the exported wrapper
  // alone.
  EXPECT_EQ(SetConfiguration(w.world, &config), NX_ERR_EXCEPTION);
  EXPECT_EQ(w->configured, 0);
  EXPECT_EQ(configtest::HeldHandles(w.world), 0);
  w->diagnostics = diag;
  EXPECT_EQ(NxSetConfiguration(w.world, &config), 0);
}

// ---- The unchanged shortcut --------------------------------------------------

struct Snapshot {
  // Holds handles and pointers without owning them. One member is taken from each group that a
  // rebuild replaces: converter, matrix, colour table, row buffers and diffusion rows.
  ColorConverter* converter;
  TableHandle matrix;
  BlockHandle lut, row0, error0;
  Configuration config;
  Snapshot(const World* w)
      : converter(w->converter),
        matrix(w->matrix),
        lut(w->primaryLut),
        row0(w->rowBuffers[0]),
        error0(w->errorRows[0]),
        config(w->config) {}
  // Compares identity for the handles and bytes for the stored record. As the record includes the
  // dye pointer, even storing an otherwise equal record with another dye array would count as a
  // change.
  bool Same(const World* w) const {
    return converter == w->converter && matrix == w->matrix && lut == w->primaryLut && row0 == w->rowBuffers[0] &&
           error0 == w->errorRows[0] && std::memcmp(&config, &w->config, sizeof config) == 0;
  }
};

// The generator's first values after reseeding with 1.
constexpr uint32_t kSeeded[4] = {41, 18467, 6334, 26500};

TEST(SetConfiguration, UnchangedConfigurationKeepsEverything) {
  auto dyes = Dyes(4, 2, 300, 300);
  Configuration config = configtest::Config(dyes, 7, 0, NX_QUALITY_NORMAL, NX_INPUT_RGB24);  // method 1
  ApiWorld w;
  ASSERT_EQ(NxSetConfiguration(w.world, &config), 0);
  // Two draws move the generator to its third value. From here 6334 means it went on undisturbed
  // and 41 means it was reseeded.
  EXPECT_EQ(NextRandom(), kSeeded[0]);
  EXPECT_EQ(NextRandom(), kSeeded[1]);
  // A mark in the converter's running state, which a restart would set back to 0.
  w->converter->ditherToggles[2] = 1;
  const Snapshot snap(w.world);
  const int64_t live = testhooks::LiveBlocks();
  testhooks::ResetTableLoads();

  // The dyes are equal but live in another array, so the shortcut must compare their contents and
  // not the pointer.
  auto again = dyes;
  Configuration same = configtest::Config(again, 7, 0, NX_QUALITY_NORMAL, NX_INPUT_RGB24);
  ASSERT_EQ(NxSetConfiguration(w.world, &same), 0);
  EXPECT_EQ(NextRandom(), kSeeded[2]);  // not reseeded
  EXPECT_TRUE(snap.Same(w.world));
  EXPECT_EQ(w->converter->ditherToggles[2], 1);
  EXPECT_EQ(testhooks::LiveBlocks(), live);
  // Not even the selection table is looked up, so the comparison is made before any table work
  // starts.
  EXPECT_EQ(testhooks::TableLoads(kSelectionTableId), 0u);
}

// Which fields make a configuration new: a changed one reseeds the generator
// and rebuilds; the others keep the earlier tables and stored record.
TEST(SetConfiguration, ComparedAndIgnoredFields) {
  // The rebuilds flag says whether changing this one field is enough to leave the shortcut.
  struct Case {
    const char* name;
    std::function<void(Configuration&, std::vector<DyeDescriptor>&)> change;
    bool rebuilds;
  };
  using C = Configuration&;
  using D = std::vector<DyeDescriptor>&;
  // Dyes are compared by levels and both resolutions, but not by kind or calibration. For the
  // fields marked false, a change made alone is accepted without error and has no effect on the
  // World.
  const Case cases[] = {
      {"inputFormat", [](C c, D) { c.inputFormat = NX_INPUT_RGB_CHUNKY_ROW; }, true},
      {"inputXRes", [](C c, D) { c.inputXRes = 150; }, true},
      {"inputYRes", [](C c, D) { c.inputYRes = 150; }, true},
      {"maxInputWidth", [](C c, D) { c.maxInputWidth = 101; }, true},
      {"halftoning", [](C c, D) { c.halftoning = NX_HALFTONING_SCATTER; }, true},
      {"mediaType", [](C c, D) { c.mediaType = 2; }, true},
      {"productType", [](C c, D) { c.productType = 13; }, true},
      {"printQuality", [](C c, D) { c.printQuality = 3; }, true},
      {"dyeCount", [](C c, D) { c.dyeCount = 1; }, true},
      {"intensity", [](C c, D) { c.intensity = 1; }, true},
      {"grayscale", [](C c, D) { c.grayscale = 1; }, true},
      {"levels of dye 3", [](C, D d) { d[3].levels = 3; }, true},
      {"xRes of dye 1", [](C, D d) { d[1].xRes = 600; }, true},
      {"yRes of dye 2", [](C, D d) { d[2].yRes = 600; }, true},
      {"kind of dye 0", [](C, D d) { d[0].kind = NX_DYE_K_LOW; }, false},
      {"dyeCalibration", [](C, D d) { d[1].dyeCalibration = 1234; }, false},
      {"colorTemperature", [](C c, D) { c.colorTemperature = 2; }, false},
      {"tone", [](C c, D) { c.tone = -1; }, false},
      {"saturation", [](C c, D) { c.saturation = 2; }, false},
      {"gainStep", [](C c, D) { c.gainStep = 1; }, false},
      {"forceGrayPlain", [](C c, D) { c.forceGrayPlain = 1; }, false},
      {"reserved words",
       [](C c, D) {
         // All three reserved words change together, as none of them may count.
         c.reserved6 = 9;
         c.reserved18 = 9;
         c.reserved64 = 9;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto dyes = Dyes(4, 2, 300, 300);
    Configuration config = configtest::Config(dyes, 7, 0, NX_QUALITY_NORMAL, NX_INPUT_RGB24);
    ApiWorld w;
    ASSERT_EQ(NxSetConfiguration(w.world, &config), 0);
    // As above, two draws place the generator so that its next value tells a reseed (41) from none
    // (6334).
    NextRandom();
    NextRandom();
    const Snapshot snap(w.world);

    // The change is made on a copy, so the first dye array keeps the values that were configured.
    auto changedDyes = dyes;
    Configuration changed = config;
    // Copying the record copies only the pointer, so it has to be aimed at the changed dyes, or
    // the dye cases would compare an array with itself.
    changed.dyes = changedDyes.data();
    c.change(changed, changedDyes);
    NxSetConfiguration(w.world, &changed);  // may be refused; the reseed tells
    // The reseed comes before the checks that can refuse. Setting dye 1 to 600 across, for
    // example, breaks the rule of one horizontal resolution for the colours, yet 41 is still
    // expected.
    EXPECT_EQ(NextRandom(), c.rebuilds ? kSeeded[0] : kSeeded[2]);
    // Nothing more is checked for a rebuild, because a refused one leaves the World empty and an
    // accepted one leaves it newly filled.
    if (!c.rebuilds) {
      EXPECT_TRUE(snap.Same(w.world));
      EXPECT_EQ(w->configured, 1);
    }
  }
}

TEST(SetConfiguration, SaturationOnlyChangeKeepsTables) {
  auto dyes = Dyes(4, 2, 300, 300);
  // Media 2 with RGB input, so that working colour nodes exist to be compared.
  Configuration config = configtest::Config(dyes, 13, 2, NX_QUALITY_BEST, NX_INPUT_RGB24);
  ApiWorld w;
  ASSERT_EQ(NxSetConfiguration(w.world, &config), 0);
  void* lut = nullptr;
  ASSERT_EQ(LockBlock(w->primaryLut, &lut), 0);
  // The nodes are copied while the block is locked, to compare by content later: the same handle
  // alone would not reveal a table refilled in place.
  const std::vector<uint8_t> nodes(static_cast<uint8_t*>(lut), static_cast<uint8_t*>(lut) + BlockSize(w->primaryLut));
  UnlockBlock(w->primaryLut);
  const Snapshot snap(w.world);

  config.saturation = 2;
  // The call reports success although the new saturation is not taken up; the stored record still
  // says 0 afterwards.
  ASSERT_EQ(NxSetConfiguration(w.world, &config), 0);
  EXPECT_TRUE(snap.Same(w.world));
  EXPECT_EQ(w->config.saturation, 0);
  ASSERT_EQ(LockBlock(w->primaryLut, &lut), 0);
  EXPECT_EQ(std::memcmp(lut, nodes.data(), nodes.size()), 0);
  UnlockBlock(w->primaryLut);

  // A fresh World with the same saturation does build other nodes.
  ApiWorld fresh;
  // A new World has no earlier configuration to match, so the saturation of 2 reaches the nodes.
  // This shows that the equal bytes above come from the shortcut and not from a setting without
  // effect.
  ASSERT_EQ(NxSetConfiguration(fresh.world, &config), 0);
  ASSERT_EQ(LockBlock(fresh->primaryLut, &lut), 0);
  EXPECT_NE(std::memcmp(lut, nodes.data(), nodes.size()), 0);
  UnlockBlock(fresh->primaryLut);
}

TEST(SetConfiguration, ChangedConfigurationRestartsTheConverter) {
  auto dyes = Dyes(4, 2, 300, 300);
  Configuration config = configtest::Config(dyes, 13, 2, NX_QUALITY_BEST, NX_INPUT_RGB24);
  ApiWorld w;
  ASSERT_EQ(NxSetConfiguration(w.world, &config), 0);
  // Set by hand to stand for a half-finished dither state. Intensity is a compared field, so
  // changing it must bring the toggle back to 0.
  w->converter->ditherToggles[0] = 1;
  config.intensity = -1;
  ASSERT_EQ(NxSetConfiguration(w.world, &config), 0);
  EXPECT_EQ(w->converter->ditherToggles[0], 0);
  EXPECT_EQ(w->config.intensity, -1);
}

// ---- Failures release everything ---------------------------------------------

TEST(SetConfiguration, FailureReleasesEverything) {
  struct Case {
    const char* name;
    std::vector<DyeDescriptor> dyes;
    int32_t product, media, quality, format;
    // An id of 0 means that no table is removed; that row fails through its levels instead.
    uint16_t missing;  // table removed for the attempt
    int32_t status;
  };
  // The missing tables belong to different steps of the set-up, so the failure comes after
  // different amounts of work have been done. The KCMY rows need no colour tables and so reach the
  // matrix without them.
  const Case cases[] = {
      {"matrix 102", Dyes(4, 2, 300, 300), 7, 0, 1, NX_INPUT_KCMY, 102, NX_ERR_SYSTEM},
      {"matrix 100", Dyes(4, 2, 300, 300), 7, 0, 2, NX_INPUT_RGB24, 100, NX_ERR_SYSTEM},
      {"noise 121", Dyes(4, 2, 300, 300), 7, 0, 1, NX_INPUT_RGB24, 121, NX_ERR_SYSTEM},
      {"tone 701", Dyes(4, 2, 300, 300), 7, 0, 1, NX_INPUT_RGB24, 701, NX_ERR_SYSTEM},
      {"pair modes 123", FourDyes(2, 600, 600, 4, 300, 300), 20, 0, 1, NX_INPUT_RGB24, 123, NX_ERR_SYSTEM},
      {"split matrix 104", FourDyes(2, 600, 600, 4, 300, 300), 20, 0, 1, NX_INPUT_KCMY, 104, NX_ERR_SYSTEM},
      {"non-square 150", FourDyes(2, 600, 300, 2, 300, 300), 20, 0, 0, NX_INPUT_RGB24, 150, NX_ERR_SYSTEM},
      {"offsets 122", Dyes(4, 2, 300, 300), 13, 2, 0, NX_INPUT_RGB24, 122, NX_ERR_SYSTEM},
      {"colour table 213", Dyes(4, 2, 300, 300), 7, 2, 0, NX_INPUT_RGB24, 213, NX_ERR_SYSTEM},
      {"second colour table 245", Dyes(6, 2, 600, 300), 12, 0, 0, NX_INPUT_RGB24, 245, NX_ERR_SYSTEM},
      {"selection 900", Dyes(4, 2, 300, 300), 7, 0, 1, NX_INPUT_RGB24, 900, NX_ERR_SYSTEM},
      {"method 8 five levels", Dyes(1, 5, 300, 300), 13, 0, 1, NX_INPUT_RGB24, 0, NX_ERR_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ApiWorld w;
    // Taken before the first configuration, so the final comparison also proves that the earlier
    // tables are gone, not just those of the failed attempt.
    const int64_t live = testhooks::LiveBlocks();
    // Start from a configured World: its tables go first.
    auto first = Dyes(6, 2, 600, 600);
    // A six-dye job holds both colour tables and six row buffers, which gives the failing call a
    // full World to release.
    Configuration previous = configtest::Config(first, 12, 0, NX_QUALITY_BEST, NX_INPUT_RGB24);
    ASSERT_EQ(NxSetConfiguration(w.world, &previous), 0);
    ASSERT_GT(testhooks::LiveBlocks(), live);

    auto dyes = c.dyes;
    Configuration config = configtest::Config(dyes, c.product, c.media, c.quality, c.format);
    // Set only in the row without a missing table. There it selects method 8 on Plain, which does
    // not take the five levels of that dye.
    config.forceGrayPlain = c.missing == 0;
    if (c.missing) testhooks::RemoveTable(c.missing);
    EXPECT_EQ(NxSetConfiguration(w.world, &config), c.status);
    // Restored before the checks, so that the second attempt below and the rows that follow see
    // the full set.
    testhooks::RestoreTables();
    EXPECT_EQ(w->configured, 0);
    EXPECT_EQ(configtest::HeldHandles(w.world), 0);
    EXPECT_EQ(testhooks::LiveBlocks(), live);
    // Applied again with every table present, it succeeds.
    if (c.missing) {
      // The same World and record are used again, so a failed attempt must leave nothing behind
      // that blocks a later one.
      EXPECT_EQ(NxSetConfiguration(w.world, &config), 0);
    }
  }
}

// A selection record naming method 2 (matrix 101 is not shipped) or 9.
TEST(SetConfiguration, UnsupportedMethodsInTheRecord) {
  // The shipped table is used as the base and a single byte is changed, so all other rows stay
  // valid.
  const std::vector<uint8_t> listed = configtest::ListedSelectionTable();
  struct Case {
    uint8_t method;
    int32_t status;
  };
  // Methods 2 and 3 are known but need a table that cannot be found, which is a system error.
  // Method 9 does not exist and is refused as unsupported.
  for (const Case c : {Case{2, NX_ERR_SYSTEM}, Case{9, NX_ERR_FAILED}, Case{3, NX_ERR_SYSTEM}}) {
    std::vector<uint8_t> table = listed;
    // A product takes 216 bytes, a quality 72 and a media column 9. Product 7 is the first block,
    // Normal the second quality and Plain the first column, so the method is at 0 + 72 + 0 + 4 =
    // byte 76.
    table[0 * 216 + 1 * 72 + 0 * 9 + 4] = c.method;  // product 7, Normal, Plain
    testhooks::ReplaceTable(kSelectionTableId, table.data(), static_cast<uint32_t>(table.size()));
    auto dyes = Dyes(4, 2, 300, 300);
    Configuration config = configtest::Config(dyes, 7, 0, NX_QUALITY_NORMAL, NX_INPUT_RGB24);
    ApiWorld w;
    const int64_t live = testhooks::LiveBlocks();
    EXPECT_EQ(NxSetConfiguration(w.world, &config), c.status) << int(c.method);
    EXPECT_EQ(configtest::HeldHandles(w.world), 0);
    EXPECT_EQ(testhooks::LiveBlocks(), live);
    uint32_t bytes = 0;
    // The report reads the same selection row and so has to give the same answer without a World.
    EXPECT_EQ(NxMemoryReq(&bytes, &config), c.status);
    testhooks::RestoreTables();
  }
  // A selection table cut short is unreadable.
  testhooks::ReplaceTable(kSelectionTableId, listed.data(), 2375);
  auto dyes = Dyes(4, 2, 300, 300);
  Configuration config = configtest::Config(dyes, 7, 0, NX_QUALITY_NORMAL);
  ApiWorld w;
  EXPECT_EQ(NxSetConfiguration(w.world, &config), NX_ERR_SYSTEM);
  // Starts at 5, so the 0 below shows that the report also clears its result when the selection
  // table cannot be read.
  uint32_t bytes = 5;
  EXPECT_EQ(NxMemoryReq(&bytes, &config), NX_ERR_SYSTEM);
  EXPECT_EQ(bytes, 0u);
  testhooks::RestoreTables();
}

// Every allocation of an RGB six-dye set-up fails in turn.
TEST(SetConfiguration, AllocationFailuresReleaseEverything) {
  int failures = 0;
  // Each round lets n allocations succeed and makes the next one fail. The first round that
  // succeeds has passed the last allocation, and the loop ends there; 200 only bounds it.
  for (int64_t n = 0; n < 200; ++n) {
    // Built before the failure is armed, so the World's own allocations always go through.
    ApiWorld w;
    const int64_t live = testhooks::LiveBlocks();
    auto dyes = Dyes(6, 2, 600, 600);
    Configuration config = configtest::Config(dyes, 12, 0, NX_QUALITY_BEST, NX_INPUT_RGB24);
    testhooks::FailAllocationAfter(n);
    const int32_t status = NxSetConfiguration(w.world, &config);
    // Switched off straight after the call, so that neither the checks nor the next World run into
    // it.
    testhooks::FailAllocationAfter(-1);
    if (status == 0) break;
    ++failures;
    EXPECT_EQ(status, NX_ERR_MEMORY) << n;
    EXPECT_EQ(w->configured, 0);
    EXPECT_EQ(configtest::HeldHandles(w.world), 0) << n;
    EXPECT_EQ(testhooks::LiveBlocks(), live) << n;
  }
  // Row buffers and diffusion rows at least; the working tables add more.
  EXPECT_GE(failures, 18);
  // Staying below 200 proves that the loop ended with a successful set-up and did not merely run
  // out of rounds.
  EXPECT_LT(failures, 200);
}

// ---- Memory counts -------------------------------------------------------------

TEST(MemoryReq, ListedCounts) {
  // The count is written as a sum of its parts, starting with the row buffers: 100 pixels at 600 /
  // 300 = 2 samples make 200 bytes for one dye, and four dyes at one sample make 400.
  struct Case {
    const char* name;
    std::vector<DyeDescriptor> dyes;
    int32_t quality, format;
    uint32_t count;
  };
  const Case cases[] = {
      {"one dye, Draft, method 0", Dyes(1, 2, 600, 600), NX_QUALITY_DRAFT, NX_INPUT_RGB24, 200 + 517},
      {"the same, palette input", Dyes(1, 2, 600, 600), NX_QUALITY_DRAFT, NX_INPUT_RGB_INDEX8, 200 + 517 + 1024},
      {"four dyes, Normal, method 1", Dyes(4, 2, 300, 300), NX_QUALITY_NORMAL, NX_INPUT_RGB24,
       400 + 16389 + 1536 + 204 + 612},
  };
  // The totals as plain numbers. Checking each sum against them catches a slip in either: 717 +
  // 1024 for the palette is 1741, and the five parts of the last row add up to 19141.
  const uint32_t listed[] = {717, 1741, 19141};
  for (size_t i = 0; i < 3; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.count, listed[i]);
    auto dyes = c.dyes;
    Configuration config = configtest::Config(dyes, 7, 0, c.quality, c.format, 300, 100);
    uint32_t bytes = 0;
    ASSERT_EQ(NxMemoryReq(&bytes, &config), 0);
    EXPECT_EQ(bytes, c.count);
    // The exported and the inner function are both asked and must give the same count.
    EXPECT_EQ(MemoryReq(&bytes, &config), 0);
    EXPECT_EQ(bytes, c.count);

    // The configuration applied holds exactly what was counted, and its
    // own allocating walk counts the same.
    ApiWorld w;
    ASSERT_EQ(NxSetConfiguration(w.world, &config), 0);
    EXPECT_EQ(configtest::HeldReportedBytes(w.world), c.count);
    // The walk fills a copy of the World, so the handles in the configured World itself are not
    // overwritten.
    World copy = *w.world;
    uint32_t walked = 0;
    ASSERT_EQ(LoadTables(&copy, &config, &walked, 0), 0);
    EXPECT_EQ(walked, c.count);
  }
}

TEST(MemoryReq, NeverWritesTheRecordAndTouchesNoWorld) {
  // Product 12 with one dye on Plain with forceGrayPlain: applying it would
  // rewrite productType and grayscale; the report counts it as it would be
  // applied (product 10, method 8 from the override) and leaves it as it stands.
  auto dyes = Dyes(1, 2, 600, 600);
  Configuration config = configtest::Config(dyes, 12, 0, NX_QUALITY_NORMAL, NX_INPUT_RGB24);
  config.forceGrayPlain = 1;
  const Configuration before = config;
  // The dyes are copied separately, because the record only holds a pointer to them and comparing
  // it would not notice a changed dye.
  const auto dyesBefore = dyes;
  const int64_t live = testhooks::LiveBlocks();
  testhooks::ResetTableLoads();
  // The first value after seeding is noted and the seed set again, so the draw after the report
  // must give that value once more.
  SeedRandom(7);
  const uint32_t first = NextRandom();
  SeedRandom(7);
  uint32_t bytes = 0;
  EXPECT_EQ(NxMemoryReq(&bytes, &config), 0);
  EXPECT_EQ(NextRandom(), first);  // the report does not reseed the generator
  // 100 pixels at two samples make 200 bytes of row buffer, the same total as the one-dye Draft
  // job counted above.
  EXPECT_EQ(bytes, 200u + 517u);
  EXPECT_EQ(std::memcmp(&config, &before, sizeof config), 0);
  EXPECT_EQ(std::memcmp(dyes.data(), dyesBefore.data(), sizeof(DyeDescriptor)), 0);
  EXPECT_EQ(testhooks::LiveBlocks(), live);  // whatever the check loaded is released
}

TEST(MemoryReq, ThreeDyes) {
  auto dyes = Dyes(3, 2, 300, 300);
  Configuration config = configtest::Config(dyes, 7, 0, NX_QUALITY_NORMAL);
  // A value that cannot be mistaken for a result; the refused report has to replace it with 0.
  uint32_t bytes = 12345;
  EXPECT_EQ(NxMemoryReq(&bytes, &config), NX_ERR_FAILED);
  EXPECT_EQ(bytes, 0u);
}

// ---- Configuration dump --------------------------------------------------------

TEST(SetConfiguration, DumpForNewAndRefusedConfigurationsNotForUnchanged) {
  // mkdtemp replaces the trailing X characters in place, so this has to be a writable array and
  // not a pointer to a literal.
  char dir[] = "/tmp/tarvisk_config_dumpXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/dump.cfg";
  // Gives -1 when the file cannot be read, so a missing dump fails the check for more than 0
  // bytes.
  auto size = [&] {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1L;
  };
  {
    ApiWorld w;
    // The test opens the dump file and sets the switch itself; both belong to the diagnostics
    // block of this World.
    w->diagnostics->dumpFile = FileOpen(path.c_str(), kFileReadWrite, 1);
    ASSERT_NE(w->diagnostics->dumpFile, 0);
    w->diagnostics->configDumpOn = 1;

    auto dyes = Dyes(4, 2, 300, 300);
    Configuration config = configtest::Config(dyes, 7, 0, NX_QUALITY_NORMAL);
    ASSERT_EQ(NxSetConfiguration(w.world, &config), 0);
    // Measured while the file is still open, so the dump must have reached the file by the time
    // the call returns.
    const long one = size();
    EXPECT_GT(one, 0);
    ASSERT_EQ(NxSetConfiguration(w.world, &config), 0);  // unchanged: no dump
    EXPECT_EQ(size(), one);
    // The changed count makes the record new, so it is dumped before it is refused and the file
    // grows, unlike after the unchanged call.
    config.dyeCount = 3;  // refused, still dumped
    ASSERT_EQ(NxSetConfiguration(w.world, &config), NX_ERR_FAILED);
    EXPECT_GT(size(), one);
  }
  // The file has to go first, as rmdir removes only an empty directory. By now the World has gone
  // out of scope.
  std::remove(path.c_str());
  rmdir(dir);
}

}  // namespace
