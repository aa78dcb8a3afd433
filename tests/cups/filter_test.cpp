// rastertotarvisk on real pages rendered by Ghostscript, compared with
// `tarvisk print` of the same pixels, and on broken input.
#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <regex>
#include <thread>

#include "cups_fixture.h"

namespace cups_test {
namespace {

// The coverage the filter logs for each page: "INFO: Page N printed: ink K 1.35%, C 4.06%, ...".
std::vector<std::vector<double>> LoggedCoverage(const std::string& messages) {
  // Gives one list per "printed: ink" line, in the order the pages were logged; the example above
  // yields {1.35, 4.06, ...}.
  std::vector<std::vector<double>> pages;
  std::istringstream in(messages);
  std::string line;
  // A match needs an ink letter, a space, a number and a percent sign, so the page number in the
  // line is not taken for a coverage.
  const std::regex ink("([KkCcMmYy]) ([0-9.]+)%");
  while (std::getline(in, line)) {
    if (line.find("printed: ink") == std::string::npos) continue;
    std::vector<double> dyes;
    // Only the number is kept and the letter dropped, so callers must know the log's dye order.
    for (std::sregex_iterator i(line.begin(), line.end(), ink), end; i != end; ++i) dyes.push_back(std::stod((*i)[2]));
    pages.push_back(dyes);
  }
  return pages;
}

// The TIFF sample order of the dyes: C, M, Y, K, light C, light M.
const std::vector<std::string> kFourInks = {"C", "M", "Y", "K"};
// The first four entries equal kFourInks; the light inks follow.
const std::vector<std::string> kSixInks = {"C", "M", "Y", "K", "c", "m"};

// One rendering and what the filter must make of it. pdf points at a path constant of the fixture,
// which lasts as long as the program.
struct RealPage {
  const char* name;
  const std::string* pdf;
  const char* device;
  const char* resolution;  // gs -r
  int space;               // cupsColorSpace
  int first, last;
  const char* options;
  int samples, bits;
  unsigned across = 1;  // dots per raster pixel across
};

// Real documents through Ghostscript's cups and pwgraster devices.
const RealPage kRealPages[] = {
    {"GuideRgb", &kColourGuide, "cups", "300", CUPS_CSPACE_RGB, 1, 3, "tarvisk-product=8", 4, 1},
    {"GuideCmyk", &kColourGuide, "cups", "300", CUPS_CSPACE_CMYK, 19, 20, "tarvisk-product=8", 4, 1},
    {"GuidePwgSrgb", &kColourGuide, "pwgraster", "300", CUPS_CSPACE_SRGB, 2, 2, "tarvisk-product=17", 4, 1},
    {"TestPageGray", &kCupsTestPage, "cups", "300", CUPS_CSPACE_SW, 1, 1, "tarvisk-product=8", 1, 1},
    {"TestPageFourLevels", &kCupsTestPage, "cups", "300", CUPS_CSPACE_RGB, 1, 1, "tarvisk-product=8 tarvisk-levels=4",
     4, 2},
    {"GuideSixDyes", &kColourGuide, "cups", "300", CUPS_CSPACE_RGB, 3, 3, "tarvisk-product=12", 6, 1, 2},
};

class RealPages : public ::testing::TestWithParam<RealPage> {};

// Writes pages first to last into one raster file. Ghostscript's own text is thrown away, so its
// exit status is the only sign of trouble.
bool RenderCase(const RealPage& c, const fs::path& out) {
  const std::string command = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=" + std::string(c.device) + " -r" +
                              c.resolution + " -dcupsColorSpace=" + std::to_string(c.space) +
                              " -dcupsBitsPerColor=8 -dFirstPage=" + std::to_string(c.first) +
                              " -dLastPage=" + std::to_string(c.last) + " -sOutputFile=" + Quote(out.string()) + " " +
                              Quote(*c.pdf) + " >/dev/null 2>&1";
  return Shell(command) == 0;
}

TEST_P(RealPages, EveryPagePrintsWithItsSizeAndInk) {
  const RealPage& c = GetParam();
  TempDir dir(std::string("real-") + c.name);
  ASSERT_TRUE(RenderCase(c, dir / "page.ras"));
  std::vector<RasterPage> raster;
  ASSERT_TRUE(ReadRaster(dir / "page.ras", raster));
  // Both ends count: pages 19 to 20 are 2 pages.
  const int pages = c.last - c.first + 1;
  ASSERT_EQ(int(raster.size()), pages);

  const FilterRun run = RunFilter(dir / "page.ras", c.options, dir / "out.tif");
  ASSERT_EQ(run.status, 0) << run.messages;
  EXPECT_EQ(Count(run.messages, "ERROR:"), 0) << run.messages;
  // The newline in the pattern ties the match to the start of a line, so "PAGE: " inside another
  // message does not count; nor would one on the very first line of the output.
  EXPECT_EQ(Count(run.messages, "\nPAGE: "), pages) << run.messages;
  std::vector<TiffPage> tiff;
  std::string error;
  ASSERT_TRUE(ReadTiff(run.output, tiff, error)) << error;
  ASSERT_EQ(int(tiff.size()), pages);
  const auto logged = LoggedCoverage(run.messages);
  ASSERT_EQ(int(logged.size()), pages);
  for (int p = 0; p < pages; ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    const TiffPage& t = tiff[p];
    // For the six-dye case the TIFF is twice as wide as the raster at twice the resolution across,
    // while height and vertical resolution stay the same.
    EXPECT_EQ(t.width, raster[p].width * c.across);
    EXPECT_EQ(t.height, raster[p].height);
    EXPECT_EQ(t.samples, c.samples);
    EXPECT_EQ(t.bits, c.bits);
    EXPECT_FLOAT_EQ(t.xRes, float(raster[p].xRes * c.across));
    EXPECT_FLOAT_EQ(t.yRes, float(raster[p].yRes));
    if (c.samples == 6) {
      EXPECT_EQ(t.inks,
                (std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black", "Light Cyan", "Light Magenta"}));
    }
    // Checked with ASSERT because the loop below indexes this list by dye.
    ASSERT_EQ(logged[p].size(), size_t(c.samples));
    double total = 0;
    const auto& order = c.samples == 6 ? kSixInks : kFourInks;
    for (int s = 0; s < c.samples; ++s) {
      const double coverage = t.Coverage(s);
      total += coverage;
      // An upper bound catches a plane that comes out largely filled, which the minimum ink check
      // below would let through.
      EXPECT_LT(coverage, 0.6) << "sample " << s;
      // The log names the dyes in the configuration's order: K, C, M, (c, m,) Y.
      const std::vector<std::string> logOrder = c.samples == 1 ? std::vector<std::string>{"K"}
                                                : c.samples == 4
                                                    ? std::vector<std::string>{"K", "C", "M", "Y"}
                                                    : std::vector<std::string>{"K", "C", "M", "c", "m", "Y"};
      const std::string ink = c.samples == 1 ? "K" : order[s];
      // Translates a TIFF sample to its place in the log by ink name. With four dyes sample 3 is
      // K, which the log puts at 0; with six, sample 4 is the light cyan "c", at 3.
      const size_t d = std::find(logOrder.begin(), logOrder.end(), ink) - logOrder.begin();
      // The log rounds percentages to two decimals, an error of up to 0.005, so 0.006 leaves just
      // enough room for that and floating-point noise.
      EXPECT_NEAR(logged[p][d], 100 * coverage, 0.006) << ink;
    }
    EXPECT_GT(total, 0.01);  // every page of these documents has ink
  }
  // libtiff's own tools read every page and copy the file whole.
  const fs::path info = dir / "tiffinfo.txt", copy = dir / "copy.tif";
  // With -D tiffinfo also reads and decompresses the image data, so damaged strips show up and not
  // only bad tags.
  ASSERT_EQ(Shell("tiffinfo -D " + Quote(run.output.string()) + " > " + Quote(info.string()) + " 2>&1"), 0);
  const std::string text = Slurp(info);
  EXPECT_EQ(Count(text, "=== TIFF directory"), pages) << text;
  // Leaving off the first letter matches both "Error" and "error".
  EXPECT_EQ(text.find("rror"), std::string::npos) << text;
  // The copy may be stored differently, so the unpacked levels are compared and not the files'
  // bytes.
  ASSERT_EQ(Shell("tiffcp " + Quote(run.output.string()) + " " + Quote(copy.string())), 0);
  std::vector<TiffPage> copied;
  ASSERT_TRUE(ReadTiff(copy, copied, error)) << error;
  ASSERT_EQ(copied.size(), tiff.size());
  for (size_t p = 0; p < tiff.size(); ++p) EXPECT_EQ(copied[p].levels, tiff[p].levels) << "page " << p + 1;
}

INSTANTIATE_TEST_SUITE_P(Documents, RealPages, ::testing::ValuesIn(kRealPages),
                         [](const auto& info) { return std::string(info.param.name); });

// A CMYK raster's inks follow its channels: the dots printed per dye are
// close to the raster's own mean amount of that ink.
TEST(CmykPages, DotsFollowTheRastersInkAmounts) {
  TempDir dir("cmyk-amounts");
  // This is the GuideCmyk entry, picked by position: a row inserted before it in kRealPages would
  // change what is tested here.
  const RealPage c = kRealPages[1];
  ASSERT_TRUE(RenderCase(c, dir / "page.ras"));
  std::vector<RasterPage> raster;
  ASSERT_TRUE(ReadRaster(dir / "page.ras", raster));
  const FilterRun run = RunFilter(dir / "page.ras", c.options, dir / "out.tif");
  ASSERT_EQ(run.status, 0) << run.messages;
  std::vector<TiffPage> tiff;
  std::string error;
  ASSERT_TRUE(ReadTiff(run.output, tiff, error)) << error;
  ASSERT_EQ(tiff.size(), raster.size());
  for (size_t p = 0; p < raster.size(); ++p)
    for (int s = 0; s < 4; ++s) {  // TIFF and raster both in C, M, Y, K order
      double sum = 0;
      // The pixels are chunky with one byte per channel, so steps of 4 from s stay on one ink.
      for (size_t i = s; i < raster[p].pixels.size(); i += 4) sum += raster[p].pixels[i];
      const double amount = sum / (255.0 * raster[p].width * raster[p].height);
      // The allowance is mostly relative: for an amount of 0.10 it is 0.035 + 0.005 = 0.04, so
      // 0.06 to 0.14 passes. The fixed part keeps an ink that is nearly absent from needing an
      // exact match.
      EXPECT_NEAR(tiff[p].Coverage(s), amount, 0.35 * amount + 0.005) << "page " << p + 1 << " sample " << s;
    }
}

#ifdef TARVISK_HAVE_PROGRAM
// The page's own options drive the filter, and printOptions must describe the same set-up in the
// program's terms; if the two drift apart, the dots differ for that reason alone.
struct SamePage {
  const char* name;
  RealPage page;
  const char* printOptions;  // for `tarvisk print`, the set-up the filter chose
};

// Entries are copied from kRealPages by position, so reordering that table breaks the pairing with
// the options here. It must also stay defined above this one, since tables in one file are
// initialised in order.
const SamePage kSamePages[] = {
    {"Rgb", kRealPages[0], "--product 8 --dyes kcmy --levels 2 --resolution 300 --input-resolution 300"},
    {"Cmyk", kRealPages[1], "--product 8 --dyes kcmy --levels 2 --resolution 300 --input-resolution 300"},
    {"Gray", kRealPages[3], "--product 8 --dyes k --levels 2 --resolution 300 --input-resolution 300"},
    {"FourLevels", kRealPages[4], "--product 8 --dyes kcmy --levels 4 --resolution 300 --input-resolution 300"},
};

class SameAsProgram : public ::testing::TestWithParam<SamePage> {};

// The filter prints a page bit for bit as `tarvisk print` prints the same
// pixels: the page driver bands, skips white and keeps rows as a host must.
TEST_P(SameAsProgram, EveryDotOfEveryPage) {
  const SamePage& c = GetParam();
  TempDir dir(std::string("same-") + c.name);
  ASSERT_TRUE(RenderCase(c.page, dir / "page.ras"));
  std::vector<RasterPage> raster;
  ASSERT_TRUE(ReadRaster(dir / "page.ras", raster));
  const FilterRun run = RunFilter(dir / "page.ras", c.page.options, dir / "out.tif");
  ASSERT_EQ(run.status, 0) << run.messages;
  std::vector<TiffPage> tiff;
  std::string error;
  ASSERT_TRUE(ReadTiff(run.output, tiff, error)) << error;
  ASSERT_EQ(tiff.size(), raster.size());
  for (size_t p = 0; p < raster.size(); ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    // Each page gets its own PAM file and output directory, so the planes read back cannot be
    // another page's.
    const fs::path pam = dir / ("page" + std::to_string(p) + ".pam");
    const fs::path printed = dir / ("print" + std::to_string(p));
    ASSERT_TRUE(WritePam(raster[p], pam));
    ASSERT_EQ(Shell(Quote(kProgram) + " print " + Quote(pam.string()) + " -o " + Quote(printed.string()) + " -q " +
                    c.printOptions + " >/dev/null 2>&1"),
              0);
    std::vector<PlaneFile> planes;
    ASSERT_TRUE(ReadPlaneFiles(printed, planes));
    // The counts must agree first: the lookup below goes through the TIFF's samples and would not
    // notice an extra plane.
    ASSERT_EQ(int(planes.size()), tiff[p].samples);
    for (int s = 0; s < tiff[p].samples; ++s) {
      // Planes are matched by ink name, because the files come in dye order and the TIFF samples
      // in C, M, Y, K order.
      const std::string ink = tiff[p].samples == 1 ? "K" : kFourInks[s];
      const auto plane = std::find_if(planes.begin(), planes.end(), [&](const PlaneFile& f) { return f.kind == ink; });
      ASSERT_NE(plane, planes.end()) << ink;
      // Equal sizes are required before the comparison: std::mismatch is given no end for the
      // second range and relies on it being at least as long.
      ASSERT_EQ(plane->width, int(tiff[p].width));
      ASSERT_EQ(plane->height, int(tiff[p].height));
      const auto& ours = tiff[p].levels[s];
      // Index of the first differing level, or ours.size() when the planes are equal. The message
      // turns it into a position: with a width of 2550, index 2560 is dot 10 of row 1, both
      // counted from 0.
      const size_t differ = std::mismatch(ours.begin(), ours.end(), plane->levels.begin()).first - ours.begin();
      EXPECT_EQ(differ, ours.size()) << ink << ": first difference at dot " << differ % tiff[p].width << ", row "
                                     << differ / tiff[p].width;
      EXPECT_GT(tiff[p].Coverage(s), 0.0) << ink;  // the comparison is not of empty planes
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Documents, SameAsProgram, ::testing::ValuesIn(kSamePages),
                         [](const auto& info) { return std::string(info.param.name); });
#endif

}  // namespace
}  // namespace cups_test
