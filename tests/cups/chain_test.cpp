// The driver inside CUPS's own filter chain: the generated PPDs pass
// cupstestppd, and cupsfilter with a PPD takes a PDF through cups-filters
// (pdftopdf, gstoraster) into rastertotarvisk.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "cups_fixture.h"

namespace cups_test {
namespace {

const fs::path kPpdDir = fs::path(kBinaryDir) / "ppd" / "ppd";

// Sorted because a directory lists its entries in no fixed order. If the directory is missing the
// list is empty, and the count check reports it.
std::vector<fs::path> Ppds() {
  std::vector<fs::path> ppds;
  if (fs::exists(kPpdDir))
    for (const auto& e : fs::directory_iterator(kPpdDir))
      if (e.path().extension() == ".ppd") ppds.push_back(e.path());
  std::sort(ppds.begin(), ppds.end());
  return ppds;
}

// CUPS's server directory for the tests: every filter CUPS has, and ours.
class ServerBin {
 public:
  // Links the installed filters one by one, since cupsfilter looks for all of them under a single
  // ServerBin. create_symlink throws if the name exists, so the installed directory must not
  // already hold a rastertotarvisk.
  ServerBin() : dir_("serverbin") {
    fs::create_directories(dir_ / "filter");
    for (const auto& e : fs::directory_iterator("/usr/lib/cups/filter"))
      fs::create_symlink(e.path(), dir_ / ("filter/" + e.path().filename().string()));
    fs::create_symlink(kFilter, dir_ / "filter/rastertotarvisk");
    // The temporary stream is flushed and closed here, before any cupsfilter run reads the file.
    std::ofstream(dir_ / "cups-files.conf") << "ServerBin " << dir_.path().string() << "\n";
  }
  fs::path Conf() const { return dir_ / "cups-files.conf"; }
  const TempDir& dir() const { return dir_; }

 private:
  // Removing the directory deletes the links and not the filters they point to.
  TempDir dir_;
};

TEST(Ppds, OnePerProductAndEachPassesCupstestppd) {
  const auto ppds = Ppds();
  ASSERT_EQ(ppds.size(), 13u);  // products 7..13 and 17..22
  TempDir root("ppd-root");
  fs::create_directories(root / "usr/lib/cups/filter");
  // cupstestppd -R looks for filters below this root, so the link has to stand at the path where
  // CUPS would have it installed.
  fs::create_symlink(kFilter, root / "usr/lib/cups/filter/rastertotarvisk");
  for (const auto& ppd : ppds) {
    SCOPED_TRACE(ppd.filename().string());
    const fs::path log = root / "log";
    // Status 0 means that the PPD conforms. File name problems are ignored and missing
    // translations count only as warnings.
    EXPECT_EQ(Shell("cupstestppd -R " + Quote(root.path().string()) + " -I filename -W translations " +
                    Quote(ppd.string()) + " > " + Quote(log.string()) + " 2>&1"),
              0)
        << Slurp(log);
    const std::string text = Slurp(ppd);
    EXPECT_NE(text.find("*cupsFilter2: \"application/vnd.cups-raster "), std::string::npos);
    EXPECT_NE(text.find("*cupsModelNumber: "), std::string::npos);
    EXPECT_NE(text.find("*OpenUI *MediaType"), std::string::npos);
    EXPECT_NE(text.find("*cupsPrintQuality Normal"), std::string::npos);
  }
}

struct ChainCase {
  const char* name;
  const char* ppd;
  // Holds the address, not the text, so the table does not depend on the string being initialised
  // first; it is read when the test runs.
  const std::string* document;
  const char* options;  // cupsfilter -o ...
  // Counts pages after ranges and copies are applied: one page printed with -n 2 counts as 2.
  int pages;
  int samples;
  const char* setUp;  // what the filter logs it printed with
};

const ChainCase kChainCases[] = {
    {"GuidePages", "tarvisk-ivrel.ppd", &kColourGuide, "-o page-ranges=17-20", 4, 4, "product 8, media 0, quality 1"},
    {"GuideGrayGlossyHigh", "tarvisk-halvik.ppd", &kColourGuide,
     "-o page-ranges=2-3 -o ColorModel=Gray -o MediaType=Glossy -o cupsPrintQuality=High", 2, 1,
     "1 dyes of 2 levels, product 9, media 4, quality 0"},
    {"CupsTestPage", "tarvisk-cadmor-plus.ppd", &kCupsBanner, "-o cupsPrintQuality=Draft", 1, 4,
     "product 17, media 0, quality 2"},
    {"CmykRaster", "tarvisk-ivrel.ppd", &kColourGuide, "-o page-ranges=19 -o ColorModel=CMYK", 1, 4,
     "colour space 6, 4 dyes of 2 levels, product 8"},
    {"TwoCopies", "tarvisk-ivrel.ppd", &kColourGuide, "-n 2 -o page-ranges=5", 2, 4, "product 8"},
    {"SixDyes", "tarvisk-dovrin.ppd", &kColourGuide, "-o page-ranges=1", 1, 6, "6 dyes of 2 levels, product 12"},
};

class Chain : public ::testing::TestWithParam<ChainCase> {};

TEST_P(Chain, EveryPageComesOut) {
  const ChainCase& c = GetParam();
  // Built by the first case that runs and shared by the rest, so the links are made once per
  // process.
  static const ServerBin serverBin;
  TempDir dir(std::string("chain-") + c.name);
  const fs::path out = dir / "out.tif", log = dir / "log";
  // The options stay unquoted so that the shell splits them into separate arguments, while the
  // paths are quoted. -e makes cupsfilter run the filters named in the PPD, and -m names the
  // printer's type as the end of the chain.
  const int status = Shell("cupsfilter -c " + Quote(serverBin.Conf().string()) + " -p " +
                           Quote((kPpdDir / c.ppd).string()) + " -m printer/tarvisk -e " + c.options + " " +
                           Quote(*c.document) + " > " + Quote(out.string()) + " 2> " + Quote(log.string()));
  const std::string messages = Slurp(log);
  ASSERT_EQ(status, 0) << messages;
  EXPECT_EQ(messages.find("ERROR:"), std::string::npos) << messages;
  EXPECT_NE(messages.find("rastertotarvisk"), std::string::npos) << messages;
  // The filter logs its set-up once per page, so the count shows that every page, not just the
  // first, used the expected product, media and quality.
  EXPECT_EQ(Count(messages, c.setUp), c.pages) << messages;
  std::vector<TiffPage> pages;
  std::string error;
  ASSERT_TRUE(ReadTiff(out, pages, error)) << error << "\n" << messages;
  ASSERT_EQ(int(pages.size()), c.pages) << messages;
  for (size_t p = 0; p < pages.size(); ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    EXPECT_EQ(pages[p].samples, c.samples);
    // Letter less the PPD's margins (a quarter inch across, half an inch down).
    EXPECT_NEAR(pages[p].width / pages[p].xRes, 8.0, 0.01);
    EXPECT_NEAR(pages[p].height / pages[p].yRes, 10.0, 0.01);
    // Adds up the planes, since a page may put its ink in any of them and a gray page has only
    // one.
    double ink = 0;
    for (int s = 0; s < pages[p].samples; ++s) ink += pages[p].Coverage(s);
    EXPECT_GT(ink, 0.005);
  }
}

INSTANTIATE_TEST_SUITE_P(Cupsfilter, Chain, ::testing::ValuesIn(kChainCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cups_test
