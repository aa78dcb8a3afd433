// Diagnostics through whole jobs: the shared test host drives the exports,
// the outputs are switched on through the table hook and read back.
#include <regex>

#include "common/test_host.h"
#include "diag_support.h"

using namespace tarvisk;
using namespace diagtest;
using testhost::Dye;
using testhost::Host;
using testhost::InputRow;
using testhost::Job;
using testhost::Page;
// (gtest's Test has a Setup member of its own)
using JobSetup = testhost::Setup;
using testhost::Step;

namespace {

// Both values go into every setup built below; only the dump test overrides them, and it does so
// after FourDyes has returned.
constexpr int32_t kProductTwoPc = 7, kMediaPlain = 0;

// Input and dyes are all at 300, so the tests can expect one output row per input row: six KCMY
// rows in, six entries in host.output.
JobSetup FourDyes(int32_t inputFormat, uint16_t width) {
  return testhost::MakeSetup(kProductTwoPc, kMediaPlain, NX_QUALITY_NORMAL, inputFormat, 300, width,
                             {Dye(NX_DYE_K_HIGH, 2, 300, 300), Dye(NX_DYE_C_HIGH, 2, 300, 300),
                              Dye(NX_DYE_M_HIGH, 2, 300, 300), Dye(NX_DYE_Y_HIGH, 2, 300, 300)});
}

// Contone bytes that differ from plane to plane, row to row and sample to
// sample, none of them zero.
std::vector<uint8_t> Samples(uint16_t width, int plane, int row) {
  std::vector<uint8_t> samples(width);
  // The modulo gives 0 to 249 and the added 1 shifts that to 1 to 250, so the cast never cuts a
  // value and no sample is zero. Plane 1, row 2, x 3 gives 1 + (61 + 34 + 15) % 250 = 111.
  for (uint16_t x = 0; x < width; ++x) samples[x] = static_cast<uint8_t>(1 + (plane * 61 + row * 17 + x * 5) % 250);
  return samples;
}

InputRow KcmyRow(uint16_t width, int row) {
  // Plane numbers follow the K, C, M, Y order, which is why the capture test finds cyan at
  // planes[1].
  return testhost::KcmyRow(Samples(width, 0, row), Samples(width, 1, row), Samples(width, 2, row),
                           Samples(width, 3, row));
}

// An RGB 24 row: white, or a colour ramp.
InputRow Rgb24Row(uint16_t width, int row, bool white) {
  std::vector<uint8_t> rgb(3 * width, 255);
  // The modulo keeps each byte below 200, so a ramp row can never be mistaken for a white one,
  // whose bytes are all 255. Row 3 starts at 93, and its byte 20 is (140 + 93) % 200 = 33.
  if (!white)
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>((i * 7 + row * 31) % 200);
  return testhost::Rgb24Row(std::move(rgb), 0, width);
}

// The switch word is read while the world is initialised, so a test has to call SwitchOn before it
// runs or creates a job. The replaced tables then stay in force for every job of that test, until
// TearDown restores them.
class EndToEndTest : public DiagTest {};

TEST_F(EndToEndTest, ShippedTablesWriteNothingThroughAWholeJob) {
  Host host;
  JobSetup setup = FourDyes(NX_INPUT_KCMY, 64);
  for (int r = 0; r < 6; ++r) host.rows.push_back(KcmyRow(64, r));
  ASSERT_EQ(testhost::RunJob(host, setup, {Page{{Step::Band, 6}}}), 0);
  EXPECT_TRUE(host.problems.empty());
  EXPECT_EQ(host.output.size(), 6u);
  // SetUp cleared the load counts, so these cover the whole job: one look at the switch word, and
  // no read of the path table because the word is 0.
  EXPECT_EQ(testhooks::TableLoads(kDiagSwitchTable), 1u);
  EXPECT_EQ(testhooks::TableLoads(kDiagPathTable), 0u);
  EXPECT_TRUE(Listing().empty());
}

// The dump is written before validation: a refused configuration is in it
// too, after the entry normalisation.
TEST_F(EndToEndTest, DumpHoldsRefusedAndAcceptedConfigurations) {
  SwitchOn(kDiagConfigDump, Base());
  Host host;
  Job job(host);
  JobSetup threeDyes = testhost::MakeSetup(
      kProductTwoPc, kMediaPlain, NX_QUALITY_BEST, NX_INPUT_RGB24, 300, 64,
      {Dye(NX_DYE_K_HIGH, 2, 300, 300), Dye(NX_DYE_C_HIGH, 2, 300, 300), Dye(NX_DYE_M_HIGH, 2, 300, 300)});
  EXPECT_EQ(job.Configure(threeDyes), NX_ERR_FAILED);
  JobSetup fourDyes = FourDyes(NX_INPUT_KCMY, 64);
  fourDyes.config.productType = 12;  // Dovrin needs six dyes: taken as Fennick
  fourDyes.config.mediaType = 2;
  EXPECT_EQ(job.Configure(fourDyes), 0);
  EXPECT_EQ(job.Configure(fourDyes), 0);  // unchanged: no dump
  ASSERT_EQ(job.StartJob(), 0);
  ASSERT_EQ(job.EndJob(), 0);

  const std::vector<std::string> lines = SplitLines(ReadText(dir_ / "job.cfg"));
  // A block is 8 leading lines, 4 per dye and 7 closing lines, the last of them blank. Three dyes
  // give 8 + 12 + 7 = 27 lines and four give 8 + 16 + 7 = 31, so the file has 58. A dump for the
  // repeated, unchanged configuration would raise that to 89.
  const size_t first = 8 + 3 * 4 + 7, second = 8 + 4 * 4 + 7;
  ASSERT_EQ(lines.size(), first + second);
  EXPECT_EQ(lines[0], "Tarvisk Configuration: \n");
  EXPECT_EQ(lines[3], " Input Format:                RGB 24\n");
  EXPECT_EQ(lines[7], " Number of Dyes:                  3\n");
  EXPECT_EQ(lines[first - 1], "\n");
  EXPECT_EQ(lines[first], "Tarvisk Configuration: \n");
  EXPECT_EQ(lines[first + 3], " Input Format:                KCMY\n");
  // The closing lines of the second block start at first + 8 + 16 = first + 24, which puts the
  // media type at first + 25. A change in the number of lines per dye moves all three indices.
  EXPECT_EQ(lines[first + 25], " Media Type:                  Wendal \n");
  EXPECT_EQ(lines[first + 26], " Product Type:                Fennick \n");
  EXPECT_EQ(lines[first + 27], " Print Quality:               Normal \n");
  EXPECT_EQ(lines.back(), "\n");
  // The processor line names what the configuration detected.
  EXPECT_TRUE(std::regex_match(lines[first + 2], std::regex(" System Architecture:         (Intel .*|Invalid)\n")));
}

TEST_F(EndToEndTest, TimingLinesAppearPerJob) {
  SwitchOn(kDiagTiming, Base());
  for (uint32_t rows : {0u, 5u, 12u}) {
    Host host;
    JobSetup setup = FourDyes(NX_INPUT_KCMY, 64);
    for (uint32_t r = 0; r < rows; ++r) host.rows.push_back(KcmyRow(64, static_cast<int>(r)));
    std::vector<Page> pages;
    // With no rows the page list stays empty, so no band runs the timers and the summary of the
    // first job is exactly 0.
    if (rows) pages.push_back(Page{{Step::Band, rows}});
    ASSERT_EQ(testhost::RunJob(host, setup, pages), 0);
  }
  const std::vector<std::string> lines = SplitLines(ReadText(dir_ / "job.tmg"));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "Pixel Gen Elapsed Time: 0\n");  // a job without a band
  EXPECT_EQ(lines[1], "   Dither Elapsed Time: 0\n");
  for (size_t job = 1; job < 3; ++job) {
    EXPECT_TRUE(std::regex_match(lines[2 * job], std::regex("Pixel Gen Elapsed Time: [0-9]+\n"))) << lines[2 * job];
    EXPECT_TRUE(std::regex_match(lines[2 * job + 1], std::regex("   Dither Elapsed Time: [0-9]+\n")));
  }
}

// The first three rows are white: the capture holds the header and then
// rows 4, 5, ... (a white row after them included).
TEST_F(EndToEndTest, CaptureStartsAtTheFirstNonWhiteRow) {
  SwitchOn(kDiagRasterCapture, Base());
  const uint16_t width = 40;
  Host host;
  JobSetup setup = FourDyes(NX_INPUT_RGB24, width);
  const bool white[] = {true, true, true, false, true, false};
  for (int r = 0; r < 6; ++r) host.rows.push_back(Rgb24Row(width, r, white[r]));
  // The first band is white throughout and the second begins with a white row, so the search for
  // the first non-white row has to carry on across the band boundary.
  ASSERT_EQ(testhost::RunJob(host, setup, {Page{{Step::Band, 2}, {Step::Band, 4}}}), 0);
  EXPECT_TRUE(host.problems.empty());

  // The header is 11 bytes with its numbers low byte first: 0x2C, 0x01 is 300, given twice, and
  // the width of 40 fits in one byte, leaving the high byte 0.
  Bytes expected = {1, 2, 0, 3, NX_INPUT_RGB24, 0x2C, 0x01, 0x2C, 0x01, width, 0};
  for (int r = 3; r < 6; ++r) {
    const Bytes& row = host.rows[r].planes[0].bytes;
    expected.insert(expected.end(), row.begin(), row.end());
  }
  EXPECT_EQ(ReadFile(dir_ / "job.inp"), expected);
}

TEST_F(EndToEndTest, KcmyCaptureHoldsTheCyanPlane) {
  SwitchOn(kDiagRasterCapture, Base());
  Host host;
  JobSetup setup = FourDyes(NX_INPUT_KCMY, 24);
  for (int r = 0; r < 3; ++r) host.rows.push_back(KcmyRow(24, r));
  ASSERT_EQ(testhost::RunJob(host, setup, {Page{{Step::Band, 3}}}), 0);
  Bytes expected = {1, 2, 0, 3, NX_INPUT_KCMY, 0x2C, 0x01, 0x2C, 0x01, 24, 0};
  // Samples has no zero bytes, so no leading row is skipped and the capture begins with row 0.
  // Each row adds 24 bytes, one plane, not the 96 of all four.
  for (int r = 0; r < 3; ++r) {
    const Bytes& cyan = host.rows[r].planes[1].bytes;
    expected.insert(expected.end(), cyan.begin(), cyan.end());
  }
  EXPECT_EQ(ReadFile(dir_ / "job.inp"), expected);
}

TEST_F(EndToEndTest, PaletteCaptureHeaderHoldsEveryEntryAsAnswered) {
  SwitchOn(kDiagRasterCapture, Base());
  Host host;
  JobSetup setup = FourDyes(NX_INPUT_RGB_INDEX8, 16);
  // The unsigned product wraps modulo 2^32, which is well defined, and spreads the bits so that
  // the bytes of an entry differ. Using i + 1 keeps entry 0 from being zero.
  for (int i = 0; i < 256; ++i) host.palette[i] = static_cast<int32_t>(0x9E3779B9u * static_cast<uint32_t>(i + 1));
  std::vector<uint8_t> indices(16);
  for (int x = 0; x < 16; ++x) indices[x] = static_cast<uint8_t>(x * 13 + 1);
  host.rows.push_back(testhost::Index8Row(indices, 0, 16));
  ASSERT_EQ(testhost::RunJob(host, setup, {Page{{Step::Band, 1}}}), 0);
  EXPECT_EQ(host.Calls(testhost::Slot::GetPaletteEntry), 256u);

  const Bytes file = ReadFile(dir_ / "job.inp");
  // The palette part takes 9 + 256 * 8 = 2057 bytes. It starts after the 11-byte header, so the
  // entries begin at offset 20 and the 16 index bytes at 2068.
  ASSERT_EQ(file.size(), 11u + 2057u + 16u);
  EXPECT_EQ(file[4], NX_INPUT_RGB_INDEX8);
  EXPECT_EQ(file[11], 10);
  for (uint32_t i = 0; i < 256; ++i) {
    const uint32_t entry = static_cast<uint32_t>(host.palette[i]);
    const uint8_t b1 = static_cast<uint8_t>(entry >> 8), b2 = static_cast<uint8_t>(entry >> 16),
                  b3 = static_cast<uint8_t>(entry >> 24);
    // An entry is stored as its index in two bytes, high byte first, and then its three upper
    // bytes, each doubled; the lowest byte is dropped. Entry 0 is 0x9E3779B9 and becomes 0, 0, 79,
    // 79, 37, 37, 9E, 9E in hex.
    EXPECT_EQ(Bytes(file.begin() + 20 + 8 * i, file.begin() + 28 + 8 * i),
              (Bytes{0, static_cast<uint8_t>(i), b1, b1, b2, b2, b3, b3}))
        << "entry " << i;
  }
  EXPECT_EQ(Bytes(file.end() - 16, file.end()), indices);
}

// A four-dye job of 10 output rows at input width 100 and ratio 1.
TEST_F(EndToEndTest, FourDyeImageOfTenRows) {
  SwitchOn(kDiagContoneStore, Base());
  const uint16_t width = 100;
  Host host;
  JobSetup setup = FourDyes(NX_INPUT_KCMY, width);
  for (int r = 0; r < 10; ++r) host.rows.push_back(KcmyRow(width, r));
  ASSERT_EQ(testhost::RunJob(host, setup, {Page{{Step::Band, 4}, {Step::Band, 6}}}), 0);
  EXPECT_EQ(Listing(), std::set<std::string>{"job.ipp"});

  const Bytes file = ReadFile(dir_ / "job.ipp");
  // The rows start at 46 + 80 = 126, the value also held at offset 26. Each row takes 4 planes of
  // 100 bytes. Both bands end up in one image, so the row count at offset 6 is 10.
  ASSERT_EQ(file.size(), 46u + 80u + 10u * 400u);
  EXPECT_EQ(U16At(file, 0), 0xABCD);
  EXPECT_EQ(U32At(file, 2), 100u);
  EXPECT_EQ(U32At(file, 6), 10u);
  EXPECT_EQ(U32At(file, 10), 4u);
  EXPECT_EQ(U32At(file, 14), 4u);
  EXPECT_EQ(U32At(file, 26), 126u);
  // The contone planes are the host's KCMY planes, copied unchanged.
  for (int r = 0; r < 10; ++r)
    for (int p = 0; p < 4; ++p) {
      const Bytes& plane = host.rows[r].planes[p].bytes;
      // Planes are interleaved row by row: row 2, plane 3 starts at 126 + 800 + 300 = 1226.
      const size_t at = 126 + 400 * r + 100 * p;
      EXPECT_EQ(Bytes(file.begin() + at, file.begin() + at + 100), plane) << "row " << r << " plane " << p;
    }
}

TEST_F(EndToEndTest, TwoJobsAppendToTheSameImageFile) {
  SwitchOn(kDiagContoneStore, Base());
  for (uint16_t rows : {uint16_t{3}, uint16_t{7}}) {
    Host host;
    JobSetup setup = FourDyes(NX_INPUT_KCMY, 32);
    // Adding rows to the index gives the two jobs different samples: the first uses patterns 3 to
    // 5, the second 7 to 13.
    for (int r = 0; r < rows; ++r) host.rows.push_back(KcmyRow(32, r + rows));
    ASSERT_EQ(testhost::RunJob(host, setup, {Page{{Step::Band, rows}}}), 0);
  }
  const Bytes file = ReadFile(dir_ / "job.ipp");
  // A row is 4 * 32 = 128 bytes, so the first image ends at 126 + 384 = 510. The second follows
  // with a complete header of its own, whose row count is 7 and not a running total of 10.
  const size_t firstSize = 126 + 3 * 128;
  ASSERT_EQ(file.size(), firstSize + 126 + 7 * 128);
  EXPECT_EQ(U32At(file, 6), 3u);
  EXPECT_EQ(U16At(file, firstSize), 0xABCD);
  EXPECT_EQ(U32At(file, firstSize + 6), 7u);
}

// No output row: the store is never started and no image is written; white
// rows are not converted, so a job of white rows stores none either.
TEST_F(EndToEndTest, JobWithoutOutputRowsWritesNoImage) {
  SwitchOn(kDiagContoneStore, Base());
  {
    Host host;
    JobSetup setup = FourDyes(NX_INPUT_KCMY, 32);
    ASSERT_EQ(testhost::RunJob(host, setup, {Page{}}), 0);
  }
  {
    Host host;
    JobSetup setup = FourDyes(NX_INPUT_KCMY, 32);
    for (int r = 0; r < 4; ++r) host.rows.push_back(testhost::BlankKcmyRow(32, 32));
    ASSERT_EQ(testhost::RunJob(host, setup, {Page{{Step::Band, 4}}}), 0);
    // The white rows still reach the output, so the absent image comes from nothing being stored
    // and not from a job that produced no rows.
    EXPECT_EQ(host.output.size(), 4u);
  }
  EXPECT_TRUE(Listing().empty());
}

// Failed writes switch the outputs off; the bands go on untouched.
TEST_F(EndToEndTest, WriteFailuresNeverFailABand) {
  // Opening /dev/full succeeds and writing to it fails, so the outputs start switched on and break
  // during the job, unlike a path that cannot be opened.
  for (const char* extension : {".tmg", ".cfg", ".inp", ".ipp"}) fs::create_symlink("/dev/full", Base() + extension);
  SwitchOn(0x0F, Base());
  Host full;
  JobSetup setup = FourDyes(NX_INPUT_RGB24, 40);
  for (int r = 0; r < 8; ++r) full.rows.push_back(Rgb24Row(40, r, r % 3 == 0));
  ASSERT_EQ(testhost::RunJob(full, setup, {Page{{Step::Band, 8}}}), 0);
  EXPECT_TRUE(full.problems.empty());

  // The same job with everything off gives the same rows.
  testhooks::RestoreTables();
  Host quiet;
  // Sharing the input rows and the setup leaves the diagnostics as the only difference between the
  // two runs.
  quiet.rows = full.rows;
  ASSERT_EQ(testhost::RunJob(quiet, setup, {Page{{Step::Band, 8}}}), 0);
  ASSERT_EQ(quiet.output.size(), full.output.size());
  for (size_t r = 0; r < quiet.output.size(); ++r)
    for (size_t b = 0; b < quiet.output[r].buffers.size(); ++b)
      EXPECT_EQ(quiet.output[r].buffers[b].bytes, full.output[r].buffers[b].bytes) << r << "/" << b;
  // Only the links are left: no temporary file stayed behind.
  EXPECT_EQ(Listing(), (std::set<std::string>{"job.tmg", "job.cfg", "job.inp", "job.ipp"}));
}

}  // namespace
