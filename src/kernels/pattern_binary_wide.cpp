// PatternBinaryWideKernel: the stride walk of PatternBinaryStrideKernel taking
// 64 samples per step.  A block compares its 64 samples with 64 consecutive
// thresholds of the row (the matrices it serves repeat their period across a
// stride of at least period + 56 bytes) and stores its eight output bytes; an
// all-zero block leaves them.  The packed forms give exactly the portable bits:
// unsigned "sample >= threshold" is max(sample, threshold) == sample, which
// holds for every byte value, 255 against 255 included.
#include <cstring>

#include "core/simd.h"
#include "kernels/kernels.h"
#include "kernels/pattern_rows.h"

#if TARVISK_X86_SIMD
#include <immintrin.h>
#endif

namespace tarvisk {
namespace {

constexpr unsigned kBlock = 64;

using BlockStep = void (*)(const uint8_t* samples, const uint8_t* thresholds, uint8_t* out);

void BlockPortable(const uint8_t* samples, const uint8_t* thresholds, uint8_t* out) {
  uint64_t any = 0;
  for (unsigned j = 0; j < kBlock; j += 8) any |= LoadGroup(samples + j);
  if (any == 0) return;
  for (unsigned j = 0; j < 8; ++j) out[j] = ThresholdByte(samples + 8 * j, thresholds + 8 * j);
}

#if TARVISK_X86_SIMD
// The packed move-mask puts sample i of the block in bit i; the output wants
// the first sample of each byte in its bit 7, so every byte is mirrored.
inline uint64_t MirrorBytes(uint64_t x) {
  x = ((x >> 1) & 0x5555555555555555ull) | ((x & 0x5555555555555555ull) << 1);
  x = ((x >> 2) & 0x3333333333333333ull) | ((x & 0x3333333333333333ull) << 2);
  x = ((x >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((x & 0x0F0F0F0F0F0F0F0Full) << 4);
  return x;
}

inline void StoreMask(uint64_t mask, uint8_t* out) {
  mask = MirrorBytes(mask);
  std::memcpy(out, &mask, sizeof mask);  // x86 is little-endian: byte j holds samples 8j..8j+7
}

__attribute__((target("sse2"))) void BlockSse2(const uint8_t* samples, const uint8_t* thresholds, uint8_t* out) {
  __m128i s[4];
  for (int i = 0; i < 4; ++i) s[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + 16 * i));
  const __m128i any = _mm_or_si128(_mm_or_si128(s[0], s[1]), _mm_or_si128(s[2], s[3]));
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) == 0xFFFF) return;
  uint64_t mask = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(thresholds + 16 * i));
    const __m128i reached = _mm_cmpeq_epi8(_mm_max_epu8(s[i], t), s[i]);
    mask |= uint64_t(uint32_t(_mm_movemask_epi8(reached))) << (16 * i);
  }
  StoreMask(mask, out);
}

__attribute__((target("avx2"))) void BlockAvx2(const uint8_t* samples, const uint8_t* thresholds, uint8_t* out) {
  const __m256i s0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples));
  const __m256i s1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples + 32));
  const __m256i any = _mm256_or_si256(s0, s1);
  if (_mm256_testz_si256(any, any)) return;
  const __m256i t0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(thresholds));
  const __m256i t1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(thresholds + 32));
  const __m256i r0 = _mm256_cmpeq_epi8(_mm256_max_epu8(s0, t0), s0);
  const __m256i r1 = _mm256_cmpeq_epi8(_mm256_max_epu8(s1, t1), s1);
  const uint64_t mask = uint64_t(uint32_t(_mm256_movemask_epi8(r0))) |
                        (uint64_t(uint32_t(_mm256_movemask_epi8(r1))) << 32);
  StoreMask(mask, out);
}
#endif

template <BlockStep kStep>
void WideWalk(HalftonePlane& p) {
  const unsigned blocks = p.pixelCount / kBlock;
  const unsigned tail = (p.pixelCount % kBlock) / 8u;
  const unsigned period = p.matrixLast + 1u;
  const unsigned stride = p.matrixStride;
  uint8_t* out = p.secondRow ? p.out1 : p.out0;
  const uint8_t* row = p.secondRow ? p.matrixRowAlt : p.matrixRow;
  const uint8_t* samples = p.input;
  unsigned c = (p.matrixPhase + unsigned(p.startPixel)) % period;

  // One group of the stride walk (the tail, and any block that the row cannot
  // feed with 64 thresholds, which the matrices of these methods never cause).
  auto group = [&] {
    if (c >= stride) c = 0;
    if (!GroupIsZero(samples)) *out |= ThresholdByte(samples, row + c);
    ++out;
    c += 8;
    samples += 8;
  };

  for (unsigned b = 0; b < blocks; ++b) {
    if (c + kBlock > stride) c %= period;
    if (c + kBlock > stride) {
      for (int g = 0; g < 8; ++g) group();
      continue;
    }
    kStep(samples, row + c, out);
    out += 8;
    c += kBlock;
    samples += kBlock;
  }
  for (unsigned g = 0; g < tail; ++g) group();
}

}  // namespace

bool WideFormAvailable(WideForm form) {
  switch (form) {
    case WideForm::Portable:
      return true;
#if TARVISK_X86_SIMD
    case WideForm::Sse2:
      return simd::Detected().sse2;
    case WideForm::Avx2:
      return simd::Detected().avx2;
#endif
    default:
      return false;
  }
}

WideForm SelectedWideForm() {
  if (simd::Avx2()) return WideForm::Avx2;
  if (simd::Sse2()) return WideForm::Sse2;
  return WideForm::Portable;
}

void PatternBinaryWideKernelWith(WideForm form, HalftonePlane* planes, uint16_t index) {
  HalftonePlane& p = planes[index];
  switch (form) {
#if TARVISK_X86_SIMD
    case WideForm::Avx2:
      if (WideFormAvailable(form)) return WideWalk<BlockAvx2>(p);
      break;
    case WideForm::Sse2:
      if (WideFormAvailable(form)) return WideWalk<BlockSse2>(p);
      break;
#endif
    default:
      break;
  }
  WideWalk<BlockPortable>(p);
}

void PatternBinaryWideKernel(HalftonePlane* planes, uint16_t index, const DyeRoles* /*roles*/) {
  PatternBinaryWideKernelWith(SelectedWideForm(), planes, index);
}

}  // namespace tarvisk
