// Contone image capture: the converted row of every dye, stored as one image
// per job and appended to the image file at the end of the job.
#include <initializer_list>

#include "core/world.h"
#include "diag/diagnostics.h"
#include "diag/image_store.h"

namespace tarvisk {

namespace {

constexpr int32_t kStoreLevels = 256;
constexpr int32_t kColorK = 4, kColorC = 5, kColorM = 6, kColorY = 7;
constexpr int32_t kFullStrength = 100, kLightStrength = 50;
// The image is made tall enough for fourteen inches of colour rows and
// trimmed to the rows stored at the end of the job.
constexpr uint32_t kStoreInches = 14;
constexpr uint32_t kStoreCacheRows = 1;

// The directory part of the base path (through its last '/'), where the
// store keeps its temporary file.
void ScratchDirectory(const DiagnosticsBlock* diag, char* directory) {
  size_t cut = 0;
  for (size_t i = 0; i < diag->basePathLength && diag->basePath[i]; ++i)
    if (diag->basePath[i] == '/') cut = i + 1;
  CopyBytes(directory, diag->basePath, cut);
  directory[cut] = '\0';
}

ImageStore* CreateFrom(const DiagnosticsBlock* diag, uint32_t width, uint32_t height, int32_t colourType,
                       uint32_t planeCount, const PlaneDescriptor* descriptors) {
  char directory[kDiagPathMax + 1];
  ScratchDirectory(diag, directory);
  return ImageCreate(width, height, kLayoutPlanar, colourType, planeCount, descriptors, 0, nullptr, kStoreCacheRows, 0,
                     nullptr, directory);
}

// Stops the capture for the rest of the job; nothing is written.
void DropStore(DiagnosticsBlock* diag) {
  ImageDestroy(diag->store);
  diag->store = nullptr;
  diag->storeOn = 0;
}

}  // namespace

void StoreStart(DiagnosticsBlock* diag, const World* world, uint16_t inputWidth) {
  if (!diag || !world || !diag->storeOn || diag->storeStarted) return;
  diag->storeStarted = 1;

  PlaneDescriptor planes[kMaxDyes];
  uint32_t planeCount = 0;
  int32_t colourType = 0;
  const int32_t kx = world->kXRes, ky = world->kYRes, cx = world->cXRes, cy = world->cYRes;
  switch (world->dyeSetKind) {
    case 0:
      planes[planeCount++] = {kStoreLevels, kx, ky, kColorK, kFullStrength};
      colourType = kColourTypeGray;
      break;
    case 2:
      planes[planeCount++] = {kStoreLevels, kx, cy, kColorK, kFullStrength};
      for (int32_t code : {kColorC, kColorM, kColorY})
        planes[planeCount++] = {kStoreLevels, cx, cy, code, kFullStrength};
      colourType = kColourTypeKcmy;
      break;
    case 3:
      planes[planeCount++] = {kStoreLevels, kx, ky, kColorK, kFullStrength};
      planes[planeCount++] = {kStoreLevels, cx, cy, kColorC, kFullStrength};
      planes[planeCount++] = {kStoreLevels, cx, cy, kColorC, kLightStrength};
      planes[planeCount++] = {kStoreLevels, cx, cy, kColorM, kFullStrength};
      planes[planeCount++] = {kStoreLevels, cx, cy, kColorM, kLightStrength};
      planes[planeCount++] = {kStoreLevels, cx, cy, kColorY, kFullStrength};
      colourType = kColourTypeExplicit;
      break;
    default:
      diag->storeOn = 0;
      return;
  }
  const uint32_t ratio = world->kXRatio ? world->kXRatio : world->cXRatio;
  const uint32_t rowsPerInch = world->cYRes ? world->cYRes : world->kYRes;
  diag->store =
      CreateFrom(diag, uint32_t{inputWidth} * ratio, kStoreInches * rowsPerInch, colourType, planeCount, planes);
  diag->storedRows = 0;
  if (!diag->store) diag->storeOn = 0;
}

void StoreRow(DiagnosticsBlock* diag, const ColorantRow* rows, uint16_t rowCount) {
  if (!diag || !rows || !diag->storeOn || !diag->store) return;
  ImageStore* image = diag->store;
  if (diag->storedRows >= image->storedRows) return;  // rows beyond the image are dropped
  for (uint32_t i = 0; i < image->planeCount; ++i) {
    uint8_t* out = ImageRowAddress(image, diag->storedRows, i, 0, 0);
    if (!out) {
      DropStore(diag);
      return;
    }
    // The plane's part of the row: zero, then the contone bytes of the row's
    // span.  Both the contone buffer and the plane's part bound the copy.
    const uint32_t planeBytes = static_cast<uint32_t>(image->planeRowBytes.items[i]);
    FillBytes(out, 0, planeBytes);
    if (i >= rowCount || !rows[i].buffer) continue;
    const ColorantRow& row = rows[i];
    const uint32_t limit = row.capacity < planeBytes ? row.capacity : planeBytes;
    if (row.start >= limit) continue;
    const uint32_t room = limit - row.start;
    CopyBytes(out + row.start, row.buffer + row.start, row.count < room ? row.count : room);
  }
  ++diag->storedRows;
}

void StoreFinish(DiagnosticsBlock* diag) {
  if (!diag || !diag->store) return;
  ImageStore* image = diag->store;
  if (diag->storedRows == 0) {
    DropStore(diag);
    return;
  }
  if (diag->storedRows < image->storedRows) {
    // Trim: a copy of the stored rows only, then the copy is the image.  Its
    // height counts rows of the finest plane, so that every stored row stays.
    const uint64_t height = uint64_t{diag->storedRows} * image->rowStep;
    ImageStore* trimmed = height > UINT32_MAX
                              ? nullptr
                              : CreateFrom(diag, image->width, static_cast<uint32_t>(height), image->colourType,
                                           image->planeCount, image->descriptors.items);
    if (!trimmed) {
      DropStore(diag);
      return;
    }
    const uint32_t rows = trimmed->storedRows;
    for (uint32_t r = 0; r < rows; ++r) {
      for (uint32_t p = 0; p < image->planeCount; ++p) {
        const uint8_t* from = ImageRowAddress(image, r, p, 0, 0);
        uint8_t* to = ImageRowAddress(trimmed, r, p, 0, 0);
        if (!from || !to) {
          ImageDestroy(trimmed);
          DropStore(diag);
          return;
        }
        CopyBytes(to, from, static_cast<uint32_t>(image->planeRowBytes.items[p]));
      }
    }
    ImageDestroy(image);
    diag->store = trimmed;
  }
  ImageSave(diag->store, diag->storePath);
}

}  // namespace tarvisk
