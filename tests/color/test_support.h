// Helpers for the colour tests: the interpolation offsets built by their
// rule, random colour tables, a reference interpolation that does not use
// the offsets, and a hand-built World with row buffers.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core/world.h"
#include "color/color.h"
#include "platform/platform.h"

namespace colortest {

// TetraOffsetTable by its rule: sample k of an entry is displaced on an axis
// when k <= that axis's fraction; word j holds the sample k = bits of j reversed.
inline std::vector<uint16_t> BuildTetraOffsets() {
  std::vector<uint16_t> table(512 * 8);
  for (int e = 0; e < 512; ++e) {
    const int fr = e >> 6, fg = (e >> 3) & 7, fb = e & 7;
    for (int j = 0; j < 8; ++j) {
      const int k = ((j & 1) << 2) | (j & 2) | ((j >> 2) & 1);
      const int dr = k <= fr, dg = k <= fg, db = k <= fb;
      table[e * 8 + j] = static_cast<uint16_t>(dr * 1156 + dg * 68 + db * 4);
    }
  }
  return table;
}

inline std::vector<uint8_t> RandomLut(uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> lut(tarvisk::kLutBytes);
  for (auto& b : lut) b = static_cast<uint8_t>(rng());
  return lut;
}

inline uint32_t Node(const std::vector<uint8_t>& lut, int r, int g, int b) {
  uint32_t v;
  std::memcpy(&v, lut.data() + 4 * (r * 289 + g * 17 + b), 4);
  return v;
}

// Eight equally weighted corners found directly from the fractions, summed
// per byte in plain integers.
inline uint32_t ReferenceInterpolate(uint32_t p, const std::vector<uint8_t>& lut) {
  const int R = (p >> 16) & 255, G = (p >> 8) & 255, B = p & 255;
  const int r = R >> 4, g = G >> 4, b = B >> 4;
  const int fr = (R >> 1) & 7, fg = (G >> 1) & 7, fb = (B >> 1) & 7;
  int sum[4] = {0, 0, 0, 0};
  for (int k = 0; k < 8; ++k) {
    const uint32_t v = Node(lut, r + (k <= fr), g + (k <= fg), b + (k <= fb));
    for (int lane = 0; lane < 4; ++lane) sum[lane] += (v >> (8 * lane)) & 255;
  }
  uint32_t out = 0;
  for (int lane = 0; lane < 4; ++lane) out |= static_cast<uint32_t>(sum[lane] / 8) << (8 * lane);
  return out;
}

inline uint32_t Pack(int r, int g, int b) { return static_cast<uint32_t>(r * 65536 + g * 256 + b); }

// A zeroed World with `dyes` row buffers of the given widths (bytes).
struct TestWorld {
  std::unique_ptr<World> world = std::make_unique<World>();
  std::vector<std::vector<uint8_t>> buffers;

  void AddRows(int dyes, uint32_t blackBytes, uint32_t colorBytes, uint8_t fill = 0) {
    buffers.resize(dyes);
    for (int i = 0; i < dyes; ++i) {
      buffers[i].assign(i == 0 ? blackBytes : colorBytes, fill);
      world->colorantRows[i].buffer = buffers[i].data();
      world->colorantRows[i].capacity = static_cast<uint32_t>(buffers[i].size());
    }
    world->config.dyeCount = static_cast<uint16_t>(dyes);
  }
  World* operator->() { return world.get(); }
  World* get() { return world.get(); }
};

// Tables installed for one test through the platform's test hook; every
// replacement is undone when the object goes.
struct InstalledTables {
  InstalledTables() = default;
  InstalledTables(const InstalledTables&) = delete;
  ~InstalledTables() { tarvisk::testhooks::RestoreTables(); }
  template <class T>
  void Put(uint16_t id, const std::vector<T>& bytes) {
    tarvisk::testhooks::ReplaceTable(id, bytes.data(), static_cast<uint32_t>(bytes.size() * sizeof(T)));
  }
  void Remove(uint16_t id) { tarvisk::testhooks::RemoveTable(id); }
};

inline tarvisk::TableHandle Handle(uint16_t id) {
  tarvisk::TableHandle handle = nullptr;
  tarvisk::FindTable(tarvisk::kTableType, id, &handle);
  return handle;
}

// Copy of a block's bytes (locks and unlocks it).
inline std::vector<uint8_t> BlockBytes(tarvisk::BlockHandle handle) {
  void* at = nullptr;
  if (!handle || tarvisk::LockBlock(handle, &at) != 0) return {};
  const auto* bytes = static_cast<const uint8_t*>(at);
  std::vector<uint8_t> copy(bytes, bytes + tarvisk::BlockSize(handle));
  tarvisk::UnlockBlock(handle);
  return copy;
}

}  // namespace colortest
