// Helpers for the configuration tests: dye sets, configuration records, the
// selection table as the data sheets list it, a World made through the
// exports, and the memory a configured World really holds.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/world.h"
#include "config/config.h"
#include "platform/platform.h"
#include "selection_data.h"
#include "tarvisk.h"

namespace configtest {

inline DyeDescriptor Dye(int32_t kind, uint16_t levels, uint16_t x, uint16_t y, int32_t calibration = -1) {
  DyeDescriptor d{};
  d.kind = kind;
  d.levels = levels;
  d.xRes = x;
  d.yRes = y;
  d.dyeCalibration = calibration;
  return d;
}

// K, C, M, Y (and C Low, M Low) at one resolution and level count.
inline std::vector<DyeDescriptor> Dyes(int count, uint16_t levels, uint16_t x, uint16_t y) {
  static const int32_t kinds[] = {NX_DYE_K_HIGH, NX_DYE_C_HIGH, NX_DYE_M_HIGH,
                                  NX_DYE_Y_HIGH, NX_DYE_C_LOW,  NX_DYE_M_LOW};
  std::vector<DyeDescriptor> dyes;
  for (int i = 0; i < count; ++i) dyes.push_back(Dye(kinds[i], levels, x, y, -1 - (i & 1)));
  return dyes;
}

// Black at one resolution and level count, the three colours at another.
inline std::vector<DyeDescriptor> FourDyes(uint16_t kLevels, uint16_t kx, uint16_t ky, uint16_t cLevels, uint16_t cx,
                                           uint16_t cy) {
  return {Dye(NX_DYE_K_HIGH, kLevels, kx, ky), Dye(NX_DYE_C_HIGH, cLevels, cx, cy), Dye(NX_DYE_M_HIGH, cLevels, cx, cy),
          Dye(NX_DYE_Y_HIGH, cLevels, cx, cy)};
}

// Six two-level dyes: black at one resolution, the five colours at another.
inline std::vector<DyeDescriptor> SixDyes(uint16_t kx, uint16_t ky, uint16_t cx, uint16_t cy) {
  std::vector<DyeDescriptor> dyes = Dyes(6, 2, cx, cy);
  dyes[0].xRes = kx;
  dyes[0].yRes = ky;
  return dyes;
}

inline Configuration Config(std::vector<DyeDescriptor>& dyes, int32_t product, int32_t media, int32_t quality,
                            int32_t format = NX_INPUT_KCMY, uint16_t inputRes = 300, uint16_t maxWidth = 100) {
  Configuration c{};
  c.dyes = dyes.data();
  c.dyeCount = static_cast<uint16_t>(dyes.size());
  c.inputFormat = format;
  c.inputXRes = inputRes;
  c.inputYRes = inputRes;
  c.maxInputWidth = maxWidth;
  c.halftoning = NX_HALFTONING_AUTO;
  c.mediaType = media;
  c.productType = product;
  c.printQuality = quality;
  return c;
}

// ---- The selection table as listed ---------------------------------------
struct Cell {
  bool supported = false;
  int colour = 0, gray = 0, blackPlane = 0, method = 0, blackLevel = 0, colourLevel = 0, fourth = 0;
};

inline Cell ListedCell(int row, int depth, int column) {
  Cell cell;
  const char* text = tarvisk::testdata::kSelectionCells[row][depth][column];
  if (std::strcmp(text, "-") == 0) return cell;
  cell.supported = true;
  const int n = std::sscanf(text, "%d/%d/%d/%d/%d/%d/%d", &cell.colour, &cell.gray, &cell.blackPlane, &cell.method,
                            &cell.blackLevel, &cell.colourLevel, &cell.fourth);
  EXPECT_EQ(n, 7) << text;
  return cell;
}

// The 2376 bytes of the table as listed (byte 2 and byte 7 are 0 throughout).
inline std::vector<uint8_t> ListedSelectionTable() {
  std::vector<uint8_t> bytes(11 * 3 * 8 * 9, 0);
  for (int row = 0; row < 11; ++row)
    for (int depth = 0; depth < 3; ++depth)
      for (int column = 0; column < 8; ++column) {
        const Cell c = ListedCell(row, depth, column);
        uint8_t* r = &bytes[row * 216 + depth * 72 + column * 9];
        if (!c.supported) continue;
        const int values[9] = {c.colour, c.gray, 0, c.blackPlane, c.method, c.blackLevel, c.colourLevel, 0, c.fourth};
        for (int i = 0; i < 9; ++i) r[i] = static_cast<uint8_t>(values[i]);
      }
  return bytes;
}

// Product and media codes as the device list gives them; -1 refused.
inline int ListedRow(int32_t product) {
  struct Entry {
    int32_t code;
    int row;
  };
  static const Entry entries[] = {{7, 0},  {8, 3},  {9, 5},  {10, 1}, {11, 4}, {12, 2}, {13, 5},
                                  {17, 6}, {18, 7}, {19, 6}, {20, 8}, {21, 9}, {22, 10}};
  for (const Entry& e : entries)
    if (e.code == product) return e.row;
  return -1;
}

inline int ListedColumn(int32_t media) {
  static const int columns[19] = {0, -1, 1, 6, 2, 6, 2, 5, 4, 7, 1, 3, 3, 4, 5, 1, 1, 3, 1};
  return (media >= 0 && media < 19) ? columns[media] : -1;
}

inline int ListedDepth(int32_t quality) { return quality >= 0 && quality <= 3 ? (quality == 3 ? 2 : quality) : -1; }

// ---- Worlds through the exports -------------------------------------------
struct ApiWorld {
  WorldHandle handle = nullptr;
  World* world = nullptr;
  ApiWorld() { EXPECT_EQ(NxInitWorld(&handle, &world), 0); }
  ~ApiWorld() {
    if (world) {
      if (world->jobState != kStateOpen) NxStartJob(world);
      NxEndJob(world);
    }
    NxDeinitWorld(&handle);
  }
  ApiWorld(const ApiWorld&) = delete;
  ApiWorld& operator=(const ApiWorld&) = delete;
  World* operator->() const { return world; }
};

// Every handle the configuration may hold, for "holds nothing" checks.
inline int HeldHandles(const World* w) {
  int n = w->converter != nullptr;
  auto t = [&](tarvisk::TableHandle h) { n += h != nullptr; };
  auto b = [&](tarvisk::BlockHandle h) { n += h != nullptr; };
  t(w->matrix);
  for (auto h : w->blackNonSquare) t(h);
  for (auto h : w->colorNonSquare) t(h);
  for (auto h : w->blackLevelCuts) t(h);
  for (auto h : w->colorLevelCuts) t(h);
  for (auto h : w->toneTables) t(h);
  t(w->pairModeTable);
  t(w->tetraOffsets);
  b(w->colorCache);
  b(w->primaryLut);
  b(w->secondaryLut);
  for (auto h : w->rowBuffers) b(h);
  t(w->noiseTable);
  for (auto h : w->distanceRows) b(h);
  for (auto h : w->errorRows) b(h);
  return n;
}

// Descriptor bytes that follow the payload of most tables.
constexpr uint32_t kDescriptorBytes = 28;

// The bytes a configured World holds of the kinds the memory report covers:
// row buffers, error and distance rows, matrix and noise payloads, palette.
inline uint32_t HeldReportedBytes(const World* w) {
  uint32_t total = 0;
  for (auto h : w->rowBuffers) total += tarvisk::BlockSize(h);
  for (auto h : w->errorRows) total += tarvisk::BlockSize(h);
  for (auto h : w->distanceRows) total += tarvisk::BlockSize(h);
  if (w->matrix) total += tarvisk::TableSize(w->matrix) - kDescriptorBytes;
  if (w->noiseTable) total += tarvisk::TableSize(w->noiseTable) - kDescriptorBytes;
  if (w->config.inputFormat == NX_INPUT_RGB_INDEX8) total += 1024;
  return total;
}

}  // namespace configtest
