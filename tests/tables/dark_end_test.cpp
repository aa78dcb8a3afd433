// RGB black prints full black.  A channel value of 0 or 1 still takes one
// eighth of the node at 15, so black at RGB 0 is floor((7 * node(0,0,0) +
// node(1,1,1)) / 8) per ink: full only when both nodes carry 255.  Checked
// three ways: on the bytes of every colour table, through the exports on every
// product, media and quality that prints a black plane (the black contone the
// converters make, read from the World's colorant row while the row is
// locked), and as a one-pixel black line under the threshold matrices.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/world.h"
#include "common/test_host.h"
#include "platform/platform.h"
#include "table_bytes.h"

namespace {

using testhost::Dye;
using testhost::Host;
using Bytes = std::vector<uint8_t>;

using tabletest::TableBytes;

constexpr int kNodeBytes = 17 * 17 * 17 * 4;
int NodeAt(int r, int g, int b) { return 4 * (r * 289 + g * 17 + b); }

// Colour table identifiers named by the selection table (table 900) for
// media that print a black plane (record byte 3 set), and those for media
// that print none.
struct Named {
  std::set<int> black, blackless;
};
Named NamedTables() {
  const Bytes selection = TableBytes(900);
  Named named;
  for (size_t r = 0; r + 9 <= selection.size(); r += 9)
    if (selection[r] != 0) (selection[r + 3] ? named.black : named.blackless).insert(200 + selection[r]);
  return named;
}

TEST(DarkEnd, EveryColourTableWithBlackCarriesFullBlackOnNodesZeroAndOne) {
  const Named named = NamedTables();
  ASSERT_GT(named.black.size(), 40u);
  int checked = 0;
  for (int id = 200; id < 400; ++id) {
    const Bytes t = TableBytes(static_cast<uint16_t>(id));
    if (t.size() < size_t(kNodeBytes) || named.blackless.count(id)) continue;
    SCOPED_TRACE(testing::Message() << "table " << id);
    // Each node of the darkest cell, so that every grid line through it can
    // run either way.
    for (int n = 0; n < 8; ++n) EXPECT_EQ(t[NodeAt(n >> 2, (n >> 1) & 1, n & 1)], 255) << "corner node " << n;
    ++checked;
  }
  EXPECT_GT(checked, 70);
}

// ---- Through the exports -------------------------------------------------------------
constexpr uint16_t kInputRes = 300;

// The eight colours whose channels are each 0 or 1.
std::vector<uint8_t> DarkCorner() {
  std::vector<uint8_t> rgb;
  for (int n = 0; n < 8; ++n) {
    rgb.push_back(static_cast<uint8_t>(n >> 2));
    rgb.push_back(static_cast<uint8_t>((n >> 1) & 1));
    rgb.push_back(static_cast<uint8_t>(n & 1));
  }
  return rgb;
}

struct Converted {
  int32_t status = 0;
  int16_t colorTable = 0, grayCurve = 0;
  std::vector<uint8_t> black;  // black contone of the first output row
  std::string trouble;
};

// Converts a row of the eight dark colours (RGB 24 input, 300 dpi) with the
// dye set given, black first; the black contone is taken while the row is
// locked.
Converted ConvertDarkCorner(int32_t product, int32_t media, int32_t quality, std::vector<DyeDescriptor> dyes) {
  const std::vector<uint8_t> rgb = DarkCorner();
  const uint16_t width = static_cast<uint16_t>(rgb.size() / 3);
  Host host;
  testhost::JobSetup setup = testhost::MakeSetup(product, media, quality, NX_INPUT_RGB24, kInputRes, width, dyes);
  testhost::Job job(host);
  Converted out;
  out.status = job.Configure(setup);
  if (out.status != 0) return out;
  World* world = job.world();
  out.colorTable = world->colorTableId;
  out.grayCurve = world->grayCurveId;
  for (int y = 0; y < 2; ++y) host.rows.push_back(testhost::Rgb24Row(rgb, 0, width));
  host.release = [&](uint32_t) {
    if (out.black.empty()) {
      const tarvisk::ColorantRow& row = world->colorantRows[0];
      out.black.assign(row.buffer, row.buffer + row.start + row.count);
      if (row.start != 0) out.trouble = "the dark row does not start at its first sample";
    }
    return 0;
  };
  if (job.StartJob() != 0 || job.StartPage() != 0 || job.Band(2) != 0 || job.EndPage() != 0)
    out.trouble = "a band failed";
  else if (!host.problems.empty())
    out.trouble = host.problems.front();
  return out;
}

constexpr int32_t kProducts[] = {7, 8, 9, 10, 11, 12, 13, 17, 18, 19, 20, 21, 22};
constexpr int32_t kSixDyeProduct = 12;
constexpr int32_t kLastMedia = 18;
constexpr int32_t kQualities = 3;  // Best, Normal, Draft

TEST(DarkEnd, RgbZeroAndOneConvertToFullBlackOnEveryTableThatPrintsBlack) {
  const Named named = NamedTables();
  std::set<int> colourTables, grayCurves;
  for (int32_t product : kProducts)
    for (int32_t media = 0; media <= kLastMedia; ++media)
      for (int32_t quality = 0; quality < kQualities; ++quality) {
        const std::vector<DyeDescriptor> sets[] = {product == kSixDyeProduct
                                                       ? testhost::DyeSet(6, 2, 600, 300, 2, 600, 300)
                                                       : testhost::DyeSet(4, 2, 300, 300, 2, 300, 300),
                                                   {Dye(NX_DYE_K_HIGH, 2, 300, 300)}};
        for (const std::vector<DyeDescriptor>& dyes : sets) {
          const Converted c = ConvertDarkCorner(product, media, quality, dyes);
          if (c.status != 0) continue;
          const bool gray = dyes.size() == 1;
          SCOPED_TRACE(testing::Message() << "product " << product << " media " << media << " quality " << quality
                                          << (gray ? ", black only, gray curve " : ", colour table ")
                                          << (gray ? c.grayCurve : c.colorTable));
          ASSERT_TRUE(c.trouble.empty()) << c.trouble;
          // A table for media without black leaves the black plane blank.
          if (!gray && named.blackless.count(c.colorTable)) continue;
          (gray ? grayCurves : colourTables).insert(gray ? c.grayCurve : c.colorTable);
          // RGB converts one contone sample per input pixel: RGB 0 0 0,
          // 0 0 1, 0 1 0, ... 1 1 1.
          EXPECT_EQ(c.black, std::vector<uint8_t>(8, 255));
        }
      }
  // Every table with a black plane that a selection record names was
  // converted through, and every designed gray curve.
  EXPECT_EQ(colourTables, named.black);
  for (int id = 651; id <= 665; ++id) EXPECT_TRUE(grayCurves.count(id)) << "gray curve " << id << " not reached";
}

// ---- A one-pixel black line under the threshold matrices --------------------------------
struct LineCase {
  const char* name;
  int32_t product, media, quality, halftoning, forceGrayPlain;
  std::vector<DyeDescriptor> dyes;
};

constexpr uint16_t kLineWidth = 99;  // the line is the last pixel
constexpr int kLineRows = 8;

// Output rows (of every dye's buffers together) on which the last input pixel
// printed no dot at all; -1 when the set-up is refused or a band failed.
int RowsMissingTheLine(const LineCase& c) {
  std::vector<uint8_t> rgb(3 * kLineWidth, 255);
  rgb[3 * (kLineWidth - 1)] = rgb[3 * (kLineWidth - 1) + 1] = rgb[3 * (kLineWidth - 1) + 2] = 0;
  Host host;
  testhost::JobSetup setup =
      testhost::MakeSetup(c.product, c.media, c.quality, NX_INPUT_RGB24, kInputRes, kLineWidth, c.dyes);
  setup.config.halftoning = c.halftoning;
  setup.config.forceGrayPlain = c.forceGrayPlain;
  testhost::Job job(host);
  if (job.Configure(setup) != 0) return -1;
  for (int y = 0; y < kLineRows; ++y) host.rows.push_back(testhost::Rgb24Row(rgb, 0, kLineWidth));
  if (job.StartJob() != 0 || job.StartPage() != 0 || job.Band(kLineRows) != 0 || job.EndPage() != 0) return -1;
  if (!host.problems.empty() || host.output.empty()) return -1;
  int missing = 0;
  for (const testhost::CapturedRow& row : host.output) {
    bool inked = false;
    size_t buffer = 0;
    for (const DyeDescriptor& dye : host.layout.dyes) {
      const int buffers =
          1 + (dye.levels > 2 || dye.yRes > host.layout.rowResolution ? 1 : 0) + (dye.levels == 8 ? 1 : 0);
      const int dots = dye.xRes / kInputRes;
      for (int k = 0; k < buffers; ++k, ++buffer) {
        const std::vector<uint8_t>& bytes = row.buffers[buffer].bytes;
        for (int x = (kLineWidth - 1) * dots; x < kLineWidth * dots; ++x)
          inked = inked || (size_t(x / 8) < bytes.size() && ((bytes[x / 8] >> (7 - x % 8)) & 1));
      }
    }
    missing += !inked;
  }
  return missing;
}

TEST(DarkEnd, OnePixelBlackLineInksEveryRowUnderTheMatrices) {
  // Set-ups on which the line used to miss rows: the plain matrix method and
  // the forced gray matrix, four and six dyes, plain paper, film and coated.
  const LineCase cases[] = {
      {"product 7 plain Best pattern, forced gray", 7, 0, 0, NX_HALFTONING_PATTERN, 1,
       testhost::DyeSet(4, 2, 300, 300, 2, 300, 300)},
      {"product 10 plain Normal pattern", 10, 0, 1, NX_HALFTONING_PATTERN, 0,
       testhost::DyeSet(4, 2, 300, 300, 2, 300, 300)},
      {"product 9 plain Draft scatter, forced gray", 9, 0, 2, NX_HALFTONING_SCATTER, 1,
       testhost::DyeSet(4, 2, 600, 600, 4, 600, 600)},
      {"product 12 plain Best, forced gray", 12, 0, 0, NX_HALFTONING_AUTO, 1,
       testhost::DyeSet(6, 2, 600, 600, 2, 600, 600)},
      {"product 12 media 3 Best pattern", 12, 3, 0, NX_HALFTONING_PATTERN, 0,
       testhost::DyeSet(6, 2, 600, 300, 2, 300, 300)},
      {"product 13 plain Draft", 13, 0, 2, NX_HALFTONING_AUTO, 0, testhost::DyeSet(4, 2, 300, 300, 2, 300, 300)},
      {"product 19 media 5 Draft pattern", 19, 5, 3, NX_HALFTONING_PATTERN, 0,
       testhost::DyeSet(4, 2, 300, 300, 2, 300, 300)},
      {"product 22 film Best pattern", 22, 9, 0, NX_HALFTONING_PATTERN, 0,
       testhost::DyeSet(4, 2, 300, 300, 2, 300, 300)},
  };
  for (const LineCase& c : cases) EXPECT_EQ(RowsMissingTheLine(c), 0) << c.name;
}

}  // namespace
