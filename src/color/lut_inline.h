// The interpolation and the cache probe, inline for the converters' inner
// loops; LutInterpolate and CachedLookup (color.h) are these same functions.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/vocabulary.h"

namespace tarvisk::lut {

inline uint32_t Interpolate(uint32_t p, const uint16_t* offsets, const uint8_t* lut) {
  // Node of the upper four bits of each channel; r, g, b <= 15, so the node
  // one step further on every axis still lies inside the 17-node table.
  const uint32_t r = (p >> 20) & 15, g = (p >> 12) & 15, b = (p >> 4) & 15;
  const uint8_t* base = lut + kLutNodeBytes * LutNode(r, g, b);
  // Bits 1..3 of each channel pick the tetrahedral entry; bit 0 takes no part.
  const uint32_t e = ((p >> 17) & 7) * 64 + ((p >> 9) & 7) * 8 + ((p >> 1) & 7);
  const uint16_t* words = offsets + e * 8;
  // Per byte lane: floor(sum of eight bytes / 8) = sum(v >> 3) + (sum(v & 7) >> 3).
  // Neither partial sum can carry into the next lane (8 * 31 and 8 * 7).
  uint32_t q = 0, s = 0;
  for (int j = 0; j < 8; ++j) {
    uint32_t v;
    std::memcpy(&v, base + words[j], 4);
    q += (v >> 3) & 0x1F1F1F1Fu;
    s += v & 0x07070707u;
  }
  return q + ((s >> 3) & 0x1F1F1F1Fu);
}

inline uint32_t Cached(uint32_t p, uint32_t* cache, const uint16_t* offsets, const uint8_t* lut) {
  // Entry: bits 1..4 of R, G and B.  Key: the colour without bit 0 of any
  // channel, which the interpolation ignores anyway.
  const uint32_t index = ((p >> 17) & 15) * 256 + ((p >> 9) & 15) * 16 + ((p >> 1) & 15);
  const uint32_t key = p & 0xFEFEFEu;
  uint32_t* entry = cache + 2 * index;
  if (entry[0] == key) return entry[1];
  const uint32_t value = Interpolate(p, offsets, lut);
  entry[0] = key;
  entry[1] = value;
  return value;
}

}  // namespace tarvisk::lut
