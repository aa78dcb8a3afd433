// LutInterpolate for four pixels together.  The node offset and the
// tetrahedral entry of all four pixels are computed in one register (16-bit
// multiplies); the eight samples of the four pixels are summed per byte lane
// in packed registers, so every byte is exactly the portable rule's
// floor(sum / 8).
#include "color/lut4.h"

#include <cstring>

#include "color/color.h"
#include "core/simd.h"

#if defined(__SSE2__) && TARVISK_X86_SIMD
#include <emmintrin.h>
#define TARVISK_LUT4_SSE2 1
#endif

namespace tarvisk {

namespace {

#if TARVISK_LUT4_SSE2
inline int32_t Load32(const uint8_t* at) {
  int32_t v;
  std::memcpy(&v, at, 4);
  return v;
}

void LutInterpolate4Sse2(const uint32_t p[4], uint32_t out[4], const uint16_t* offsets, const uint8_t* lut) {
  // Built from the four words (the caller has just stored them one by one).
  const __m128i colours = _mm_set_epi32(static_cast<int32_t>(p[3]), static_cast<int32_t>(p[2]),
                                        static_cast<int32_t>(p[1]), static_cast<int32_t>(p[0]));
  const __m128i nibble = _mm_set1_epi32(15), three = _mm_set1_epi32(7);
  const __m128i r = _mm_and_si128(_mm_srli_epi32(colours, 20), nibble);
  const __m128i g = _mm_and_si128(_mm_srli_epi32(colours, 12), nibble);
  const __m128i b = _mm_and_si128(_mm_srli_epi32(colours, 4), nibble);
  // Node byte offset r * kLutRedStride + g * kLutGreenStride + b * 4 <= 18420:
  // fits the low 16 bits
  // of each 32-bit lane, whose high half stays zero.
  __m128i node = _mm_mullo_epi16(r, _mm_set1_epi32(kLutRedStride));
  node = _mm_add_epi32(node, _mm_mullo_epi16(g, _mm_set1_epi32(kLutGreenStride)));
  node = _mm_add_epi32(node, _mm_slli_epi32(b, 2));
  // Entry fR * 64 + fG * 8 + fB, as the index of its first word.
  __m128i entry = _mm_slli_epi32(_mm_and_si128(_mm_srli_epi32(colours, 17), three), 6);
  entry = _mm_or_si128(entry, _mm_slli_epi32(_mm_and_si128(_mm_srli_epi32(colours, 9), three), 3));
  entry = _mm_or_si128(entry, _mm_and_si128(_mm_srli_epi32(colours, 1), three));
  entry = _mm_slli_epi32(entry, 3);
  alignas(16) uint32_t nodes[4], entries[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(nodes), node);
  _mm_store_si128(reinterpret_cast<__m128i*>(entries), entry);
  const uint8_t* base[4] = {lut + nodes[0], lut + nodes[1], lut + nodes[2], lut + nodes[3]};
  const uint16_t* words[4] = {offsets + entries[0], offsets + entries[1], offsets + entries[2], offsets + entries[3]};

  // Sample j of the four pixels in one register; per byte lane the sum of
  // the eight samples, floor-divided by 8 as sum(v >> 3) + (sum(v & 7) >> 3):
  // neither partial sum can reach the next byte (8 * 31, 8 * 7).
  const __m128i high5 = _mm_set1_epi8(0x1F), low3 = _mm_set1_epi8(0x07);
  __m128i q = _mm_setzero_si128(), s = _mm_setzero_si128();
  for (int j = 0; j < 8; ++j) {
    const __m128i v = _mm_set_epi32(Load32(base[3] + words[3][j]), Load32(base[2] + words[2][j]),
                                    Load32(base[1] + words[1][j]), Load32(base[0] + words[0][j]));
    q = _mm_add_epi32(q, _mm_and_si128(_mm_srli_epi32(v, 3), high5));
    s = _mm_add_epi32(s, _mm_and_si128(v, low3));
  }
  const __m128i result = _mm_add_epi32(q, _mm_and_si128(_mm_srli_epi32(s, 3), high5));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), result);
}

#endif

void LutInterpolate4Portable(const uint32_t p[4], uint32_t out[4], const uint16_t* offsets, const uint8_t* lut) {
  for (int i = 0; i < 4; ++i) out[i] = LutInterpolate(p[i], offsets, lut);
}

}  // namespace

bool LutInterpolate4PackedBuilt() {
#if TARVISK_LUT4_SSE2
  return simd::Detected().sse2;
#else
  return false;
#endif
}

void LutInterpolate4With(bool packed, const uint32_t p[4], uint32_t out[4], const uint16_t* offsets,
                         const uint8_t* lut) {
#if TARVISK_LUT4_SSE2
  if (packed) return LutInterpolate4Sse2(p, out, offsets, lut);
#endif
  (void)packed;
  LutInterpolate4Portable(p, out, offsets, lut);
}

void LutInterpolate4(const uint32_t p[4], uint32_t out[4], const uint16_t* offsets, const uint8_t* lut) {
#if TARVISK_LUT4_SSE2
  if (simd::Sse2()) return LutInterpolate4Sse2(p, out, offsets, lut);
#endif
  LutInterpolate4Portable(p, out, offsets, lut);
}

bool LutInterpolate4IsPacked() { return LutInterpolate4PackedBuilt() && simd::Sse2(); }  // the form LutInterpolate4 takes

}  // namespace tarvisk
