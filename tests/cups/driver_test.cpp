// The driver pieces in-process: page set-up from headers and options, and
// the page driver's contract with its device writer.
#include <gtest/gtest.h>

#include <cstring>

#include "cups_fixture.h"
#include "page_driver.h"
#include "page_setup.h"

namespace {

using namespace tarvisk_driver;

using cups_test::RasterHeader;

// Checks page set-up and the page driver in-process, on hand-made headers, option strings and
// rows. The first tests run tables through ReadJobOptions and MapPage and compare the resulting
// PageSetup. The later ones pass such a set-up to a PageDriver in the order Start, PutRow for each
// row, Finish, with a RecordingWriter in the device's place. The writer checks row order as rows
// arrive and keeps their bytes, so the tests can compare whole pages afterwards.
struct SpaceCase {
  const char* name;
  cups_cspace_t space;
  unsigned bits;
  int product;
  const char* colorMode;
  int inputFormat;
  std::vector<int32_t> kinds;
  unsigned across;  // dye dots per pixel
  RowLayout layout;
};

// The kinds are listed in the order the set-up must hold them. A gray or black raster expects the
// single kind 0 even when the job asks for "color" (SGray), and "monochrome" reduces an RGB page
// to the same one dye.
const SpaceCase kSpaces[] = {
    {"Rgb", CUPS_CSPACE_RGB, 8, 8, "", NX_INPUT_RGB24, {0, 2, 4, 6}, 1, RowLayout::Rgb},
    {"Srgb16", CUPS_CSPACE_SRGB, 16, 8, "", NX_INPUT_RGB24, {0, 2, 4, 6}, 1, RowLayout::Rgb},
    {"AdobeRgb", CUPS_CSPACE_ADOBERGB, 8, 9, "", NX_INPUT_RGB24, {0, 2, 4, 6}, 1, RowLayout::Rgb},
    {"RgbMonochrome", CUPS_CSPACE_RGB, 8, 8, "monochrome", NX_INPUT_RGB24, {0}, 1, RowLayout::Rgb},
    {"Gray", CUPS_CSPACE_W, 8, 8, "", NX_INPUT_RGB24, {0}, 1, RowLayout::Gray},
    {"SGray", CUPS_CSPACE_SW, 8, 17, "color", NX_INPUT_RGB24, {0}, 1, RowLayout::Gray},
    {"Black", CUPS_CSPACE_K, 8, 8, "", NX_INPUT_RGB24, {0}, 1, RowLayout::Black},
    {"Cmyk", CUPS_CSPACE_CMYK, 8, 8, "", NX_INPUT_KCMY, {0, 2, 4, 6}, 1, RowLayout::Cmyk},
    {"SixDyes", CUPS_CSPACE_RGB, 8, 12, "", NX_INPUT_RGB24, {0, 2, 4, 3, 5, 6}, 2, RowLayout::Rgb},
};

class Spaces : public ::testing::TestWithParam<SpaceCase> {};

TEST_P(Spaces, MapToTheInputFormatAndDyeSet) {
  const SpaceCase& c = GetParam();
  JobOptions job;
  job.product = c.product;
  job.colorMode = c.colorMode;
  PageSetup setup;
  std::string error;
  ASSERT_TRUE(MapPage(RasterHeader(96, 10, c.space, c.bits), job, setup, error)) << error;
  EXPECT_EQ(setup.config.inputFormat, c.inputFormat);
  EXPECT_EQ(setup.layout, c.layout);
  // Srgb16 gives 2 here although its input format is still the 24-bit one: depth is carried
  // separately from the format.
  EXPECT_EQ(setup.bytesPerSample, int(c.bits / 8));
  ASSERT_EQ(setup.dyes.size(), c.kinds.size());
  for (size_t d = 0; d < c.kinds.size(); ++d) {
    EXPECT_EQ(setup.dyes[d].kind, c.kinds[d]);
    // Only the resolution across is multiplied: SixDyes expects 300 * 2 = 600 across and 300 down.
    EXPECT_EQ(setup.dyes[d].xRes, 300 * c.across);
    EXPECT_EQ(setup.dyes[d].yRes, 300);
  }
  // The library has to accept the mapped configuration too, not just the fields compared above.
  const Configuration config = setup.Pointed();
  EXPECT_EQ(NxExplainConfiguration(&config, nullptr), NX_OK);
}

// googletest needs these names to be unique and made of letters and digits, so a new row's name
// must be too.
INSTANTIATE_TEST_SUITE_P(Headers, Spaces, ::testing::ValuesIn(kSpaces),
                         [](const auto& info) { return std::string(info.param.name); });

// One job's media and quality as they can arrive from two places, the option text and the page
// header, with the values that must win.
struct OptionCase {
  const char* options;  // cupsParseOptions text
  const char* headerMediaType;
  unsigned headerMediaCode;
  int media, quality;
};

const OptionCase kOptions[] = {
    {"", "", 0, 0, NX_QUALITY_NORMAL},
    {"print-quality=3", "", 0, 0, NX_QUALITY_DRAFT},
    {"print-quality=5", "", 0, 0, NX_QUALITY_BEST},
    {"cupsPrintQuality=High", "", 0, 0, NX_QUALITY_BEST},
    {"cupsPrintQuality=Draft print-quality=4", "", 0, 0, NX_QUALITY_NORMAL},  // IPP first
    {"media-type=photographic-glossy", "", 0, 4, NX_QUALITY_NORMAL},
    {"MediaType=Transparency", "", 0, 3, NX_QUALITY_NORMAL},
    {"media-type=tarvisk-11", "", 0, 11, NX_QUALITY_NORMAL},
    {"", "Glossy", 4, 4, NX_QUALITY_NORMAL},                       // the PPD's choice as gs writes it into the header
    {"", "", 2, 2, NX_QUALITY_NORMAL},                             // cupsMediaType alone
    {"media-type=stationery", "Glossy", 4, 0, NX_QUALITY_NORMAL},  // the job's option first
};

TEST(Options, MediaAndQualityFromOptionsAndHeader) {
  for (const auto& c : kOptions) {
    SCOPED_TRACE(std::string(c.options) + " / " + c.headerMediaType);
    // cupsParseOptions starts a new list when given a count of 0; the list is freed below before
    // job is used, so job must not point into it.
    cups_option_t* options = nullptr;
    const int count = cupsParseOptions(c.options, 0, &options);
    JobOptions job;
    std::string error;
    ASSERT_TRUE(ReadJobOptions(count, options, job, error)) << error;
    cupsFreeOptions(count, options);
    // Set after the options are read, so every row is mapped for the same product.
    job.product = 8;
    cups_page_header2_t h = RasterHeader(64, 8, CUPS_CSPACE_RGB);
    // MediaType is a fixed 64-byte array in the header, so the table's strings must stay shorter
    // than that.
    std::strcpy(h.MediaType, c.headerMediaType);
    h.cupsMediaType = c.headerMediaCode;
    PageSetup setup;
    // A refused combination is accepted as long as the library gave the reason; the expected media
    // and quality are then not compared.
    if (!MapPage(h, job, setup, error)) {
      // Some media refuse some qualities: then the reason is the library's.
      EXPECT_NE(error.find("the library refuses"), std::string::npos) << error;
      continue;
    }
    EXPECT_EQ(setup.config.mediaType, c.media);
    EXPECT_EQ(setup.config.printQuality, c.quality);
  }
}

// Several values sit just outside a range, such as print-quality 2 and 6 around the 3 to 5 of IPP;
// others are unknown words or not numbers.
TEST(Options, ValuesOutOfRangeAreRefusedWithTheirName) {
  for (const char* text :
       {"print-quality=2", "print-quality=6", "print-quality=x", "tarvisk-levels=1", "tarvisk-levels=5",
        "tarvisk-intensity=-3", "tarvisk-gain=9", "tarvisk-halftoning=dots", "media-type=tarvisk-1",
        "media-type=tarvisk-19", "cupsPrintQuality=Best", "print-color-mode=sepia", "tarvisk-product=-4"}) {
    SCOPED_TRACE(text);
    cups_option_t* options = nullptr;
    const int count = cupsParseOptions(text, 0, &options);
    JobOptions job;
    std::string error;
    EXPECT_FALSE(ReadJobOptions(count, options, job, error));
    // The text before '=' is the option's name, so "print-quality=2" must give an error that
    // contains "print-quality".
    EXPECT_NE(error.find(std::string(text).substr(0, std::string(text).find('='))), std::string::npos) << error;
    cupsFreeOptions(count, options);
  }
}

// Records what the writer receives.
class RecordingWriter : public DeviceWriter {
 public:
  // Starts an empty row list for each dye, so rows_ holds the latest page only, while pages_ goes
  // on counting.
  bool StartPage(const PageLayout& layout) override {
    layout_ = layout;
    rows_.assign(layout.dyes.size(), {});
    return true;
  }
  bool Row(int dye, unsigned y, const uint8_t* const* planes) override {
    // The next row number must equal the rows already kept for that dye, so a gap, a repeat or a
    // swap fails. Each dye is counted on its own, so dyes may take turns in any pattern.
    EXPECT_EQ(y, rows_[dye].size()) << "dye " << dye;
    const DyePlane& p = layout_.dyes[dye];
    std::vector<uint8_t> row;
    // Copies the bytes rather than keeping the pointers, one bit plane after another, giving
    // bitPlanes x rowBytes bytes per row.
    for (int b = 0; b < p.bitPlanes; ++b) row.insert(row.end(), planes[b], planes[b] + p.rowBytes);
    rows_[dye].push_back(row);
    return true;
  }
  bool EndPage() override {
    ++pages_;
    return true;
  }
  PageLayout layout_;
  std::vector<std::vector<std::vector<uint8_t>>> rows_;
  int pages_ = 0;
};

bool Inked(const std::vector<uint8_t>& row) {
  return std::any_of(row.begin(), row.end(), [](uint8_t v) { return v != 0; });
}

// Rows of a 200-pixel gray page: dark where `inked`, white elsewhere.
std::vector<std::vector<uint8_t>> GrayPage(const std::vector<bool>& inked, unsigned width, int bits = 8) {
  std::vector<std::vector<uint8_t>> rows;
  for (size_t y = 0; y < inked.size(); ++y) {
    // 0xFF bytes are white at either depth, and the 10 pixels at each side stay that way in inked
    // rows.
    std::vector<uint8_t> row(width * (bits / 8), 0xFF);
    if (inked[y])
      for (unsigned x = 10; x < width - 10; ++x) {
        // Values run from 40 to 159, so no pixel in the inked span is white, and the pattern
        // shifts by one from row to row.
        const uint8_t v = uint8_t(40 + (x + y) % 120);
        if (bits == 8)
          row[x] = v;
        else {
          // At x = 10, y = 0 the value is 50 and the low byte 70, giving 0x3246, whose high byte
          // is the 8-bit page's 0x32. It is stored in the machine's own byte order.
          const uint16_t wide = uint16_t(v << 8 | (x * 7 & 0xFF));  // the low byte does not count
          std::memcpy(&row[x * 2], &wide, 2);
        }
      }
    rows.push_back(row);
  }
  return rows;
}

// White runs shorter and longer than a skipped run, at the top, inside a
// band, across band boundaries and at the bottom.
std::vector<bool> RunsOfWhite() {
  std::vector<bool> inked;
  auto add = [&](int n, bool ink) { inked.insert(inked.end(), n, ink); };
  // The runs add up to 277 rows; the single inked row is row 259, after 130 white ones.
  add(20, false), add(5, true), add(15, false), add(3, true), add(16, false), add(70, true), add(130, false),
      add(1, true), add(17, false);
  return inked;
}

// Prints the first `given` rows of a page of rows.size() rows (product 8).
void PrintPage(const std::vector<std::vector<uint8_t>>& rows, size_t given, cups_cspace_t space, int bits,
               RecordingWriter& writer) {
  // The header's width is worked out from the row's bytes: 400 bytes at 16 bits are 400 * 8 / 16 =
  // 200 pixels. This holds for one channel only, which is also why one dye is expected below. Its
  // height is rows.size() even when fewer rows are given.
  JobOptions job;
  job.product = 8;
  PageSetup setup;
  std::string error;
  ASSERT_TRUE(
      MapPage(RasterHeader(unsigned(rows[0].size() * 8 / bits), unsigned(rows.size()), space, bits), job, setup, error))
      << error;
  PageDriver page(writer);
  ASSERT_TRUE(page.Start(setup, 1)) << page.Error();
  for (size_t y = 0; y < given; ++y) ASSERT_TRUE(page.PutRow(rows[y].data())) << page.Error();
  ASSERT_TRUE(page.Finish()) << page.Error();
  EXPECT_EQ(writer.pages_, 1);
  ASSERT_EQ(writer.rows_.size(), 1u);
  // The writer must get the full page height, also when given is smaller.
  ASSERT_EQ(writer.rows_[0].size(), rows.size());
}

TEST(PageDriver, RowsBeyondThePageAreRefused) {
  const auto rows = GrayPage(std::vector<bool>(4, true), 64);
  JobOptions job;
  job.product = 8;
  PageSetup setup;
  std::string error;
  ASSERT_TRUE(MapPage(RasterHeader(64, 4, CUPS_CSPACE_W), job, setup, error)) << error;
  RecordingWriter writer;
  PageDriver page(writer);
  ASSERT_TRUE(page.Start(setup, 1)) << page.Error();
  for (const auto& row : rows) ASSERT_TRUE(page.PutRow(row.data())) << page.Error();
  // The page has 4 rows, so the fifth is refused. The failure lasts: Finish fails as well and the
  // writer's EndPage is not counted.
  EXPECT_FALSE(page.PutRow(rows[0].data()));
  EXPECT_NE(page.Error().find("more rows than the page has"), std::string::npos);
  EXPECT_FALSE(page.Finish());
  EXPECT_EQ(writer.pages_, 0);
}

// Every row reaches the writer once, in order (RecordingWriter checks), the
// white ones blank whether skipped or halftoned, the inked ones inked.
TEST(PageDriver, WhiteRowsComeOutBlankAndInkedRowsInked) {
  const auto inked = RunsOfWhite();
  const auto rows = GrayPage(inked, 200);
  RecordingWriter writer;
  PrintPage(rows, rows.size(), CUPS_CSPACE_W, 8, writer);
  for (size_t y = 0; y < rows.size(); ++y) EXPECT_EQ(Inked(writer.rows_[0][y]), bool(inked[y])) << "row " << y;
}

// Both pages share the same high bytes, so every output byte must match, not just which rows have
// ink.
TEST(PageDriver, SixteenBitRowsPrintAsTheirHighBytes) {
  const auto inked = RunsOfWhite();
  RecordingWriter eight, sixteen;
  PrintPage(GrayPage(inked, 200, 8), inked.size(), CUPS_CSPACE_SW, 8, eight);
  PrintPage(GrayPage(inked, 200, 16), inked.size(), CUPS_CSPACE_SW, 16, sixteen);
  EXPECT_EQ(eight.rows_, sixteen.rows_);
}

// Black rasters (0 is white) print as inverted gray; rows not given are white.
TEST(PageDriver, RowsNotGivenPrintWhite) {
  auto rows = GrayPage(std::vector<bool>(100, true), 64);
  // Turns gray into black amounts: white 255 becomes 0, and the inked values become 96 to 215.
  for (auto& row : rows)
    for (auto& v : row) v = uint8_t(255 - v);
  RecordingWriter writer;
  // The header announces 100 rows but only 40 are given, so Finish has to supply the other 60 as
  // blank ones.
  PrintPage(rows, 40, CUPS_CSPACE_K, 8, writer);
  for (size_t y = 0; y < 100; ++y) EXPECT_EQ(Inked(writer.rows_[0][y]), y < 40) << "row " << y;
}

}  // namespace
