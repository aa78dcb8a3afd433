// Reference models for the threshold methods, written from the rules rather
// than from the code: the threshold of any sample of any output row, and the
// bits a two-level or tone-table plane must print.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace bandtest {

// A shipped ThresholdMatrix: period, stride and the black, cyan and magenta
// phases, rows from the header on.
struct MatrixRef {
  uint32_t period = 0, stride = 0;
  uint32_t phaseK = 0, phaseC = 0, phaseM = 0;
  const uint8_t* rows = nullptr;

  // Threshold of column `col` in matrix row `row` (both taken modulo the period).
  uint8_t At(uint32_t row, uint32_t col) const { return rows[(row % period) * stride + (col % period)]; }
};

inline MatrixRef LoadMatrix(uint16_t id) {
  MatrixRef m;
  tarvisk::TableHandle handle = nullptr;
  EXPECT_EQ(tarvisk::FindTable(tarvisk::kTableType, id, &handle), 0);
  const void* p = nullptr;
  EXPECT_EQ(tarvisk::LockTable(handle, &p), 0);
  const auto* bytes = static_cast<const uint8_t*>(p);
  m.period = bytes[0] + 1u;
  m.stride = bytes[1];
  m.phaseK = bytes[2];
  m.phaseC = bytes[3];
  m.phaseM = bytes[4];
  m.rows = bytes + 5;
  return m;  // tables are the library's own read-only data: nothing to release
}

inline std::vector<uint8_t> LoadTableBytes(uint16_t id) {
  tarvisk::TableHandle handle = nullptr;
  EXPECT_EQ(tarvisk::FindTable(tarvisk::kTableType, id, &handle), 0);
  const void* p = nullptr;
  EXPECT_EQ(tarvisk::LockTable(handle, &p), 0);
  const auto* bytes = static_cast<const uint8_t*>(p);
  return std::vector<uint8_t>(bytes, bytes + tarvisk::TableSize(handle));
}

// Bits of a two-level plane: sample x (one per output dot) is printed when
// it reaches its threshold, unless its whole group of eight is zero.  Square
// planes take column (phase + x), planes twice as wide as high column
// (phase + x / 2) and compare sample + 1.
inline std::vector<uint8_t> BinaryRowBits(const std::vector<uint8_t>& contone, const MatrixRef& m, uint32_t row,
                                          uint32_t phase, bool square, size_t bytes) {
  std::vector<uint8_t> out(bytes, 0);
  for (size_t x = 0; x < contone.size() && x / 8 < bytes; ++x) {
    const size_t group = x & ~size_t{7};
    bool any = false;
    for (size_t k = group; k < group + 8 && k < contone.size(); ++k) any = any || contone[k] != 0;
    if (!any) continue;
    const uint32_t col = square ? phase + static_cast<uint32_t>(x) : phase + static_cast<uint32_t>(x / 2);
    const int sample = contone[x] + (square ? 0 : 1);
    if (sample >= m.At(row, col)) out[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  }
  return out;
}

// Bit planes 0 and 1 of a tone-table plane: level = base + (fraction >= threshold)
// for every sample from `first` to `end` (no all-zero shortcut).
inline void ToneRowBits(const std::vector<uint8_t>& contone, const std::vector<uint8_t>& tone, const MatrixRef& m,
                        uint32_t row, uint32_t phase, size_t first, size_t end, std::vector<uint8_t>* plane0,
                        std::vector<uint8_t>* plane1) {
  for (size_t x = first; x < end && x < contone.size(); ++x) {
    const uint8_t* entry = &tone[4 * contone[x]];
    const unsigned level = entry[0] + (entry[1] >= m.At(row, phase + static_cast<uint32_t>(x)) ? 1 : 0);
    if (level & 1) (*plane0)[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    if (level & 2) (*plane1)[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  }
}

}  // namespace bandtest
