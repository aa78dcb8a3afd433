// KCMY input: the host's four contone planes are taken over unchanged.
#include <algorithm>
#include <cstring>

#include "core/world.h"
#include "color/color.h"
#include "color/converter.h"
#include "color/rows.h"

namespace tarvisk {

namespace {

// Sample x of a plane lies `stride` bytes after sample x - 1, as in every
// other input format; a plane of one byte per sample is moved in one go.
inline uint8_t Sample(const InputPlane& plane, uint32_t x) { return plane.data[int64_t{x} * plane.stride]; }

// The host delivers black at the K x-ratio and every colour plane at one
// sample per input pixel.  A colour row at R samples per pixel takes each
// host sample R times, so that the colours cover the page as black does.
// Only what both the host's `width` and the row buffer allow is moved.
[[gnu::noinline]] void WidenPlane(const InputPlane& plane, ColorantRow& row, uint32_t ratio) {
  if (!plane.data || !row.buffer) return;
  const uint32_t samples = std::min<uint32_t>(plane.width, row.capacity / ratio);
  uint8_t* out = row.buffer;
  for (uint32_t x = 0; x < samples; ++x, out += ratio) std::memset(out, Sample(plane, x), ratio);
}

void CopyPlane(const InputPlane& plane, ColorantRow& row) {
  // The host declares `width` samples; the row buffer holds `capacity`.
  // Copy what both allow and nothing beyond either.
  const uint32_t samples = std::min<uint32_t>(plane.width, row.capacity);
  if (!plane.data || !row.buffer || !samples) return;
  if (plane.stride == 1) {
    std::memcpy(row.buffer, plane.data, samples);
    return;
  }
  for (uint32_t x = 0; x < samples; ++x) row.buffer[x] = Sample(plane, x);
}

}  // namespace

void KcmyCopyConverter::GeneratePixels(World* world) {
  const BandTables& tables = world->bandTables;
  const auto* record = static_cast<const KCMYInput*>(tables.inputRecord);
  if (!record) return;
  const uint16_t x = static_cast<uint16_t>(tables.spanFirstSample);
  const uint16_t n = tables.spanWidth;
  // The span is measured in colour samples, one per input pixel.
  const uint16_t fK = world->kXRatio;
  const uint16_t fC = std::max<uint16_t>(world->cXRatio, 1);
  for (int i = 0; i < 4; ++i) {
    const InputPlane& plane = record->planes[i];
    ColorantRow& row = world->colorantRows[i];
    if (i > 0 && fC > 1) {
      WidenPlane(plane, row, fC);
      continue;
    }
    CopyPlane(plane, row);
  }
  ColorantRow* row = world->colorantRows;
  rows::SetSpan(row[0], static_cast<uint16_t>(x * fK), static_cast<uint16_t>(n * fK));
  for (int i = 1; i < 4; ++i) rows::SetSpan(row[i], static_cast<uint16_t>(x * fC), static_cast<uint16_t>(n * fC));
  TrimAndPad(world, world->config.dyeCount);
}

}  // namespace tarvisk
