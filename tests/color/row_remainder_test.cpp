// Rows whose inked span does not end on a group of four pixels: the last one
// to three pixels are converted and printed like every other pixel, through
// the exports, for every lookup-table input format.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "color/gray_rows.h"
#include "common/test_host.h"

namespace {

using testhost::Dye;

// Row `width` pixels wide, white but for its last `inked` pixels, which are black.
testhost::InputRow TailRow(int32_t format, uint16_t width, uint16_t inked) {
  std::vector<uint8_t> gray(width, 255);
  for (uint16_t x = width - inked; x < width; ++x) gray[x] = 0;
  return colortest::GrayRow(format, gray);
}

bool Dot(const std::vector<uint8_t>& bytes, uint32_t dot) {
  return dot / 8 < bytes.size() && (bytes[dot / 8] >> (7 - dot % 8)) & 1;
}

TEST(RowRemainder, LastPixelsOfARowArePrinted) {
  struct Case {
    int32_t format;
    uint16_t width;   // also the configured maximum width
    uint16_t inked;   // black pixels at the end of the row
    int32_t quality;  // product 7 on plain paper: Draft is a matrix method, Normal diffuses
    uint16_t dyeRes;  // from 300 dpi input
    uint16_t dyeYRes = 0;  // 0: as dyeRes; else a non-square dye, shaped by its table pair
  };
  const Case cases[] = {
      {NX_INPUT_RGB24, 65, 1, NX_QUALITY_DRAFT, 300},
      {NX_INPUT_RGB24, 66, 2, NX_QUALITY_NORMAL, 300},
      {NX_INPUT_RGB24, 67, 3, NX_QUALITY_DRAFT, 600},
      {NX_INPUT_RGB24, 2550, 1, NX_QUALITY_NORMAL, 600},  // a letter row at 300 dpi
      {NX_INPUT_RGB24, 66, 2, NX_QUALITY_DRAFT, 600, 300},
      {NX_INPUT_RGB_INDEX8, 65, 1, NX_QUALITY_NORMAL, 600, 300},
      {NX_INPUT_RGB_CHUNKY_ROW, 65, 1, NX_QUALITY_NORMAL, 300},
      {NX_INPUT_RGB_CHUNKY_ROW, 67, 3, NX_QUALITY_DRAFT, 600},
      {NX_INPUT_RGB_CHUNKY_ROW, 70, 2, NX_QUALITY_NORMAL, 600},
      {NX_INPUT_RGB_INDEX8, 66, 2, NX_QUALITY_DRAFT, 300},
      {NX_INPUT_RGB_INDEX8, 67, 1, NX_QUALITY_NORMAL, 600},
      {NX_INPUT_RGB_INDEX8, 2550, 3, NX_QUALITY_DRAFT, 300},
  };
  constexpr uint32_t kRows = 8;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.format) + " width " + std::to_string(c.width) + " inked " +
                 std::to_string(c.inked) + " quality " + std::to_string(c.quality) + " dyes " +
                 std::to_string(c.dyeRes) + " x " + std::to_string(c.dyeYRes));
    const uint16_t x = c.dyeRes, y = c.dyeYRes ? c.dyeYRes : c.dyeRes;
    testhost::JobSetup setup = testhost::MakeSetup(
        7, 0, c.quality, c.format, 300, c.width,
        {Dye(NX_DYE_K_HIGH, 2, x, y), Dye(NX_DYE_C_HIGH, 2, x, y), Dye(NX_DYE_M_HIGH, 2, x, y), Dye(NX_DYE_Y_HIGH, 2, x, y)});
    testhost::Host host;
    colortest::GrayPalette(host);
    for (uint32_t r = 0; r < kRows; ++r) host.rows.push_back(TailRow(c.format, c.width, c.inked));
    ASSERT_EQ(testhost::RunJob(host, setup, {{{testhost::Step::Band, kRows}}}), 0);
    EXPECT_TRUE(host.problems.empty()) << host.problems.front();

    // Black dots of every inked pixel column, over all output rows; none
    // left of the inked pixels.
    const uint32_t ratio = c.dyeRes / 300;
    std::vector<int> dots(c.width, 0);
    for (const testhost::CapturedRow& row : host.output) {
      ASSERT_FALSE(row.buffers.empty());
      for (uint32_t x = 0; x < c.width; ++x)
        for (uint32_t k = 0; k < ratio; ++k) dots[x] += Dot(row.buffers[0].bytes, x * ratio + k);
    }
    for (uint16_t x = c.width - c.inked; x < c.width; ++x) EXPECT_GT(dots[x], 0) << "pixel " << x;
    for (uint16_t x = 0; x < c.width - c.inked; ++x) ASSERT_EQ(dots[x], 0) << "white pixel " << x;
  }
}

}  // namespace
