// Dye amount compensation: while the working colour table is prepared, each
// colorant value of a node is replaced by the value whose printed ink amount,
// scaled by nominal / measured, comes closest to the amount it replaces.
// Lives only for one preparation; keeps nothing in the World.
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct World;

namespace tarvisk {

class DyeAmountModel {
 public:
  // Model states.
  static constexpr int32_t kCreated = 0, kSetUp = 1, kDyesGiven = 2, kApplied = 3, kFailed = 4;

  DyeAmountModel() = default;
  ~DyeAmountModel();
  DyeAmountModel(const DyeAmountModel&) = delete;
  DyeAmountModel& operator=(const DyeAmountModel&) = delete;

  int32_t ModelSetUp(World* world, int32_t product, int32_t quality, int32_t media);
  int32_t ModelSetDye(int32_t kind, int32_t value);
  int32_t ModelAdjustNode(uint8_t& k, uint8_t& c, uint8_t& m, uint8_t& y);
  int32_t ModelAdjustValue(int32_t kind, uint8_t& value);
  // Ink amount (x 1000) of a contone value and back, over the points and
  // breaks of the black (black = true) or the colour group.
  int32_t ValueToAmount(bool black, int32_t v) const;
  int32_t AmountToValue(bool black, int32_t a) const;

  // Model table of product 20 for a media and quality; 0 when refused.
  static uint16_t TableFor(int32_t quality, int32_t media);

  uint8_t colorPoints[8] = {};
  uint8_t blackPoints[8] = {};
  uint16_t colorPointCount = 0, blackPointCount = 0;
  int32_t nominal[8] = {};
  int32_t measured[8] = {};
  int32_t deviation[8] = {};
  int32_t useToneTable[8] = {};
  int32_t active = 0;
  int32_t colorOn = 0, blackOn = 0;
  uint8_t blackPending = 0, colorPending = 0;
  const uint8_t* blackToneTable = nullptr;
  const uint8_t* colorToneTable = nullptr;
  const uint8_t* fourthToneTable = nullptr;
  uint8_t colorBreaks[8] = {};
  uint8_t blackBreaks[8] = {};
  int32_t product = 0, quality = 0, media = 0;
  int32_t state = kCreated;

 private:
  int32_t Fail(int32_t status);
  int32_t ToneAmount(const uint8_t* table, const uint8_t* points, uint16_t pointCount, int32_t n) const;
  void AdjustByToneTable(int32_t kind, uint8_t& value) const;
  void ReleaseToneTables();

  // Tone tables are only borrowed from the World: locked here, unlocked
  // when the model is dropped.
  TableHandle lockedTone_[3] = {nullptr, nullptr, nullptr};
};

}  // namespace tarvisk
