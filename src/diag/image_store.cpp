// The image store: geometry of the planar layout, the row cache and its
// temporary file, saving in the image file format.
#include "diag/image_store.h"

#include <cstring>

#include "diag/diag_io.h"

namespace tarvisk {

namespace {

// The temporary file is named "IPP" and a five-digit number, then ".tmp".
constexpr uint32_t kTempNumbers = 100000;
// Every offset in the file must be reachable by the platform's 32-bit seek.
constexpr uint64_t kFileSizeLimit = 0x7FFFFFFF;
// Block size used when the temporary file is copied to the output.
constexpr uint32_t kCopyBlock = 32767;

void PutU16(uint8_t* out, uint16_t value) {
  out[0] = static_cast<uint8_t>(value);
  out[1] = static_cast<uint8_t>(value >> 8);
}

void PutU32(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

template <class Array, class Item>
bool AppendItem(Array* array, const Item& value) {
  void* grown = ReallocZeroed(array->items, (array->count + 1) * static_cast<uint32_t>(sizeof(Item)));
  if (!grown) return false;
  array->items = static_cast<Item*>(grown);
  array->items[array->count++] = value;
  return true;
}

template <class Array>
void ClearItems(Array* array) {
  FreeByPointer(array->items);
  array->items = nullptr;
  array->count = 0;
}

// Header, plane descriptors, extra data and values: everything before the rows.
bool WriteHead(const ImageStore* image, FileHandle file) {
  uint8_t header[kImageHeaderSize];
  PutU16(header + 0, kImageMagic);
  PutU32(header + 2, image->width);
  PutU32(header + 6, image->height);
  PutU32(header + 10, static_cast<uint32_t>(image->colourType));
  PutU32(header + 14, image->planeCount);
  PutU32(header + 18, kImageHeaderSize);
  PutU32(header + 22, static_cast<uint32_t>(image->layout));
  PutU32(header + 26, image->dataOffset);
  PutU32(header + 30, image->extraSize);
  PutU32(header + 34, image->extraOffset);
  PutU32(header + 38, image->valueCount);
  PutU32(header + 42, image->valueOffset);
  if (!WriteBytes(file, header, sizeof header)) return false;
  for (uint32_t i = 0; i < image->planeCount; ++i) {
    const PlaneDescriptor& d = image->descriptors.items[i];
    uint8_t bytes[kPlaneDescriptorSize];
    const int32_t fields[5] = {d.levels, d.xRes, d.yRes, d.colorCode, d.strength};
    for (int f = 0; f < 5; ++f) PutU32(bytes + 4 * f, static_cast<uint32_t>(fields[f]));
    if (!WriteBytes(file, bytes, sizeof bytes)) return false;
  }
  if (image->extraSize && !WriteBytes(file, image->extraData, image->extraSize)) return false;
  for (uint32_t i = 0; i < image->valueCount; ++i) {
    uint8_t bytes[4];
    PutU32(bytes, static_cast<uint32_t>(image->values[i]));
    if (!WriteBytes(file, bytes, sizeof bytes)) return false;
  }
  return true;
}

uint32_t BitsFor(int32_t levels) {
  uint32_t bits = 1;
  while (bits < 31 && (int64_t{1} << bits) < levels) ++bits;
  return bits;
}

// Row geometry of the planar layout; false when a plane has no levels or
// resolution, or the image is too large to address.
bool LayOut(ImageStore* image) {
  const PlaneDescriptor* planes = image->descriptors.items;
  int64_t xMax = 0, yMax = 0, yMin = INT32_MAX;
  for (uint32_t i = 0; i < image->planeCount; ++i) {
    if (planes[i].levels < 1 || planes[i].xRes < 1 || planes[i].yRes < 1) return false;
    if (planes[i].xRes > xMax) xMax = planes[i].xRes;
    if (planes[i].yRes > yMax) yMax = planes[i].yRes;
    if (planes[i].yRes < yMin) yMin = planes[i].yRes;
  }
  uint64_t rowSize = 0;
  for (uint32_t i = 0; i < image->planeCount; ++i) {
    const uint32_t bits = BitsFor(planes[i].levels);
    const int64_t subRows = planes[i].yRes / yMin;
    const uint64_t samples = (static_cast<uint64_t>(planes[i].xRes) * image->width + xMax - 1) / xMax;
    const uint64_t bytes = ((bits * samples + 7) / 8 + 3) / 4 * 4;
    if (bytes > kFileSizeLimit) return false;
    if (!Append(&image->subRows, static_cast<int32_t>(subRows)) ||
        !Append(&image->bitsPerSample, static_cast<int32_t>(bits)) ||
        !Append(&image->planeRowBytes, static_cast<int32_t>(bytes)) ||
        !Append(&image->planeOffsets, static_cast<int32_t>(rowSize)))
      return false;
    rowSize += static_cast<uint64_t>(subRows) * bytes;
    if (rowSize > kFileSizeLimit) return false;
  }
  image->rowSize = static_cast<uint32_t>(rowSize);
  image->rowStep = static_cast<uint32_t>(yMax / yMin);
  image->storedRows = image->height / image->rowStep;
  return image->dataOffset + rowSize * image->storedRows <= kFileSizeLimit;
}

// Creates "IPP%05d.tmp" in the scratch directory with the first number whose
// name is free.  The file is created exclusively: a name that exists (a file
// or a link) is never opened, it only moves on to the next number.
bool CreateTempFile(ImageStore* image, const char* directory) {
  for (uint32_t n = 0; n < kTempNumbers; ++n) {
    char name[16];
    FormatText(name, sizeof name, "IPP%05d", static_cast<int>(n));
    char* path = image->tempPath;
    if (!TextCopy(path, sizeof image->tempPath, directory) || !TextAppend(path, sizeof image->tempPath, name) ||
        !TextAppend(path, sizeof image->tempPath, ".") || !TextAppend(path, sizeof image->tempPath, "tmp")) {
      path[0] = '\0';
      return false;
    }
    image->tempFile = FileCreateExclusive(path);
    if (image->tempFile != 0) return true;
    // Not taken by someone else: the directory refuses new files.
    if (!PathExists(path)) break;
  }
  image->tempPath[0] = '\0';
  return false;
}

// The temporary file holds the whole image: the head, then every row zero.
bool FillTempFile(ImageStore* image) {
  if (!WriteHead(image, image->tempFile)) return false;
  // cacheCopy is still all zero here and holds at least one row.
  for (uint32_t row = 0; row < image->storedRows; ++row)
    if (!WriteBytes(image->tempFile, image->cacheCopy, image->rowSize)) return false;
  return true;
}

bool SeekRow(ImageStore* image, uint32_t row) {
  const uint64_t offset = image->dataOffset + static_cast<uint64_t>(row) * image->rowSize;
  return !Failed(FileSeek(image->tempFile, kSeekStart, static_cast<int32_t>(offset)));
}

// Writes the cached rows back when they differ from what the file holds.
bool FlushCache(ImageStore* image) {
  if (!image->tempFile || image->cacheCount == 0) return true;
  const uint32_t bytes = image->cacheCount * image->rowSize;
  if (std::memcmp(image->cache, image->cacheCopy, bytes) == 0) return true;
  if (!SeekRow(image, image->cacheFirst) || !WriteBytes(image->tempFile, image->cache, bytes)) return false;
  CopyBytes(image->cacheCopy, image->cache, bytes);
  return true;
}

bool LoadCache(ImageStore* image, uint32_t row) {
  if (!image->tempFile || !FlushCache(image)) return false;
  const uint32_t left = image->storedRows - row;
  const uint32_t count = left < image->cacheRows ? left : image->cacheRows;
  image->cacheCount = 0;  // nothing valid until the read succeeds
  if (!SeekRow(image, row) || !ReadBytes(image->tempFile, image->cache, count * image->rowSize)) return false;
  CopyBytes(image->cacheCopy, image->cache, count * image->rowSize);
  image->cacheFirst = row;
  image->cacheCount = count;
  return true;
}

}  // namespace

bool Append(Int32Array* array, int32_t value) { return AppendItem(array, value); }
bool Append(DescriptorArray* array, const PlaneDescriptor& value) { return AppendItem(array, value); }
void Clear(Int32Array* array) { ClearItems(array); }
void Clear(DescriptorArray* array) { ClearItems(array); }

ImageStore* ImageCreate(uint32_t width, uint32_t height, int32_t layout, int32_t colourType, uint32_t planeCount,
                        const PlaneDescriptor* descriptors, uint32_t extraSize, const void* extraData,
                        uint32_t cacheRows, uint32_t valueCount, const int32_t* values, const char* scratchDirectory) {
  if (layout != kLayoutPlanar || width == 0 || planeCount == 0 || !descriptors || cacheRows == 0) return nullptr;
  if ((extraSize && !extraData) || (valueCount && !values)) return nullptr;
  const uint64_t head =
      kImageHeaderSize + uint64_t{kPlaneDescriptorSize} * planeCount + extraSize + uint64_t{4} * valueCount;
  if (head > kFileSizeLimit) return nullptr;

  auto* image = static_cast<ImageStore*>(AllocZeroed(sizeof(ImageStore)));
  if (!image) return nullptr;
  image->width = width;
  image->height = height;
  image->colourType = colourType;
  image->planeCount = planeCount;
  image->layout = layout;
  image->extraSize = extraSize;
  image->extraOffset = extraSize ? kImageHeaderSize + kPlaneDescriptorSize * planeCount : 0;
  image->valueCount = valueCount;
  image->valueOffset = valueCount ? kImageHeaderSize + kPlaneDescriptorSize * planeCount + extraSize : 0;
  image->dataOffset = static_cast<uint32_t>(head);

  bool good = true;
  for (uint32_t i = 0; good && i < planeCount; ++i) good = Append(&image->descriptors, descriptors[i]);
  good = good && LayOut(image);
  if (good && extraSize) {
    image->extraData = static_cast<uint8_t*>(AllocZeroed(extraSize));
    good = image->extraData != nullptr;
    if (good) CopyBytes(image->extraData, extraData, extraSize);
  }
  if (good && valueCount) {
    image->values = static_cast<int32_t*>(AllocZeroed(valueCount * 4));
    good = image->values != nullptr;
    if (good) CopyBytes(image->values, values, valueCount * 4);
  }

  // The cache holds the whole image when it can; otherwise cacheRows rows
  // and a second copy of them, over a temporary file.
  const bool inMemory = cacheRows >= image->storedRows;
  image->cacheRows = inMemory ? image->storedRows : cacheRows;
  const uint64_t cacheBytes = uint64_t{image->cacheRows} * image->rowSize;
  if (good && cacheBytes > UINT32_MAX - 64) good = false;
  if (good) {
    image->cache = static_cast<uint8_t*>(AllocZeroed(static_cast<uint32_t>(cacheBytes)));
    good = image->cache != nullptr;
  }
  if (good && !inMemory) {
    image->cacheCopy = static_cast<uint8_t*>(AllocZeroed(static_cast<uint32_t>(cacheBytes)));
    good = image->cacheCopy != nullptr && CreateTempFile(image, scratchDirectory ? scratchDirectory : "") &&
           FillTempFile(image);
  }
  image->cacheFirst = 0;
  image->cacheCount = image->cacheRows;  // rows 0.. are all zero, as in the file
  if (!good) {
    ImageDestroy(image);
    return nullptr;
  }
  return image;
}

uint8_t* ImageRowAddress(ImageStore* image, uint32_t row, uint32_t plane, uint32_t subRow, uint32_t bitPlane) {
  if (!image || row >= image->storedRows || plane >= image->planeCount || bitPlane != 0) return nullptr;
  if (subRow >= static_cast<uint32_t>(image->subRows.items[plane])) return nullptr;
  if (row < image->cacheFirst || row >= image->cacheFirst + image->cacheCount) {
    if (!LoadCache(image, row)) return nullptr;
  }
  return image->cache + static_cast<size_t>(row - image->cacheFirst) * image->rowSize +
         image->planeOffsets.items[plane] + static_cast<size_t>(subRow) * image->planeRowBytes.items[plane];
}

uint64_t ImageFileSize(const ImageStore* image) {
  return image->dataOffset + uint64_t{image->storedRows} * image->rowSize;
}

int32_t ImageSave(ImageStore* image, const char* path) {
  if (!image || !path) return 0;
  if (!image->tempFile) {
    const FileHandle file = FileOpen(path, kFileWrite, 0);
    if (file == 0) return 0;
    const bool written = WriteHead(image, file) && WriteBytes(file, image->cache, image->storedRows * image->rowSize);
    const bool closed = FileClose(file) == 0;
    return written && closed ? 1 : 0;
  }

  // Bring the temporary file up to date, then append its bytes to path.  The
  // file stays open: it is read back through the handle it was created with
  // rather than reopened by name.
  bool good = true;
  if (image->valueCount) {
    good = !Failed(FileSeek(image->tempFile, kSeekStart, static_cast<int32_t>(image->valueOffset)));
    for (uint32_t i = 0; good && i < image->valueCount; ++i) {
      uint8_t bytes[4];
      PutU32(bytes, static_cast<uint32_t>(image->values[i]));
      good = WriteBytes(image->tempFile, bytes, sizeof bytes);
    }
  }
  good = good && FlushCache(image);
  good = good && !Failed(FileSeek(image->tempFile, kSeekStart, 0));
  if (!good) return 0;
  const FileHandle file = FileOpen(path, kFileWrite, 0);
  if (file == 0) return 0;
  uint8_t block[kCopyBlock];
  uint64_t left = ImageFileSize(image);
  while (good && left > 0) {
    const uint32_t piece = left < kCopyBlock ? static_cast<uint32_t>(left) : kCopyBlock;
    good = ReadBytes(image->tempFile, block, piece) && WriteBytes(file, block, piece);
    left -= piece;
  }
  const bool closed = FileClose(file) == 0;
  return good && closed ? 1 : 0;
}

void ImageDestroy(ImageStore* image) {
  if (!image) return;
  FreeByPointer(image->cache);
  FreeByPointer(image->cacheCopy);
  FreeByPointer(image->extraData);
  FreeByPointer(image->values);
  Clear(&image->descriptors);
  Clear(&image->subRows);
  Clear(&image->bitsPerSample);
  Clear(&image->planeRowBytes);
  Clear(&image->planeOffsets);
  if (image->tempFile) {
    FileClose(image->tempFile);
    RemoveFile(image->tempPath);
  }
  FreeByPointer(image);
}

}  // namespace tarvisk
