// Tone through the exports: flat patches printed through the public exports
// with the shared test host, measured as the mean ink per output position
// (a level of a multi-level dye counts level / (levels - 1) of full ink).
// Full ink prints every dot, tints print within a hundredth of their level
// and ramps never fall, on the set-ups whose tone tables, level counts and
// dye-amount points used to disagree.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/test_host.h"

namespace {

using testhost::Dye;
using testhost::Host;

enum Set { One, Four, Six };

// A set-up: product, media, quality, dye set, levels and resolutions.
struct ToneSetUp {
  const char* name;
  int32_t product, media, quality;
  Set set;
  uint16_t kLevels, cLevels;
  uint16_t kX, kY, cX, cY;
};

std::vector<DyeDescriptor> DyesOf(const ToneSetUp& s) {
  return testhost::DyeSet(s.set == One ? 1 : s.set == Four ? 4 : 6, s.kLevels, s.kX, s.kY, s.cLevels, s.cX, s.cY);
}

constexpr uint16_t kInputRes = 300;
constexpr uint16_t kWidth = 256;   // input samples across
constexpr int kRows = 160;         // input rows
constexpr int kSettlingRows = 32;  // output rows left out: the diffusion's start-up

// What a flat patch prints: every dye at one KCMY level, or one RGB colour.
struct Patch {
  uint8_t level = 0;  // KCMY input: every dye's contone value
  bool rgb = false;   // RGB 24 input of the colour below instead
  uint8_t r = 0, g = 0, b = 0;
  int32_t calibration = -1;  // dyeCalibration of the colour dyes
};

// Mean ink per dye (record order) of a page of the patch; no ink when the
// configuration is refused.
struct Printed {
  int32_t status = 0;
  std::vector<double> ink;
};

Printed Print(const ToneSetUp& s, const Patch& patch) {
  Printed result;
  Host host;
  std::vector<DyeDescriptor> dyes = DyesOf(s);
  for (DyeDescriptor& d : dyes)
    if (d.kind != NX_DYE_K_HIGH) d.dyeCalibration = patch.calibration;
  testhost::JobSetup setup = testhost::MakeSetup(s.product, s.media, s.quality,
                                                 patch.rgb ? NX_INPUT_RGB24 : NX_INPUT_KCMY, kInputRes, kWidth, dyes);
  const size_t kSamples = size_t{kWidth} * (s.kX / kInputRes);
  for (int y = 0; y < kRows; ++y) {
    if (patch.rgb) {
      std::vector<uint8_t> rgb;
      for (int x = 0; x < kWidth; ++x) rgb.insert(rgb.end(), {patch.r, patch.g, patch.b});
      host.rows.push_back(testhost::Rgb24Row(rgb, 0, kWidth));
    } else {
      const uint8_t v = patch.level;
      host.rows.push_back(testhost::KcmyRow(std::vector<uint8_t>(kSamples, v), std::vector<uint8_t>(kWidth, v),
                                            std::vector<uint8_t>(kWidth, v), std::vector<uint8_t>(kWidth, v)));
    }
  }
  testhost::Job job(host);
  result.status = job.Configure(setup);
  if (result.status != 0) return result;
  EXPECT_EQ(job.StartJob(), 0);
  EXPECT_EQ(job.StartPage(), 0);
  EXPECT_EQ(job.Band(kRows), 0);
  EXPECT_EQ(job.EndPage(), 0);
  EXPECT_TRUE(host.problems.empty()) << host.problems.front();

  // Buffers per dye as the host lays them out: one per bit plane of a
  // multi-level dye, or one per output row of a doubled two-level dye.
  size_t buffer = 0;
  for (const DyeDescriptor& dye : setup.dyes) {
    const bool doubled = dye.yRes > host.layout.rowResolution;
    const int planes = dye.levels > 2 ? (dye.levels == 8 ? 3 : 2) : 1;
    const int rowsPerRecord = doubled && dye.levels == 2 ? 2 : 1;
    double ink = 0;
    uint64_t positions = 0;
    for (size_t r = kSettlingRows; r < host.output.size(); ++r) {
      const auto& row = host.output[r];
      for (int sub = 0; sub < rowsPerRecord; ++sub) {
        const size_t bytes = row.buffers[buffer + sub].bytes.size();
        for (size_t x = 0; x < bytes * 8; ++x) {
          int level = 0;
          for (int p = 0; p < planes; ++p)
            level |= ((row.buffers[buffer + sub + p].bytes[x / 8] >> (7 - x % 8)) & 1) << p;
          ink += dye.levels > 2 ? double(level) / (dye.levels - 1) : level;
          ++positions;
        }
      }
    }
    result.ink.push_back(positions ? ink / positions : 0);
    buffer += size_t(rowsPerRecord == 2 ? 2 : planes);
  }
  return result;
}

Printed PrintLevel(const ToneSetUp& s, uint8_t level) {
  Patch patch;
  patch.level = level;
  return Print(s, patch);
}

// ---- Flat KCMY patches ---------------------------------------------------------

constexpr double kTintTolerance = 0.01;
constexpr uint8_t kTints[] = {32, 96, 160, 224};
constexpr int kRampStep = 15;         // 0, 15, ..., 255
constexpr double kRampSlack = 0.002;  // a ramp step may print this much lighter (noise)

struct ToneCase {
  const char* fault;
  ToneSetUp setup;
};

// Set-ups whose planes print through tone tables with even bands: a level
// prints level / (levels - 1) of full ink.
const ToneCase kToneCases[] = {
    // Full ink through every tone-table kernel family.
    {"full ink", {"two levels, method 1", 7, 0, 1, Four, 2, 2, 300, 300, 300, 300}},
    {"full ink", {"black only, method 1", 7, 0, 1, One, 2, 2, 300, 300, 300, 300}},
    {"full ink", {"K 4 and C 3 levels, method 1", 8, 0, 1, Four, 4, 3, 300, 300, 300, 300}},
    {"full ink", {"8 levels, method 1", 8, 0, 1, Four, 8, 8, 300, 300, 300, 300}},
    {"full ink", {"4 levels, method 5 joint cyan and magenta", 17, 0, 1, Four, 4, 4, 300, 300, 300, 300}},
    {"full ink", {"two levels, method 5", 22, 2, 1, Four, 2, 2, 300, 300, 300, 300}},
    // Level counts the record's tone tables are not made for.
    {"level count", {"product 8 Normal, two levels (703 and 702)", 8, 0, 1, Four, 2, 2, 300, 300, 300, 300}},
    {"level count", {"product 8 Normal, K 3 and C 4 levels", 8, 0, 1, Four, 3, 4, 300, 300, 300, 300}},
    {"level count", {"product 17 Normal, two levels (703)", 17, 0, 1, Four, 2, 2, 300, 300, 300, 300}},
    {"level count", {"product 18 Normal, two levels (703)", 18, 0, 1, Four, 2, 2, 300, 300, 300, 300}},
    {"level count", {"product 22 Best film, two levels (711)", 22, 3, 0, Four, 2, 2, 300, 300, 300, 300}},
    {"level count", {"product 22 Best film, 4 levels (711)", 22, 3, 0, Four, 4, 4, 300, 300, 300, 300}},
    {"level count", {"product 22 Best film, 8 levels (711)", 22, 3, 0, Four, 8, 8, 300, 300, 300, 300}},
};

TEST(ToneFaults, FullInkPrintsEveryDotTintsPrintTheirLevelRampsRise) {
  for (const ToneCase& c : kToneCases) {
    SCOPED_TRACE(testing::Message() << c.fault << ": " << c.setup.name);
    const Printed full = PrintLevel(c.setup, 255);
    ASSERT_EQ(full.status, 0);
    for (size_t d = 0; d < full.ink.size(); ++d) EXPECT_EQ(full.ink[d], 1.0) << "full ink, dye " << d;
    for (uint8_t g : kTints) {
      const Printed tint = PrintLevel(c.setup, g);
      for (size_t d = 0; d < tint.ink.size(); ++d)
        EXPECT_NEAR(tint.ink[d], g / 255.0, kTintTolerance) << "tint " << int(g) << ", dye " << d;
    }
    std::vector<double> previous;
    for (int g = 0; g <= 255; g += kRampStep) {
      const Printed step = PrintLevel(c.setup, static_cast<uint8_t>(g));
      for (size_t d = 0; d < previous.size(); ++d)
        EXPECT_GE(step.ink[d], previous[d] - kRampSlack) << "ramp falls at " << g << ", dye " << d;
      previous = step.ink;
    }
  }
}

// A level count that no tone table is made for is refused, with the same
// reason from all three exports that decide.
TEST(ToneFaults, LevelCountsWithoutATableAreRefusedWithAReason) {
  const ToneSetUp kRefused[] = {
      {"method 1, colours at 5 levels", 8, 0, 1, Four, 4, 5, 300, 300, 300, 300},
      {"method 1, black only at 6 levels", 8, 0, 1, One, 6, 2, 300, 300, 300, 300},
      {"method 5, colours at 7 levels", 17, 0, 1, Four, 4, 7, 300, 300, 300, 300},
      {"method 6, colours at 6 levels", 17, 0, 0, Four, 2, 6, 300, 300, 300, 300},
  };
  for (const ToneSetUp& s : kRefused) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(PrintLevel(s, 128).status, NX_ERR_FAILED);
    testhost::JobSetup setup =
        testhost::MakeSetup(s.product, s.media, s.quality, NX_INPUT_KCMY, kInputRes, kWidth, DyesOf(s));
    NxRefusal why{};
    EXPECT_EQ(NxExplainConfiguration(setup.Record(), &why), NX_ERR_FAILED);
    EXPECT_NE(std::string(why.field).find("levels"), std::string::npos) << why.field;
    EXPECT_NE(std::string(why.rule).find("2, 3, 4 or 8 levels"), std::string::npos) << why.rule;
    uint32_t bytes = 1;
    EXPECT_EQ(NxMemoryReq(&bytes, setup.Record()), NX_ERR_FAILED);
  }
}

// ---- Dye amount compensation ------------------------------------------------------

// Product 20 with four-level colours: a cyan dye measured at 9000 (1.1 times
// the nominal ink) prints solid cyan with 1/1.1 of the ink it prints
// uncompensated, on every medium whose model table pairs with table 703.
TEST(ToneFaults, DyeAmountCompensationFollowsTheMeasuredInk) {
  const ToneSetUp kModel[] = {
      {"plain Normal (851)", 20, 0, 1, Four, 4, 4, 300, 300, 300, 300},
      {"coated Normal (853)", 20, 2, 1, Four, 4, 4, 300, 300, 300, 300},
      {"photo Normal (855)", 20, 11, 1, Four, 4, 4, 300, 300, 300, 300},
      {"film Draft (857)", 20, 3, 2, Four, 4, 4, 300, 300, 300, 300},
      {"film Normal (858)", 20, 3, 1, Four, 4, 4, 300, 300, 300, 300},
      {"film Best (859)", 20, 3, 0, Four, 4, 4, 300, 300, 300, 300},
  };
  constexpr double kExpected = 1000.0 / 1100.0;
  for (const ToneSetUp& s : kModel) {
    SCOPED_TRACE(s.name);
    for (uint8_t red : {0, 40}) {
      Patch patch;
      patch.rgb = true;
      patch.r = red, patch.g = 255, patch.b = 255;
      const Printed nominal = Print(s, patch);
      patch.calibration = 9000;
      const Printed measured = Print(s, patch);
      ASSERT_EQ(nominal.status, 0);
      ASSERT_EQ(measured.status, 0);
      ASSERT_GT(nominal.ink[1], 0.3);
      EXPECT_NEAR(measured.ink[1] / nominal.ink[1], kExpected, 0.03) << "cyan of red " << int(red);
    }
  }
}

}  // namespace
