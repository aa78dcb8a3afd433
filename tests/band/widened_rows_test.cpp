// The kernel pass on a plane that prints several dots per contone sample:
// a threshold-matrix kernel then prints exactly the dots it prints on a
// contone row at the dots' resolution (each sample repeated), across the
// pieces the pass widens the row in, at any start and in both modes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "band_support.h"
#include "kernels/kernels.h"

namespace bandtest {
namespace {

struct WideCase {
  const char* name;
  HalftoneKernel kernel;
  uint16_t levels;
  uint32_t square;
  uint16_t factor;
};

std::vector<uint8_t> Varied(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    // Runs of zeros too, so that the blank-group shortcut meets piece edges.
    v[i] = (i / 64) % 5 == 2 ? 0 : static_cast<uint8_t>(seed >> 16);
  }
  return v;
}

TEST(WidenedRows, MatrixKernelsPrintTheRowAtTheDotsResolution) {
  const WideCase cases[] = {
      {"binary square x2", PatternBinaryKernel, 2, 1, 2},
      {"binary half x2", PatternBinaryKernel, 2, 0, 2},
      {"stride square x3", PatternBinaryStrideKernel, 2, 1, 3},
      {"stride half x2", PatternBinaryStrideKernel, 2, 0, 2},
      {"wide square x2", PatternBinaryWideKernel, 2, 1, 2},
      {"wide square x3", PatternBinaryWideKernel, 2, 1, 3},
      {"tone table square x2", PatternToneTableKernel, 4, 1, 2},
      {"tone table half x3", PatternToneTableKernel, 4, 0, 3},
  };
  // A 40-column period repeated across a 120-byte stride, as the matrices
  // the wide kernel serves; thresholds 1..255.
  std::vector<uint8_t> matrix(120);
  for (size_t i = 0; i < matrix.size(); ++i) matrix[i] = static_cast<uint8_t>(1 + (i % 40) * 37 % 255);
  std::vector<uint8_t> tone(1024);
  for (unsigned s = 0; s < 256; ++s) {
    tone[4 * s] = static_cast<uint8_t>(s / 86);
    tone[4 * s + 1] = static_cast<uint8_t>(s % 86 * 3);
  }

  for (const WideCase& c : cases) {
    SCOPED_TRACE(c.name);
    // More samples than one widened piece holds, from a start inside the row.
    const uint16_t start = 8 * 37, count = 5000;
    const std::vector<uint8_t> row = Varied(start + count, 7u + c.factor);

    HandWorld w;
    DyeDescriptor dye{};
    dye.kind = NX_DYE_C_HIGH;
    dye.levels = c.levels;
    dye.xRes = dye.yRes = 600;
    OutputRaster raster{};
    raster.dyes = &dye;
    raster.dyeCount = 1;
    raster.rowResolution = 600;
    w->currentOutputRow = &raster;
    w->cXFactor = c.factor;

    const size_t outBytes = size_t{count} * c.factor / 8;
    std::vector<uint8_t> out[2] = {std::vector<uint8_t>(outBytes), std::vector<uint8_t>(outBytes)};
    HalftonePlane& p = w->planes[0];
    p.kind = NX_DYE_C_HIGH;
    p.levels = c.levels;
    p.squarePixels = c.square;
    p.input = row.data() + start;
    p.startPixel = start;
    p.pixelCount = count;
    p.out0 = out[0].data();
    p.out1 = out[1].data();
    p.matrixRow = matrix.data();
    p.matrixLast = 39;
    p.matrixStride = 120;
    p.matrixPhase = 16;
    p.toneTable = tone.data();
    p.kernel = c.kernel;
    KernelPass(w.get());
    // The pass leaves the plane as plane setup made it.
    EXPECT_EQ(p.input, row.data() + start);
    EXPECT_EQ(p.pixelCount, count);
    EXPECT_EQ(p.startPixel, start);
    EXPECT_EQ(p.out0, out[0].data());

    // The same row at the dots' resolution, halftoned in one call.
    std::vector<uint8_t> dots(size_t{count} * c.factor);
    for (size_t x = 0; x < dots.size(); ++x) dots[x] = row[start + x / c.factor];
    std::vector<uint8_t> expected[2] = {std::vector<uint8_t>(outBytes), std::vector<uint8_t>(outBytes)};
    HalftonePlane planes[6] = {};
    planes[0] = p;
    planes[0].input = dots.data();
    planes[0].startPixel = static_cast<uint16_t>(start * c.factor);
    planes[0].pixelCount = static_cast<uint16_t>(dots.size());
    planes[0].out0 = expected[0].data();
    planes[0].out1 = expected[1].data();
    c.kernel(planes, 0, &w->dyeRoles);

    EXPECT_EQ(out[0], expected[0]);
    EXPECT_EQ(out[1], expected[1]);
    size_t inked = 0;
    for (uint8_t b : out[0]) inked += b != 0;
    EXPECT_GT(inked, outBytes / 2);  // the rows compared are not blank
  }
}

}  // namespace
}  // namespace bandtest
