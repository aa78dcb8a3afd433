// Flat patches through the exports: the ink each plane prints matches the
// contone value it was given.  The contone of every output row is read from
// the World's colorant rows while the host is asked whether to release the
// tables (the row is converted and halftoned then, and still locked), so the
// check holds for RGB input too, whatever the colour tables make of it.
//
// Ink of a plane: dots over dot positions for a two-level dye (both rows of a
// doubled dye), the mean level over the top level for a four-level dye.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/world.h"
#include "common/test_host.h"

namespace {

using testhost::Dye;
using testhost::Host;

constexpr uint16_t kWidth = 256;  // input samples per row
constexpr int kSettleRows = 32;   // the error rows fill up over these
constexpr int kMeasuredRows = 96;
constexpr int kRows = kSettleRows + kMeasuredRows;

// Tone error allowed over a case's levels, and at any one level.
constexpr double kMeanTolerance = 0.01;
constexpr double kWorstTolerance = 0.02;

enum class Input { KCMY, RGB };

// Which channel of the input a patch sets.
enum Channel { ChK, ChC, ChM, ChY, ChGray, ChRed, ChGreen };

struct ToneCase {
  const char* name;
  int32_t product, media, quality;
  Input input;
  std::vector<DyeDescriptor> dyes;
  int32_t method;  // the halftone method the configuration must select
  Channel channel;
  std::vector<int> levels;  // patch values of the channel
};

// What one plane printed over the measured rows, and what it was given.
struct PlaneTone {
  double ink = 0;      // printed, 0..1
  double tone = 0;     // contone mean over 255
  bool full = true;    // every contone sample of the measured rows was 255
  bool inked = false;  // any contone sample was non-zero
};

std::vector<DyeDescriptor> SplitDyes() {
  return {Dye(NX_DYE_K_HIGH, 2, 600, 600), Dye(NX_DYE_C_HIGH, 4, 300, 300), Dye(NX_DYE_M_HIGH, 4, 300, 300),
          Dye(NX_DYE_Y_HIGH, 4, 300, 300)};
}
std::vector<DyeDescriptor> SixDyes() {
  return {Dye(NX_DYE_K_HIGH, 2, 600, 300), Dye(NX_DYE_C_HIGH, 2, 600, 300), Dye(NX_DYE_M_HIGH, 2, 600, 300),
          Dye(NX_DYE_C_LOW, 2, 600, 300),  Dye(NX_DYE_M_LOW, 2, 600, 300),  Dye(NX_DYE_Y_HIGH, 2, 600, 300)};
}

testhost::InputRow PatchRow(Input input, Channel channel, int v, uint16_t blackRatio) {
  const uint8_t b = static_cast<uint8_t>(v);
  if (input == Input::KCMY) {
    std::vector<uint8_t> planes[4] = {std::vector<uint8_t>(kWidth, 0), std::vector<uint8_t>(kWidth, 0),
                                      std::vector<uint8_t>(kWidth, 0), std::vector<uint8_t>(kWidth, 0)};
    planes[0].resize(kWidth * blackRatio);
    planes[channel].assign(channel == ChK ? kWidth * blackRatio : kWidth, b);
    return testhost::KcmyRow(planes[0], planes[1], planes[2], planes[3]);
  }
  // RGB: gray, or one primary taken away from white by v.
  const uint8_t w = static_cast<uint8_t>(255 - v);
  uint8_t rgb[3] = {w, w, w};
  if (channel == ChRed) rgb[1] = rgb[2] = 255;
  if (channel == ChGreen) rgb[0] = rgb[2] = 255;
  std::vector<uint8_t> row(kWidth * 3);
  for (int x = 0; x < kWidth; ++x)
    for (int k = 0; k < 3; ++k) row[3 * x + k] = rgb[k];
  return testhost::Rgb24Row(row, 0, kWidth);
}

// Prints one patch and measures every plane.
std::vector<PlaneTone> PrintPatch(const ToneCase& c, int v, std::string* trouble) {
  Host host;
  testhost::JobSetup setup =
      testhost::MakeSetup(c.product, c.media, c.quality, c.input == Input::KCMY ? NX_INPUT_KCMY : NX_INPUT_RGB24, 300,
                          kWidth, c.dyes);
  testhost::Job job(host);
  std::vector<PlaneTone> planes(c.dyes.size());
  if (job.Configure(setup) != 0 || job.world()->halftoneMethod != c.method) {
    *trouble = "configuration refused or another method";
    return planes;
  }
  const uint16_t blackRatio = static_cast<uint16_t>(job.world()->kXRatio);
  for (int y = 0; y < kRows; ++y) host.rows.push_back(PatchRow(c.input, c.channel, v, blackRatio));
  // Contone sums of every output row, per dye, taken while the row is locked.
  std::vector<std::vector<double>> contone(c.dyes.size());
  std::vector<std::vector<bool>> full(c.dyes.size());
  World* world = job.world();
  host.release = [&](uint32_t) {
    for (size_t d = 0; d < c.dyes.size(); ++d) {
      const tarvisk::ColorantRow& row = world->colorantRows[d];
      double sum = 0;
      bool all = row.count > 0;
      for (int x = row.start; x < row.start + row.count; ++x) {
        sum += row.buffer[x];
        all = all && row.buffer[x] == 255;
      }
      // A row shorter than the patch is white at the end.
      const int samples = d == 0 ? kWidth * blackRatio : kWidth;
      contone[d].push_back(sum / samples);
      full[d].push_back(all && row.start == 0 && row.count >= samples);
    }
    return 0;
  };
  if (job.StartJob() != 0 || job.StartPage() != 0 || job.Band(kRows) != 0 || job.EndPage() != 0) {
    *trouble = "a band failed";
    return planes;
  }
  if (!host.problems.empty()) *trouble = host.problems.front();
  if (host.output.size() != size_t(kRows)) *trouble = "not one output row per input row";
  if (!trouble->empty()) return planes;

  size_t buffer = 0;
  for (size_t d = 0; d < c.dyes.size(); ++d) {
    const DyeDescriptor& dye = c.dyes[d];
    const int buffers = 1 + (dye.levels > 2 || dye.yRes > host.layout.rowResolution ? 1 : 0);
    double printed = 0, positions = 0, given = 0;
    PlaneTone& p = planes[d];
    for (int y = kSettleRows; y < kRows; ++y) {
      const auto& row = host.output[y];
      const size_t dots = row.buffers[buffer].bytes.size() * 8;
      auto bits = [&](int k) {
        uint64_t n = 0;
        for (uint8_t b : row.buffers[buffer + k].bytes) n += __builtin_popcount(b);
        return double(n);
      };
      if (dye.levels == 2) {
        for (int k = 0; k < buffers; ++k) printed += bits(k);
        positions += double(dots) * buffers;
      } else {
        printed += bits(0) + 2 * bits(1);  // level = bit 0 + 2 x bit 1
        positions += double(dots) * 3;
      }
      given += contone[d][y];
      p.full = p.full && full[d][y];
      p.inked = p.inked || contone[d][y] > 0;
    }
    p.ink = printed / positions;
    p.tone = given / kMeasuredRows / 255;
    buffer += buffers;
  }
  return planes;
}

const char* const kDyeNames[] = {"K", "K low", "C", "light C", "M", "light M", "Y", "Y low"};

const ToneCase kCases[] = {
    // Black 600 x 600 two-level, colours 300 x 300 four-level: the split mode.
    {"split black", 20, 0, 1, Input::KCMY, SplitDyes(), 5, ChK, {16, 48, 85, 100, 128, 150, 170, 200, 230, 255}},
    {"split cyan", 20, 0, 1, Input::KCMY, SplitDyes(), 5, ChC, {16, 48, 85, 100, 128, 150, 170, 200, 230, 255}},
    {"split magenta", 20, 0, 1, Input::KCMY, SplitDyes(), 5, ChM, {16, 48, 85, 100, 128, 150, 170, 200, 230, 255}},
    {"split yellow", 20, 0, 1, Input::KCMY, SplitDyes(), 5, ChY, {16, 48, 85, 100, 128, 150, 170, 200, 230, 255}},
    // Six two-level dyes at 600 x 300 from 300 dpi RGB: Normal and Best.
    {"six dyes gray", 12, 0, 1, Input::RGB, SixDyes(), 5, ChGray, {32, 96, 160, 200, 230, 245, 255}},
    {"six dyes red", 12, 0, 1, Input::RGB, SixDyes(), 5, ChRed, {64, 128, 200, 255}},
    {"six dyes spaced gray", 12, 0, 0, Input::RGB, SixDyes(), 6, ChGray, {32, 96, 160, 200, 230, 245, 255}},
    {"six dyes spaced red", 12, 0, 0, Input::RGB, SixDyes(), 6, ChRed, {64, 128, 200, 255}},
    {"six dyes spaced green", 12, 0, 0, Input::RGB, SixDyes(), 6, ChGreen, {64, 128, 200, 255}},
};

TEST(ToneOfFlatPatches, EveryPlanePrintsItsContone) {
  for (const ToneCase& c : kCases) {
    std::vector<double> sum(c.dyes.size(), 0), worst(c.dyes.size(), 0);
    std::vector<int> counted(c.dyes.size(), 0);
    std::string table;
    int fullPlanes = 0;
    for (int v : c.levels) {
      std::string trouble;
      const std::vector<PlaneTone> planes = PrintPatch(c, v, &trouble);
      ASSERT_TRUE(trouble.empty()) << c.name << " at " << v << ": " << trouble;
      int inked = 0;
      for (size_t d = 0; d < planes.size(); ++d) {
        const PlaneTone& p = planes[d];
        if (!p.inked) continue;
        ++inked;
        fullPlanes += p.full;
        const double error = std::fabs(p.ink - p.tone);
        sum[d] += error;
        worst[d] = std::max(worst[d], error);
        ++counted[d];
        char line[128];
        std::snprintf(line, sizeof line, "  %3d %-8s tone %.4f ink %.4f%s\n", v, kDyeNames[c.dyes[d].kind], p.tone,
                      p.ink, p.full ? " (full)" : "");
        table += line;
        if (p.full) {
          EXPECT_EQ(p.ink, 1.0) << c.name << " at " << v << ": full ink leaves holes in "
                                << kDyeNames[c.dyes[d].kind];
        }
      }
      EXPECT_GT(inked, 0) << c.name << " at " << v << ": no plane was given ink";
    }
    // A KCMY channel at 255 is full ink on its plane (RGB reaches it on none
    // of the six dyes).
    if (c.input == Input::KCMY) {
      EXPECT_GT(fullPlanes, 0) << c.name << ": no plane at full ink";
    }
    for (size_t d = 0; d < c.dyes.size(); ++d) {
      if (counted[d] == 0) continue;
      EXPECT_LE(sum[d] / counted[d], kMeanTolerance) << c.name << " " << kDyeNames[c.dyes[d].kind] << ":\n" << table;
      EXPECT_LE(worst[d], kWorstTolerance) << c.name << " " << kDyeNames[c.dyes[d].kind] << ":\n" << table;
    }
  }
}

}  // namespace
