// Rows whose width is not a whole number of 8-sample groups print up to their
// last sample in every method family, and a host that hands over no buffer
// for a dye's row gets the guard's status instead of a write through null.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/world.h"
#include "common/test_host.h"

namespace {

using testhost::Dye;
using testhost::Host;
using testhost::Step;

constexpr uint16_t kWidth = 21;  // two whole groups and five samples

struct EdgeCase {
  const char* name;
  int32_t product, media, quality;
  uint16_t xRes;
};

// Full ink to the last sample: the last partial group prints (threshold
// matrices set every bit of 255; error diffusion at full ink prints nearly
// every sample) and nothing is set outside the reported ranges.
TEST(RowEdges, PartialLastGroupPrintsInEveryFamily) {
  const EdgeCase cases[] = {
      {"method 0", 7, 0, 2, 300},
      {"method 1", 7, 0, 1, 300},
      {"method 4", 8, 0, 0, 600},
      {"method 5", 17, 0, 1, 300},
      {"method 6", 17, 0, 0, 300},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Host host;
    std::vector<DyeDescriptor> dyes;
    for (int32_t kind : {NX_DYE_K_HIGH, NX_DYE_C_HIGH, NX_DYE_M_HIGH, NX_DYE_Y_HIGH}) dyes.push_back(Dye(kind, 2, c.xRes, c.xRes));
    testhost::JobSetup setup = testhost::MakeSetup(c.product, c.media, c.quality, NX_INPUT_KCMY, 300, kWidth, dyes);
    const int ratio = c.xRes / 300;
    const int rows = 8;
    for (int r = 0; r < rows; ++r)
      host.rows.push_back(testhost::KcmyRow(std::vector<uint8_t>(kWidth * ratio, 255), std::vector<uint8_t>(kWidth, 255),
                                            std::vector<uint8_t>(kWidth, 255), std::vector<uint8_t>(kWidth, 255)));
    ASSERT_EQ(testhost::RunJob(host, setup, {{{Step::Band, uint32_t(rows)}}}), 0);
    EXPECT_TRUE(host.problems.empty()) << host.problems.front();
    ASSERT_FALSE(host.output.empty());
    // Dots among the last five samples of the black row, over all rows.
    const int lastDots = kWidth * ratio;
    int printed = 0;
    for (const auto& row : host.output) {
      const auto& bytes = row.buffers[0].bytes;
      for (int x = lastDots - 5 * ratio; x < lastDots; ++x) printed += (bytes[x / 8] >> (7 - x % 8)) & 1;
    }
    EXPECT_GT(printed, int(host.output.size()) * 5 * ratio / 2) << "the last partial group prints";
  }
}

struct NullBufferHost {
  std::vector<uint8_t> ink = std::vector<uint8_t>(16, 200);
  DyeDescriptor dye = Dye(NX_DYE_K_HIGH, 2, 300, 300);
  OutputBuffer buffer{};
  OutputRaster raster{};
};

TEST(RowEdges, NullOutputBufferIsAnsweredWithTheGuardStatus) {
  static NullBufferHost host;
  host.raster.dyes = &host.dye;
  host.raster.buffers = &host.buffer;
  host.raster.dyeCount = 1;
  host.raster.rowResolution = 300;
  HTCB callbacks{};
  callbacks.QueryRelease = [](void*) -> int32_t { return 0; };
  callbacks.GetKCMYInput = [](KCMYInput* record, void*) -> int32_t {
    std::memset(record, 0, sizeof *record);
    for (auto& plane : record->planes) {
      plane.data = host.ink.data();
      plane.width = 16;
      plane.stride = 1;
    }
    record->planes[0].count = 16;
    return 0;
  };
  callbacks.GetOutputRaster = [](OutputRaster** raster, void*) -> int32_t {
    *raster = &host.raster;
    return 0;
  };
  callbacks.PutOutputRaster = [](OutputRaster*, void*) -> int32_t { return 0; };

  testhost::JobSetup setup = testhost::MakeSetup(7, 0, 2, NX_INPUT_KCMY, 300, 16, {host.dye});
  WorldHandle handle = nullptr;
  World* world = nullptr;
  ASSERT_EQ(NxInitWorld(&handle, &world), 0);
  ASSERT_EQ(NxSetHTCB(world, &callbacks), 0);
  ASSERT_EQ(NxSetConfiguration(world, setup.Record()), 0);
  ASSERT_EQ(NxStartJob(world), 0);
  ASSERT_EQ(NxStartPage(world), 0);
  EXPECT_EQ(NxHalfToneBand(world, 1, nullptr), NX_ERR_EXCEPTION);
  EXPECT_EQ(NxEndJob(world), 0);
  NxDeinitWorld(&handle);
}

}  // namespace

namespace {

// Threshold-matrix methods reached with multi-level dyes (Draft's method 0,
// and method 7 through Pattern on product 18) print every dye through the
// gray tone tables instead of leaving it blank.
TEST(MatrixMethods, MultiLevelDyesPrint) {
  struct Case {
    int32_t product, quality, halftoning;
    uint16_t levels;
  };
  const Case cases[] = {{8, 2, 0, 4}, {8, 2, 0, 3}, {18, 1, 2, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "product " << c.product << " levels " << c.levels);
    Host host;
    std::vector<DyeDescriptor> dyes;
    for (int32_t kind : {NX_DYE_K_HIGH, NX_DYE_C_HIGH, NX_DYE_M_HIGH, NX_DYE_Y_HIGH})
      dyes.push_back(Dye(kind, c.levels, 300, 300));
    testhost::JobSetup setup = testhost::MakeSetup(c.product, 0, c.quality, NX_INPUT_KCMY, 300, 64, dyes);
    setup.config.halftoning = c.halftoning;
    for (int r = 0; r < 8; ++r) {
      std::vector<uint8_t> ramp(64);
      for (int x = 0; x < 64; ++x) ramp[x] = static_cast<uint8_t>(x * 4);
      host.rows.push_back(testhost::KcmyRow(ramp, ramp, ramp, ramp));
    }
    ASSERT_EQ(testhost::RunJob(host, setup, {{{Step::Band, 8}}}), 0);
    EXPECT_TRUE(host.problems.empty()) << host.problems.front();
    // Every dye sets bits in both of its bit planes somewhere on the ramp.
    for (size_t buffer = 0; buffer < 8; ++buffer) {
      int bits = 0;
      for (const auto& row : host.output)
        for (uint8_t b : row.buffers[buffer].bytes) bits += __builtin_popcount(b);
      EXPECT_GT(bits, 0) << "buffer " << buffer;
    }
  }
}

}  // namespace

namespace {

// Multi-level dyes twice as wide as tall in method 1 (product 13, Normal),
// listed by the host with yellow first.  Each plane takes the contone row of
// its position, so yellow's plane would halftone the black row (at black
// resolution, wider than yellow's error row; found by fuzzing) and print
// black's amounts in yellow ink: such a set-up is refused with its reason,
// and nothing is halftoned.
TEST(RowEdges, FourDyesListedOutOfOrderAreRefused) {
  Host host;
  std::vector<DyeDescriptor> dyes = {Dye(NX_DYE_Y_HIGH, 3, 600, 300), Dye(NX_DYE_C_HIGH, 3, 600, 300),
                                     Dye(NX_DYE_M_HIGH, 3, 600, 300), Dye(NX_DYE_K_HIGH, 2, 1200, 600)};
  testhost::JobSetup setup = testhost::MakeSetup(13, 0, 1, NX_INPUT_KCMY, 300, 45, dyes);
  NxRefusal why{};
  EXPECT_EQ(NxExplainConfiguration(setup.Record(), &why), NX_ERR_FAILED);
  EXPECT_STREQ(why.field, "dyes[0].kind");
  testhost::Job job(host);
  EXPECT_EQ(job.Configure(setup), NX_ERR_FAILED);
}

}  // namespace
