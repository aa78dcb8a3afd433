// rastertotarvisk on input it cannot print: an ERROR: message, exit status
// 1, no crash, and every page completed before the fault still in the
// output, intact.  And a cancelled job (SIGTERM) ends its page cleanly.
#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "cups_fixture.h"

namespace cups_test {
namespace {

// Supplies the defaults most cases want, 8-bit RGB at 300 dpi, so that a bad header names only
// what differs.
cups_page_header2_t Header(unsigned width, unsigned height, cups_cspace_t space = CUPS_CSPACE_RGB,
                           unsigned bitsPerColor = 8, unsigned dpi = 300) {
  return RasterHeader(width, height, space, bitsPerColor, dpi);
}

// A page of hue bands on white (RGB), its rows varying down the page.
std::vector<uint8_t> PageRows(const cups_page_header2_t& h) {
  // 0xFF is white in RGB. Pages of another depth keep this plain fill: their rows need the right
  // size but no picture, since the pages built that way here are ones the filter refuses.
  std::vector<uint8_t> rows(size_t(h.cupsBytesPerLine) * h.cupsHeight, 0xFF);
  if (h.cupsBitsPerPixel != 24) return rows;
  // The bound is written as a sum because the sizes are unsigned: with a height of 4, h.cupsHeight
  // - 8 would wrap to a huge number, whereas y + 8 < 4 just skips the loop. The result is a white
  // border of 8 dots.
  for (unsigned y = 8; y + 8 < h.cupsHeight; ++y)
    for (unsigned x = 8; x + 8 < h.cupsWidth; ++x) {
      uint8_t* p = &rows[size_t(y) * h.cupsBytesPerLine + x * 3];
      p[0] = uint8_t(x * 255 / h.cupsWidth);
      p[1] = uint8_t(y * 255 / h.cupsHeight);
      p[2] = uint8_t(255 - (x + y) % 256);
    }
  return rows;
}

// Writes pages with libcups's raster writer; rows[i] < 0 writes page i whole.
bool WriteRaster(const fs::path& path, const std::vector<cups_page_header2_t>& headers,
                 cups_mode_t mode = CUPS_RASTER_WRITE) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  cups_raster_t* r = cupsRasterOpen(fd, mode);
  bool ok = r != nullptr;
  for (const auto& h0 : headers) {
    // The writer takes a pointer it may write through, so it gets a copy and the caller's header
    // stays as it was.
    cups_page_header2_t h = h0;
    // The test of ok comes first, so a stream that failed to open is never passed on, and a failed
    // pixel write stops the pages after it.
    if (!ok || !cupsRasterWriteHeader2(r, &h)) {
      ok = false;
      break;
    }
    // The header as given, even where libcups's writer would not make it.
    std::vector<uint8_t> rows = PageRows(h0);
    if (!rows.empty()) ok = cupsRasterWritePixels(r, rows.data(), unsigned(rows.size())) == rows.size();
  }
  // cupsRasterClose leaves the descriptor open, so the file is closed separately afterwards.
  if (r) cupsRasterClose(r);
  close(fd);
  return ok;
}

// keep is the size left in bytes, not the number cut off. A failure throws, which fails the test
// that called it.
void Truncate(const fs::path& path, uintmax_t keep) { fs::resize_file(path, keep); }

// One raster and option string that the filter has to refuse. The name is also used for the test
// and its temporary directory, so it must be unique and made of letters and digits.
struct BadCase {
  const char* name;
  std::function<bool(const fs::path&)> make;  // writes the raster
  const char* options;
  const char* message;  // a part of the ERROR: line
  int pagesKept;        // complete pages still in the output
};

const cups_page_header2_t kGood = Header(240, 200);
// 240 dots of 3 bytes in 200 rows, 144000 bytes. The cuts below and the v1 conversion rely on the
// pixels taking exactly this much room, which holds only for the uncompressed mode that
// WriteRaster uses by default.
const size_t kGoodBytes = size_t(240) * 3 * 200;

const BadCase kBadCases[] = {
    {"Empty", [](const fs::path& p) { return std::ofstream(p).good(); }, "tarvisk-product=8",
     "not a CUPS or PWG raster", 0},
    {"Garbage",
     [](const fs::path& p) {
       // A fixed seed gives the same bytes on every run, so a failure can be repeated.
       std::mt19937 random(18);
       std::ofstream out(p, std::ios::binary);
       for (int i = 0; i < 5000; ++i) out.put(char(random()));
       return out.good();
     },
     "tarvisk-product=8", "not a CUPS or PWG raster", 0},
    {"TruncatedInsideThePixels",
     [](const fs::path& p) {
       if (!WriteRaster(p, {kGood, kGood})) return false;
       // Cuts 72000 bytes, which at 720 bytes a row is 100 rows. The second header stays whole, so
       // the message can name 100 of 200 rows.
       Truncate(p, fs::file_size(p) - kGoodBytes / 2);
       return true;
     },
     "tarvisk-product=8", "ends after 100 of its 200 rows", 1},
    {"TruncatedInsideTheHeader",
     [](const fs::path& p) {
       if (!WriteRaster(p, {kGood, kGood})) return false;
       // Removes the second page's pixels and 1000 bytes more, leaving 796 of its 1796 header
       // bytes.
       Truncate(p, fs::file_size(p) - kGoodBytes - 1000);
       return true;
     },
     "tarvisk-product=8", "no valid page header after page 1", 1},
    {"GarbageAfterAPage",
     [](const fs::path& p) {
       if (!WriteRaster(p, {kGood})) return false;
       std::ofstream out(p, std::ios::binary | std::ios::app);
       // 3000 bytes are more than one header, so a full header can be read and has to be refused
       // for what it holds, not because the file ends.
       out << std::string(3000, 'x');
       return out.good();
     },
     "tarvisk-product=8", "no valid page header after page 1", 1},
    {"AbsurdWidth",
     [](const fs::path& p) {
       // A height of 4 keeps the file small (70000 * 3 * 4 = 840000 bytes) although the width is
       // over the limit.
       return WriteRaster(p, {kGood, Header(70000, 4)});
     },
     "tarvisk-product=8", "outside 1..65528", 1},
    {"BitsPerColourOfFour",
     [](const fs::path& p) {
       return WriteRaster(p, {kGood, Header(64, 4, CUPS_CSPACE_RGB, 4)});
     },
     "tarvisk-product=8", "4 bits per colour are not supported", 1},
    {"OneBitBlack",
     [](const fs::path& p) {
       return WriteRaster(p, {kGood, Header(64, 4, CUPS_CSPACE_K, 1)});
     },
     "tarvisk-product=8", "1 bits per colour are not supported", 1},
    {"UnsupportedColourSpace",
     [](const fs::path& p) {
       cups_page_header2_t lab = Header(64, 4);
       // Only the colour space changes. The sizes still describe three 8-bit colours, so nothing
       // else in the header gives cause for refusal.
       lab.cupsColorSpace = CUPS_CSPACE_CIELab;
       return WriteRaster(p, {kGood, lab});
     },
     "tarvisk-product=8", "is not supported (RGB, sRGB, Adobe RGB, CMYK, gray or black)", 1},
    {"ColourSpaceOutsideTheEnumeration",
     [](const fs::path& p) {
       cups_page_header2_t odd = Header(64, 4);
       const unsigned space = 101120;  // a number the stream may hold, no value of cups_cspace_t
       // Copying the bytes avoids converting the number to an enumeration that has no such value.
       std::memcpy(&odd.cupsColorSpace, &space, sizeof space);
       return WriteRaster(p, {kGood, odd});
     },
     "tarvisk-product=8", "colour space 101120 is not supported", 1},
    {"BandedColourOrder",
     [](const fs::path& p) {
       cups_page_header2_t banded = Header(64, 4);
       banded.cupsColorOrder = CUPS_ORDER_BANDED;
       return WriteRaster(p, {kGood, banded});
     },
     "tarvisk-product=8", "colour order 1 is not supported", 1},
    {"ResolutionTheLibraryRefuses",
     [](const fs::path& p) {
       return WriteRaster(p, {kGood, Header(64, 4, CUPS_CSPACE_RGB, 8, 100)});
     },
     "tarvisk-product=8", "black resolution 100 x 100 is not one of", 1},
    {"NoProduct", [](const fs::path& p) { return WriteRaster(p, {kGood}); }, "", "no product", 0},
    {"UnknownProduct", [](const fs::path& p) { return WriteRaster(p, {kGood}); }, "tarvisk-product=3",
     "the library refuses this page set-up", 0},
    {"QualityOutOfRange", [](const fs::path& p) { return WriteRaster(p, {kGood}); },
     "tarvisk-product=8 print-quality=9", "print-quality=9 is out of range", 0},
    {"LevelsOutOfRange", [](const fs::path& p) { return WriteRaster(p, {kGood}); },
     "tarvisk-product=8 tarvisk-levels=5", "tarvisk-levels=5 is not a level count", 0},
    {"IntensityOutOfRange", [](const fs::path& p) { return WriteRaster(p, {kGood}); },
     "tarvisk-product=8 tarvisk-intensity=3", "tarvisk-intensity=3 is out of range", 0},
    {"UnknownMedia", [](const fs::path& p) { return WriteRaster(p, {kGood}); }, "tarvisk-product=8 media-type=vellum",
     "media-type=vellum names no media", 0},
    {"EightLevelsInTheTiff", [](const fs::path& p) { return WriteRaster(p, {kGood}); },
     "tarvisk-product=8 tarvisk-levels=8", "the TIFF output takes 2, 3 or 4 levels per dot, not 8", 0},
};

class BadInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadInput, SaysWhyExitsOneAndKeepsCompletePages) {
  const BadCase& c = GetParam();
  TempDir dir(std::string("bad-") + c.name);
  ASSERT_TRUE(c.make(dir / "in.ras"));
  const FilterRun run = RunFilter(dir / "in.ras", c.options, dir / "out.tif");
  EXPECT_EQ(run.status, 1) << run.messages;
  EXPECT_NE(run.messages.find("ERROR: "), std::string::npos) << run.messages;
  EXPECT_NE(run.messages.find(c.message), std::string::npos) << run.messages;
  // The page after the last complete one must not be logged. With one page kept this looks for
  // "PAGE: 2 ", where the closing space keeps it from matching a number such as 20.
  EXPECT_EQ(run.messages.find("PAGE: " + std::to_string(c.pagesKept + 1) + " "), std::string::npos) << run.messages;
  if (c.pagesKept == 0) {
    // With no complete page the output must have no bytes at all, not even a TIFF header, so there
    // is nothing for ReadTiff to open.
    EXPECT_EQ(fs::file_size(run.output), 0u);
    return;
  }
  std::vector<TiffPage> pages;
  std::string error;
  ASSERT_TRUE(ReadTiff(run.output, pages, error)) << error;
  ASSERT_EQ(int(pages.size()), c.pagesKept);
  for (const auto& page : pages) {
    EXPECT_EQ(page.width, kGood.cupsWidth);
    EXPECT_EQ(page.height, kGood.cupsHeight);
    // A blank page of the right size would pass the checks above, so the four inks together must
    // cover more than a tenth.
    EXPECT_GT(page.Coverage(0) + page.Coverage(1) + page.Coverage(2) + page.Coverage(3), 0.1);
  }
}

INSTANTIATE_TEST_SUITE_P(Rasters, BadInput, ::testing::ValuesIn(kBadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The four raster versions libcups reads carry the same pages: v1 (the
// 420-byte header of CUPS 1.1), v2 (compressed), v3 (uncompressed) and PWG.
TEST(RasterVersions, EveryVersionPrintsTheSameDots) {
  TempDir dir("versions");
  cups_page_header2_t page = Header(240, 200, CUPS_CSPACE_SRGB);
  const std::vector<cups_page_header2_t> pages = {page, page};
  // Two equal pages, so that a version whose first page is read to the wrong length also spoils
  // the second.
  ASSERT_TRUE(WriteRaster(dir / "v3.ras", pages, CUPS_RASTER_WRITE));
  ASSERT_TRUE(WriteRaster(dir / "v2.ras", pages, CUPS_RASTER_WRITE_COMPRESSED));
  ASSERT_TRUE(WriteRaster(dir / "pwg.ras", pages, CUPS_RASTER_WRITE_PWG));
  {
    // v1 from v3: the older sync word and each header cut to its first 420 bytes.
    const std::string v3 = Slurp(dir / "v3.ras");
    constexpr size_t kV1Header = 420, kV2Header = sizeof(cups_page_header2_t);
    static_assert(kV2Header == 1796);
    const uint32_t sync = CUPS_RASTER_SYNCv1;
    // The sync word is stored in the machine's own byte order, as are the headers copied from the
    // v3 file, so a reader takes both the same way.
    std::string v1(reinterpret_cast<const char*>(&sync), 4);
    // Starts after the 4-byte sync word and steps 1796 + 144000 = 145796 bytes a page, keeping 420
    // bytes of each header and all of the pixels.
    for (size_t at = 4; at < v3.size(); at += kV2Header + kGoodBytes)
      v1 += v3.substr(at, kV1Header) + v3.substr(at + kV2Header, kGoodBytes);
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // filter opens it.
    std::ofstream(dir / "v1.ras", std::ios::binary) << v1;
  }
  std::vector<std::vector<TiffPage>> printed;
  for (const char* version : {"v1", "v2", "v3", "pwg"}) {
    SCOPED_TRACE(version);
    const FilterRun run =
        RunFilter(dir / (std::string(version) + ".ras"), "tarvisk-product=8", dir / (std::string(version) + ".tif"));
    ASSERT_EQ(run.status, 0) << run.messages;
    std::vector<TiffPage> tiff;
    std::string error;
    ASSERT_TRUE(ReadTiff(run.output, tiff, error)) << error;
    ASSERT_EQ(tiff.size(), 2u);
    // Equal dots prove nothing if the pages are blank, so some ink is required before the versions
    // are compared.
    EXPECT_GT(tiff[0].Coverage(0) + tiff[0].Coverage(1), 0.05);
    printed.push_back(std::move(tiff));
  }
  // The v1 output, at index 0, is the reference for the other three.
  for (size_t v = 1; v < printed.size(); ++v)
    for (size_t p = 0; p < 2; ++p)
      EXPECT_EQ(printed[v][p].levels, printed[0][p].levels) << "version " << v << " page " << p;
}

// A cancelled job: SIGTERM in the middle of page 2 ends that page with its
// rows not yet read printed white; both pages are in the output, intact.
TEST(Cancel, SigtermEndsTheCurrentPageCleanly) {
  TempDir dir("cancel");
  ASSERT_TRUE(WriteRaster(dir / "in.ras", {kGood, kGood, kGood}));
  const std::string raster = Slurp(dir / "in.ras");
  const size_t pageBytes = (raster.size() - 4) / 3;  // sync word, then three equal pages
  int toFilter[2];
  ASSERT_EQ(pipe(toFilter), 0);
  const fs::path out = dir / "out.tif", log = dir / "out.log";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(toFilter[0], 0);
    close(toFilter[0]);
    // The filter must not keep a write end of its own input, or it would never see the end of the
    // stream when the parent closes its end.
    close(toFilter[1]);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
              e = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(o, 1);
    dup2(e, 2);
    execl(kFilter.c_str(), kFilter.c_str(), "7", "tester", "title", "1", "tarvisk-product=8", (char*)nullptr);
    // Reached only when execl fails. _exit skips the destructors and exit handlers of the copied
    // test process, and 127 then shows up in the status check.
    _exit(127);
  }
  // With the parent's read end closed, a child that dies early makes the write below fail rather
  // than block for good.
  close(toFilter[0]);
  // Page 1 whole and half of page 2.
  const size_t sent = 4 + pageBytes + pageBytes / 2;
  // More than a default Linux pipe holds, so this returns only after the filter has read a good
  // part of it.
  ASSERT_EQ(write(toFilter[1], raster.data(), sent), ssize_t(sent));
  // The filter has read what there is when page 1 is logged; then cancel.
  for (int i = 0; i < 500 && Slurp(log).find("PAGE: 1 1") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Gives the filter time to take in what is left in the pipe and to wait for more rows of page 2.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The signal goes out before the pipe is closed. The other way round the filter would see a
  // raster that ends early, which is an error with status 1.
  kill(child, SIGTERM);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  close(toFilter[1]);
  int status = 0;
  waitpid(child, &status, 0);
  const std::string messages = Slurp(log);
  // A process killed by SIGTERM has no exit status, so this shows that the filter handled the
  // signal and left by itself.
  ASSERT_TRUE(WIFEXITED(status)) << messages;
  EXPECT_EQ(WEXITSTATUS(status), 0) << messages;
  EXPECT_NE(messages.find("cancelled"), std::string::npos) << messages;
  EXPECT_NE(messages.find("PAGE: 2 1"), std::string::npos) << messages;
  EXPECT_EQ(messages.find("ERROR:"), std::string::npos) << messages;
  std::vector<TiffPage> pages;
  std::string error;
  ASSERT_TRUE(ReadTiff(out, pages, error)) << error;
  ASSERT_EQ(pages.size(), 2u);
  // Page 2: the rows read are inked as on page 1, the rest is white.
  for (int s = 0; s < 4; ++s) {
    const auto& first = pages[0].levels[s];
    const auto& second = pages[1].levels[s];
    // The half page sent is 72898 bytes; less the header that is 98 whole rows. Stopping at row 90
    // here, and starting the white check at row 110, leaves room around the exact edge.
    const size_t half = size_t(kGood.cupsWidth) * 90;  // rows 0..89 were sent
    EXPECT_TRUE(std::equal(first.begin(), first.begin() + half, second.begin())) << "sample " << s;
    EXPECT_TRUE(
        std::all_of(second.begin() + size_t(kGood.cupsWidth) * 110, second.end(), [](uint8_t v) { return v == 0; }));
  }
}

}  // namespace
}  // namespace cups_test
