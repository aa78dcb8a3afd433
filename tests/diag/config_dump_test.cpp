// The configuration dump, line by line.
#include <functional>

#include "diag_support.h"

using namespace tarvisk;
using namespace diagtest;

namespace {

// Checks the text that WriteConfigurationDump leaves in job.cfg. The fixture holds a valid
// four-dye configuration; tests change it, mostly obtain the text through Dump, and compare single
// lines or the whole. The positions they use rest on one layout: eight leading lines, four lines
// for each dye, and seven closing lines of which the last is empty. A four-dye dump therefore has
// 8 + 16 + 7 = 31 lines. Adding or removing a line in the dump shifts the indices used throughout
// these tests.
class ConfigDumpTest : public DiagTest {
 protected:
  void SetUp() override {
    DiagTest::SetUp();
    // The first four values of a descriptor are its kind, levels, and horizontal and vertical
    // resolution. The remaining two do not appear in the expected dump.
    dyes_[0] = {NX_DYE_K_HIGH, 2, 600, 600, 0, -1};
    dyes_[1] = {NX_DYE_C_HIGH, 4, 300, 300, 0, 17};
    dyes_[2] = {NX_DYE_M_HIGH, 3, 1200, 600, 0, -2};
    // 65535 is the largest 16-bit value. It fills all five columns of the number field and would
    // come out negative if it were printed as a signed 16-bit number.
    dyes_[3] = {NX_DYE_Y_HIGH, 2, 300, 65535, 0, 5};
    config_ = {};
    // The configuration only points at the array, so a test that swaps in its own array must keep
    // it alive until the dump is written.
    config_.dyes = dyes_;
    config_.dyeCount = 4;
    config_.inputFormat = NX_INPUT_RGB24;
    config_.inputXRes = 300;
    config_.inputYRes = 150;
    config_.maxInputWidth = 2550;
    config_.halftoning = NX_HALFTONING_SCATTER;
    config_.mediaType = 4;
    config_.productType = 20;  // has no name
    config_.printQuality = NX_QUALITY_NORMAL;
    config_.intensity = -1;
    config_.grayscale = 0;
  }

  // The dump of config_ alone.
  std::string Dump(int32_t processorCode) {
    // Every call is a complete job with its own Init and close, so a test can call this repeatedly
    // with different settings.
    auto diag = Init(kDiagConfigDump, Base());
    EXPECT_EQ(diag->configDumpOn, 1);
    WriteConfigurationDump(diag.get(), &config_, processorCode);
    DiagnosticsClose(diag.get());
    const std::string text = ReadText(dir_ / "job.cfg");
    // Removed so that the next call reads its own dump and nothing left over from this one.
    fs::remove(dir_ / "job.cfg");
    return text;
  }

  // Six entries, because the dye count test declares counts of 6 and 9 and the dump may then read
  // up to six descriptors.
  DyeDescriptor dyes_[6];
  Configuration config_;
};

TEST_F(ConfigDumpTest, FourDyeConfigurationLineByLine) {
  // The comparison is exact, including the blanks before the line end. Some values carry a
  // trailing blank, such as "Scatter ", and others, such as "RGB 24", do not; numbers are
  // right-aligned.
  const std::vector<std::string> expected = {
      "Tarvisk Configuration: \n",
      "Tarvisk Module Version:       A.00.05.00\n",
      " System Architecture:         Intel Pentium MMX\n",
      " Input Format:                RGB 24\n",
      " Horizontal Input Resolution:   300\n",
      " Vertical Input Resolution:     150\n",
      " Max Input Raster Width:       2550\n",
      " Number of Dyes:                  4\n",
      "  Dye: 0                      K High\n",
      "  Levels Per Pixel:               2\n",
      "  Horizontal Resolution:        600\n",
      "  Vertical Resolution:          600\n",
      "  Dye: 1                     C High\n",
      "  Levels Per Pixel:               4\n",
      "  Horizontal Resolution:        300\n",
      "  Vertical Resolution:          300\n",
      "  Dye: 2                     M High\n",
      "  Levels Per Pixel:               3\n",
      "  Horizontal Resolution:       1200\n",
      "  Vertical Resolution:          600\n",
      "  Dye: 3                     Y High\n",
      "  Levels Per Pixel:               2\n",
      "  Horizontal Resolution:        300\n",
      "  Vertical Resolution:        65535\n",
      " Halftoning Setting:          Scatter \n",
      " Media Type:                  Glossy \n",
      " Product Type:                not defined\n",
      " Print Quality:               Normal \n",
      " Intensity Slider:            Light \n",
      " GrayscaleFlag:              False \n",
      "\n",
  };
  // Processor code 5 gives the "Intel Pentium MMX" line. SplitLines leaves the newline on each
  // line, which is why the expected strings end with one.
  const std::vector<std::string> lines = SplitLines(Dump(5));
  // Stops the test on a wrong line count, since the loop below uses the same index for both lists.
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "line " << i;
}

// One field at a time: the line it gives, at its place in the dump.
TEST_F(ConfigDumpTest, EveryCodeGivesItsLine) {
  struct Case {
    // Changes one setting before the dump. The processor code is passed separately because it is
    // an argument of the dump and not part of Configuration.
    std::function<void(Configuration&, int32_t&)> set;
    size_t line;  // index in a four-dye dump
    std::string expected;
  };
  // Each of these helpers takes a value and returns a setter that remembers it, so that a table
  // row below reads as one setting and the line it must give.
  auto processor = [](int32_t code) { return [code](Configuration&, int32_t& p) { p = code; }; };
  auto format = [](int32_t v) { return [v](Configuration& c, int32_t&) { c.inputFormat = v; }; };
  auto halftoning = [](int32_t v) { return [v](Configuration& c, int32_t&) { c.halftoning = v; }; };
  auto media = [](int32_t v) { return [v](Configuration& c, int32_t&) { c.mediaType = v; }; };
  auto product = [](int32_t v) { return [v](Configuration& c, int32_t&) { c.productType = v; }; };
  auto quality = [](int32_t v) { return [v](Configuration& c, int32_t&) { c.printQuality = v; }; };
  auto intensity = [](int32_t v) { return [v](Configuration& c, int32_t&) { c.intensity = v; }; };
  // Takes 16 bits without a sign, so that 0x8000 can be tried: a flag with only its top bit set
  // must still print True.
  auto gray = [](uint16_t v) { return [v](Configuration& c, int32_t&) { c.grayscale = v; }; };
  const size_t kProcessor = 2, kFormat = 3, kHalftoning = 24, kMedia = 25, kProduct = 26, kQuality = 27,
               kIntensity = 28, kGray = 29;
  // Besides the known codes, the table tries values just outside each range and the gaps inside
  // the product codes, such as 14, 15 and 19. The fallback text is not uniform: the processor
  // gives "Invalid", halftoning and intensity give "not defined" with a trailing blank, and the
  // other settings give it without one. Product codes 21 and 22 share a name.
  const Case cases[] = {
      {processor(2), kProcessor, " System Architecture:         Intel 386\n"},
      {processor(3), kProcessor, " System Architecture:         Intel 486\n"},
      {processor(4), kProcessor, " System Architecture:         Intel Pentium\n"},
      {processor(5), kProcessor, " System Architecture:         Intel Pentium MMX\n"},
      {processor(7), kProcessor, " System Architecture:         Invalid\n"},
      {processor(0), kProcessor, " System Architecture:         Invalid\n"},
      {format(0), kFormat, " Input Format:                RGB Chunky Row\n"},
      {format(1), kFormat, " Input Format:                RGB 32\n"},
      {format(2), kFormat, " Input Format:                RGB Index 8\n"},
      {format(3), kFormat, " Input Format:                RGB 24\n"},
      {format(4), kFormat, " Input Format:                BGR 24 \n"},
      {format(5), kFormat, " Input Format:                KCMY\n"},
      {format(6), kFormat, " Input Format:                not defined\n"},
      {format(-1), kFormat, " Input Format:                not defined\n"},
      {halftoning(0), kHalftoning, " Halftoning Setting:          Auto \n"},
      {halftoning(1), kHalftoning, " Halftoning Setting:          Scatter \n"},
      {halftoning(2), kHalftoning, " Halftoning Setting:          Pattern \n"},
      {halftoning(3), kHalftoning, " Halftoning Setting:          not defined \n"},
      {media(0), kMedia, " Media Type:                  Plain \n"},
      {media(1), kMedia, " Media Type:                  Old Special \n"},
      {media(2), kMedia, " Media Type:                  Wendal \n"},
      {media(3), kMedia, " Media Type:                  Transparency \n"},
      {media(4), kMedia, " Media Type:                  Glossy \n"},
      {media(5), kMedia, " Media Type:                  Vessin \n"},
      {media(6), kMedia, " Media Type:                  Ulmett \n"},
      {media(7), kMedia, " Media Type:                  Tolvar \n"},
      {media(8), kMedia, " Media Type:                  Kodak Media \n"},
      {media(9), kMedia, " Media Type:                  Sarn Media \n"},
      {media(10), kMedia, " Media Type:                  Ravik Media \n"},
      {media(11), kMedia, " Media Type:                  Quelt Media \n"},
      {media(12), kMedia, " Media Type:                  not defined\n"},
      {media(-1), kMedia, " Media Type:                  not defined\n"},
      {product(0), kProduct, " Product Type:                Mono RZ \n"},
      {product(1), kProduct, " Product Type:                Mono Lorvane \n"},
      {product(2), kProduct, " Product Type:                Color Lorvane \n"},
      {product(3), kProduct, " Product Type:                One Pen RZ \n"},
      {product(4), kProduct, " Product Type:                Two Pen RZ \n"},
      {product(5), kProduct, " Product Type:                Kelm \n"},
      {product(6), kProduct, " Product Type:                One PC Jostrel \n"},
      {product(7), kProduct, " Product Type:                Two PC Jostrel \n"},
      {product(8), kProduct, " Product Type:                Ivrel \n"},
      {product(9), kProduct, " Product Type:                Halvik \n"},
      {product(10), kProduct, " Product Type:                Fennick \n"},
      {product(11), kProduct, " Product Type:                Eskel \n"},
      {product(12), kProduct, " Product Type:                Dovrin \n"},
      {product(13), kProduct, " Product Type:                Gorvath \n"},
      {product(14), kProduct, " Product Type:                not defined\n"},
      {product(15), kProduct, " Product Type:                not defined\n"},
      {product(16), kProduct, " Product Type:                Cadmor \n"},
      {product(17), kProduct, " Product Type:                Cadmor Plus \n"},
      {product(18), kProduct, " Product Type:                Bresk \n"},
      {product(19), kProduct, " Product Type:                not defined\n"},
      {product(21), kProduct, " Product Type:                Arvel \n"},
      {product(22), kProduct, " Product Type:                Arvel \n"},
      {product(23), kProduct, " Product Type:                not defined\n"},
      {quality(0), kQuality, " Print Quality:               Best \n"},
      {quality(1), kQuality, " Print Quality:               Normal \n"},
      {quality(2), kQuality, " Print Quality:               Draft \n"},
      {quality(3), kQuality, " Print Quality:               not defined\n"},
      {intensity(-2), kIntensity, " Intensity Slider:            Lightest \n"},
      {intensity(-1), kIntensity, " Intensity Slider:            Light \n"},
      {intensity(0), kIntensity, " Intensity Slider:            Middle \n"},
      {intensity(1), kIntensity, " Intensity Slider:            Dark \n"},
      {intensity(2), kIntensity, " Intensity Slider:            Darkest \n"},
      {intensity(3), kIntensity, " Intensity Slider:            not defined \n"},
      {intensity(-3), kIntensity, " Intensity Slider:            not defined \n"},
      {gray(0), kGray, " GrayscaleFlag:              False \n"},
      {gray(1), kGray, " GrayscaleFlag:              True \n"},
      {gray(0x8000), kGray, " GrayscaleFlag:              True \n"},
  };
  const Configuration original = config_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // Restores every field first, so a case differs from the fixture's configuration in one
    // setting and does not inherit the change made by the case before it.
    config_ = original;
    int32_t processorCode = 5;
    c.set(config_, processorCode);
    const std::vector<std::string> lines = SplitLines(Dump(processorCode));
    // Guards the index below. A wrong count would also mean that c.line no longer points at the
    // intended setting.
    ASSERT_EQ(lines.size(), 31u);
    EXPECT_EQ(lines[c.line], c.expected);
  }
}

TEST_F(ConfigDumpTest, DyeKindLinesCarryTheDyeIndex) {
  // Listed in the same order as kindCodes, so one index serves both. The K High line has one more
  // blank before its name than the others, and codes 8 and -1 both give "not defined".
  const std::string kinds[] = {
      "  Dye: %d                      K High\n",     "  Dye: %d                     K Low\n",
      "  Dye: %d                     C High\n",      "  Dye: %d                     C Low\n",
      "  Dye: %d                     M High\n",      "  Dye: %d                     M Low\n",
      "  Dye: %d                     Y High\n",      "  Dye: %d                     Y Low\n",
      "  Dye: %d                     not defined\n", "  Dye: %d                     not defined\n",
  };
  const int32_t kindCodes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, -1};
  // Six dyes a dump, the kinds rotated so that each kind meets each index.
  for (int rotation = 0; rotation < 10; ++rotation) {
    DyeDescriptor dyes[6];
    // Levels and resolutions differ from dye to dye, so lines taken from the wrong descriptor are
    // noticed. Dye 2 has 4 levels and resolutions 900 and 602.
    for (int i = 0; i < 6; ++i)
      dyes[i] = {kindCodes[(i + rotation) % 10],
                 static_cast<uint16_t>(2 + i),
                 static_cast<uint16_t>(300 * (i + 1)),
                 static_cast<uint16_t>(600 + i),
                 0,
                 -1};
    // Points at an array local to this pass of the loop. That holds because Dump runs within the
    // same pass and the next pass sets the pointer again.
    config_.dyes = dyes;
    config_.dyeCount = 6;
    const std::vector<std::string> lines = SplitLines(Dump(5));
    ASSERT_EQ(lines.size(), 8u + 4u * 6 + 7u);
    for (int i = 0; i < 6; ++i) {
      // A copy, so the pattern with its %d stays usable for later rotations, where the same kind
      // appears at another index.
      std::string kind = kinds[(i + rotation) % 10];
      kind.replace(kind.find("%d"), 2, std::to_string(i));
      EXPECT_EQ(lines[8 + 4 * i], kind);
      char expected[3][64];
      std::snprintf(expected[0], 64, "  Levels Per Pixel:           %5d\n", dyes[i].levels);
      std::snprintf(expected[1], 64, "  Horizontal Resolution:      %5d\n", dyes[i].xRes);
      std::snprintf(expected[2], 64, "  Vertical Resolution:        %5d\n", dyes[i].yRes);
      for (int k = 0; k < 3; ++k) EXPECT_EQ(lines[9 + 4 * i + k], expected[k]);
    }
  }
}

// The dump runs before validation: a refused dye count is dumped as it
// stands, and a missing dye array leaves the dye lines out.
TEST_F(ConfigDumpTest, DyeLinesFollowTheDeclaredCount) {
  struct Case {
    uint16_t count;
    bool dyes;
    size_t lines;
  };
  // A count above six (refused later by validation) never reads beyond the
  // six descriptors a configuration can hold.
  const Case cases[] = {{1, true, 8 + 4 + 7},  {3, true, 8 + 12 + 7}, {0, true, 15},
                        {4, false, 15},        {6, true, 8 + 24 + 7}, {9, true, 8 + 24 + 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    config_.dyeCount = c.count;
    config_.dyes = c.dyes ? dyes_ : nullptr;
    const std::vector<std::string> lines = SplitLines(Dump(5));
    EXPECT_EQ(lines.size(), c.lines);
    char count[64];
    std::snprintf(count, sizeof count, " Number of Dyes:              %5d\n", c.count);
    // The declared count is printed unchanged, even where fewer dye blocks follow: 9 stays 9, and
    // 4 stays 4 without an array.
    EXPECT_EQ(lines[7], count);
    EXPECT_EQ(lines.back(), "\n");
  }
}

TEST_F(ConfigDumpTest, EveryDumpOfAJobIsAppendedAndEndsWithAnEmptyLine) {
  auto diag = Init(kDiagConfigDump, Base());
  const int32_t media[] = {0, 6, 11};
  // Three different media codes tell the dumps apart, so the test can see that they stand in the
  // order of the calls and that none replaced an earlier one.
  for (int32_t m : media) {
    config_.mediaType = m;
    WriteConfigurationDump(diag.get(), &config_, 4);
  }
  DiagnosticsClose(diag.get());
  const std::vector<std::string> lines = SplitLines(ReadText(dir_ / "job.cfg"));
  ASSERT_EQ(lines.size(), 3 * 31u);
  EXPECT_EQ(lines[25], " Media Type:                  Plain \n");
  // Each dump takes 31 lines, so the media line of the second is at 31 + 25 = 56 and that of the
  // third at 62 + 25 = 87.
  EXPECT_EQ(lines[31 + 25], " Media Type:                  Ulmett \n");
  EXPECT_EQ(lines[62 + 25], " Media Type:                  Quelt Media \n");
  for (int dump = 0; dump < 3; ++dump) {
    EXPECT_EQ(lines[31 * dump], "Tarvisk Configuration: \n");
    EXPECT_EQ(lines[31 * dump + 30], "\n");
  }
}

TEST_F(ConfigDumpTest, NothingIsWrittenWhenTheDumpIsOff) {
  // Another diagnostic is switched on instead, which creates job.tmg. The dump call must return
  // without creating job.cfg.
  auto diag = Init(kDiagTiming, Base());
  WriteConfigurationDump(diag.get(), &config_, 5);
  DiagnosticsClose(diag.get());
  EXPECT_EQ(Listing(), std::set<std::string>{"job.tmg"});
}

TEST_F(ConfigDumpTest, FailedWriteSwitchesTheDumpOff) {
  // The link makes opening succeed and writing fail, because /dev/full reports a full device on
  // every write.
  fs::create_symlink("/dev/full", dir_ / "job.cfg");
  auto diag = Init(kDiagConfigDump, Base());
  // Shows that the file was opened, so the switch-off checked below comes from the failed write
  // and not from Init.
  ASSERT_EQ(diag->configDumpOn, 1);
  WriteConfigurationDump(diag.get(), &config_, 5);
  EXPECT_EQ(diag->configDumpOn, 0);
  EXPECT_EQ(diag->dumpFile, 0);
  // Runs with the file handle already reset to 0. The call and the close after it must both cope
  // with a dump that was switched off in the middle of a job.
  WriteConfigurationDump(diag.get(), &config_, 5);  // stays off
  DiagnosticsClose(diag.get());
}

}  // namespace
