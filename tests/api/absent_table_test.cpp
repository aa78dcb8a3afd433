// A plane whose kernel needs a table the configuration did not load: the
// band answers a failure instead of leaving the plane blank with success.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "common/test_host.h"

namespace {

using testhost::Dye;

std::vector<DyeDescriptor> Set(size_t count, uint16_t levels, uint16_t res) {
  const int32_t kinds[] = {NX_DYE_K_HIGH, NX_DYE_C_HIGH, NX_DYE_C_LOW, NX_DYE_M_HIGH, NX_DYE_M_LOW, NX_DYE_Y_HIGH};
  const int32_t fourKinds[] = {NX_DYE_K_HIGH, NX_DYE_C_HIGH, NX_DYE_M_HIGH, NX_DYE_Y_HIGH};
  std::vector<DyeDescriptor> dyes;
  for (size_t i = 0; i < count; ++i) dyes.push_back(Dye(count == 6 ? kinds[i] : fourKinds[i], levels, res, res));
  return dyes;
}

TEST(AbsentTable, APlaneWhoseKernelLacksItsTableFailsTheBand) {
  struct Case {
    const char* name;
    int32_t product, quality;
    std::vector<DyeDescriptor> dyes;
    // What the host's output rows say of the dyes, against the configuration.
    std::function<void(testhost::OutputLayout&)> raster;
    int32_t status;
  };
  const auto asConfigured = [](testhost::OutputLayout&) {};
  // Black claimed at 4 levels: its plane needs a tone table, which a
  // two-level configuration does not load; the row gets the second buffer.
  const auto blackAtFourLevels = [](testhost::OutputLayout& layout) {
    layout.dyes[0].levels = 4;
    layout.bufferBytes.insert(layout.bufferBytes.begin() + 1, layout.bufferBytes[0]);
  };
  const Case cases[] = {
      {"matrix method, as configured", 7, NX_QUALITY_DRAFT, Set(4, 2, 300), asConfigured, 0},
      {"matrix method, two-level black printed at 4 levels", 7, NX_QUALITY_DRAFT, Set(4, 2, 300), blackAtFourLevels,
       NX_ERR_FAILED},
      {"six-dye diffusion, as configured", 12, NX_QUALITY_NORMAL, Set(6, 2, 600), asConfigured, 0},
      {"six-dye diffusion, black printed at 4 levels", 12, NX_QUALITY_NORMAL, Set(6, 2, 600), blackAtFourLevels,
       NX_ERR_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testhost::JobSetup setup = testhost::MakeSetup(c.product, 0, c.quality, NX_INPUT_RGB24, 300, 64, c.dyes);
    testhost::Host host;
    host.rows.push_back(testhost::Rgb24Row(std::vector<uint8_t>(64 * 3, 0), 0, 64));  // solid black
    testhost::Job job(host);
    ASSERT_EQ(job.Configure(setup), 0);
    c.raster(host.layout);
    ASSERT_EQ(job.StartJob(), 0);
    ASSERT_EQ(job.StartPage(), 0);
    EXPECT_EQ(job.Band(1), c.status);
    if (c.status == 0) {
      ASSERT_FALSE(host.output.empty());
      bool inked = false;
      for (uint8_t b : host.output[0].buffers[0].bytes) inked = inked || b != 0;
      EXPECT_TRUE(inked) << "the black plane prints";
    } else {
      EXPECT_TRUE(host.output.empty()) << "a row that fails is not handed back";
    }
  }
}

}  // namespace
