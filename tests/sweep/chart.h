// The sweep's test chart: a small page of gray and colour ramps, flat tints,
// full ink and solid primaries, and a one-pixel line in the last column,
// described once as ink requests and rendered into the rows of any input
// format.  Every section lies on its own input rows and leaves the last
// column white, except the line, which is alone on its rows.
#pragma once

#include <array>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "common/test_host.h"

namespace sweep {

// What a chart pixel asks for: no ink, or an amount of one ink family.
// kRich is black as dark as the input can ask: 0, 0, 0 in RGB, every ink full in KCMY.
enum class Family : uint8_t { kNone, kGray, kCyan, kMagenta, kYellow, kRed, kGreen, kBlue, kRich };
constexpr std::array<Family, 4> kInkFamilies = {Family::kGray, Family::kCyan, Family::kMagenta, Family::kYellow};
const char* FamilyName(Family f);

// The inks a family asks for, in the order K, C, M, Y.  On RGB input each
// ink takes its channel away (cyan red, magenta green, yellow blue) and
// black all three.
using Inks = std::array<bool, 4>;
constexpr Inks kInksOf[] = {
    // K      C      M      Y
    {false, false, false, false},  // none
    {true, false, false, false},   // gray
    {false, true, false, false},   // cyan
    {false, false, true, false},   // magenta
    {false, false, false, true},   // yellow
    {false, false, true, true},    // red
    {false, true, false, true},    // green
    {false, true, true, false},    // blue
    {true, true, true, true},      // rich black
};
static_assert(std::size(kInksOf) == size_t(Family::kRich) + 1, "one row per family");
inline const Inks& InksOf(Family f) { return kInksOf[static_cast<int>(f)]; }

struct Request {
  Family family = Family::kNone;
  uint8_t amount = 0;  // 0 none .. 255 full
};

enum class SectionKind { kRamp, kTint, kFull, kLine };

struct Section {
  SectionKind kind;
  Family family;
  uint8_t amount;    // tints and solids: the amount; ramps: 0
  int firstRow = 0;  // input rows [firstRow, firstRow + rows)
  int rows = 0;
};

// Ramps climb in steps of this many levels, so that an index palette holds
// every colour of the chart.
constexpr int kRampStep = 8;

class Chart {
 public:
  // width input pixels; the ink sections span columns 0 .. width - 2.
  explicit Chart(int width);

  int width() const { return width_; }
  // The columns measured in flat areas and ramps: whole periods of the 8 x 8
  // threshold matrices, [0, MeasuredColumns()).
  int MeasuredColumns() const { return (width_ - 1) / 8 * 8; }
  int height() const { return int(pixels_.size() / width_); }
  const std::vector<Section>& sections() const { return sections_; }
  const Request& At(int x, int y) const { return pixels_[size_t(y) * width_ + x]; }
  // The ramp's amount at column x.
  static uint8_t RampAmount(int x, int inkColumns);

  // The rows of the chart in an input format.  kcmyBlackSamples: black
  // samples per colour sample of KCMY input.
  std::vector<testhost::InputRow> Rows(int32_t format, int kcmyBlackSamples) const;
  // The palette of index input (answers of GetPaletteEntry); Rows() indexes it.
  const std::array<int32_t, 256>& Palette() const { return palette_; }

 private:
  void Add(SectionKind kind, Family family, uint8_t amount, int rows);
  void Rgb(const Request& r, uint8_t rgb[3]) const;
  uint8_t IndexOf(const Request& r) const;

  int width_;
  std::vector<Request> pixels_;
  std::vector<Section> sections_;
  std::vector<Request> colours_;  // palette order
  std::array<int32_t, 256> palette_{};
};

}  // namespace sweep
