// Plane geometry through the exports: set-ups whose dyes print at another
// resolution than the contone rows, or whose rows are doubled, print a small
// chart, and the printed dots are checked as a person would look at them.
// Each row of the table is a set-up that once printed wrong: either it now
// prints the chart right, or the library refuses it and says why.
//
// The chart, at the input resolution: a flat tint band, a full-ink band, then
// white rows with a one-pixel line of full ink in the last column.  What must
// hold: both halves of the tint carry similar ink in every dye, no dye row
// inside the tint is blank, full ink covers at least 99.5 % of its dots, the
// last column is inked, and the host's buffers, sized to the row, hold every
// byte range the library reports.  Where a case asks for it, a two-level
// dye's tint covers its share of dots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_host.h"

namespace bandtest {
namespace {

using testhost::Dye;
using testhost::Host;
using testhost::InputRow;
using testhost::JobSetup;
using testhost::OutputLayout;

constexpr uint16_t kInputRes = 300;
constexpr uint16_t kWidth = 128;  // input pixels per row, unless a case says otherwise
constexpr int kTintRows = 24, kFullRows = 16, kLineRows = 16;
constexpr int kRows = kTintRows + kFullRows + kLineRows;
constexpr uint8_t kTint = 128, kFull = 255;
constexpr uint8_t kRgbTint = 64;  // a dark gray: black well above a third of its dots

constexpr int32_t kPlain = 0;
constexpr int32_t kBest = 0, kNormal = 1, kDraft = 2;
constexpr int32_t K = NX_DYE_K_HIGH, C = NX_DYE_C_HIGH, CL = NX_DYE_C_LOW, M = NX_DYE_M_HIGH, ML = NX_DYE_M_LOW,
                  Y = NX_DYE_Y_HIGH;

// ---- The chart ------------------------------------------------------------------

enum class Band { Tint, Full, Line };
Band BandOf(int row) {
  if (row < kTintRows) return Band::Tint;
  if (row < kTintRows + kFullRows) return Band::Full;
  return Band::Line;
}

// RGB input: the tint is a mid gray, full ink and the line are one colour
// that the set-up's colour table turns into full ink of one dye.
struct RgbChart {
  uint8_t full[3];
  int32_t fullKind;  // the dye that colour saturates
};

InputRow RgbChartRow(int row, const RgbChart& chart, uint16_t width) {
  std::vector<uint8_t> rgb(size_t{width} * 3, 255);
  for (int x = 0; x < width; ++x) {
    uint8_t* px = &rgb[size_t(x) * 3];
    switch (BandOf(row)) {
      case Band::Tint:
        std::fill(px, px + 3, kRgbTint);
        break;
      case Band::Full:
        std::copy(chart.full, chart.full + 3, px);
        break;
      case Band::Line:
        if (x == width - 1) std::copy(chart.full, chart.full + 3, px);
        break;
    }
  }
  return testhost::Rgb24Row(std::move(rgb), 0, width);
}

// KCMY input: every plane carries the same value; black at kRatio samples
// per colour sample.
InputRow KcmyChartRow(int row, uint16_t kRatio, uint16_t width, uint8_t tint) {
  auto plane = [row, width, tint](uint16_t ratio) {
    std::vector<uint8_t> v(size_t{width} * ratio, 0);
    for (size_t x = 0; x < v.size(); ++x) {
      switch (BandOf(row)) {
        case Band::Tint:
          v[x] = tint;
          break;
        case Band::Full:
          v[x] = kFull;
          break;
        case Band::Line:
          if (x / ratio == width - 1u) v[x] = kFull;
          break;
      }
    }
    return v;
  };
  return testhost::KcmyRow(plane(kRatio), plane(1), plane(1), plane(1));
}

// ---- The printed dots --------------------------------------------------------------

// One dye's output as a grid of levels, rows at the dye's vertical resolution.
struct DyeDots {
  int32_t kind = 0;
  int pixels = 0;   // input pixels per row
  int columns = 0;  // dots per row
  int bytes = 0;    // of the host's first buffer
  std::vector<std::vector<uint8_t>> rows;

  int RowsPerInputRow() const { return int(rows.size()) / kRows; }
  int DotsPerPixel() const { return columns / pixels; }
};

// The host's buffers of every output row, taken apart per dye: a second
// buffer is bit plane 1 of a multi-level dye, or the second of a doubled
// dye's rows; a third is bit plane 2.
std::vector<DyeDots> Decode(const Host& host, const OutputLayout& layout, uint16_t width) {
  std::vector<DyeDots> dyes(layout.dyes.size());
  for (const testhost::CapturedRow& record : host.output) {
    size_t buffer = 0;
    for (size_t d = 0; d < layout.dyes.size(); ++d) {
      const DyeDescriptor& dye = layout.dyes[d];
      const bool multiLevel = dye.levels > 2;
      const bool doubled = dye.yRes > layout.rowResolution;
      const int planes = multiLevel ? (dye.levels == 8 ? 3 : 2) : 1;
      const int dotRows = !multiLevel && doubled ? 2 : 1;
      DyeDots& dots = dyes[d];
      dots.kind = dye.kind;
      dots.pixels = width;
      dots.columns = width * dye.xRes / kInputRes;
      dots.bytes = int(record.buffers[buffer].bytes.size());
      for (int r = 0; r < dotRows; ++r) {
        std::vector<uint8_t> levels(std::min<size_t>(size_t(dots.columns), size_t(dots.bytes) * 8), 0);
        for (int bit = 0; bit < (multiLevel ? planes : 1); ++bit) {
          const std::vector<uint8_t>& bytes = record.buffers[buffer + r + bit].bytes;
          for (size_t x = 0; x < levels.size(); ++x)
            levels[x] = uint8_t(levels[x] | (((bytes[x / 8] >> (7 - x % 8)) & 1u) << bit));
        }
        dots.rows.push_back(std::move(levels));
      }
      buffer += multiLevel ? size_t(planes) : size_t(dotRows);
    }
  }
  return dyes;
}

// Dye rows [first, last) of an input band; columns [from, to).
struct Region {
  int firstRow, lastRow, from, to;
};
Region BandRegion(const DyeDots& d, Band band, int fromPixel, int toPixel) {
  const int start = band == Band::Tint ? 0 : band == Band::Full ? kTintRows : kTintRows + kFullRows;
  const int count = band == Band::Tint ? kTintRows : band == Band::Full ? kFullRows : kLineRows;
  const int per = d.RowsPerInputRow();
  return {start * per, (start + count) * per, fromPixel * d.DotsPerPixel(), toPixel * d.DotsPerPixel()};
}
Region WholeBand(const DyeDots& d, Band band) { return BandRegion(d, band, 0, d.pixels); }

long Ink(const DyeDots& d, const Region& r) {
  long sum = 0;
  for (int y = r.firstRow; y < r.lastRow; ++y)
    for (int x = r.from; x < r.to; ++x) sum += d.rows[size_t(y)][size_t(x)];
  return sum;
}
long InkedDots(const DyeDots& d, const Region& r) {
  long n = 0;
  for (int y = r.firstRow; y < r.lastRow; ++y)
    for (int x = r.from; x < r.to; ++x) n += d.rows[size_t(y)][size_t(x)] != 0;
  return n;
}
long Dots(const Region& r) { return long(r.lastRow - r.firstRow) * (r.to - r.from); }

// What is wrong with one dye's print of the chart ("" when nothing is).
// `saturated`: the dye is at full ink in the full band and the line.
// `share`: the share of dots the tint must cover (within 3 %), or below 0
// when it is not judged.
std::string Judge(const DyeDots& d, const DyeDescriptor& dye, bool saturated, double share) {
  std::ostringstream why;
  // The page keeps its size: the dye's resolution over the input's, both ways,
  // in buffers of the row's dots rounded up to whole bytes.
  if (d.rows.size() != size_t(kRows) * dye.yRes / kInputRes || d.bytes != (d.columns + 7) / 8) {
    why << "kind " << d.kind << ": " << d.rows.size() << " rows of " << d.bytes << " bytes for " << kRows
        << " input rows of " << d.pixels << " pixels at " << dye.xRes << " x " << dye.yRes << "; ";
    return why.str();
  }
  const Region tint = WholeBand(d, Band::Tint);
  const double coverage = double(InkedDots(d, tint)) / double(Dots(tint));
  if (share >= 0 && std::abs(coverage - share) > 0.03)
    why << "kind " << d.kind << ": the tint covers " << coverage << " of its dots for " << share << "; ";
  if (coverage > 0.01) {
    const long left = Ink(d, BandRegion(d, Band::Tint, 0, d.pixels / 2));
    const long right = Ink(d, BandRegion(d, Band::Tint, d.pixels / 2, d.pixels));
    if (std::labs(left - right) > std::max(left, right) / 8 + 4)
      why << "kind " << d.kind << ": tint halves carry " << left << " and " << right << " units of ink; ";
  }
  // An ordered dither leaves rows of its cell blank in light tints; from 40 %
  // on every matrix row has a threshold the tint reaches.
  if (coverage > 0.40) {
    for (int y = tint.firstRow; y < tint.lastRow; ++y)
      if (InkedDots(d, {y, y + 1, tint.from, tint.to}) == 0) {
        why << "kind " << d.kind << ": tint row " << y << " is blank; ";
        break;
      }
  }
  if (saturated) {
    const Region full = WholeBand(d, Band::Full);
    const double covered = double(InkedDots(d, full)) / double(Dots(full));
    if (covered < 0.995) why << "kind " << d.kind << ": full ink covers " << covered * 100 << " %; ";
    const Region line = BandRegion(d, Band::Line, d.pixels - 1, d.pixels);
    int inked = 0;
    for (int y = line.firstRow; y < line.lastRow; ++y) inked += InkedDots(d, {y, y + 1, line.from, line.to}) != 0;
    if (inked * 10 < (line.lastRow - line.firstRow) * 9)
      why << "kind " << d.kind << ": the last column is inked in " << inked << " of " << line.lastRow - line.firstRow
          << " rows; ";
  }
  return why.str();
}

// ---- The set-ups -------------------------------------------------------------------

struct GeometryCase {
  const char* name;
  int32_t product, media, quality, halftoning, forceGrayPlain, inputFormat;
  std::vector<DyeDescriptor> dyes;
  bool refused;    // the mend is a refusal: it must carry a reason
  RgbChart chart;  // RGB input only
  // KCMY input only: the tint, and whether a two-level dye's tint must cover
  // its share of dots; black samples per pixel (0: the black dye's
  // resolution over the input's).
  uint8_t tint = kTint;
  bool tintShare = false;
  uint16_t blackPerPixel = 0;
  uint16_t width = kWidth;  // input pixels per row
};

std::string CaseName(const testing::TestParamInfo<GeometryCase>& info) { return info.param.name; }
void PrintTo(const GeometryCase& c, std::ostream* os) { *os << c.name; }

// Kinds that print (K Low and Y Low planes never do).
bool Prints(int32_t kind) { return kind != NX_DYE_K_LOW && kind != NX_DYE_Y_LOW; }

// Six two-level dyes: black at one resolution, the five colours at another.
std::vector<DyeDescriptor> SixDyes(uint16_t kx, uint16_t ky, uint16_t cx, uint16_t cy) {
  return {Dye(K, 2, kx, ky), Dye(C, 2, cx, cy), Dye(M, 2, cx, cy), Dye(Y, 2, cx, cy), Dye(CL, 2, cx, cy),
          Dye(ML, 2, cx, cy)};
}
// Black at one level count and resolution, the three colours at another.
std::vector<DyeDescriptor> FourDyes(uint16_t kLevels, uint16_t kx, uint16_t ky, uint16_t cLevels, uint16_t cx,
                                    uint16_t cy) {
  return {Dye(K, kLevels, kx, ky), Dye(C, cLevels, cx, cy), Dye(M, cLevels, cx, cy), Dye(Y, cLevels, cx, cy)};
}

const RgbChart kRedChart{{255, 0, 0}, Y};  // full yellow in the six-dye tables
const RgbChart kNoRgb{{0, 0, 0}, -1};

// clang-format off
const GeometryCase kCases[] = {
  // Six dyes under a threshold matrix print two dots per contone sample.
  {"SixDyesDraftMatrix",            12, kPlain, kDraft, NX_HALFTONING_AUTO,    0, NX_INPUT_RGB24,
   SixDyes(600, 600, 600, 600), false, kRedChart},
  {"SixDyesPatternHalftoning",      12, kPlain, kNormal, NX_HALFTONING_PATTERN, 0, NX_INPUT_RGB24,
   SixDyes(600, 300, 600, 300), false, kRedChart},
  {"SixDyesMatrixDoubledBlack",     12, kPlain, kDraft, NX_HALFTONING_AUTO,    0, NX_INPUT_RGB24,
   SixDyes(600, 600, 600, 300), false, kRedChart},
  {"SixDyesForcedGrayMatrix",       12, kPlain, kNormal, NX_HALFTONING_AUTO,    1, NX_INPUT_RGB24,
   SixDyes(600, 600, 600, 600), false, kNoRgb},
  // Six dyes at twice the input resolution down print two rows per input row.
  {"SixDyesJointDiffusionTall",     12, kPlain, kNormal, NX_HALFTONING_AUTO,    0, NX_INPUT_RGB24,
   SixDyes(600, 600, 600, 600), false, kRedChart},
  {"SixDyesSpacedDiffusionTall",    12, kPlain, kBest,  NX_HALFTONING_AUTO,    0, NX_INPUT_RGB24,
   SixDyes(600, 600, 600, 600), false, kRedChart},
  // Forced gray on the split-resolution combination leaves the split mode.
  {"ForceGrayOnSplitResolution",    20, kPlain, kNormal, NX_HALFTONING_AUTO,    1, NX_INPUT_KCMY,
   FourDyes(2, 600, 600, 4, 300, 300), false, kNoRgb},
  // Multi-level dyes on planes twice as wide as high under the matrix methods.
  {"MultiLevelNonSquareMatrix",     13, kPlain, kDraft, NX_HALFTONING_AUTO,    0, NX_INPUT_KCMY,
   FourDyes(4, 600, 300, 4, 600, 300), false, kNoRgb},
  {"MultiLevelNonSquareForcedGray", 13, kPlain, kNormal, NX_HALFTONING_AUTO,    1, NX_INPUT_KCMY,
   FourDyes(4, 600, 300, 4, 600, 300), false, kNoRgb},
  // A multi-level dye whose rows are doubled has no buffer for its second row.
  {"MultiLevelDoubledRows",         13, kPlain, kNormal, NX_HALFTONING_AUTO,    0, NX_INPUT_KCMY,
   FourDyes(4, 600, 600, 2, 300, 300), true, kNoRgb},
  // The joint six-dye diffusion halftones all six dyes in one pass per row.
  {"SixDyeJointDoubledBlack",       12, kPlain, kNormal, NX_HALFTONING_AUTO,    0, NX_INPUT_RGB24,
   SixDyes(600, 600, 600, 300), true, kRedChart},
  // KCMY colour planes at twice the input resolution across.
  {"KcmyColourFinerAcross",          7, kPlain, kNormal, NX_HALFTONING_AUTO,    0, NX_INPUT_KCMY,
   FourDyes(2, 600, 600, 2, 600, 600), false, kNoRgb},
  {"KcmyColourFinerAcrossMatrix",    7, kPlain, kDraft, NX_HALFTONING_AUTO,    0, NX_INPUT_KCMY,
   FourDyes(2, 600, 300, 2, 600, 300), false, kNoRgb},
  // Black four times as fine down as the colour rows: a record carries two
  // rows of a dye at most.
  {"BlackFourRowsPerColourRow",      8, kPlain, kDraft, NX_HALFTONING_AUTO,    0, NX_INPUT_KCMY,
   FourDyes(2, 1200, 1200, 2, 300, 300), true, kNoRgb},
  {"BlackFourRowsPerWideColourRow",  7, 3,      kDraft, NX_HALFTONING_AUTO,    0, NX_INPUT_KCMY,
   FourDyes(2, 1200, 1200, 2, 600, 300), true, kNoRgb},
  // Doubled black rows under a matrix over colour rows at twice the input
  // resolution down: each of the pair takes its own matrix row.
  {"BinaryMatrixDoubledBlackFineColour", 7, 2,  kBest,  NX_HALFTONING_PATTERN, 1, NX_INPUT_KCMY,
   FourDyes(2, 1200, 1200, 2, 600, 600), false, kNoRgb, 48, true},
  {"BinaryMatrixDoubledBlack",       7, 2,      kBest,  NX_HALFTONING_PATTERN, 1, NX_INPUT_KCMY,
   FourDyes(2, 600, 600, 2, 300, 300), false, kNoRgb, 48, true},
  // Two dots per sample on rows whose width is no whole number of bytes at
  // the dots' resolution: the last group's range stays inside the row.
  {"SixDyesJointDiffusionOddWidth", 12, kPlain, kNormal, NX_HALFTONING_AUTO,    0, NX_INPUT_RGB24,
   SixDyes(600, 600, 600, 600), false, kRedChart, kTint, false, 0, 100},
  {"SixDyesSpacedDiffusionOddWidth", 12, kPlain, kBest, NX_HALFTONING_AUTO,    0, NX_INPUT_RGB24,
   SixDyes(600, 300, 600, 300), false, kRedChart, kTint, false, 0, 100},
  {"SixDyesMatrixOddWidth",         12, kPlain, kDraft, NX_HALFTONING_AUTO,    0, NX_INPUT_RGB24,
   SixDyes(600, 600, 600, 300), false, kRedChart, kTint, false, 0, 100},
  {"SplitResolutionOddWidth",       20, kPlain, kNormal, NX_HALFTONING_AUTO,    0, NX_INPUT_KCMY,
   FourDyes(2, 600, 600, 4, 300, 300), false, kNoRgb, kTint, false, 1, 100},
  // Multi-level dyes on planes twice as wide as high under dot spacing.
  {"MultiLevelNonSquareDotSpacing", 13, 5,      kBest,  NX_HALFTONING_AUTO,    1, NX_INPUT_KCMY,
   FourDyes(8, 1200, 600, 8, 1200, 600), false, kNoRgb},
  {"FourLevelNonSquareDotSpacing",  13, 16,     kBest,  NX_HALFTONING_AUTO,    0, NX_INPUT_KCMY,
   FourDyes(4, 600, 300, 4, 600, 300), false, kNoRgb},
};
// clang-format on

class GeometryFaults : public testing::TestWithParam<GeometryCase> {};

TEST_P(GeometryFaults, PrintsTheChartRightOrRefusesWithAReason) {
  const GeometryCase& c = GetParam();
  JobSetup setup = testhost::MakeSetup(c.product, c.media, c.quality, c.inputFormat, kInputRes, c.width, c.dyes);
  setup.config.halftoning = c.halftoning;
  setup.config.forceGrayPlain = c.forceGrayPlain;

  NxRefusal why{};
  const int32_t explained = NxExplainConfiguration(setup.Record(), &why);
  if (c.refused) {
    EXPECT_LT(explained, 0) << "the set-up is accepted";
    EXPECT_NE(why.rule[0], '\0') << "a refusal without a reason";
    EXPECT_NE(why.field[0], '\0');
    uint32_t bytes = 1;
    EXPECT_EQ(NxMemoryReq(&bytes, setup.Record()), explained) << "the memory count disagrees";
  } else {
    ASSERT_EQ(explained, 0) << why.field << ": " << why.rule;
  }

  Host host;
  if (c.refused) {
    testhost::Job job(host);
    EXPECT_EQ(job.Configure(setup), explained) << "NxSetConfiguration and the explanation disagree";
    // A job is started and ended before the World goes, so that only the
    // refusal is under test here.
    EXPECT_EQ(job.StartJob(), 0);
    return;
  }
  const uint16_t kRatio =
      c.blackPerPixel ? c.blackPerPixel : std::max<uint16_t>(1, uint16_t(c.dyes[0].xRes / kInputRes));
  for (int r = 0; r < kRows; ++r)
    host.rows.push_back(c.inputFormat == NX_INPUT_KCMY ? KcmyChartRow(r, kRatio, c.width, c.tint)
                                                       : RgbChartRow(r, c.chart, c.width));
  ASSERT_EQ(testhost::RunJob(host, setup, {{{testhost::Step::Band, kRows}}}), 0);
  EXPECT_TRUE(host.problems.empty()) << host.problems.front();

  std::string faults;
  const std::vector<DyeDots> dots = Decode(host, host.layout, c.width);
  for (size_t i = 0; i < dots.size(); ++i) {
    const DyeDots& d = dots[i];
    if (!Prints(d.kind)) continue;
    const bool saturated = c.inputFormat == NX_INPUT_KCMY ? d.kind != CL && d.kind != ML : d.kind == c.chart.fullKind;
    const bool kcmy = c.inputFormat == NX_INPUT_KCMY;
    const double share = kcmy && c.tintShare && c.dyes[i].levels == 2 ? c.tint / 255.0 : -1;
    faults += Judge(d, c.dyes[i], saturated, share);
  }
  EXPECT_EQ(faults, "");
}

INSTANTIATE_TEST_SUITE_P(Table, GeometryFaults, testing::ValuesIn(kCases), CaseName);

}  // namespace
}  // namespace bandtest
