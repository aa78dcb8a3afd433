// The preview looks each combination of dot counts up in a table made once
// per job; it must paint the same bytes as the printer profile run on every
// pixel's mean ink.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

#include "preview.h"

namespace {

using cli::PlaneImage;
using cli::PreviewPlane;

// The model on every pixel: the mean of each plane's levels over the pixel,
// added per ink, then the printer profile.
std::vector<uint8_t> ModelPreview(const std::vector<PreviewPlane>& planes, int width, int height,
                                  const tablegen::ProfilePrinter& printer) {
  const size_t pixels = size_t(width) * height;
  std::vector<std::array<double, tablegen::kInks>> coverage(pixels, std::array<double, tablegen::kInks>{});
  for (const PreviewPlane& p : planes) {
    const PlaneImage& plane = *p.image;
    std::vector<double> sum(pixels), count(pixels);
    const int maxLevel = plane.dye.levels > 2 ? plane.dye.levels - 1 : 1;
    const double sx = double(width) / plane.dotsPerRow, sy = double(height) / plane.rows;
    for (int r = 0; r < plane.rows; ++r) {
      const int py = std::min(height - 1, int(r * sy));
      for (int x = 0; x < plane.dotsPerRow; ++x) {
        int level = 0;
        for (int b = 0; b < plane.bitPlanes; ++b)
          level |= ((plane.bits[b][size_t(r) * plane.rowBytes + x / 8] >> (7 - x % 8)) & 1) << b;
        const size_t i = size_t(py) * width + std::min(width - 1, int(x * sx));
        sum[i] += std::min(level, maxLevel) / double(maxLevel);
        count[i] += 1;
      }
    }
    for (size_t i = 0; i < pixels; ++i)
      if (count[i] > 0) coverage[i][p.ink] = std::min(1.0, coverage[i][p.ink] + sum[i] / count[i]);
  }
  std::vector<uint8_t> out(pixels * 3);
  for (size_t i = 0; i < pixels; ++i) {
    printer.ToSrgb(coverage[i], &out[i * 3]);
  }
  return out;
}

PlaneImage BlankPlane(int32_t kind, int levels, int dots, int rows) {
  PlaneImage plane;
  plane.dye.kind = kind;
  plane.dye.levels = levels;
  plane.dotsPerRow = dots;
  plane.rows = rows;
  plane.bitPlanes = levels <= 2 ? 1 : levels <= 7 ? 2 : 3;
  plane.rowBytes = size_t(dots + 7) / 8;
  plane.bits.assign(plane.bitPlanes, std::vector<uint8_t>(plane.rowBytes * rows, 0));
  return plane;
}

// A plane of random dots, denser towards the right, blank in its first rows
// (so flat areas and busy ones both occur).
PlaneImage RandomPlane(std::mt19937& rng, int32_t kind, int levels, int dots, int rows) {
  PlaneImage plane = BlankPlane(kind, levels, dots, rows);
  for (int r = rows / 5; r < rows; ++r)
    for (int x = 0; x < dots; ++x) {
      if (int(rng() % dots) > x) continue;
      const int level = 1 + int(rng() % ((1 << plane.bitPlanes) - 1));  // may exceed the top level
      for (int b = 0; b < plane.bitPlanes; ++b)
        if (level >> b & 1) plane.bits[b][size_t(r) * plane.rowBytes + x / 8] |= uint8_t(0x80 >> (x % 8));
    }
  return plane;
}

struct PageCase {
  const char* name;
  int width, height;  // of the preview
  int dots, rows;     // of every plane
  std::vector<int> levels;  // per plane
  std::vector<int> inks;    // per plane
};

TEST(Preview, TheTableGivesTheModelsBytes) {
  const PageCase cases[] = {
      {"four two-level dyes, four dots a pixel", 24, 30, 96, 120, {2, 2, 2, 2}, {0, 1, 2, 3}},
      {"four-level dyes", 24, 30, 96, 120, {4, 4, 4, 4}, {0, 1, 2, 3}},
      {"three and eight levels, uneven runs of dots", 17, 23, 100, 131, {3, 8, 5, 2}, {0, 1, 2, 3}},
      {"two dyes of one ink add up", 13, 11, 61, 53, {4, 3, 4, 2, 2, 4}, {0, 0, 1, 4, 2, 5}},
      {"fewer dots than preview pixels", 40, 30, 25, 20, {4, 2}, {1, 2}},
      {"one dye: equal sums over runs of five and six dots", 17, 23, 100, 131, {2}, {0}},
  };
  const tablegen::ProfilePrinter printer(tablegen::ClassOfColumn(0));
  std::mt19937 rng(1218);
  for (const PageCase& c : cases) {
    std::vector<PlaneImage> images;
    for (size_t p = 0; p < c.levels.size(); ++p)
      images.push_back(RandomPlane(rng, int32_t(2 * p), c.levels[p], c.dots, c.rows));
    std::vector<PreviewPlane> planes;
    for (size_t p = 0; p < images.size(); ++p) planes.push_back({&images[p], c.inks[p]});
    const std::vector<uint8_t> want = ModelPreview(planes, c.width, c.height, printer);
    EXPECT_EQ(cli::ShadePreview(planes, c.width, c.height, printer), want) << c.name;
    EXPECT_EQ(cli::ShadePreview(planes, c.width, c.height, printer, false), want) << c.name << ", without the table";
  }
}

}  // namespace
