// Lookup-table colour conversion shared by the converters, the palette build
// and the working-table preparation.
#pragma once

#include <cstdint>

#include "core/vocabulary.h"

struct World;  // the per-job context (global: the C header declares it)

namespace tarvisk {

class ColorConverter;

constexpr int kLutNodesPerAxis = kLutNodes;
constexpr uint32_t kLutBytes = kLutEntries * kLutNodeBytes;  // 19652
constexpr uint32_t kTetraOffsetBytes = 8192;
constexpr uint32_t kColorCacheEntries = 4096;
constexpr uint32_t kColorCacheBytes = kColorCacheEntries * 8;  // key, value
constexpr uint32_t kColorCacheEmptyKey = 0xFFFFFFFFu;

// p: packed colour R<<16 | G<<8 | B.  Result: packed colorants K | C<<8 | M<<16 | Y<<24.
uint32_t LutInterpolate(uint32_t p, const uint16_t* offsets, const uint8_t* lut);
// Cached LutInterpolate (cache = 4096 x (key, value) words).
uint32_t CachedLookup(uint32_t p, uint32_t* cache, const uint16_t* offsets, const uint8_t* lut);
// Returns the (possibly dithered) packed colour; updates the toggles.
uint32_t OddValueDither(ColorConverter* converter, uint32_t r, uint32_t g, uint32_t b);
// Finish the first n ColorantRows after a conversion (trim to ink, pad to 8).
void TrimAndPad(World* world, uint16_t n);

}  // namespace tarvisk
