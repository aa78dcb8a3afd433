// TrimAndPad: the last step of a conversion.  Threshold methods print only
// the inked part of each ColorantRow; error-diffusion methods keep the whole
// span (their error rows must see every sample) and only pad it.
#include <cstring>

#include "api/world.h"
#include "band/rows.h"
#include "color/color.h"

namespace tarvisk {

namespace {
uint16_t PadTo8(uint32_t count) { return static_cast<uint16_t>((count + 7) & ~7u); }

void Trim(ColorantRow& row) {
  // Only the bytes inside the buffer are ever looked at, whatever start and
  // count claim.
  uint32_t begin = row.start, end = static_cast<uint32_t>(row.start) + row.count;
  if (!row.buffer || begin >= row.capacity) begin = end = 0;
  if (end > row.capacity) end = row.capacity;
  const uint8_t* bytes = row.buffer;

  // Leading all-zero groups of four bytes (at most count div 4 of them).
  uint32_t s = begin;
  while (s + 4 <= end) {
    uint32_t word;
    std::memcpy(&word, bytes + s, 4);
    if (word != 0) break;
    s += 4;
  }
  uint32_t e = end;
  while (e > s && bytes[e - 1] == 0) --e;
  if (e == s) {
    // Nothing but zeros from s on: the whole range is blank.
    row.start = 0;
    row.count = 0;
    return;
  }
  row.start = static_cast<uint16_t>(s & ~7u);
  row.count = static_cast<uint16_t>(e - row.start);
}
}  // namespace

void TrimAndPad(World* world, uint16_t n) {
  if (n > kMaxDyes) n = kMaxDyes;
  const bool diffusion = rows::IsDiffusionMethod(world->halftoneMethod);
  for (uint16_t i = 0; i < n; ++i) {
    ColorantRow& row = world->colorantRows[i];
    if (!diffusion && row.count != 0) Trim(row);
    row.count = PadTo8(row.count);
  }
}

}  // namespace tarvisk
