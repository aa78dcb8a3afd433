// The diagnostics block: reading the switches and the base path, opening the
// outputs, the timing summary and the closing of everything at the end of
// the job.
#include "diag/diagnostics.h"

#include "diag/diag_io.h"
#include "diag/image_store.h"

namespace tarvisk {

namespace {

// Each output's file name is the base path with its extension appended; the
// extensions are all this long, and the path buffers hold kDiagPathMax
// characters, so a base path longer than this cannot name its files.
constexpr const char* kTimingExtension = ".tmg";
constexpr const char* kDumpExtension = ".cfg";
constexpr const char* kCaptureExtension = ".inp";
constexpr const char* kStoreExtension = ".ipp";
constexpr size_t kExtensionLength = 4;
constexpr size_t kBasePathLimit = kDiagPathMax - kExtensionLength;

// Path table: a length byte (not used), then the path and its terminator.
constexpr uint32_t kPathTableTextOffset = 1;

uint16_t ReadSwitchWord() {
  TableHandle table = nullptr;
  if (Failed(FindTable(kTableType, kDiagSwitchTable, &table))) return 0;
  uint16_t word = 0;
  const void* pointer = nullptr;
  if (!Failed(LockTable(table, &pointer)) && TableSize(table) >= 2) {
    const auto* bytes = static_cast<const uint8_t*>(pointer);
    word = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
  }
  UnlockTable(table);
  FreeTable(table);
  return word;
}

// Copies the base path of table 996 into basePath.  False when the table
// cannot be read, or when its path has no terminator within the buffer or is
// too long to take an extension.
bool ReadBasePath(DiagnosticsBlock* diag) {
  FillBytes(diag->basePath, 0, sizeof diag->basePath);
  diag->basePathLength = 0;
  TableHandle table = nullptr;
  if (Failed(FindTable(kTableType, kDiagPathTable, &table))) return false;
  const void* pointer = nullptr;
  bool good = false;
  if (!Failed(LockTable(table, &pointer))) {
    const auto* bytes = static_cast<const uint8_t*>(pointer);
    const uint32_t size = TableSize(table);
    uint32_t length = 0;
    bool terminated = false;
    for (uint32_t i = kPathTableTextOffset; i < size; ++i) {
      if (bytes[i] == 0) {
        terminated = true;
        break;
      }
      ++length;
    }
    if (terminated && length <= kBasePathLimit) {
      CopyBytes(diag->basePath, bytes + kPathTableTextOffset, length);
      diag->basePath[length] = '\0';
      diag->basePathLength = static_cast<uint16_t>(length);
      good = true;
    }
  }
  UnlockTable(table);
  FreeTable(table);
  if (!good) FillBytes(diag->basePath, 0, sizeof diag->basePath);
  return good;
}

// Base path + extension into a path buffer of kDiagPathMax + 1 bytes.
bool OutputPath(const DiagnosticsBlock* diag, const char* extension, char* path) {
  return TextCopy(path, kDiagPathMax + 1, diag->basePath) && TextAppend(path, kDiagPathMax + 1, extension);
}

FileHandle OpenOutput(const DiagnosticsBlock* diag, const char* extension, int32_t truncate) {
  char path[kDiagPathMax + 1];
  if (!OutputPath(diag, extension, path)) return 0;
  return FileOpen(path, kFileReadWrite, truncate);
}

bool AllocateTimer(BlockHandle* handle, Timer** timer) {
  if (Failed(AllocBlock(sizeof(Timer), handle))) {
    *handle = nullptr;
    return false;
  }
  void* pointer = nullptr;
  if (Failed(LockBlock(*handle, &pointer))) {
    FreeBlock(*handle);
    *handle = nullptr;
    return false;
  }
  *timer = static_cast<Timer*>(pointer);
  TimerReset(*timer);
  return true;
}

void FreeTimer(BlockHandle* handle, Timer** timer) {
  if (*handle) {
    UnlockBlock(*handle);
    FreeBlock(*handle);
  }
  *handle = nullptr;
  *timer = nullptr;
}

void WriteTimingLine(DiagnosticsBlock* diag, const char* format, const Timer* timer) {
  char line[kLineBufferSize];
  const int32_t length = FormatText(line, sizeof line, format, static_cast<int>(TimerMicroseconds(timer)));
  WriteOutput(&diag->timingFile, &diag->timingOn, line, static_cast<uint32_t>(length));
}

void CloseOutput(FileHandle* file) {
  if (*file != 0) *file = FileClose(*file);
}

}  // namespace

void DiagnosticsInit(DiagnosticsBlock* diag) {
  if (!diag) return;
  // The block comes from an allocation with undefined contents: every switch,
  // handle and pointer starts cleared.  ownHandle is set by the caller.
  FillBytes(diag, 0, sizeof *diag);

  const uint16_t word = ReadSwitchWord();
  if (word == 0) return;
  if (!ReadBasePath(diag)) return;

  if (word & kDiagTiming) {
    if (!AllocateTimer(&diag->pixelTimerHandle, &diag->pixelTimer)) return;
    if (!AllocateTimer(&diag->halftoneTimerHandle, &diag->halftoneTimer)) {
      FreeTimer(&diag->pixelTimerHandle, &diag->pixelTimer);
      return;
    }
    diag->timingFile = OpenOutput(diag, kTimingExtension, 0);
    diag->timingOn = diag->timingFile != 0;
    if (!diag->timingOn) {
      FreeTimer(&diag->pixelTimerHandle, &diag->pixelTimer);
      FreeTimer(&diag->halftoneTimerHandle, &diag->halftoneTimer);
    }
  }

  if (word & kDiagConfigDump) {
    diag->dumpFile = OpenOutput(diag, kDumpExtension, 0);
    diag->configDumpOn = diag->dumpFile != 0;
  }

  if (word & kDiagRasterCapture) {
    diag->captureFile = OpenOutput(diag, kCaptureExtension, 1);
    diag->rasterCaptureOn = diag->captureFile != 0;
    diag->captureHeaderDone = 0;
    diag->capturedRows = 0;
    FillBytes(diag->capturePalette, 0, sizeof diag->capturePalette);
  }

  if (word & kDiagContoneStore) {
    diag->storeOn = OutputPath(diag, kStoreExtension, diag->storePath);
    diag->storeStarted = 0;
    diag->storedRows = 0;
    diag->store = nullptr;
  }
}

void DiagnosticsClose(DiagnosticsBlock* diag) {
  if (!diag) return;
  if (diag->timingOn) {
    WriteTimingLine(diag, "Pixel Gen Elapsed Time: %d\n", diag->pixelTimer);
    WriteTimingLine(diag, "   Dither Elapsed Time: %d\n", diag->halftoneTimer);
  }
  // The timers go whether or not the summary could be written.
  FreeTimer(&diag->pixelTimerHandle, &diag->pixelTimer);
  FreeTimer(&diag->halftoneTimerHandle, &diag->halftoneTimer);
  // A file is open exactly while its output is on (a failed write closes it).
  CloseOutput(&diag->captureFile);
  CloseOutput(&diag->timingFile);
  CloseOutput(&diag->dumpFile);
  if (diag->storeOn) StoreFinish(diag);
  if (diag->store) {
    ImageDestroy(diag->store);
    diag->store = nullptr;
  }
}

}  // namespace tarvisk
