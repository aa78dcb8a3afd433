// The row algorithm shared by the interleaved, planar and palette-index
// converters: groups of four pixels, groups equal to the previous row
// skipped, the parts of the span the previous row did not cover cleared,
// each value replicated to the dye's horizontal resolution and shaped by the
// NonSquareTable pair of its group.
//
// A Source supplies the pixels of one input format:
//   bool Ready()                         tables and record present
//   uint32_t Fit(uint32_t samples)       samples readable in the current row
//   bool SkipEnabled()                   previous-row comparison allowed
//   bool SameAsPrev(uint32_t g, uint32_t pixels)
//                                        the first `pixels` (1..4) of group g
//                                        equal the previous row's
//   void Convert(uint32_t g, uint32_t v[4], uint32_t pixels)
//                                        packed colorants of the first `pixels`
//                                        of group g; the rest repeat the last
//   void StorePrev(BandTables&)          remember this row for the next
//
// A span that does not end on a group of four (a row whose width is not a
// multiple of 4) ends in a partial group of one to three pixels, converted
// like the others: the row prints up to its last pixel.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/world.h"
#include "color/color.h"
#include "color/lut4.h"
#include "color/lut_inline.h"
#include "color/rows.h"

namespace tarvisk::family {

struct Options {
  // Magenta row at C x-ratio 4 with the colour pair: second at even bytes,
  // first at odd bytes (every class but the portable interleaved one).
  bool magentaSecondFirst;
  bool trimAndPad;
};

struct OutRow {
  ColorantRow* row;
  uint16_t ratio;
  int lane;             // byte of the packed colorant value: 0 K, 1 C, 2 M, 3 Y
  const uint8_t* even;  // NonSquareTable at even output bytes, or null
  const uint8_t* odd;   // at odd output bytes
};

// Writes the pixels * ratio bytes of one group (pixels 4, or 1..3 for the
// last one of a row): byte j is the value of pixel j / ratio, through the pair
// when the group is non-square.  Ratios other than 1, 2, 4 write nothing.
inline void WriteGroup(uint8_t* dst, const uint32_t v[4], const OutRow& out, uint32_t pixels) {
  const int shift = 8 * out.lane;
  const uint8_t b[4] = {static_cast<uint8_t>(v[0] >> shift), static_cast<uint8_t>(v[1] >> shift),
                        static_cast<uint8_t>(v[2] >> shift), static_cast<uint8_t>(v[3] >> shift)};
  const uint32_t f = out.ratio;
  if (f != 1 && f != 2 && f != 4) return;
  if (!out.even) {
    if (f == 1 && pixels == 4) {
      const uint32_t word = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
      std::memcpy(dst, &word, 4);
    } else {
      for (uint32_t i = 0; i < pixels; ++i) std::memset(dst + i * f, b[i], f);
    }
    return;
  }
  for (uint32_t j = 0; j < pixels * f; ++j) {
    const uint8_t value = b[j / f];
    dst[j] = (j & 1) ? out.odd[value] : out.even[value];
  }
}

// Zero `bytes` bytes (whole 4-byte words, as the row algorithm clears) from
// `at`, never past the buffer.
inline void ClearWords(ColorantRow& row, int64_t at, int64_t words) {
  if (!row.buffer || words <= 0 || at < 0 || at >= row.capacity) return;
  const int64_t bytes = std::min<int64_t>(words * 4, row.capacity - at);
  std::memset(row.buffer + at, 0, static_cast<size_t>(bytes));
}

// Samples k < count read at off + k * stride + 0 .. lastByte; the number of
// leading samples whose bytes all lie below extent.
inline int64_t FitSamples(int64_t count, int64_t off, int64_t stride, int64_t lastByte, int64_t extent) {
  if (count <= 0 || off < 0 || off + lastByte >= extent) return 0;
  if (stride == 0) return count;
  if (stride < 0) return 0;
  return std::min<int64_t>(count, (extent - 1 - lastByte - off) / stride + 1);
}

// Byte comparison of a group: a whole one (4, 12 or 16 bytes) without a
// library call, the partial last group of a row with memcmp.
inline bool SameBytes(const uint8_t* a, const uint8_t* b, int64_t length) {
  if (length & 3) return std::memcmp(a, b, static_cast<size_t>(length)) == 0;
  uint32_t x, y;
  for (int64_t i = 0; i < length; i += 4) {
    std::memcpy(&x, a + i, 4);
    std::memcpy(&y, b + i, 4);
    if (x != y) return false;
  }
  return true;
}

// Colours of the pixels past the end of a partial group repeat its last
// pixel: the lookup then finds nothing new for them.
inline void RepeatLast(uint32_t v[4], uint32_t pixels) {
  for (uint32_t i = pixels; i < 4; ++i) v[i] = v[pixels - 1];
}

// Colorants of a group's four packed colours through the working table: all
// four at once on the packed converters, else through the colour cache where
// the configuration has one.
inline void LookupGroup(const BandTables& t, bool packed, const uint32_t p[4], uint32_t v[4]) {
  if (packed) {
    LutInterpolate4(p, v, t.tetraOffsets, t.primaryLut);
  } else if (t.colorCache) {
    for (int i = 0; i < 4; ++i) v[i] = lut::Cached(p[i], t.colorCache, t.tetraOffsets, t.primaryLut);
  } else {
    for (int i = 0; i < 4; ++i) v[i] = lut::Interpolate(p[i], t.tetraOffsets, t.primaryLut);
  }
}

// The kernels print whole groups of 8 samples.  A row that ends inside one
// (its width is not a multiple of 8) is padded to the group's end over zero
// bytes, which lie past the row's last pixel: the group prints up to that
// pixel and nothing beyond.  TrimAndPad pads the count itself; the classes
// without it pad here (`padCount`).
inline void PadRowEnd(ColorantRow& row, bool padCount) {
  const uint32_t end = uint32_t{row.start} + row.count;
  const uint32_t padded = uint32_t{row.start} + ((uint32_t{row.count} + 7) & ~7u);
  if (padded == end || !row.buffer) return;
  const uint32_t stop = std::min(padded, row.capacity);
  if (end < stop) std::memset(row.buffer + end, 0, stop - end);
  if (padCount) row.count = static_cast<uint16_t>(padded - row.start);
}

// True when bytes [from, from + length) of the previous row may be read.
inline bool PrevReadable(const BandTables& t, int plane, int64_t from, int64_t length) {
  return from >= 0 && from + length <= static_cast<int64_t>(t.prevRowBytes[plane]);
}

template <class Source>
void ConvertRow(World* world, Source& src, const Options& options) {
  BandTables& t = world->bandTables;
  const uint16_t x = static_cast<uint16_t>(t.spanFirstSample);
  const uint16_t n = t.spanWidth;

  OutRow out[4];
  int outCount = 0;
  auto add = [&](int index, uint16_t ratio, int32_t nonSquare, const uint8_t* const pair[2], bool swap) {
    OutRow& o = out[outCount++];
    o.row = &world->colorantRows[index];
    o.ratio = ratio;
    o.lane = index;
    o.even = o.odd = nullptr;
    if (nonSquare && pair[0] && pair[1]) {
      o.even = swap ? pair[1] : pair[0];
      o.odd = swap ? pair[0] : pair[1];
    }
  };
  const uint16_t fK = world->kXRatio, fC = world->cXRatio;
  if (world->dyeSetKind == kDyeSetOne || world->dyeSetKind == kDyeSetFour) add(0, fK, world->kNonSquare, t.blackNonSquare, false);
  if (world->dyeSetKind == kDyeSetFour) {
    add(1, fC, world->cNonSquare, t.colorNonSquare, false);
    add(2, fC, world->cNonSquare, t.colorNonSquare, options.magentaSecondFirst && fC == 4);
    add(3, fC, world->cNonSquare, t.colorNonSquare, false);
  }

  for (int i = 0; i < outCount; ++i)
    rows::SetSpan(*out[i].row, static_cast<uint16_t>(x * out[i].ratio), static_cast<uint16_t>(n * out[i].ratio));
  if (!src.Ready()) {
    for (int i = 0; i < outCount; ++i) out[i].row->count = 0;
    return;
  }

  uint32_t samples = src.Fit(n);
  if (samples < n) {
    // The host row ends inside the span: claim only what was read.
    for (int i = 0; i < outCount; ++i)
      out[i].row->count = static_cast<uint16_t>(std::min<uint32_t>(out[i].row->count, samples * out[i].ratio));
  }
  for (int i = 0; i < outCount; ++i)
    samples = rows::SamplesInBuffer(samples, *out[i].row, static_cast<uint16_t>(x * out[i].ratio), out[i].ratio);
  const uint32_t groups = samples / 4u, rest = samples % 4u;

  const bool skip = src.SkipEnabled();
  if (skip) {
    const int64_t px = t.prevFirstSample, pn = t.prevSpanWidth;
    for (int i = 0; i < outCount; ++i) {
      const int64_t f = out[i].ratio;
      if (x < px) ClearWords(*out[i].row, x * f, ((px - x) * f + 3) / 4);
      if (px + pn < x + n) ClearWords(*out[i].row, (px + pn) * f, (((x + n) - (px + pn)) * f + 3) / 4);
    }
  }

  uint8_t* at[4];
  for (int i = 0; i < outCount; ++i)
    at[i] = out[i].row->buffer ? out[i].row->buffer + static_cast<uint16_t>(x * out[i].ratio) : nullptr;
  auto group = [&](uint32_t g, uint32_t pixels) {
    if (skip && src.SameAsPrev(g, pixels)) return;
    uint32_t v[4];
    src.Convert(g, v, pixels);
    for (int i = 0; i < outCount; ++i) WriteGroup(at[i] + g * 4u * out[i].ratio, v, out[i], pixels);
  };
  for (uint32_t g = 0; g < groups; ++g) group(g, 4);
  if (rest) group(groups, rest);
  for (int i = 0; i < outCount; ++i) PadRowEnd(*out[i].row, !options.trimAndPad);

  src.StorePrev(t);
  t.prevByteOffset = t.spanByteOffset;
  t.prevFirstSample = x;
  t.prevSpanWidth = n;
  if (options.trimAndPad) TrimAndPad(world, world->config.dyeCount);
}

}  // namespace tarvisk::family
