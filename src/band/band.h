// The band engine: band driver, spans and palette, band lock and diffusion
// rows, plane setup, kernel selection.
#pragma once

#include <cstdint>

#include "band/records.h"
#include "tarvisk.h"

struct World;

namespace tarvisk {

// Export bodies (the exports add the guard).
int32_t HalfToneBand(World* world, uint32_t rowCount, void* hostContext);
int32_t SkipWhiteSpace(World* world, uint32_t rowCount);

// Span of one input row: start is -1 for a blank row.
struct Span {
  int32_t start;
  int32_t end;
  int32_t byteOffset;
};
Span FindSpanRgb24(const World* world, const RGB24Input* record);
Span FindSpanChunky(const World* world, const RGBChunkyRowInput* record);
Span FindSpanIndex8(const World* world, const RGBIndex8Input* record);
Span FindSpanKcmy(const World* world, const KCMYInput* record);
int32_t BuildPalette(World* world, void* hostContext);

int32_t BandLock(World* world, BandTables* tables, const uint8_t** matrix);
int32_t BandUnlock(World* world, BandTables* tables, const uint8_t** matrix);
int32_t PageStartReset(World* world);
int32_t LineBufferStage(World* world, int32_t* start, int32_t* end, int32_t* prevStart, int32_t* prevEnd,
                        int32_t* cleared, int32_t* byteOffset, int32_t sampleStride);

void PlaneSetup(World* world);
void KernelPass(World* world);
void SelectKernel(World* world, HalftonePlane* plane);

}  // namespace tarvisk
