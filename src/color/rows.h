// Helpers shared by the converters: setting a ColorantRow's span without
// letting it run past the buffer, and the read extent of a host plane.
#pragma once

#include <algorithm>
#include <cstdint>

#include "core/world.h"

namespace tarvisk::rows {

// start = first, count = samples (both already in 16-bit arithmetic), cut so
// that start + count never exceeds the buffer: the kernels halftone exactly
// what the row claims.
inline void SetSpan(ColorantRow& row, uint16_t start, uint16_t count) {
  const uint32_t capacity = row.buffer ? row.capacity : 0;
  const uint32_t s = std::min<uint32_t>(start, capacity);
  row.start = static_cast<uint16_t>(s);
  row.count = static_cast<uint16_t>(std::min<uint32_t>(count, capacity - s));
}

// Bytes of a host plane that may be read from `data`: the `width` samples of
// `sampleBytes` bytes each, `stride` apart.  Planes whose samples run
// backwards (stride <= 0) give 0 and are never compared or read past sample
// 0 by the skip test.
inline int64_t PlaneExtent(const InputPlane& plane, int64_t sampleBytes) {
  if (!plane.data || plane.width == 0) return 0;
  if (plane.stride <= 0) return 0;
  return (static_cast<int64_t>(plane.width) - 1) * plane.stride + sampleBytes;
}

// Number of whole groups of four samples, from sample `first`, that stay
// inside both the host row (`width` samples) and every written buffer.
inline uint32_t GroupsThatFit(uint32_t groups, int64_t first, int64_t width) {
  if (first < 0 || first >= width) return 0;
  return static_cast<uint32_t>(std::min<int64_t>(groups, (width - first) / 4));
}

// Number of samples, from `start` in the row, whose ratio bytes each fit the buffer.
inline uint32_t SamplesInBuffer(uint32_t samples, const ColorantRow& row, uint32_t start, uint32_t ratio) {
  if (ratio == 0) return samples;
  const uint32_t capacity = row.buffer ? row.capacity : 0;
  if (start >= capacity) return 0;
  return std::min<uint32_t>(samples, (capacity - start) / ratio);
}

}  // namespace tarvisk::rows
