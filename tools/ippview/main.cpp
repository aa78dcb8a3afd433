// tarvisk_ippview: reads an image file of the library's contone capture
// (".ipp"; one or more images back to back), prints each image's header and
// plane descriptors, and can write each plane and a colour composite as PNG
// so that a person can look at what the library converted.
//
//   tarvisk_ippview FILE                 print the headers
//   tarvisk_ippview FILE --png PREFIX    also write PREFIX-<image>-plane<p>.png
//                                        and PREFIX-<image>-composite.png
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifdef TARVISK_IPPVIEW_PNG
#include <png.h>
#endif

namespace {

// Stored low byte first, so the file holds CD AB.
constexpr uint16_t kMagic = 0xABCD;
// Two magic bytes plus eleven 32-bit fields: 2 + 11 * 4 = 46.
constexpr uint32_t kHeaderSize = 46;
// Five 32-bit fields, the first row of Plane in the same order.
constexpr uint32_t kDescriptorSize = 20;
constexpr int32_t kLayoutPlanar = 2;
// Refuse images no capture produces, before allocating for them.
constexpr uint64_t kMaxPixels = uint64_t{1} << 28;

struct Plane {
  int32_t levels, xRes, yRes, colorCode, strength;
  // Filled by the second pass of ParseImage. The offset counts from the start of a stored row, not
  // from the start of the file.
  uint32_t bits, subRows, samples, rowBytes, offset;  // derived
};

struct Image {
  // In file order. dataOffset counts from the image's own start; the extra and value fields are
  // only printed.
  uint32_t width, height, colourType, planeCount, headerSize, layout, dataOffset, extraSize, extraOffset, valueCount,
      valueOffset;
  std::vector<Plane> planes;
  // A stored row holds all sub-rows of all planes, so it can cover several rows of height.
  uint32_t rowSize = 0, storedRows = 0;
  size_t start = 0;   // offset of the image in the file
  uint64_t size = 0;  // bytes of the whole image
};

// Little-endian; the caller must have checked that four bytes exist at this offset. The top byte
// is widened first because shifting it as a signed int could reach the sign bit.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t{b[at + 3]} << 24);
}

const char* ColourName(int32_t code) {
  switch (code) {
    case 4:
      return "K";
    case 5:
      return "C";
    case 6:
      return "M";
    case 7:
      return "Y";
    default:
      return "?";
  }
}

// Parses the image at offset at; false with a message when it is not a
// well-formed planar image inside the file.
bool ParseImage(const std::vector<uint8_t>& file, size_t at, Image* image, std::string* error) {
  // The caller keeps at within the file, so the subtraction cannot wrap. This check covers the
  // magic and all eleven fields read below.
  if (file.size() - at < kHeaderSize) return *error = "truncated header", false;
  if ((file[at] | (file[at + 1] << 8)) != kMagic) return *error = "no image magic", false;
  uint32_t* fields[] = {&image->width,       &image->height,     &image->colourType, &image->planeCount,
                        &image->headerSize,  &image->layout,     &image->dataOffset, &image->extraSize,
                        &image->extraOffset, &image->valueCount, &image->valueOffset};
  // Field i lies at 2 + 4 * i, so the order of the pointers above is the file format. The last one
  // ends at byte 46.
  for (size_t i = 0; i < std::size(fields); ++i) *fields[i] = U32(file, at + 2 + 4 * i);
  image->start = at;
  if (image->layout != kLayoutPlanar) return *error = "layout " + std::to_string(image->layout) + " is not read", false;
  if (image->planeCount == 0 || image->planeCount > 64) return *error = "bad plane count", false;
  if (image->headerSize < kHeaderSize) return *error = "bad header size", false;
  // Computed in 64 bits so a huge header size cannot wrap past the check. A 46-byte header with
  // four planes ends its descriptors at 126. Headers longer than 46 are accepted, and the
  // descriptors follow them.
  const uint64_t descriptorsEnd = uint64_t{image->headerSize} + uint64_t{kDescriptorSize} * image->planeCount;
  if (descriptorsEnd > file.size() - at || image->dataOffset < descriptorsEnd)
    return *error = "descriptors outside the image", false;
  int64_t xMax = 0, yMax = 0, yMin = INT32_MAX;
  for (uint32_t p = 0; p < image->planeCount; ++p) {
    const size_t d = at + image->headerSize + kDescriptorSize * p;
    Plane plane{};
    plane.levels = static_cast<int32_t>(U32(file, d));
    plane.xRes = static_cast<int32_t>(U32(file, d + 4));
    plane.yRes = static_cast<int32_t>(U32(file, d + 8));
    plane.colorCode = static_cast<int32_t>(U32(file, d + 12));
    plane.strength = static_cast<int32_t>(U32(file, d + 16));
    // Resolutions of at least 1 keep the divisions by xMax and yMin below valid, and the level
    // limit keeps a sample to 16 bits.
    if (plane.levels < 1 || plane.levels > 65536 || plane.xRes < 1 || plane.yRes < 1)
      return *error = "plane " + std::to_string(p) + " has no levels or resolution", false;
    xMax = std::max<int64_t>(xMax, plane.xRes);
    yMax = std::max<int64_t>(yMax, plane.yRes);
    yMin = std::min<int64_t>(yMin, plane.yRes);
    image->planes.push_back(plane);
  }
  uint64_t rowSize = 0;
  // A second pass is needed because each plane's size depends on the highest and lowest
  // resolutions of all planes.
  for (Plane& plane : image->planes) {
    // Finds the fewest bits that can hold the levels, at least one: 4 levels need 2 bits, 5 need
    // 3.
    plane.bits = 1;
    while ((int64_t{1} << plane.bits) < plane.levels) ++plane.bits;
    // A plane finer than the coarsest one stores several lines per stored row: 600 dpi beside 300
    // dpi gives 2.
    plane.subRows = static_cast<uint32_t>(plane.yRes / yMin);
    // The width counts dots at the finest horizontal resolution, and part samples round up. Width
    // 2550 at 300 of 600 dpi gives 1275 samples.
    const uint64_t samples = (uint64_t(plane.xRes) * image->width + xMax - 1) / xMax;
    if (samples * plane.subRows > kMaxPixels) return *error = "plane too large", false;
    plane.samples = static_cast<uint32_t>(samples);
    // Bits round up to bytes, then to a multiple of four: 1275 samples of 2 bits take 319 bytes,
    // padded to 320.
    plane.rowBytes = static_cast<uint32_t>(((plane.bits * samples + 7) / 8 + 3) / 4 * 4);
    // May be cut short by the cast for huge rows, but those are refused after the loop, before any
    // offset is used.
    plane.offset = static_cast<uint32_t>(rowSize);
    rowSize += uint64_t{plane.subRows} * plane.rowBytes;
  }
  if (rowSize > UINT32_MAX) return *error = "row too large", false;
  image->rowSize = static_cast<uint32_t>(rowSize);
  // Height counts lines at the finest vertical resolution: 3300 lines with 600 and 300 dpi planes
  // give 1650 stored rows.
  image->storedRows = image->height / static_cast<uint32_t>(yMax / yMin);
  image->size = image->dataOffset + uint64_t{image->storedRows} * image->rowSize;
  // Once this passes, Sample can index the file without checks of its own, as long as row, sub-row
  // and x stay within the plane's counts.
  if (image->size > file.size() - at) return *error = "rows run past the end of the file", false;
  if (uint64_t{image->storedRows} * image->width > kMaxPixels) return *error = "image too large", false;
  return true;
}

void PrintImage(const Image& image, int index) {
  std::printf("image %d at byte %zu (%llu bytes)\n", index, image.start, static_cast<unsigned long long>(image.size));
  std::printf("  width %u, height %u, colour type %u, %u planes, layout %u\n", image.width, image.height,
              image.colourType, image.planeCount, image.layout);
  std::printf("  header %u bytes, data at %u, extra data %u bytes at %u, %u values at %u\n", image.headerSize,
              image.dataOffset, image.extraSize, image.extraOffset, image.valueCount, image.valueOffset);
  std::printf("  %u stored rows of %u bytes\n", image.storedRows, image.rowSize);
  for (size_t p = 0; p < image.planes.size(); ++p) {
    const Plane& plane = image.planes[p];
    std::printf("  plane %zu: %s strength %d, %d levels, %d x %d dpi; %u bits, %u sub-rows of %u samples (%u bytes)\n",
                p, ColourName(plane.colorCode), plane.strength, plane.levels, plane.xRes, plane.yRes, plane.bits,
                plane.subRows, plane.samples, plane.rowBytes);
  }
}

// Sample x of sub-row s of stored row r, scaled to 0..255 ink (used by the
// PNG writer only).
[[maybe_unused]] uint8_t Sample(const std::vector<uint8_t>& file, const Image& image, const Plane& plane, uint32_t r, uint32_t s,
               uint32_t x) {
  // Skips to the image, its data, the stored row, the plane's part of that row and then the
  // sub-row.
  const size_t row =
      image.start + image.dataOffset + size_t{r} * image.rowSize + plane.offset + size_t{s} * plane.rowBytes;
  const uint64_t bit = uint64_t{x} * plane.bits;
  uint32_t value = 0;
  for (uint32_t b = 0; b < plane.bits; ++b) {
    const uint64_t at = bit + b;
    // Samples are packed highest bit first and may cross bytes. With 2 bits, x = 5 starts at bit
    // 10, which is byte 1, shifts 5 and 4.
    value = (value << 1) | ((file[row + at / 8] >> (7 - at % 8)) & 1);
  }
  // A single level would make the divisor below zero.
  if (plane.levels <= 1) return 0;
  // Value 2 of 4 levels gives 2 * 255 / 3 = 170. The cap matters when the bits can hold more than
  // the levels: 7 with 5 levels would give 446.
  return static_cast<uint8_t>(std::min<uint64_t>(255, uint64_t{value} * 255 / uint32_t(plane.levels - 1)));
}

#ifdef TARVISK_IPPVIEW_PNG
// Expects tightly packed 8-bit rows, width * channels bytes each, with one channel for gray or
// three for RGB.
bool WritePng(const std::string& path, uint32_t width, uint32_t height, int channels,
              const std::vector<uint8_t>& pixels) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports errors by jumping back to this setjmp, so a failure in any later png call lands
  // in this cleanup. The null tests come first because png_jmpbuf needs a valid struct.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
    return false;
  }
  png_init_io(png, out);
  png_set_IHDR(png, info, width, height, 8, channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (uint32_t y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(pixels.data() + size_t{y} * width * channels));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closing flushes buffered data, so a full disk may only show up here.
  return std::fclose(out) == 0;
}

// One gray picture per plane (ink dark on white), every sub-row shown, and a
// composite at the image width: K darkens all channels, C takes red, M green,
// Y blue; light dyes count with their strength.
bool WritePictures(const std::vector<uint8_t>& file, const Image& image, const std::string& prefix) {
  // An image with no rows or columns has nothing to draw and counts as success; this also protects
  // the division by width below.
  if (image.storedRows == 0 || image.width == 0) return true;
  // A plane that cannot be written is remembered, and the remaining pictures are still tried.
  bool good = true;
  for (size_t p = 0; p < image.planes.size(); ++p) {
    const Plane& plane = image.planes[p];
    const uint32_t height = image.storedRows * plane.subRows;
    std::vector<uint8_t> pixels(size_t{plane.samples} * height);
    for (uint32_t r = 0; r < image.storedRows; ++r)
      for (uint32_t s = 0; s < plane.subRows; ++s)
        for (uint32_t x = 0; x < plane.samples; ++x)
          pixels[(size_t{r} * plane.subRows + s) * plane.samples + x] =
              static_cast<uint8_t>(255 - Sample(file, image, plane, r, s, x));
    const std::string path = prefix + "-plane" + std::to_string(p) + ".png";
    if (plane.samples == 0 || !WritePng(path, plane.samples, height, 1, pixels))
      good = false;
    else
      std::printf("  wrote %s\n", path.c_str());
  }
  std::vector<uint8_t> rgb(size_t{image.width} * image.storedRows * 3);
  for (uint32_t r = 0; r < image.storedRows; ++r)
    for (uint32_t x = 0; x < image.width; ++x) {
      uint32_t ink[3] = {0, 0, 0};
      for (const Plane& plane : image.planes) {
        // Maps the composite's column onto a plane with fewer samples: width 2550 and 1275 samples
        // put x = 101 on sample 50.
        const uint32_t sx = static_cast<uint32_t>(uint64_t{x} * plane.samples / image.width);
        // Only the first sub-row is used, as the composite has one line per stored row. Ink 200 at
        // strength 50 counts as 100.
        const uint32_t amount =
            Sample(file, image, plane, r, 0, sx) * uint32_t(std::clamp(plane.strength, 0, 100)) / 100;
        if (plane.colorCode == 4) {
          for (uint32_t& channel : ink) channel += amount;
        } else if (plane.colorCode >= 5 && plane.colorCode <= 7) {
          // Codes 5, 6 and 7 become channels 0, 1 and 2. Planes with other codes leave the
          // composite unchanged.
          ink[plane.colorCode - 5] += amount;
        }
      }
      // Inks are summed in 32 bits and capped before the subtraction: black 100 plus cyan 200 is
      // 300, capped to 255, so red becomes 0 instead of wrapping.
      for (int c = 0; c < 3; ++c)
        rgb[(size_t{r} * image.width + x) * 3 + c] = static_cast<uint8_t>(255 - std::min<uint32_t>(255, ink[c]));
    }
  const std::string path = prefix + "-composite.png";
  if (!WritePng(path, image.width, image.storedRows, 3, rgb)) return false;
  std::printf("  wrote %s\n", path.c_str());
  return good;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  // Exit status 2 means wrong usage or a build without PNG support; 1 means the file or an output
  // failed.
  if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--png") == 0)) {
    std::fprintf(stderr, "usage: %s FILE [--png PREFIX]\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: cannot open %s\n", argv[0], argv[1]);
    return 1;
  }
  // The extra parentheses stop this from being read as a function declaration.
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
#ifndef TARVISK_IPPVIEW_PNG
  if (argc == 4) {
    std::fprintf(stderr, "%s: built without PNG support\n", argv[0]);
    return 2;
  }
#endif
  size_t at = 0;
  int index = 0;
  bool good = true;
  while (at < file.size()) {
    Image image;
    std::string error;
    // The next image is found only through this one's size, so a bad image ends the run. Stray
    // bytes after the last image also end up here.
    if (!ParseImage(file, at, &image, &error)) {
      std::fprintf(stderr, "%s: image %d at byte %zu: %s\n", argv[0], index, at, error.c_str());
      return 1;
    }
    PrintImage(image, index);
#ifdef TARVISK_IPPVIEW_PNG
    if (argc == 4 && !WritePictures(file, image, std::string(argv[3]) + "-" + std::to_string(index))) {
      std::fprintf(stderr, "%s: could not write the pictures of image %d\n", argv[0], index);
      good = false;
    }
#endif
    // The size includes dataOffset, which lies past the descriptors, so each pass moves forward
    // and the loop ends.
    at += image.size;
    ++index;
  }
  // Reached with index 0 only for an empty file, since any content is either parsed or refused
  // above.
  if (index == 0) {
    std::fprintf(stderr, "%s: %s holds no image\n", argv[0], argv[1]);
    return 1;
  }
  return good ? 0 : 1;
}
