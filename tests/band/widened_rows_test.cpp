// The kernel pass on a plane that prints several dots per contone sample:
// a threshold-matrix kernel then prints exactly the dots it prints on a
// contone row at the dots' resolution (each sample repeated), across the
// pieces the pass widens the row in, at any start and in both modes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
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
    w->cXRatio = 1;
    w->config.maxInputWidth = start + count;  // the row ends where the samples do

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

// Sets every bit of the bytes each plane's samples cover at two dots per
// sample, in every plane of the row, as a joint kernel writes its set.
void FillEveryPlaneKernel(HalftonePlane* planes, uint16_t /*index*/, const DyeRoles* /*roles*/) {
  for (int i = 0; i < kMaxDyes; ++i)
    if (planes[i].out0) std::memset(planes[i].out0, 0xFF, planes[i].pixelCount * 2u / 8u);
}

// A last group of eight samples at two dots each may reach one byte past a
// row whose dots are no whole number of groups: the pass keeps every write
// inside the host's row, which holds just the row's bytes.
TEST(WidenedRows, TheLastGroupStaysInsideTheRow) {
  struct EndCase {
    const char* name;
    uint16_t width;  // maxInputWidth; the row ends there
    int planes;
    uint16_t start;
  };
  const EndCase cases[] = {
      {"one plane from the row's start", 100, 1, 0},
      {"six planes from inside the row", 100, 6, 48},
      {"six planes wider than the pass's room", 30002, 6, 0},
  };
  constexpr size_t kGuard = 8;
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    HandWorld w;
    w->cXFactor = 2;
    w->cXRatio = 1;
    w->config.maxInputWidth = c.width;
    std::vector<DyeDescriptor> dyes(size_t(c.planes));
    for (DyeDescriptor& d : dyes) d.kind = NX_DYE_C_HIGH, d.levels = 2, d.xRes = d.yRes = 600;
    OutputRaster raster{};
    raster.dyes = dyes.data();
    raster.dyeCount = static_cast<uint16_t>(c.planes);
    raster.rowResolution = 600;
    w->currentOutputRow = &raster;

    const size_t rowBytes = (size_t{c.width} * 2 + 7) / 8;
    const uint16_t count = static_cast<uint16_t>((c.width - c.start + 7) & ~7);  // whole groups
    const size_t offset = c.start * 2u / 8u;
    std::vector<uint8_t> contone(size_t{c.start} + count, 255);
    std::vector<std::vector<uint8_t>> out(size_t(c.planes), std::vector<uint8_t>(rowBytes + kGuard, 0));
    for (int i = 0; i < c.planes; ++i) {
      HalftonePlane& p = w->planes[i];
      p.kind = NX_DYE_C_HIGH;
      p.levels = 2;
      p.squarePixels = 1;
      p.input = contone.data() + c.start;
      p.startPixel = c.start;
      p.pixelCount = count;
      p.out0 = out[size_t(i)].data() + offset;
      p.kernel = i == 0 ? FillEveryPlaneKernel : EmptyKernel;
    }
    KernelPass(w.get());

    for (int i = 0; i < c.planes; ++i) {
      const std::vector<uint8_t>& bytes = out[size_t(i)];
      for (size_t k = rowBytes; k < bytes.size(); ++k) ASSERT_EQ(bytes[k], 0) << "plane " << i << ", byte " << k;
      // Every byte of the row but the last is the kernel's.
      for (size_t k = offset; k + 1 < rowBytes; ++k) ASSERT_EQ(bytes[k], 0xFF) << "plane " << i << ", byte " << k;
    }
  }
}

}  // namespace
}  // namespace bandtest
