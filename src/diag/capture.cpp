// Input raster capture: a small header once per job, then every input row
// from the first non-blank one on, exactly as the host handed it over.
#include <algorithm>

#include "diag/diag_io.h"
#include "diag/diagnostics.h"

namespace tarvisk {

namespace {

constexpr uint8_t kCaptureMark0 = 1;
constexpr uint16_t kCaptureMark1 = 2;
constexpr uint8_t kCaptureMark2 = 3;
constexpr int kPlanarPlanes = 3;  // red, green, blue

// Palette block of the header (palette-index input): a marker byte, eight
// zero bytes, then eight bytes per palette entry.
constexpr uint8_t kPaletteMark = 10;
constexpr uint32_t kPaletteLead = 9;
constexpr uint32_t kPaletteEntryBytes = 8;
constexpr uint32_t kPaletteBlockSize = kPaletteLead + 256 * kPaletteEntryBytes;
static_assert(kPaletteBlockSize == 2057);

// Rows written pixel by pixel are gathered here before they go to the file.
constexpr uint32_t kGatherBytes = 3072;

uint16_t BytesPerPixel(int32_t inputFormat) {
  switch (inputFormat) {
    case NX_INPUT_RGB32:
      return 4;
    case NX_INPUT_RGB24:
    case NX_INPUT_BGR24:
      return 3;
    default:
      return 1;
  }
}

void Write(DiagnosticsBlock* diag, const void* data, uint32_t count) {
  WriteOutput(&diag->captureFile, &diag->rasterCaptureOn, data, count);
}

void WriteU8(DiagnosticsBlock* diag, uint8_t value) { Write(diag, &value, 1); }

void WriteU16(DiagnosticsBlock* diag, uint16_t value) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  Write(diag, bytes, sizeof bytes);
}

// Writes count zero bytes (a plane the caller has no data for).
void WriteZeros(DiagnosticsBlock* diag, uint32_t count) {
  static constexpr uint8_t kZeros[kGatherBytes] = {};
  while (count > 0 && diag->rasterCaptureOn) {
    const uint32_t piece = count < kGatherBytes ? count : kGatherBytes;
    Write(diag, kZeros, piece);
    count -= piece;
  }
}

// Writes `samples` samples of pixelBytes bytes each, sample k at
// data + k x stride: in one piece when they lie side by side, else gathered.
void WriteSamples(DiagnosticsBlock* diag, const uint8_t* data, uint32_t samples, int32_t stride, uint32_t pixelBytes) {
  if (stride == static_cast<int32_t>(pixelBytes)) {
    Write(diag, data, samples * pixelBytes);
    return;
  }
  uint8_t gather[kGatherBytes];
  uint32_t used = 0;
  for (uint32_t k = 0; k < samples && diag->rasterCaptureOn; ++k) {
    const uint8_t* pixel = data + static_cast<int64_t>(k) * stride;
    for (uint32_t b = 0; b < pixelBytes; ++b) gather[used++] = pixel[b];
    if (used + pixelBytes > kGatherBytes) {
      Write(diag, gather, used);
      used = 0;
    }
  }
  if (used > 0) Write(diag, gather, used);
}

// Leading blank rows of the job are left out: nothing is written while no
// row has been written yet and the row is blank.
bool SkipsRow(const DiagnosticsBlock* diag, bool blank) {
  return !diag->rasterCaptureOn || diag->captureFile == 0 || (diag->capturedRows == 0 && blank);
}

}  // namespace

void CaptureHeader(DiagnosticsBlock* diag, const Configuration* config) {
  if (!diag || !config || !diag->rasterCaptureOn || diag->captureHeaderDone) return;
  diag->captureHeaderDone = 1;
  diag->captureBytesPerPixel = BytesPerPixel(config->inputFormat);
  WriteU8(diag, kCaptureMark0);
  WriteU16(diag, kCaptureMark1);
  WriteU8(diag, kCaptureMark2);
  WriteU8(diag, static_cast<uint8_t>(config->inputFormat));
  WriteU16(diag, config->inputXRes);
  WriteU16(diag, config->inputYRes);
  WriteU16(diag, config->maxInputWidth);
  if (config->inputFormat != NX_INPUT_RGB_INDEX8) return;

  // Each entry as the host answered it: bytes 1, 2 and 3 of the answer, each
  // twice, after a zero byte and the index.
  uint8_t block[kPaletteBlockSize] = {};
  block[0] = kPaletteMark;
  for (uint32_t i = 0; i < 256; ++i) {
    const uint32_t entry = diag->capturePalette[i];
    uint8_t* out = block + kPaletteLead + i * kPaletteEntryBytes;
    out[0] = 0;
    out[1] = static_cast<uint8_t>(i);
    out[2] = out[3] = static_cast<uint8_t>(entry >> 8);
    out[4] = out[5] = static_cast<uint8_t>(entry >> 16);
    out[6] = out[7] = static_cast<uint8_t>(entry >> 24);
  }
  Write(diag, block, sizeof block);
}

void CaptureRow(DiagnosticsBlock* diag, uint16_t width, bool blank, const uint8_t* data, int32_t stride) {
  if (!diag || SkipsRow(diag, blank)) return;
  const uint32_t pixelBytes = diag->captureBytesPerPixel ? diag->captureBytesPerPixel : 1;
  const uint32_t rowBytes = width * pixelBytes;
  if (!data) {
    // A record without pixel data of its own (KCMY input): the row keeps its
    // length in zero bytes so that later rows stay in place.
    WriteZeros(diag, rowBytes);
  } else {
    WriteSamples(diag, data, width, stride, pixelBytes);
  }
  ++diag->capturedRows;  // 16 bits: wraps to 0 after 65535 rows
}

void CapturePlanarRow(DiagnosticsBlock* diag, uint16_t width, bool blank, const InputPlane* planes) {
  if (!diag || SkipsRow(diag, blank)) return;
  // Every plane takes `width` bytes of the file, so that later rows stay in
  // place: the samples the plane declares, read at its stride, then zeros.
  for (int i = 0; i < kPlanarPlanes; ++i) {
    const InputPlane& plane = planes[i];
    const uint32_t own = plane.data ? std::min<uint32_t>(plane.width, width) : 0;
    if (own) WriteSamples(diag, plane.data, own, plane.stride, 1);
    WriteZeros(diag, width - own);
  }
  ++diag->capturedRows;
}

}  // namespace tarvisk
