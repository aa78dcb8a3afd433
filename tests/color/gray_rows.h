// Input rows of gray pixels in each lookup-table input format, for tests that
// print the same picture through every format.
#pragma once

#include <cstdint>
#include <vector>

#include "common/test_host.h"

namespace colortest {

// One row of the given gray levels, declared whole (first 0, count = width).
// In RGB Index 8 the level is the index: give the host GrayPalette.
inline testhost::InputRow GrayRow(int32_t format, const std::vector<uint8_t>& gray) {
  const auto width = static_cast<uint16_t>(gray.size());
  switch (format) {
    case NX_INPUT_RGB_CHUNKY_ROW:
      return testhost::ChunkyRow(gray, gray, gray, 0, width);
    case NX_INPUT_RGB_INDEX8:
      return testhost::Index8Row(gray, 0, width);
    default: {
      std::vector<uint8_t> rgb;
      for (uint8_t v : gray) rgb.insert(rgb.end(), {v, v, v});
      return testhost::Rgb24Row(rgb, 0, width);
    }
  }
}

// Palette entry i is the gray i: R, G, B in bytes 1, 2, 3 of the answer.
inline void GrayPalette(testhost::Host& host) {
  for (int i = 0; i < 256; ++i) {
    const uint32_t v = static_cast<uint32_t>(i);
    host.palette[i] = static_cast<int32_t>(v << 8 | v << 16 | v << 24);
  }
}

}  // namespace colortest
