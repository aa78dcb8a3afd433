// Small helpers the dot-spacing and distance-map kernels share.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/records.h"

namespace tarvisk::kernels {

// The 16 contone samples from `samples` are all 0 (the blank look-ahead).
inline bool AllZero16(const uint8_t* samples) {
  uint64_t a, b;
  std::memcpy(&a, samples, sizeof a);
  std::memcpy(&b, samples + sizeof a, sizeof b);
  return (a | b) == 0;
}

// Samples per output byte: the kernels walk their rows a group at a time.
constexpr uint16_t kGroupSamples = 8;

// The plane has a group of samples to diffuse and the rows and noise to
// diffuse them with.
inline bool HasRows(const HalftonePlane& p) {
  return p.pixelCount >= kGroupSamples && p.input != nullptr && p.noiseTable != nullptr && p.errorRow != nullptr &&
         p.distanceRow != nullptr;
}

// A sum taken in 16 bits, as the error rows hold it.
inline int16_t Add16(int a, int b) { return static_cast<int16_t>(a + b); }

}  // namespace tarvisk::kernels
