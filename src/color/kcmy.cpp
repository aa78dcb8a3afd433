// KCMY input: the host's four contone planes are taken over unchanged.
#include <algorithm>
#include <cstring>

#include "api/world.h"
#include "color/color.h"
#include "color/converter.h"
#include "color/rows.h"

namespace tarvisk {

void KcmyCopyConverter::GeneratePixels(World* world) {
  const BandTables& tables = world->bandTables;
  const auto* record = static_cast<const KCMYInput*>(tables.inputRecord);
  if (!record) return;
  const uint16_t x = static_cast<uint16_t>(tables.spanFirstSample);
  const uint16_t n = tables.spanWidth;
  for (int i = 0; i < 4; ++i) {
    const InputPlane& plane = record->planes[i];
    ColorantRow& row = world->colorantRows[i];
    // The host declares `width` bytes; the row buffer holds `capacity`.
    // Copy what both allow and nothing beyond either.
    const uint32_t bytes = std::min<uint32_t>(plane.width, row.capacity);
    if (plane.data && row.buffer && bytes) std::memcpy(row.buffer, plane.data, bytes);
  }
  // Black is at the black resolution; the colour rows keep the span as
  // measured in colour samples (the C x-ratio is not applied here).
  ColorantRow* row = world->colorantRows;
  rows::SetSpan(row[0], static_cast<uint16_t>(x * world->kXRatio), static_cast<uint16_t>(n * world->kXRatio));
  for (int i = 1; i < 4; ++i) rows::SetSpan(row[i], x, n);
  TrimAndPad(world, world->config.dyeCount);
}

}  // namespace tarvisk
