// The image store: a small multi-plane raster container with its own file
// format.  When its row cache is smaller than the image, the whole image
// lives in a temporary file next to the output and rows are swapped through
// the cache, so that a page-sized image never has to be held in memory.
//
// File format (little-endian, fields back to back):
//   0  u16 magic 0xABCD        22 i32 layout (2: planes one after another
//   2  u32 width                      within a row)
//   6  u32 height              26 u32 data offset
//  10  i32 colour type         30 u32 extra data size
//  14  u32 plane count         34 u32 extra data offset
//  18  u32 header size (46)    38 u32 value count
//                              42 u32 value offset
//  46  plane descriptors, 20 bytes each; then the extra data, the values
//      (signed 32-bit) and the rows.
#pragma once

#include <cstdint>

#include "diag/diagnostics.h"
#include "platform/platform.h"

namespace tarvisk {

constexpr uint16_t kImageMagic = 0xABCD;
constexpr uint32_t kImageHeaderSize = 46;
constexpr uint32_t kPlaneDescriptorSize = 20;
constexpr int32_t kLayoutPlanar = 2;  // the only layout the store writes
constexpr int32_t kColourTypeExplicit = 0, kColourTypeGray = 1, kColourTypeKcmy = 4;

struct PlaneDescriptor {
  int32_t levels;
  int32_t xRes;
  int32_t yRes;
  int32_t colorCode;  // 4 K, 5 C, 6 M, 7 Y
  int32_t strength;   // 100, or 50 for a light dye
};
static_assert(sizeof(PlaneDescriptor) == kPlaneDescriptorSize);

// Growable arrays over ReallocZeroed, grown one element at a time.
struct Int32Array {
  uint32_t count;
  int32_t* items;
};
struct DescriptorArray {
  uint32_t count;
  PlaneDescriptor* items;
};
bool Append(Int32Array* array, int32_t value);
bool Append(DescriptorArray* array, const PlaneDescriptor& value);
void Clear(Int32Array* array);
void Clear(DescriptorArray* array);

struct ImageStore {
  // Header fields.
  uint32_t width;
  uint32_t height;
  int32_t colourType;
  uint32_t planeCount;
  int32_t layout;
  uint32_t dataOffset;
  uint32_t extraSize;
  uint32_t extraOffset;
  uint32_t valueCount;
  uint32_t valueOffset;

  DescriptorArray descriptors;
  Int32Array subRows;        // per plane: its y-res / the smallest y-res
  Int32Array bitsPerSample;  // per plane
  Int32Array planeRowBytes;  // per plane, a multiple of 4
  Int32Array planeOffsets;   // per plane: its first byte within a row
  uint32_t rowSize;          // bytes of one stored row, every plane
  uint32_t rowStep;          // largest y-res / smallest y-res
  uint32_t storedRows;       // height / rowStep
  uint8_t* extraData;
  int32_t* values;

  // Row cache: cacheCount rows from cacheFirst.
  uint32_t cacheRows;
  uint32_t cacheFirst;
  uint32_t cacheCount;
  uint8_t* cache;
  // With a temporary file: the cache as last read from or written to it.
  uint8_t* cacheCopy;
  FileHandle tempFile;
  char tempPath[kDiagPathMax + 1];
};

// Creates an image.  The temporary file (when the cache is smaller than the
// image) is made in scratchDirectory (a path prefix ending in '/', or empty
// for the current directory).  Null when the image cannot be made: a layout
// other than 2, a plane without levels or resolution, geometry too large, no
// memory, or no temporary file.
ImageStore* ImageCreate(uint32_t width, uint32_t height, int32_t layout, int32_t colourType, uint32_t planeCount,
                        const PlaneDescriptor* descriptors, uint32_t extraSize, const void* extraData,
                        uint32_t cacheRows, uint32_t valueCount, const int32_t* values, const char* scratchDirectory);
// Address of sub-row subRow of plane in stored row row (bitPlane 0 in layout
// 2), loading the row into the cache first; null when out of range or when
// the temporary file fails.
uint8_t* ImageRowAddress(ImageStore* image, uint32_t row, uint32_t plane, uint32_t subRow, uint32_t bitPlane);
// Appends the image to path (created when missing); 1 written, 0 failed.
int32_t ImageSave(ImageStore* image, const char* path);
// Frees everything and deletes the temporary file.
void ImageDestroy(ImageStore* image);

// Size of the image in its file format.
uint64_t ImageFileSize(const ImageStore* image);

}  // namespace tarvisk
