// Contone rows the kernel benchmarks halftone: 8.5 in at 600 dpi, rounded up
// to a multiple of 8 samples.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tarvisk::bench {

constexpr unsigned kSamples = 5104;

// "photo" is a smooth sweep with texture, "flat" a mid grey, "text" mostly
// blank paper with short dark runs; seed varies the texture.
inline std::vector<uint8_t> ContoneRow(int kind, uint32_t seed) {
  std::vector<uint8_t> row(kSamples);
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (unsigned x = 0; x < kSamples; ++x) {
    switch (kind) {
      case 0: row[x] = uint8_t(std::min<unsigned>(255, (x * 255 / kSamples + next() % 24))); break;
      case 1: row[x] = 128; break;
      default: row[x] = (x / 24) % 9 == 0 ? uint8_t(160 + next() % 96) : 0; break;
    }
  }
  return row;
}
inline const char* const kContoneNames[] = {"photo", "flat", "text"};

}  // namespace tarvisk::bench
