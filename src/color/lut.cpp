// Lookup-table interpolation, the colour cache in front of it, and the
// odd-value dither of print quality Best.
#include "color/color.h"
#include "color/converter.h"
#include "color/lut_inline.h"

namespace tarvisk {

uint32_t LutInterpolate(uint32_t p, const uint16_t* offsets, const uint8_t* lut) {
  return lut::Interpolate(p, offsets, lut);
}

uint32_t CachedLookup(uint32_t p, uint32_t* cache, const uint16_t* offsets, const uint8_t* lut) {
  return lut::Cached(p, cache, offsets, lut);
}

uint32_t OddValueDither(ColorConverter* converter, uint32_t r, uint32_t g, uint32_t b) {
  uint32_t c[3] = {r & 255, g & 255, b & 255};
  for (int i = 0; i < 3; ++i) {
    // Odd values below 255 alternate between c and c + 1; the toggle of each
    // channel carries over from pixel to pixel, row to row and page to page.
    if ((c[i] & 1) && c[i] != 255) {
      int32_t& t = converter->ditherToggles[i];
      c[i] += static_cast<uint32_t>(t);
      t = 1 - t;
    }
  }
  return c[0] * 65536 + c[1] * 256 + c[2];
}

}  // namespace tarvisk
