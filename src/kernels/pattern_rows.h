// Helpers shared by the threshold-matrix kernels: the all-zero tests and the
// one-bit comparison of eight samples with their thresholds.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/records.h"

namespace tarvisk {

inline uint64_t LoadGroup(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline bool GroupIsZero(const uint8_t* samples) { return LoadGroup(samples) == 0; }

// Bit 7 - k is set when sample k reaches its threshold (sample >= threshold,
// unsigned), all eight at once in one 64-bit word: per byte, the high bits
// decide when they differ, else the low seven bits, compared by a subtraction
// that cannot borrow across bytes.  Then bit 7 of byte k goes to bit 7 - k.
inline uint8_t ThresholdByte(const uint8_t* samples, const uint8_t* thresholds) {
#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
  unsigned byte = 0;
  for (int k = 0; k < 8; ++k) byte |= unsigned(samples[k] >= thresholds[k]) << (7 - k);
  return uint8_t(byte);
#endif
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  const uint64_t a = LoadGroup(samples), b = LoadGroup(thresholds);
  const uint64_t low = (a | kHigh) - (b & ~kHigh);
  const uint64_t reached = ((a & ~b) | (~(a ^ b) & low)) & kHigh;
  return uint8_t(((reached >> 7) * 0x8040201008040201ull) >> 56);
}

// Half mode: two neighbouring samples share one threshold, and a sample one
// below its threshold still prints (so a zero sample prints against 1):
// s + 1 >= t is s >= t - 1, with a threshold of 0 reached by every sample.
inline uint8_t ThresholdByteHalf(const uint8_t* samples, const uint8_t* thresholds) {
#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
  unsigned byte = 0;
  for (int k = 0; k < 8; ++k) byte |= unsigned(samples[k] + 1 >= thresholds[k / 2]) << (7 - k);
  return uint8_t(byte);
#endif
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  uint32_t four;
  std::memcpy(&four, thresholds, sizeof four);
  uint64_t t = four;  // each threshold byte twice: bytes 2i and 2i + 1 hold threshold i
  t = (t | (t << 16)) & 0x0000FFFF0000FFFFull;
  t = (t | (t << 8)) & 0x00FF00FF00FF00FFull;
  t |= t << 8;
  const uint64_t nonzero = (((((t & kLow7) + kLow7) | t) >> 7) & kOnes);
  const uint64_t lowered = t - nonzero;  // no byte goes below 0, so nothing borrows
  uint8_t lowered8[8];
  std::memcpy(lowered8, &lowered, sizeof lowered8);
  return ThresholdByte(samples, lowered8);
}

// The wide kernel's block step comes in a portable form and, on x86, in SSE2
// and AVX2 forms picked at run time.  Tests and benchmarks name them to run
// every form the processor has.
enum class WideForm : int { Portable = 0, Sse2 = 1, Avx2 = 2 };
bool WideFormAvailable(WideForm form);
WideForm SelectedWideForm();  // the form PatternBinaryWideKernel uses
void PatternBinaryWideKernelWith(WideForm form, HalftonePlane* planes, uint16_t index);

}  // namespace tarvisk
