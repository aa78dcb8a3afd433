/*
 * Builds a test page once as ink requests and turns it into input rows for several formats. The
 * constructor appends the sections through Add, which stores the pixels and collects every new
 * colour, and derives the palette after the last section. Rows reads the finished pixels: KCMY
 * takes the ink amounts directly, the RGB formats go through Rgb, and index input uses positions
 * in the colour list, so that list and the palette must keep the same order.
 */
#include "chart.h"

#include <algorithm>

namespace sweep {

namespace {
// Input rows per section.  A flat area holds a whole period of the 8 x 8
// threshold matrices at the coarsest ratio, so that an ordered pattern
// measures its true coverage.
constexpr int kRampRows = 8;
constexpr int kTintRows = 8;
constexpr int kFullRows = 8;
constexpr int kLineRows = 6;
constexpr int kGapRows = 1;  // white rows between sections
// Tint amounts: one in each third of the range, and one in the highlights;
// none sits on a band edge of the tone tables (85, 170 for four levels).
constexpr uint8_t kTintAmounts[] = {48, 112, 176, 232};
}  // namespace

const char* FamilyName(Family f) {
  static const char* const names[] = {"none", "gray", "cyan", "magenta", "yellow", "red", "green", "blue", "black"};
  return names[static_cast<int>(f)];
}

// Spreads the steps evenly over the columns, rounded to the nearest. With 65 ink columns, column
// 32 gives (1024 + 32) / 64 = 16, amount 128, and column 64 gives step 32, whose 256 is cut to
// 255. The max avoids a division by zero for a single column.
uint8_t Chart::RampAmount(int x, int inkColumns) {
  const int steps = 256 / kRampStep;
  const int step = (x * steps + inkColumns / 2) / std::max(1, inkColumns - 1);
  return static_cast<uint8_t>(std::min(255, step * kRampStep));
}

// The palette has 256 entries and is filled without a check. On a wide chart the four ramps give 4
// x 32 colours, white, the three primaries and rich black 5 more: 133. A ramp step of 4 would
// already need 261.
Chart::Chart(int width) : width_(width) {
  colours_.push_back(Request{});  // index 0: white
  for (Family f : kInkFamilies) Add(SectionKind::kRamp, f, 0, kRampRows);
  for (Family f : kInkFamilies)
    for (uint8_t amount : kTintAmounts) Add(SectionKind::kTint, f, amount, kTintRows);
  for (Family f : kInkFamilies) Add(SectionKind::kFull, f, 255, kFullRows);
  for (Family f : {Family::kRed, Family::kGreen, Family::kBlue}) Add(SectionKind::kFull, f, 255, kFullRows);
  Add(SectionKind::kLine, Family::kRich, 255, kLineRows);
  for (size_t i = 0; i < colours_.size(); ++i) {
    uint8_t rgb[3];
    Rgb(colours_[i], rgb);
    // GetPaletteEntry answers the colour in bytes 1, 2, 3: red, green, blue.
    palette_[i] = static_cast<int32_t>(uint32_t{rgb[0]} << 8 | uint32_t{rgb[1]} << 16 | uint32_t{rgb[2]} << 24);
  }
}

void Chart::Add(SectionKind kind, Family family, uint8_t amount, int rows) {
  // height() follows from the pixel count, so it must be read before the resize. New pixels start
  // out white, which is why the gap row needs no writing.
  const int first = height() + kGapRows;
  pixels_.resize(pixels_.size() + size_t(kGapRows + rows) * width_);
  const int inkColumns = width_ - 1;
  for (int y = first; y < first + rows; ++y)
    for (int x = 0; x < width_; ++x) {
      Request r;
      if (kind == SectionKind::kLine) {
        if (x == width_ - 1) r = {family, amount};
      } else if (x < inkColumns) {
        r = {family, kind == SectionKind::kRamp ? RampAmount(x, inkColumns) : amount};
      }
      // Each ramp starts at amount 0; folding that into plain white keeps one white in the palette
      // instead of one per family.
      if (r.family != Family::kNone && r.amount == 0) r = Request{};
      pixels_[size_t(y) * width_ + x] = r;
      auto same = [&](const Request& c) { return c.family == r.family && c.amount == r.amount; };
      if (std::none_of(colours_.begin(), colours_.end(), same)) colours_.push_back(r);
    }
  sections_.push_back(Section{kind, family, amount, first, rows});
}

// Red at 255 asks for magenta and yellow, so green and blue drop to 0 and red stays 255.
void Chart::Rgb(const Request& r, uint8_t rgb[3]) const {
  const Inks& inks = InksOf(r.family);
  for (int ch = 0; ch < 3; ++ch) rgb[ch] = static_cast<uint8_t>(inks[0] || inks[ch + 1] ? 255 - r.amount : 255);
}

uint8_t Chart::IndexOf(const Request& r) const {
  for (size_t i = 0; i < colours_.size(); ++i)
    if (colours_[i].family == r.family && colours_[i].amount == r.amount) return static_cast<uint8_t>(i);
  return 0;
}

std::vector<testhost::InputRow> Chart::Rows(int32_t format, int kcmyBlackSamples) const {
  std::vector<testhost::InputRow> rows;
  const uint16_t w = static_cast<uint16_t>(width_);
  for (int y = 0; y < height(); ++y) {
    if (format == NX_INPUT_KCMY) {
      std::vector<uint8_t> k(size_t(width_) * kcmyBlackSamples), c(width_), m(width_), ye(width_);
      std::vector<uint8_t>* colours[] = {&c, &m, &ye};
      for (int x = 0; x < width_; ++x) {
        const Request& r = At(x, y);
        const Inks& inks = InksOf(r.family);
        // Black may be finer than colour: with 2 samples, pixel 3 fills k[6] and k[7].
        std::fill_n(k.begin() + size_t(x) * kcmyBlackSamples, kcmyBlackSamples, inks[0] ? r.amount : 0);
        for (int i = 0; i < 3; ++i) (*colours[i])[x] = inks[i + 1] ? r.amount : 0;
      }
      rows.push_back(testhost::KcmyRow(std::move(k), std::move(c), std::move(m), std::move(ye)));
      continue;
    }
    if (format == NX_INPUT_RGB_INDEX8) {
      std::vector<uint8_t> indices(width_);
      for (int x = 0; x < width_; ++x) indices[x] = IndexOf(At(x, y));
      rows.push_back(testhost::Index8Row(std::move(indices), 0, w));
      continue;
    }
    std::vector<uint8_t> rgb(size_t(width_) * 3);
    for (int x = 0; x < width_; ++x) Rgb(At(x, y), &rgb[size_t(x) * 3]);
    if (format == NX_INPUT_RGB_CHUNKY_ROW) {
      std::vector<uint8_t> planes[3];
      for (int ch = 0; ch < 3; ++ch)
        for (int x = 0; x < width_; ++x) planes[ch].push_back(rgb[size_t(x) * 3 + ch]);
      rows.push_back(testhost::ChunkyRow(std::move(planes[0]), std::move(planes[1]), std::move(planes[2]), 0, w));
    } else {
      rows.push_back(testhost::Rgb24Row(std::move(rgb), 0, w));
    }
  }
  return rows;
}

}  // namespace sweep
