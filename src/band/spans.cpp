// Input rows: the span of each row (first and end sample on 8-sample
// boundaries, outside of which the row is white) for the four input formats,
// and the per-page palette of palette-index input.
#include <algorithm>

#include "core/world.h"
#include "band/band.h"
#include "color/color.h"
#include "diag/diagnostics.h"

namespace tarvisk {

namespace {

constexpr Span kBlank{-1, 0, 0};
constexpr int32_t kGroup = 8;
constexpr uint8_t kWhiteByte = 255;
constexpr uint32_t kSixDyeWhite = 0xFFFFFFFFu;  // (255, 255, 255) with the spare byte set
constexpr uint32_t kPaletteSize = 256;

constexpr int32_t RoundDown8(int32_t v) { return v & ~(kGroup - 1); }
constexpr int32_t RoundUp8(int32_t v) { return (v + kGroup - 1) & ~(kGroup - 1); }

// Address of sample `index` of a plane whose samples are `stride` bytes apart.
inline const uint8_t* SampleAt(const uint8_t* data, int64_t index, int64_t stride) { return data + index * stride; }

}  // namespace

// ---- Untrusted rows ------------------------------------------------------------

void ClampInputPlanes(const World* world, InputPlane* planes, int planeCount, bool kcmy) {
  const uint32_t maxWidth = world->config.maxInputWidth;
  for (int i = 0; i < planeCount; ++i) {
    InputPlane& p = planes[i];
    // The black plane of KCMY input has K x-ratio samples per colour sample.
    const uint32_t limit = (kcmy && i == 0) ? maxWidth * std::max<uint32_t>(world->kXRatio, 1) : maxWidth;
    if (p.width > limit) p.width = static_cast<uint16_t>(limit);
    if (p.first > p.width) p.first = p.width;
    if (p.count > p.width - p.first) p.count = static_cast<uint16_t>(p.width - p.first);
  }
}

// ---- Span finders ------------------------------------------------------------

Span FindSpanRgb24(const World* /*world*/, const RGB24Input* record) {
  const InputPlane& p = record->planes[0];
  if (p.count == 0) return kBlank;
  const int64_t stride = p.stride;
  auto white = [&](int32_t j) {
    const uint8_t* s = SampleAt(p.data, j, stride);
    return s[0] == kWhiteByte && s[1] == kWhiteByte && s[2] == kWhiteByte;
  };
  const int32_t limit = int32_t{p.first} + p.count;
  int32_t j = p.first;
  while (j < limit && white(j)) ++j;
  if (j >= limit) return kBlank;
  Span span;
  span.start = RoundDown8(j);
  span.byteOffset = static_cast<int32_t>(span.start * stride);
  int32_t i = limit - 1;
  while (i > span.start && white(i)) --i;
  span.end = std::min<int32_t>((i | (kGroup - 1)) + 1, p.width);
  return span;
}

Span FindSpanChunky(const World* /*world*/, const RGBChunkyRowInput* record) {
  const InputPlane* planes = record->planes;
  if (int32_t{planes[0].count} + planes[1].count + planes[2].count == 0) return kBlank;
  int32_t d = std::min({planes[0].first, planes[1].first, planes[2].first});
  int32_t limit = d + std::max({planes[0].count, planes[1].count, planes[2].count});
  // Never past the narrowest plane (a row whose planes agree is not cut).
  limit = std::min<int32_t>(limit, std::min({planes[0].width, planes[1].width, planes[2].width}));
  const int64_t step = planes[0].stride;
  const int32_t d0 = d;
  // The byte of plane k at an offset from its data; every plane's scan
  // position starts at its own sample d0 but all three advance by plane 0's
  // stride, so with strides that differ a position can leave its plane's row:
  // such a byte is never read and counts as white.
  auto byte = [&](int k, int64_t offset) -> uint8_t {
    const int64_t last = (int64_t{planes[k].width} - 1) * planes[k].stride;
    return (offset < 0 || offset > last) ? kWhiteByte : planes[k].data[offset];
  };
  auto offsetAt = [&](int k, int32_t sample) { return int64_t{d0} * planes[k].stride + int64_t{sample - d0} * step; };
  auto white = [&](int32_t sample) {
    return (byte(0, offsetAt(0, sample)) & byte(1, offsetAt(1, sample)) & byte(2, offsetAt(2, sample))) == kWhiteByte;
  };
  while (d < limit && white(d)) ++d;
  if (d >= limit) return kBlank;
  Span span;
  span.start = RoundDown8(d);
  span.byteOffset = static_cast<int32_t>(span.start * step);
  // The positions move back to the group start by the same number of samples,
  // each with its own stride, and the backward scan walks from there.
  const int32_t back = d - span.start;
  auto offsetBack = [&](int k, int32_t sample) {
    return offsetAt(k, d) - int64_t{back} * planes[k].stride + int64_t{sample - span.start} * step;
  };
  int32_t i = limit - 1;
  while (i >= span.start &&
         (byte(0, offsetBack(0, i)) & byte(1, offsetBack(1, i)) & byte(2, offsetBack(2, i))) == kWhiteByte)
    --i;
  span.end = std::min<int32_t>((i | (kGroup - 1)) + 1, planes[0].width);
  return span;
}

Span FindSpanIndex8(const World* world, const RGBIndex8Input* record) {
  const InputPlane& p = record->planes[0];
  if (p.count == 0) return kBlank;
  const uint32_t white = world->dyeSetKind == kDyeSetSix ? kSixDyeWhite : 0u;
  const int64_t stride = p.stride;
  auto index = [&](int32_t sample) { return *SampleAt(p.data, sample, stride); };
  auto eightEqual = [&](int32_t from, uint8_t value) {
    for (int32_t k = 0; k < kGroup; ++k)
      if (index(from + k) != value) return false;
    return true;
  };

  int32_t off = RoundDown8(p.first);
  int32_t end = int32_t{p.first} + p.count;
  const uint8_t b = index(off);
  if (world->palette[b] == white) {
    // Leading run of the first index.
    if (stride == 1) {
      while (off < RoundDown8(end) && eightEqual(off, b)) off += kGroup;
    }
    if (stride != 1 || (end - off <= 7 && end % kGroup != 0)) {
      while (off < end && index(off) == b) ++off;
    }
    if (off >= end) return kBlank;
  }
  Span span;
  span.start = RoundDown8(off);
  span.byteOffset = static_cast<int32_t>(span.start * stride);

  const uint8_t e = index(end - 1);
  if (world->palette[e] == white) {
    // Trailing run of the last index.
    if (stride == 1) {
      while ((end - 1) % kGroup != 0 && index(end - 1) == e) --end;
      if (index(end - 1) == e) {
        while (end > span.start && end - 9 >= 0 && eightEqual(end - 9, e)) end -= kGroup;
      }
    } else {
      while (end > span.start && index(end - 1) == e) --end;
    }
  }
  span.end = std::min<int32_t>(RoundUp8(end), p.width);
  if (span.end < span.start) span.end = span.start;
  return span;
}

Span FindSpanKcmy(const World* world, const KCMYInput* record) {
  const InputPlane* planes = record->planes;
  if (int32_t{planes[0].count} + planes[1].count + planes[2].count + planes[3].count == 0) return kBlank;
  const int32_t ratio = std::max<int32_t>(world->kXRatio, 1);
  int32_t f = planes[0].first / ratio;
  int32_t l = (int32_t{planes[0].first} + planes[0].count) / ratio + 1;
  for (int k = 1; k < 4; ++k) {
    f = std::min<int32_t>(f, planes[k].first);
    l = std::max<int32_t>(l, int32_t{planes[k].first} + planes[k].count);
  }
  Span span;
  span.start = RoundDown8(f);
  span.byteOffset = span.start;
  span.end = std::min<int32_t>(RoundUp8(l), planes[1].width);
  if (span.end < span.start) span.end = span.start;
  return span;
}

// ---- Palette ------------------------------------------------------------------

int32_t BuildPalette(World* world, void* hostContext) {
  NxGetPaletteEntryFn entry = world->htcb.GetPaletteEntry;
  DiagnosticsBlock* diag = world->diagnostics;
  const BandTables& t = world->bandTables;
  const bool sixDye = world->dyeSetKind == kDyeSetSix;
  if (!entry || !diag) return NX_ERR_EXCEPTION;
  if (!sixDye && (!t.tetraOffsets || !t.primaryLut)) return NX_ERR_EXCEPTION;
  static_assert(sizeof world->palette == kPaletteSize * sizeof world->palette[0], "every entry is written below");
  for (uint32_t i = 0; i < kPaletteSize; ++i) {
    const uint32_t answer = static_cast<uint32_t>(entry(static_cast<uint16_t>(i), hostContext));
    if (diag->rasterCaptureOn) diag->capturePalette[i] = answer;
    if (sixDye) {
      world->palette[i] = answer | 0xFFu;  // the spare byte becomes 255
    } else {
      const uint32_t red = (answer >> 8) & 0xFF, green = (answer >> 16) & 0xFF, blue = answer >> 24;
      world->palette[i] = LutInterpolate((red << 16) | (green << 8) | blue, t.tetraOffsets, t.primaryLut);
    }
  }
  world->paletteState = kPaletteFetched;
  return 0;
}

}  // namespace tarvisk
