// Diagnostics: timing log, configuration dump, input raster capture and
// contone image capture.  All of it is switched by the library's own table
// 995 (off as shipped); nothing reports a failure to the host.
#pragma once

#include <cstdint>

#include "core/records.h"
#include "platform/platform.h"
#include "tarvisk.h"

struct World;  // the per-job context (global: the C header declares it)

namespace tarvisk {

struct ImageStore;

// Switch bits of table 995.
constexpr uint16_t kDiagTiming = 1, kDiagConfigDump = 2, kDiagRasterCapture = 4, kDiagContoneStore = 8;
constexpr uint16_t kDiagSwitchTable = 995, kDiagPathTable = 996;
constexpr int kDiagPathMax = 255;

struct DiagnosticsBlock {
  int32_t timingOn;
  int32_t rasterCaptureOn;
  int32_t configDumpOn;
  int32_t storeOn;
  Timer* pixelTimer;
  Timer* halftoneTimer;
  BlockHandle pixelTimerHandle;
  BlockHandle halftoneTimerHandle;
  BlockHandle ownHandle;            // this block (set by NxInitWorld)
  uint16_t capturedRows;            // rows written to the capture file (wraps)
  uint16_t captureBytesPerPixel;
  int32_t captureHeaderDone;
  uint32_t capturePalette[256];     // palette answers as the host gave them
  int32_t storeStarted;
  ImageStore* store;
  uint32_t storedRows;
  char basePath[kDiagPathMax + 1];
  uint16_t basePathLength;
  char storePath[kDiagPathMax + 1];
  FileHandle timingFile;
  FileHandle captureFile;
  FileHandle dumpFile;
};

// NxInitWorld step 7: reads the switches and opens what they ask for.
void DiagnosticsInit(DiagnosticsBlock* diag);
// Part of NxEndJob: timing summary, close files, finish the image store.
void DiagnosticsClose(DiagnosticsBlock* diag);
// NxSetConfiguration step 6, when configDumpOn.
void WriteConfigurationDump(DiagnosticsBlock* diag, const Configuration* config, int32_t processorCode);

// Input raster capture (band driver, after each row's span is known).
void CaptureHeader(DiagnosticsBlock* diag, const Configuration* config);
void CaptureRow(DiagnosticsBlock* diag, uint16_t width, bool blank, const uint8_t* data, int32_t stride);
// Red, green and blue planes, each at its own width and stride.
void CapturePlanarRow(DiagnosticsBlock* diag, uint16_t width, bool blank, const InputPlane* planes);

// Contone image capture (band driver, after conversion of each output row).
void StoreStart(DiagnosticsBlock* diag, const World* world, uint16_t inputWidth);
void StoreRow(DiagnosticsBlock* diag, const ColorantRow* rows, uint16_t rowCount);
void StoreFinish(DiagnosticsBlock* diag);

}  // namespace tarvisk
