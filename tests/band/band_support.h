// Hand-built Worlds for the band engine's unit tests: the geometry, method
// and buffers a configuration would leave, made directly, plus a converter
// that records what the band driver put into BandTables for every row.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/world.h"
#include "band/band.h"
#include "core/records.h"
#include "color/converter.h"
#include "diag/diagnostics.h"
#include "platform/platform.h"

namespace bandtest {

using namespace tarvisk;

// A zeroed World with its diagnostics block, owning every block and table
// handle it is given.
class HandWorld {
 public:
  HandWorld() : world_(new World()), diagnostics_(new DiagnosticsBlock()) { world_->diagnostics = diagnostics_.get(); }
  ~HandWorld() {
    for (BlockHandle* slot : blockSlots_) FreeBlock(*slot), *slot = nullptr;
  }
  HandWorld(const HandWorld&) = delete;
  HandWorld& operator=(const HandWorld&) = delete;

  World* operator->() { return world_.get(); }
  World* get() { return world_.get(); }
  DiagnosticsBlock* diagnostics() { return diagnostics_.get(); }

  // Geometry of a set of dyes at a given x-ratio; W = maxInputWidth.
  void Geometry(int32_t dyeSetKind, uint16_t maxInputWidth, uint16_t kXRatio, uint16_t cXRatio, uint16_t kYRatio = 1,
                uint16_t cYRatio = 1) {
    World& w = *world_;
    w.dyeSetKind = dyeSetKind;
    w.config.maxInputWidth = maxInputWidth;
    w.config.dyeCount = dyeSetKind == 0 ? 1 : dyeSetKind == 2 ? 4 : 6;
    w.kXRatio = kXRatio;
    w.cXRatio = dyeSetKind == 0 ? 0 : cXRatio;
    w.kYRatio = kYRatio;
    w.cYRatio = dyeSetKind == 0 ? 0 : cYRatio;
    w.kXFactor = 1;
    w.cXFactor = dyeSetKind == 0 ? 0 : 1;
    w.blackWidth = uint32_t{kXRatio} * maxInputWidth;
    w.colorWidth = uint32_t{w.cXRatio} * maxInputWidth;
  }

  // A zero-filled block of size bytes into slot, freed with the World.
  void Block(uint32_t size, BlockHandle* slot) {
    ASSERT_EQ(AllocBlock(size, slot), 0);
    void* p = nullptr;
    ASSERT_EQ(LockBlock(*slot, &p), 0);
    std::memset(p, 0, size);
    UnlockBlock(*slot);
    blockSlots_.push_back(slot);
  }

  // The contone row buffers of the dye set.
  void RowBuffers() {
    Block(world_->blackWidth, &world_->rowBuffers[0]);
    for (int i = 1; i < world_->config.dyeCount; ++i) Block(world_->colorWidth, &world_->rowBuffers[i]);
  }

  // Error rows (2 x width + 4 bytes) and distance rows (width + 1) of the
  // groups a method keeps, as table setup allocates them.
  void DiffusionRows() {
    World& w = *world_;
    const int32_t m = w.halftoneMethod;
    const bool six = w.dyeSetKind == 3;
    auto rows = [&](Group g, bool distance) {
      const uint32_t width = g == GroupBlack ? w.blackWidth : w.colorWidth;
      Block(2 * width + 4, &w.errorRows[g]);
      if (distance) Block(width + 1, &w.distanceRows[g]);
    };
    const bool blackDistance = m != 1;
    const bool colorDistance = m == 3 || m == 4 || (m == 6 && six);
    rows(GroupBlack, blackDistance);
    if (w.dyeSetKind == 0) return;
    for (Group g : {GroupCyan, GroupMagenta, GroupYellow}) rows(g, colorDistance);
    if (six)
      for (Group g : {GroupLightCyan, GroupLightMagenta}) rows(g, colorDistance);
  }

  void Matrix(uint16_t id) { ASSERT_EQ(FindTable(kTableType, id, &world_->matrix), 0); }

 private:
  std::unique_ptr<World> world_;
  std::unique_ptr<DiagnosticsBlock> diagnostics_;
  std::vector<BlockHandle*> blockSlots_;
};

// Contents of a locked block, for inspecting rows between bands.
template <class T>
std::vector<T> BlockContents(BlockHandle handle) {
  void* p = nullptr;
  EXPECT_EQ(LockBlock(handle, &p), 0);
  std::vector<T> out(BlockSize(handle) / sizeof(T));
  std::memcpy(out.data(), p, out.size() * sizeof(T));
  UnlockBlock(handle);
  return out;
}

template <class T>
void FillBlock(BlockHandle handle, T value) {
  void* p = nullptr;
  ASSERT_EQ(LockBlock(handle, &p), 0);
  T* t = static_cast<T*>(p);
  for (size_t i = 0; i < BlockSize(handle) / sizeof(T); ++i) t[i] = value;
  UnlockBlock(handle);
}

// What the driver had set when the converter ran for one output row.
struct RowSnapshot {
  uint32_t bandRowCounter;
  int64_t rowK, rowK2, rowC, rowM;  // byte offsets from matrix row 0; -1 = null
  uint16_t phaseK, phaseC, phaseM;
  uint16_t spanWidth;
  int32_t spanByteOffset, spanFirstSample;
  int64_t errorIndex[kGroupCount];     // positioned error row - base; -1 = null
  int64_t distanceIndex[kGroupCount];  // positioned distance row - base; -1 = null
};

// Records every row and writes a contone pattern: every dye gets the span
// (at its x-ratio) filled with `value`.
class RecordingConverter : public ColorConverter {
 public:
  const uint8_t* matrixRows = nullptr;  // set by the test: matrix row 0 of the band
  uint8_t value = 200;
  std::vector<RowSnapshot> rows;

  void GeneratePixels(World* world) override {
    const BandTables& t = world->bandTables;
    RowSnapshot s{};
    s.bandRowCounter = world->bandRowCounter;
    auto offset = [&](const uint8_t* p) -> int64_t { return p && matrixRows ? p - matrixRows : -1; };
    s.rowK = offset(t.matrixRowK);
    s.rowK2 = offset(t.matrixRowK2);
    s.rowC = offset(t.matrixRowC);
    s.rowM = offset(t.matrixRowM);
    s.phaseK = t.phaseK;
    s.phaseC = t.phaseC;
    s.phaseM = t.phaseM;
    s.spanWidth = t.spanWidth;
    s.spanByteOffset = t.spanByteOffset;
    s.spanFirstSample = t.spanFirstSample;
    for (int g = 0; g < kGroupCount; ++g) {
      s.errorIndex[g] = t.errorRows[g] && t.errorRowBases[g] ? t.errorRows[g] - t.errorRowBases[g] : -1;
      s.distanceIndex[g] = t.distanceRows[g] && t.distanceRowBases[g] ? t.distanceRows[g] - t.distanceRowBases[g] : -1;
    }
    rows.push_back(s);
    for (int i = 0; i < world->config.dyeCount; ++i) {
      ColorantRow& row = world->colorantRows[i];
      const uint32_t f = i == 0 ? world->kXRatio : world->cXRatio;
      row.start = static_cast<uint16_t>(t.spanFirstSample * f);
      row.count = static_cast<uint16_t>(t.spanWidth * f);
      if (row.buffer && row.start + row.count <= row.capacity) std::memset(row.buffer + row.start, value, row.count);
    }
  }
  int32_t UsesColorCache() override { return 0; }
};

}  // namespace bandtest
