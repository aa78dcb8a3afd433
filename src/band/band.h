// The band engine: band driver, spans and palette, band lock and diffusion
// rows, plane setup, kernel selection.
#pragma once

#include <cstdint>

#include "core/records.h"
#include "tarvisk.h"

struct World;

namespace tarvisk {

// Export bodies (the exports add the guard).
int32_t HalfToneBand(World* world, uint32_t rowCount, void* hostContext);
int32_t SkipWhiteSpace(World* world, uint32_t rowCount);

// paletteState once the palette of the current page is built.
constexpr int32_t kPaletteFetched = 2;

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
// A new input row handed over at the address of the previous row (a host
// that rewrites one buffer for every row) cannot be compared with that row:
// its bytes are the only ones left there.  Forget the previous row, so the
// converter converts this one whole.  The output rows of one input row still
// skip what the first of them converted.
void ForgetReusedRow(World* world, const InputPlane* planes);
int32_t LineBufferStage(World* world, int32_t* start, int32_t* end, int32_t* prevStart, int32_t* prevEnd,
                        int32_t* cleared, int32_t* byteOffset, int32_t sampleStride);

// NX_ERR_EXCEPTION when the host handed over a null buffer for a range the
// kernels would write, NX_ERR_FAILED when a plane with samples to print needs
// a table the configuration did not load (the row is then not halftoned).
int32_t PlaneSetup(World* world);
void KernelPass(World* world);
void SelectKernel(World* world, HalftonePlane* plane);

// Host rows are not trusted: every plane's width is cut to what the World's
// row buffers hold, first and count to the width.
void ClampInputPlanes(const World* world, InputPlane* planes, int planeCount, bool kcmy);
// Point the positioned error and distance rows at sample `start` of the
// current span (the rows that this band locked and the method has).
void PositionRows(World* world, int32_t start);

// Kernel selection as a pure function of its inputs (the decision table).
struct KernelQuery {
  int32_t method;       // halftone method 0..9
  uint16_t levels;      // Q
  uint32_t kind;        // T
  bool split;           // S: splitResolutionMode
  bool square;          // the plane's squarePixels
  bool sixDyeProduct;   // P12: product type 12 with six configured dyes
  bool packedCpu;       // processor code 5
  uint16_t blackXRes;   // HK
  uint16_t colorXRes;   // HC
};
// The kernel the table names, or null where it names none.
HalftoneKernel ChooseKernel(const KernelQuery& query);

}  // namespace tarvisk
