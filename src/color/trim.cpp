// TrimAndPad: the last step of a conversion.  Threshold methods print only
// the inked part of each ColorantRow; error-diffusion methods keep the whole
// span (their error rows must see every sample) and only pad it.
//
// The blank margins are skipped a word at a time: four words (32 bytes) are
// OR-ed while the run lasts, then single words, and the one word that holds
// the last ink tells by its zero bytes where the ink ends.
#include <bit>
#include <cstring>

#include "core/world.h"
#include "band/rows.h"
#include "color/color.h"

namespace tarvisk {

namespace {
uint16_t PadTo8(uint32_t count) { return static_cast<uint16_t>((count + 7) & ~7u); }

uint64_t Load8(const uint8_t* p) {
  uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

uint64_t Load32Or(const uint8_t* p) { return Load8(p) | Load8(p + 8) | Load8(p + 16) | Load8(p + 24); }

// The zero bytes at the high-address end of a nonzero word.
uint32_t ZeroBytesAtEnd(uint64_t word) {
  if constexpr (std::endian::native == std::endian::little)
    return static_cast<uint32_t>(std::countl_zero(word)) / 8;
  else
    return static_cast<uint32_t>(std::countr_zero(word)) / 8;
}

// The first offset from s on that is not the start of an all-zero group of
// four bytes lying wholly below end.
uint32_t SkipLeadingGroups(const uint8_t* bytes, uint32_t s, uint32_t end) {
  while (s + 32 <= end && Load32Or(bytes + s) == 0) s += 32;
  while (s + 8 <= end && Load8(bytes + s) == 0) s += 8;
  if (s + 4 <= end) {
    uint32_t word;
    std::memcpy(&word, bytes + s, 4);
    if (word == 0) s += 4;  // then the next group (if it fits) holds ink
  }
  return s;
}

// One past the last nonzero byte in [s, end), or s when there is none.
uint32_t InkEnd(const uint8_t* bytes, uint32_t s, uint32_t e) {
  while (e >= s + 32 && Load32Or(bytes + e - 32) == 0) e -= 32;
  while (e >= s + 8) {
    const uint64_t word = Load8(bytes + e - 8);
    if (word != 0) return e - ZeroBytesAtEnd(word);
    e -= 8;
  }
  while (e > s && bytes[e - 1] == 0) --e;
  return e;
}

void Trim(ColorantRow& row) {
  // Only the bytes inside the buffer are ever looked at, whatever start and
  // count claim.
  uint32_t begin = row.start, end = static_cast<uint32_t>(row.start) + row.count;
  if (!row.buffer || begin >= row.capacity) begin = end = 0;
  if (end > row.capacity) end = row.capacity;
  const uint8_t* bytes = row.buffer;

  const uint32_t s = SkipLeadingGroups(bytes, begin, end);
  const uint32_t e = InkEnd(bytes, s, end);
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
  const bool diffusion = IsDiffusionMethod(world->halftoneMethod);
  for (uint16_t i = 0; i < n; ++i) {
    ColorantRow& row = world->colorantRows[i];
    if (!diffusion && row.count != 0) Trim(row);
    row.count = PadTo8(row.count);
  }
}

}  // namespace tarvisk
