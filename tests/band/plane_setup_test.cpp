// Plane setup and the kernel pass on hand-built Worlds: the output-row
// counter, the OutputBuffer ranges, which planes are skipped, the noise draws,
// the method-4 pairing and doubled rows.
#include <gtest/gtest.h>

#include <vector>

#include "band_support.h"
#include "config/config.h"
#include "kernels/kernels.h"
#include "reference.h"

namespace bandtest {
namespace {

// A World of one band in progress: tables locked, matrix rows picked for
// band row 0, and an output row of the given dyes ready for plane setup.
class PlaneWorld {
 public:
  PlaneWorld(int32_t method, int32_t dyeSetKind, uint16_t width, std::vector<DyeDescriptor> dyes,
             uint16_t rowResolution)
      : dyes_(std::move(dyes)) {
    w.Geometry(dyeSetKind, width, 1, 1);
    w->halftoneMethod = method;
    w->blackPlaneFlag = 1;
    w->processorCode = kCpuPentium;
    w.RowBuffers();
    if (method == 1 || (method >= 3 && method <= 6)) w.DiffusionRows();
    w.Matrix(100);
    EXPECT_EQ(BandLock(w.get(), &w->bandTables, &matrix_), 0);
    BandTables& t = w->bandTables;
    t.matrixLast = matrix_[0];
    t.matrixStride = matrix_[1];
    rows_ = matrix_ + 5;
    t.matrixRowK = rows_ + 3 * 64;
    t.matrixRowK2 = rows_ + 4 * 64;
    if (dyeSetKind != 0) {
      t.matrixRowC = rows_ + 5 * 64;
      t.matrixRowM = rows_ + 6 * 64;
    }
    size_t buffers = 0;
    for (const DyeDescriptor& d : dyes_) buffers += 1 + (d.levels > 2 || d.yRes > rowResolution) + (d.levels == 8);
    bytes_.assign(buffers, std::vector<uint8_t>(width, 0));
    buffers_.assign(buffers, OutputBuffer{});
    for (size_t i = 0; i < buffers; ++i) buffers_[i].data = bytes_[i].data();
    raster_.dyes = dyes_.data();
    raster_.buffers = buffers_.data();
    raster_.dyeCount = static_cast<uint16_t>(dyes_.size());
    raster_.rowResolution = rowResolution;
    w->currentOutputRow = &raster_;
  }
  ~PlaneWorld() { BandUnlock(w.get(), &w->bandTables, &matrix_); }

  // ColorantRow i: start, count and a constant contone value.
  void Contone(int i, uint16_t start, uint16_t count, uint8_t value) {
    ColorantRow& row = w->colorantRows[i];
    row.start = start;
    row.count = count;
    std::fill(row.buffer, row.buffer + row.capacity, 0);
    for (uint32_t x = start; x < start + count && x < row.capacity; ++x) row.buffer[x] = value;
  }

  HalftonePlane& plane(int i) { return w->planes[i]; }
  OutputBuffer& buffer(size_t i) { return buffers_[i]; }
  std::vector<uint8_t>& bytes(size_t i) { return bytes_[i]; }
  OutputRaster& raster() { return raster_; }
  const uint8_t* matrixRows() const { return rows_; }

  HandWorld w;

 private:
  std::vector<DyeDescriptor> dyes_;
  std::vector<std::vector<uint8_t>> bytes_;
  std::vector<OutputBuffer> buffers_;
  OutputRaster raster_{};
  const uint8_t* matrix_ = nullptr;
  const uint8_t* rows_ = nullptr;
};

DyeDescriptor D(int32_t kind, uint16_t levels, uint16_t x = 300, uint16_t y = 300) {
  DyeDescriptor d{};
  d.kind = kind;
  d.levels = levels;
  d.xRes = x;
  d.yRes = y;
  return d;
}

TEST(PlaneSetup, OutputRowCounterWrapsAt0xFFFF) {
  PlaneWorld pw(0, 0, 16, {D(0, 2)}, 300);
  pw.Contone(0, 0, 16, 50);
  struct Step {
    uint32_t before, after;
    int16_t parity;
  } steps[] = {{0xFFFD, 0xFFFE, 0}, {0xFFFE, 0xFFFF, 1}, {0xFFFF, 0, 0}, {0, 1, 1}};
  for (const Step& s : steps) {
    pw.w->outputRowCounter = s.before;
    PlaneSetup(pw.w.get());
    EXPECT_EQ(pw.w->outputRowCounter, s.after);
    EXPECT_EQ(pw.plane(0).rowParity, s.parity) << "after " << s.after;
  }
}

// Every dye takes one buffer, a second for more than two levels or doubled
// rows, a third for eight levels; each learns offset and count, in dots of
// the dye's horizontal factor except the third (one bit per sample).
TEST(PlaneSetup, OutputBufferRanges) {
  PlaneWorld pw(8, 2, 96, {D(0, 2, 600, 600), D(2, 3), D(4, 8), D(6, 2)}, 300);
  pw.w->cXFactor = 2;
  pw.Contone(0, 16, 24, 90);
  pw.Contone(1, 8, 40, 90);
  pw.Contone(2, 32, 16, 90);
  pw.Contone(3, 40, 0, 0);  // nothing to print: skipped, but its buffer still gets a range
  // Level cuts are only addresses here; no kernel runs.
  static const uint8_t blackCuts[3][1] = {}, colorCuts[3][1] = {};
  for (int k = 0; k < 3; ++k) {
    pw.w->bandTables.blackLevelCuts[k] = blackCuts[k];
    pw.w->bandTables.colorLevelCuts[k] = colorCuts[k];
  }
  PlaneSetup(pw.w.get());
  struct Want {
    uint16_t offset, count;
  } want[] = {
      {2, 3},  {2, 3},           // black: doubled rows, factor 1
      {2, 10}, {2, 10},          // cyan: 3 levels, factor 2
      {8, 4},  {8, 4},  {4, 2},  // magenta: 8 levels; the third buffer without the factor
      {10, 0},                   // yellow: count 0
  };
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(pw.buffer(i).offset, want[i].offset) << "buffer " << i;
    EXPECT_EQ(pw.buffer(i).count, want[i].count) << "buffer " << i;
  }
  EXPECT_EQ(pw.plane(0).out0, pw.bytes(0).data() + 2);
  EXPECT_EQ(pw.plane(0).out1, pw.bytes(1).data() + 2);
  EXPECT_EQ(pw.plane(2).out2, pw.bytes(6).data() + 4);
  EXPECT_EQ(pw.plane(3).out0, pw.bytes(7).data() + 10);
  EXPECT_EQ(pw.plane(3).skip, 1u);
  EXPECT_EQ(pw.plane(0).matrixRowAlt, pw.w->bandTables.matrixRowK2);
  EXPECT_EQ(pw.plane(0).rowParity, 1) << "a doubled dye starts its first row left to right";
  EXPECT_EQ(pw.plane(1).levelCuts[2], colorCuts[2]);
  EXPECT_EQ(pw.plane(2).levelCuts[0], colorCuts[0]);
  EXPECT_EQ(pw.plane(1).input, pw.w->colorantRows[1].buffer + 8);
  EXPECT_EQ(pw.plane(1).startPixel, 8);
  EXPECT_EQ(pw.plane(1).pixelCount, 40);
  EXPECT_EQ(pw.plane(1).matrixLast, 7);
  EXPECT_EQ(pw.plane(1).matrixStride, 64);
}

TEST(PlaneSetup, PlanesThatAreNeverHalftoned) {
  struct Case {
    const char* what;
    DyeDescriptor dye;
    uint8_t blackPlaneFlag;
    uint32_t skip;
  } cases[] = {
      {"K High", D(0, 2), 1, 0},
      {"K High without the black plane flag", D(0, 2), 0, 1},
      {"K Low", D(1, 2), 1, 1},
      {"Y Low", D(7, 2), 1, 1},
      {"a kind the library does not know", D(9, 2), 1, 1},
      {"cyan in a one-dye World: no cyan matrix row", D(2, 2), 1, 1},
  };
  for (const Case& c : cases) {
    PlaneWorld pw(0, 0, 32, {c.dye}, 300);
    pw.w->blackPlaneFlag = c.blackPlaneFlag;
    pw.Contone(0, 0, 32, 200);
    PlaneSetup(pw.w.get());
    EXPECT_EQ(pw.plane(0).skip, c.skip) << c.what;
    KernelPass(pw.w.get());
    const bool printed = std::any_of(pw.bytes(0).begin(), pw.bytes(0).end(), [](uint8_t b) { return b != 0; });
    EXPECT_EQ(printed, c.skip == 0) << c.what;
  }
}

// Methods 1, 4, 5, 6 draw one pseudo-random value per plane of kinds 0, 2..6,
// in dye order, skipped or not; method 3 and the threshold methods draw none.
TEST(PlaneSetup, NoiseDraws) {
  const std::vector<DyeDescriptor> dyes = {D(0, 2), D(1, 2), D(2, 2), D(7, 2), D(4, 2), D(6, 2)};
  // After SeedRandom(1): 41, 18467, 6334, 26500, 19169, ...
  const int16_t first[4] = {41 & 0xFF, 18467 & 0xFF, 6334 & 0xFF, 26500 & 0xFF};
  for (int32_t method : {1, 4, 5, 6}) {
    PlaneWorld pw(method, 3, 32, dyes, 300);
    for (int i = 0; i < 6; ++i) pw.Contone(i, 0, i == 2 ? 0 : 32, 60);
    for (int i = 0; i < 6; ++i) pw.plane(i).noiseIndex = -1;
    SeedRandom(1);
    PlaneSetup(pw.w.get());
    EXPECT_EQ(pw.plane(0).noiseIndex, first[0]) << method;
    EXPECT_EQ(pw.plane(1).noiseIndex, -1) << method;
    EXPECT_EQ(pw.plane(2).noiseIndex, first[1]) << method << ": a skipped plane draws too";
    EXPECT_EQ(pw.plane(3).noiseIndex, -1) << method;
    EXPECT_EQ(pw.plane(4).noiseIndex, first[2]) << method;
    EXPECT_EQ(pw.plane(5).noiseIndex, first[3]) << method;
    EXPECT_EQ(pw.plane(0).lowCut, 3) << method;
    EXPECT_EQ(pw.plane(4).lowCut, 4) << method;
  }
  for (int32_t method : {0, 3, 8}) {
    PlaneWorld pw(method, 3, 32, dyes, 300);
    for (int i = 0; i < 6; ++i) pw.Contone(i, 0, 32, 60);
    SeedRandom(1);
    PlaneSetup(pw.w.get());
    EXPECT_EQ(NextRandom(), 41u) << method << " drew a value";
  }
}

TEST(PlaneSetup, Method4PairsMagentaWithCyan) {
  PlaneWorld pw(4, 2, 32, {D(0, 2), D(4, 2), D(6, 2), D(2, 2)}, 300);
  for (int i = 0; i < 4; ++i) pw.Contone(i, 8, 16, 90);
  PlaneSetup(pw.w.get());
  EXPECT_EQ(pw.plane(1).partner, 3);
  EXPECT_EQ(pw.plane(3).partner, 1);
  EXPECT_EQ(pw.plane(1).partnerInput, pw.plane(3).input);
  EXPECT_EQ(pw.plane(3).partnerInput, pw.plane(1).input);
  EXPECT_EQ(pw.plane(1).partnerDistanceRow, pw.plane(3).distanceRow);
  EXPECT_EQ(pw.plane(3).partnerDistanceRow, pw.plane(1).distanceRow);
  EXPECT_NE(pw.plane(1).distanceRow, nullptr);
  EXPECT_EQ(pw.plane(0).paired, 0u);
  EXPECT_EQ(pw.plane(2).paired, 0u);
}

TEST(PlaneSetup, SixDyeProductPairsTheLightDyesToo) {
  PlaneWorld pw(4, 3, 32, {D(0, 2), D(2, 2), D(3, 2), D(4, 2), D(5, 2), D(6, 2)}, 300);
  pw.w->config.productType = 12;
  for (int i = 0; i < 6; ++i) pw.Contone(i, 0, 24, 90);
  for (int i = 0; i < 6; ++i) pw.plane(i).partner = 0xEE;
  PlaneSetup(pw.w.get());
  EXPECT_EQ(pw.plane(2).paired, 1u);
  EXPECT_EQ(pw.plane(4).partner, 2);
  EXPECT_EQ(pw.plane(2).partner, 4);
  EXPECT_EQ(pw.plane(3).partner, 1);
  EXPECT_EQ(pw.plane(0).partner, 0xEE) << "only the pairing writes partners";
  // Outside product 12 the light dyes are not paired.
  PlaneWorld other(4, 3, 32, {D(0, 2), D(2, 2), D(3, 2), D(4, 2), D(5, 2), D(6, 2)}, 300);
  for (int i = 0; i < 6; ++i) other.Contone(i, 0, 24, 90);
  other.plane(2).partner = 0xEE;
  PlaneSetup(other.w.get());
  EXPECT_EQ(other.plane(2).paired, 0u);
  EXPECT_EQ(other.plane(2).partner, 0xEE);
}

// A dye whose rows are doubled runs its kernel twice: first from matrixRow
// into out0, then from matrixRowAlt into out1, with the direction flipped.
TEST(KernelPass, DoubledRowsRunTwice) {
  PlaneWorld pw(0, 2, 64, {D(0, 2, 600, 600), D(2, 2)}, 300);
  std::vector<uint8_t> ramp(64);
  for (int x = 0; x < 64; ++x) ramp[x] = static_cast<uint8_t>(x * 4 + 3);
  ColorantRow& black = pw.w->colorantRows[0];
  std::copy(ramp.begin(), ramp.end(), black.buffer);
  black.start = 0;
  black.count = 64;
  pw.Contone(1, 0, 0, 0);
  PlaneSetup(pw.w.get());
  KernelPass(pw.w.get());
  EXPECT_EQ(pw.plane(0).kernel, PatternBinaryStrideKernel);
  EXPECT_EQ(pw.plane(0).secondRow, 1u);
  EXPECT_EQ(pw.plane(0).rowParity, 0);
  const MatrixRef m = LoadMatrix(100);
  EXPECT_EQ(pw.bytes(0), BinaryRowBits(ramp, m, 3, 0, true, 64)) << "first row: matrix row 3";
  EXPECT_EQ(pw.bytes(1), BinaryRowBits(ramp, m, 4, 0, true, 64)) << "second row: matrix row 4";
  EXPECT_NE(pw.bytes(0), pw.bytes(1));
}

// A ColorantRow claiming more samples than its buffer holds is cut to whole
// groups inside the buffer.
TEST(PlaneSetup, ContoneCountCutToTheBuffer) {
  PlaneWorld pw(0, 0, 100, {D(0, 2)}, 300);
  pw.Contone(0, 88, 12, 250);
  pw.w->colorantRows[0].count = 16;  // padded past the 100-byte row
  PlaneSetup(pw.w.get());
  EXPECT_EQ(pw.plane(0).pixelCount, 8);
  EXPECT_EQ(pw.buffer(0).offset, 11);
  EXPECT_EQ(pw.buffer(0).count, 1);
  pw.w->colorantRows[0].start = 104;  // past the end altogether
  PlaneSetup(pw.w.get());
  EXPECT_EQ(pw.plane(0).pixelCount, 0);
  EXPECT_EQ(pw.plane(0).skip, 1u);
}

// The record's dye count is cut to the World's six planes.
TEST(PlaneSetup, AtMostSixDyes) {
  PlaneWorld pw(0, 3, 16, {D(0, 2), D(2, 2), D(3, 2), D(4, 2), D(5, 2), D(6, 2)}, 300);
  for (int i = 0; i < 6; ++i) pw.Contone(i, 0, 16, 100);
  pw.raster().dyeCount = 40;
  PlaneSetup(pw.w.get());
  KernelPass(pw.w.get());
  for (int i = 0; i < 6; ++i) EXPECT_EQ(pw.plane(i).skip, 0u) << i;
}

}  // namespace
}  // namespace bandtest
