// The World: everything the library knows about one print job, in one block.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/records.h"
#include "platform/platform.h"
#include "tarvisk.h"

namespace tarvisk {
class ColorConverter;
struct DiagnosticsBlock;
}  // namespace tarvisk

// Job and page states.
constexpr int32_t kStateClosed = 0;
constexpr int32_t kStateOpen = 2;

struct World {
  HTCB htcb;                                  // the host's callback block
  Configuration config;                       // last accepted configuration
  DyeDescriptor storedDyes[tarvisk::kMaxDyes];         // config.dyes points here

  // Derived geometry (validation).
  uint16_t kLevels, cLevels;
  uint16_t kXRes, cXRes, kYRes, cYRes;
  int32_t dyeSetKind;                         // DyeSetKind
  int32_t kNonSquare, cNonSquare;
  uint16_t cXRatio, kXRatio;                  // output pixels per input pixel
  uint16_t kXFactor, cXFactor;                // further replication at halftoning time
  uint16_t cYRatio, kYRatio;                  // output rows per input row
  int32_t processorCode;
  int32_t halftoneMethod;                     // HalftoneMethod
  int32_t splitResolutionMode;
  uint8_t toneQuad[4];                        // gain bytes of the chosen gain group

  // Selection values.
  uint8_t blackPlaneFlag;
  int16_t colorTableId, grayCurveId, gainTableId;
  int16_t blackLevelTableId, colorLevelTableId, fourthLevelTableId;

  tarvisk::ColorConverter* converter;
  uint32_t outputRowCounter, bandRowCounter;

  // Table and buffer handles (39) and the two row widths.
  tarvisk::TableHandle matrix;
  tarvisk::TableHandle blackNonSquare[2], colorNonSquare[2];
  tarvisk::TableHandle blackLevelCuts[3], colorLevelCuts[3];
  tarvisk::TableHandle toneTables[4];         // black, cyan, magenta, yellow (may share)
  tarvisk::TableHandle pairModeTable;
  tarvisk::TableHandle tetraOffsets;
  tarvisk::BlockHandle colorCache;
  tarvisk::BlockHandle primaryLut, secondaryLut;
  tarvisk::BlockHandle rowBuffers[tarvisk::kMaxDyes];
  tarvisk::TableHandle noiseTable;
  tarvisk::BlockHandle distanceRows[tarvisk::kGroupCount];  // by Group
  tarvisk::BlockHandle errorRows[tarvisk::kGroupCount];     // by Group
  uint32_t blackWidth, colorWidth;

  tarvisk::BandTables bandTables;
  uint32_t palette[256];

  int32_t jobState;
  int32_t pageState;
  int32_t paletteState;
  int32_t firstBandPending;
  int32_t configured;

  tarvisk::ColorantRow colorantRows[tarvisk::kMaxDyes];
  OutputRaster* currentOutputRow;
  tarvisk::HalftonePlane planes[tarvisk::kMaxDyes];
  tarvisk::DyeRoles dyeRoles;
  tarvisk::DiagnosticsBlock* diagnostics;

  // A sequence of the World's own (NxSetWorldSeed): plane setup draws from
  // randomState, which every applied configuration restarts at randomSeed,
  // and the shared seed is neither read nor written.
  int32_t ownRandom;
  uint32_t randomSeed, randomState;
};

static_assert(std::is_standard_layout_v<World>);
static_assert(std::is_trivially_copyable_v<World>);

namespace tarvisk {
// Bytes of the World's block, all of them zeroed at creation and at the end
// of a job, and the size the host's save and restore callbacks receive.
// Hosts written for the device interface copy 2604 bytes, the World's size
// where that interface was first built; a build whose World is smaller still
// allocates, clears and reports that many, so such a host never copies past
// the block.
constexpr uint32_t kDeviceWorldSize = 2604;
constexpr uint32_t kWorldSize = sizeof(World) > kDeviceWorldSize ? sizeof(World) : kDeviceWorldSize;
}  // namespace tarvisk
