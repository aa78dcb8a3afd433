// A hand-built World for converter tests: row buffers with guard bytes, a
// random working table, the offsets, a cache, and host rows of any format.
#pragma once

#include <gtest/gtest.h>

#include <random>

#include "color/converter.h"
#include "color/test_support.h"

namespace colortest {

// Gives converter tests a world whose buffers and tables the test owns, so that both missing and
// stray writes show up. Rig connects its vectors to the world by raw pointer, Span aims the world
// at part of a host row, and after the converter has run a test compares the row bytes with
// Lookup. Mark resets the rows between two conversions. Host rows are referenced, not copied, so a
// row must outlive the conversions that read it or compare with it.
constexpr uint8_t kMarker = 0xEE;  // bytes the converter has not written
constexpr uint32_t kGuard = 32;    // guard bytes after each row buffer

// The world points into these vectors, so do not copy a Rig or resize a table after construction.
// Changing table contents in place is fine and takes effect at the next lookup.
struct Rig {
  TestWorld w;
  std::vector<uint16_t> offsets = BuildTetraOffsets();
  std::vector<uint8_t> lut = RandomLut(77), lut2 = RandomLut(78);
  std::vector<uint32_t> cache = std::vector<uint32_t>(tarvisk::kColorCacheEntries * 2, 0);
  std::vector<uint8_t> nonSquare[4];  // black first, black second, colour first, colour second
  uint32_t capacity[6] = {};

  // dyeSetKind 0 (one dye), 2 (four) or 3 (six); rows sized for maxWidth input samples.
  Rig(int32_t dyeSetKind, uint16_t fK, uint16_t fC, uint32_t maxWidth, int32_t method, int32_t format) {
    const int dyes = dyeSetKind == 0 ? 1 : dyeSetKind == 2 ? 4 : 6;
    w.buffers.resize(dyes);
    for (int i = 0; i < dyes; ++i) {
      // Row 0 uses the black ratio and the others the colour ratio: Rig(2, 2, 1, 64, ...) gives
      // 128 bytes, then 64 for each of three rows.
      capacity[i] = (i == 0 ? fK : fC) * maxWidth;
      w.buffers[i].assign(capacity[i] + kGuard, kMarker);
      w->colorantRows[i].buffer = w.buffers[i].data();
      // The guard bytes are left out of the capacity, so a converter that respects it cannot touch
      // them.
      w->colorantRows[i].capacity = capacity[i];
    }
    w->config.dyeCount = static_cast<uint16_t>(dyes);
    w->config.inputFormat = format;
    w->dyeSetKind = dyeSetKind;
    w->kXRatio = fK;
    w->cXRatio = fC;
    w->halftoneMethod = method;
    // The zero fill alone would leave key 0 in the first entry, which is also the packed value of
    // black.
    cache[0] = tarvisk::kColorCacheEmptyKey;
    auto& t = w->bandTables;
    t.primaryLut = lut.data();
    t.secondaryLut = lut2.data();
    t.tetraOffsets = offsets.data();
    t.colorCache = cache.data();
    std::mt19937 rng(3);
    for (auto& table : nonSquare) {
      table.resize(256);
      for (auto& b : table) b = static_cast<uint8_t>(rng());
    }
    t.blackNonSquare[0] = nonSquare[0].data();
    t.blackNonSquare[1] = nonSquare[1].data();
    t.colorNonSquare[0] = nonSquare[2].data();
    t.colorNonSquare[1] = nonSquare[3].data();
  }

  void Span(const void* record, uint16_t x, uint16_t n, int32_t stride) {
    auto& t = w->bandTables;
    t.inputRecord = record;
    t.spanFirstSample = x;
    t.spanWidth = n;
    // Position and width count samples but this offset counts bytes: sample 8 at stride 3 is byte
    // 24.
    t.spanByteOffset = x * stride;
  }
  uint32_t Lookup(uint32_t r, uint32_t g, uint32_t b) const {
    return tarvisk::LutInterpolate(r * 65536 + g * 256 + b, offsets.data(), lut.data());
  }
  std::vector<uint8_t>& Row(int i) { return w.buffers[i]; }
  void Mark() {
    for (auto& b : w.buffers) std::fill(b.begin(), b.end(), kMarker);
  }
  // The ASSERT leaves this function only; the calling test carries on.
  void ExpectGuardsIntact() {
    for (size_t i = 0; i < w.buffers.size(); ++i)
      for (uint32_t j = capacity[i]; j < capacity[i] + kGuard; ++j) ASSERT_EQ(w.buffers[i][j], kMarker) << "row " << i;
  }
};

// Interleaved host row: `width` pixels of pixelBytes bytes at `stride`,
// channels at byte offsets r, g, b (formats 1, 3, 4).
struct InterleavedRow {
  // The record points into this vector. Copying a row copies that pointer too, so a copy must have
  // planes[0].data set to its own bytes before use.
  std::vector<uint8_t> bytes;
  RGB24Input record{};
  int32_t stride = 3;
  int r = 0, g = 1, b = 2;

  InterleavedRow(uint16_t width, int32_t format, int32_t strideBytes = 0) {
    const int pixel = format == 1 ? 4 : 3;
    stride = strideBytes ? strideBytes : pixel;
    // Format 1 keeps its colour in bytes 1 to 3 and leaves byte 0 at the fill value; format 4
    // stores blue first.
    if (format == 1) r = 1, g = 2, b = 3;
    if (format == 4) r = 2, g = 1, b = 0;
    bytes.assign(static_cast<size_t>(width) * stride, 255);
    record.planes[0].data = bytes.data();
    record.planes[0].width = width;
    record.planes[0].first = 0;
    record.planes[0].count = width;
    record.planes[0].stride = stride;
  }
  void Set(int j, uint8_t R, uint8_t G, uint8_t B) {
    bytes[j * stride + r] = R;
    bytes[j * stride + g] = G;
    bytes[j * stride + b] = B;
  }
  // Fewer levels give coarser steps, so 4 yields 0, 64, 128 or 192. Levels must be from 1 to 256.
  void Randomize(std::mt19937& rng, int levels = 256) {
    for (int j = 0; j < record.planes[0].width; ++j)
      Set(j, static_cast<uint8_t>(rng() % levels * (256 / levels)),
          static_cast<uint8_t>(rng() % levels * (256 / levels)), static_cast<uint8_t>(rng() % levels * (256 / levels)));
  }
  uint32_t Colour(int j) const {
    return bytes[j * stride + r] * 65536u + bytes[j * stride + g] * 256u + bytes[j * stride + b];
  }
};

// The stride is the byte distance between samples within one plane. As with InterleavedRow, a copy
// must have its three data pointers set again.
struct PlanarRow {
  std::vector<uint8_t> planes[3];
  RGBChunkyRowInput record{};
  int32_t stride;
  PlanarRow(uint16_t width, int32_t strideBytes = 1) : stride(strideBytes) {
    for (int i = 0; i < 3; ++i) {
      planes[i].assign(static_cast<size_t>(width) * stride, 255);
      record.planes[i].data = planes[i].data();
      record.planes[i].width = width;
      record.planes[i].count = width;
      record.planes[i].stride = stride;
    }
  }
  void Set(int j, uint8_t R, uint8_t G, uint8_t B) {
    planes[0][j * stride] = R;
    planes[1][j * stride] = G;
    planes[2][j * stride] = B;
  }
  uint32_t Colour(int j) const {
    return planes[0][j * stride] * 65536u + planes[1][j * stride] * 256u + planes[2][j * stride];
  }
};

}  // namespace colortest
