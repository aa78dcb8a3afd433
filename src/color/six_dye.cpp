// The six-dye set: every pixel goes through two working colour tables, the
// primary one for black, cyan, magenta and yellow and the secondary one for
// light cyan and light magenta, and each colorant lands in the row of the
// dye that prints it (by the dye kinds of the current output row).
#include <algorithm>

#include "core/world.h"
#include "color/color.h"
#include "color/converter.h"
#include "color/family.h"
#include "color/lut_inline.h"

namespace tarvisk {

namespace {

// Where a dye kind's value comes from: table A (primary) or L (secondary)
// and the byte of the packed result.  Kinds 1 and 7 have no row.
struct KindSource {
  bool used;
  bool secondary;
  int lane;
  bool black;
};
constexpr KindSource kKindSources[8] = {
    {true, false, 0, true},    // 0 K High
    {false, false, 0, false},  // 1 K Low: untouched
    {true, false, 1, false},   // 2 C High
    {true, true, 1, false},    // 3 C Low
    {true, false, 2, false},   // 4 M High
    {true, true, 2, false},    // 5 M Low
    {true, false, 3, false},   // 6 Y High
    {false, false, 0, false},  // 7 Y Low: untouched
};

struct PixelReader {
  const uint8_t* at[3] = {nullptr, nullptr, nullptr};  // R, G, B cursors (or the index cursor)
  const uint32_t* palette = nullptr;
  int64_t stride = 0;
  int64_t samples = 0;  // readable samples from the span start

  void Read(int64_t k, uint32_t* r, uint32_t* g, uint32_t* b) const {
    const int64_t o = k * stride;
    if (palette) {
      const uint32_t entry = palette[at[0][o]];
      *r = (entry >> 8) & 255;
      *g = (entry >> 16) & 255;
      *b = entry >> 24;
    } else {
      *r = at[0][o];
      *g = at[1][o];
      *b = at[2][o];
    }
  }
};

// Cursors by input format; false for a format this converter does not read.
bool MakeReader(const World* world, PixelReader* reader) {
  const BandTables& t = world->bandTables;
  const auto* planes = static_cast<const InputPlane*>(t.inputRecord);
  if (!planes || !planes[0].data) return false;
  const int64_t off = t.spanByteOffset;
  const int64_t n = t.spanWidth;
  reader->stride = planes[0].stride;
  auto interleaved = [&](int r, int g, int b, int64_t pixelBytes) {
    reader->at[0] = planes[0].data + off + r;
    reader->at[1] = planes[0].data + off + g;
    reader->at[2] = planes[0].data + off + b;
    const int64_t last = std::max({r, g, b});
    reader->samples = family::FitSamples(n, off, reader->stride, last, rows::PlaneExtent(planes[0], pixelBytes));
  };
  switch (world->config.inputFormat) {
    case NX_INPUT_RGB_CHUNKY_ROW: {
      reader->samples = n;
      for (int i = 0; i < 3; ++i) {
        if (!planes[i].data) return false;
        reader->at[i] = planes[i].data + off;
        reader->samples = family::FitSamples(reader->samples, off, reader->stride, 0, rows::PlaneExtent(planes[i], 1));
      }
      return true;
    }
    case 1:
      interleaved(1, 2, 3, 4);
      return true;
    case 2:
      if (!t.palette) return false;
      reader->palette = t.palette;
      reader->at[0] = planes[0].data + off;
      reader->samples = family::FitSamples(n, off, reader->stride, 0, rows::PlaneExtent(planes[0], 1));
      return true;
    case 3:
      interleaved(0, 1, 2, 3);
      return true;
    case 4:
      interleaved(2, 1, 0, 3);
      return true;
    default:
      return false;
  }
}

}  // namespace

void SixDyeConverter::GeneratePixels(World* world) {
  const BandTables& t = world->bandTables;
  const OutputRaster* raster = world->currentOutputRow;
  const uint16_t x = static_cast<uint16_t>(t.spanFirstSample);
  const uint16_t n = t.spanWidth;
  // The dye kinds come from the host's output row: never read past its array.
  uint16_t dyes = std::min<uint16_t>(world->config.dyeCount, kMaxDyes);
  if (raster) dyes = std::min<uint16_t>(dyes, raster->dyeCount);
  if (!raster || !raster->dyes) dyes = 0;

  struct Out {
    ColorantRow* row;
    uint16_t ratio;
    KindSource source;
    uint8_t* at;
  } out[kMaxDyes];
  int outCount = 0;
  for (uint16_t i = 0; i < dyes; ++i) {
    const uint32_t kind = static_cast<uint32_t>(raster->dyes[i].kind);
    if (kind > 7 || !kKindSources[kind].used) continue;
    Out& o = out[outCount++];
    o.row = &world->colorantRows[i];
    o.source = kKindSources[kind];
    o.ratio = o.source.black ? world->kXRatio : world->cXRatio;
    const uint16_t start = static_cast<uint16_t>(x * o.ratio);
    rows::SetSpan(*o.row, start, static_cast<uint16_t>(n * o.ratio));
    o.at = o.row->buffer ? o.row->buffer + start : nullptr;
  }

  PixelReader reader;
  if (!t.primaryLut || !t.secondaryLut || !t.tetraOffsets || !MakeReader(world, &reader)) {
    for (int i = 0; i < outCount; ++i) out[i].row->count = 0;
    return;
  }

  // The host row ends inside the span: claim only what is read.
  if (reader.samples < n)
    for (int i = 0; i < outCount; ++i)
      out[i].row->count = static_cast<uint16_t>(std::min<int64_t>(out[i].row->count, reader.samples * out[i].ratio));
  // Pixels that every written row can hold.
  int64_t pixels = reader.samples;
  for (int i = 0; i < outCount; ++i) {
    const int64_t f = out[i].ratio;
    if (f != 1 && f != 2) continue;  // ratio 4 (or anything else) writes nothing
    const int64_t start = static_cast<uint16_t>(x * f);
    const int64_t room = out[i].row->buffer ? out[i].row->capacity - start : 0;
    pixels = std::min<int64_t>(pixels, room > 0 ? room / f : 0);
  }

  uint32_t lastR = 0, lastG = 0, lastB = 0;
  uint32_t a = 0, l = 0;
  for (int64_t k = 0; k < pixels; ++k) {
    uint32_t r, g, b;
    reader.Read(k, &r, &g, &b);
    // A repeated colour (as read, before dithering) reuses both lookups.
    if (k == 0 || r != lastR || g != lastG || b != lastB) {
      const uint32_t p = ditherEnabled ? OddValueDither(this, r, g, b) : r * 65536 + g * 256 + b;
      a = lut::Interpolate(p, t.tetraOffsets, t.primaryLut);
      l = lut::Interpolate(p, t.tetraOffsets, t.secondaryLut);
      lastR = r;
      lastG = g;
      lastB = b;
    }
    for (int i = 0; i < outCount; ++i) {
      const Out& o = out[i];
      const uint8_t value = static_cast<uint8_t>((o.source.secondary ? l : a) >> (8 * o.source.lane));
      if (o.ratio == 1) {
        o.at[k] = value;
      } else if (o.ratio == 2) {
        o.at[2 * k] = value;
        o.at[2 * k + 1] = value;
      }
    }
  }
  TrimAndPad(world, world->config.dyeCount);
}

}  // namespace tarvisk
