// Every halftone method a configuration reaches, with one, four and six dyes,
// every input format and doubled black rows, through the exports and the
// shared test host: pages print, flat two-level tints come out at their
// level (error rows carry on through doubled rows and band boundaries), no
// band allocates, and ending the job leaves no block behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/world.h"
#include "common/test_host.h"
#include "platform/platform.h"

namespace {

using testhost::Dye;
using testhost::Host;
using testhost::Step;

enum Set { One, Four, Six };

struct MethodCase {
  const char* name;
  int32_t product, media, quality, halftoning, forceGray;
  int32_t format;
  Set set;
  uint16_t kLevels, cLevels, kRes, cRes, cYRes;
  int32_t method;      // the method the configuration must select
  bool checkCoverage;  // two-level planes diffused through a linear tone table
};

constexpr int32_t K = NX_INPUT_KCMY, RGB = NX_INPUT_RGB24, PLANAR = NX_INPUT_RGB_CHUNKY_ROW,
                  INDEX = NX_INPUT_RGB_INDEX8;

const MethodCase kCases[] = {
    {"m0 four dyes", 7, 0, 2, 0, 0, K, Four, 2, 2, 300, 300, 300, 0, false},
    {"m1 one dye", 7, 0, 1, 0, 0, K, One, 2, 2, 300, 300, 300, 1, true},
    {"m1 doubled black", 7, 0, 1, 0, 0, K, Four, 2, 2, 600, 300, 300, 1, true},
    {"m1 rgb24", 7, 0, 1, 0, 0, RGB, Four, 2, 2, 300, 300, 300, 1, false},
    {"m4 multi-level colours", 8, 0, 0, 0, 0, K, Four, 2, 4, 600, 600, 600, 4, false},
    {"m4 planar", 8, 0, 0, 0, 0, PLANAR, Four, 2, 2, 600, 600, 600, 4, false},
    {"m5 four dyes", 22, 2, 1, 0, 0, K, Four, 2, 2, 300, 300, 300, 5, true},
    {"m5 doubled black", 22, 2, 1, 0, 0, K, Four, 2, 2, 600, 300, 300, 5, true},
    {"m5 one dye index8", 22, 2, 1, 0, 0, INDEX, One, 2, 2, 300, 300, 300, 5, false},
    {"m5 six dyes", 12, 0, 1, 0, 0, RGB, Six, 2, 2, 600, 600, 300, 5, false},
    {"m6 six dyes planar", 12, 0, 0, 0, 0, PLANAR, Six, 2, 2, 600, 600, 300, 6, false},
    {"m6 four dyes", 17, 0, 0, 0, 0, K, Four, 2, 4, 300, 300, 300, 6, false},
    {"m7 index8", 18, 0, 1, 2, 0, INDEX, Four, 2, 2, 300, 300, 300, 7, false},
    {"m8 rgb24", 7, 0, 1, 0, 1, RGB, Four, 2, 2, 300, 300, 300, 8, false},
    {"split resolution", 20, 0, 1, 0, 0, K, Four, 2, 4, 600, 300, 300, 5, false},
};

constexpr uint16_t kWidth = 64;
constexpr int kRows = 48;
constexpr uint8_t kTint = 96;  // ink level of the flat KCMY tint

std::vector<DyeDescriptor> DyesOf(const MethodCase& c) {
  auto colour = [&](int32_t kind) { return Dye(kind, c.cLevels, c.cRes, c.cYRes); };
  std::vector<DyeDescriptor> dyes = {Dye(NX_DYE_K_HIGH, c.kLevels, c.kRes, c.set == Six ? 300 : c.kRes)};
  if (c.set == One) return dyes;
  dyes.push_back(colour(NX_DYE_C_HIGH));
  dyes.push_back(colour(NX_DYE_M_HIGH));
  if (c.set == Six) {
    dyes.push_back(colour(NX_DYE_C_LOW));
    dyes.push_back(colour(NX_DYE_M_LOW));
  }
  dyes.push_back(colour(NX_DYE_Y_HIGH));
  return dyes;
}

// A page of rows: a flat tint for KCMY input, a colour ramp otherwise, with a
// white row now and then.
void FillRows(const MethodCase& c, uint16_t kRatio, Host& host) {
  for (int i = 0; i < 256; ++i) {
    const uint32_t r = i, g = (i * 3) & 0xFF, b = 255 - i;
    host.palette[i] = static_cast<int32_t>(i == 255 ? 0xFFFFFF00u : (r << 8) | (g << 16) | (b << 24));
  }
  for (int y = 0; y < kRows; ++y) {
    const bool white = !c.checkCoverage && y % 11 == 5;
    if (c.format == K) {
      const uint8_t v = white ? 0 : kTint;
      host.rows.push_back(testhost::KcmyRow(std::vector<uint8_t>(kWidth * kRatio, v), std::vector<uint8_t>(kWidth, v),
                                            std::vector<uint8_t>(kWidth, v), std::vector<uint8_t>(kWidth, v)));
      continue;
    }
    std::vector<uint8_t> r(kWidth), g(kWidth), b(kWidth), rgb(kWidth * 3), index(kWidth);
    for (int x = 0; x < kWidth; ++x) {
      r[x] = white ? 255 : static_cast<uint8_t>(x * 4);
      g[x] = white ? 255 : static_cast<uint8_t>(200 - y * 2);
      b[x] = white ? 255 : static_cast<uint8_t>(x * 2 + y);
      rgb[3 * x] = r[x], rgb[3 * x + 1] = g[x], rgb[3 * x + 2] = b[x];
      index[x] = white ? 255 : static_cast<uint8_t>(x * 3 + y);
    }
    if (c.format == RGB) host.rows.push_back(testhost::Rgb24Row(rgb, 0, kWidth));
    if (c.format == PLANAR) host.rows.push_back(testhost::ChunkyRow(r, g, b, 0, kWidth));
    if (c.format == INDEX) host.rows.push_back(testhost::Index8Row(index, 0, kWidth));
  }
}

TEST(Methods, EveryMethodPrintsAllocatesNothingAndLeavesNoBlock) {
  for (const MethodCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const int64_t liveBefore = tarvisk::testhooks::LiveBlocks();
    {
      Host host;
      testhost::JobSetup setup =
          testhost::MakeSetup(c.product, c.media, c.quality, c.format, 300, kWidth, DyesOf(c));
      setup.config.halftoning = c.halftoning;
      setup.config.forceGrayPlain = c.forceGray;
      FillRows(c, static_cast<uint16_t>(c.kRes / 300), host);
      testhost::Job job(host);
      ASSERT_EQ(job.Configure(setup), 0);
      ASSERT_EQ(job.world()->halftoneMethod, c.method);
      ASSERT_EQ(job.StartJob(), 0);
      ASSERT_EQ(job.StartPage(), 0);
      host.Reserve(size_t(kRows) * 2);
      ASSERT_EQ(job.Band(1), 0);  // the host sizes its output record on the first row

      // The rest of the page in bands of 7 rows, counting allocations.
      const uint64_t blocks = tarvisk::testhooks::BlockAllocations();
      for (int done = 1; done < kRows; done += 7)
        ASSERT_EQ(job.Band(static_cast<uint32_t>(std::min(7, kRows - done))), 0);
      EXPECT_EQ(tarvisk::testhooks::BlockAllocations(), blocks) << "no band allocates a block";
      ASSERT_EQ(job.EndPage(), 0);
      EXPECT_TRUE(host.problems.empty()) << host.problems.front();

      // Every dye prints, and flat two-level tints come out at their level.
      size_t buffer = 0;
      for (const DyeDescriptor& dye : setup.dyes) {
        const bool doubled = dye.yRes > host.layout.rowResolution;
        const int buffers = 1 + ((dye.levels > 2 || doubled) ? 1 : 0) + (dye.levels == 8 ? 1 : 0);
        uint64_t dots = 0, positions = 0;
        for (const auto& row : host.output)
          for (int k = 0; k < buffers; ++k) {
            const auto& bytes = row.buffers[buffer + k].bytes;
            for (uint8_t v : bytes) dots += __builtin_popcount(v);
            positions += bytes.size() * 8;
          }
        if (dye.kind != NX_DYE_K_HIGH || job.world()->blackPlaneFlag) {
          EXPECT_GT(dots, 0u) << "dye kind " << dye.kind;
        }
        if (c.checkCoverage && dye.levels == 2) {
          EXPECT_NEAR(double(dots) / positions, kTint / 255.0, 0.015) << "dye kind " << dye.kind;
        }
        buffer += buffers;
      }
    }
    EXPECT_EQ(tarvisk::testhooks::LiveBlocks(), liveBefore) << "ending the job frees every block";
  }
}

}  // namespace
