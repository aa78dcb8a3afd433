#include "image_filter.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

namespace app {

namespace {

// The pages PAPPL places images on are at most this many pixels across and
// down; a larger image is refused before its pixels are allocated.
constexpr png_uint_32 kMaxSide = 30000;

struct Decoded {
  std::vector<unsigned char> rgb;
  png_uint_32 width = 0, height = 0;
  int ppi = 0;
  std::string error;
};

void OnError(png_structp png, png_const_charp message) {
  static_cast<Decoded*>(png_get_error_ptr(png))->error = message;
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// Decodes to 8-bit RGB, alpha composed over white paper.
bool DecodePng(FILE* file, Decoded& out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &out, OnError, OnWarning);
  if (!png) return out.error = "out of memory", false;
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> rows;
  if (!info || setjmp(png_jmpbuf(png))) {
    if (out.error.empty()) out.error = "out of memory";
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  out.width = png_get_image_width(png, info);
  out.height = png_get_image_height(png, info);
  if (out.width == 0 || out.height == 0 || out.width > kMaxSide || out.height > kMaxSide)
    png_error(png, ("image of " + std::to_string(out.width) + "x" + std::to_string(out.height) +
                    " pixels is outside 1.." + std::to_string(kMaxSide))
                       .c_str());
  const png_uint_32 ppm = png_get_x_pixels_per_meter(png, info);
  out.ppi = int(ppm * 0.0254 + 0.5);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_color_16 white{};
  white.red = white.green = white.blue = white.gray = 255;
  png_set_background(png, &white, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t(out.width) * 3) png_error(png, "unexpected pixel layout after decoding");
  out.rgb.resize(size_t(out.width) * out.height * 3);
  rows.resize(out.height);
  for (png_uint_32 y = 0; y < out.height; ++y) rows[y] = &out.rgb[size_t(y) * out.width * 3];
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

bool FilterPng(pappl_job_t* job, pappl_device_t* device, void* data) {
  (void)data;
  const char* name = papplJobGetFilename(job);
  FILE* file = name ? std::fopen(name, "rb") : nullptr;
  if (!file) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Cannot open the document.");
    papplJobSetMessage(job, "Cannot open the document.");
    return false;
  }
  Decoded image;
  const bool ok = DecodePng(file, image);
  std::fclose(file);
  if (!ok) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "PNG document: %s.", image.error.c_str());
    papplJobSetMessage(job, "PNG document: %s.", image.error.c_str());
    papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
    return false;
  }
  pappl_pr_options_t* options = papplJobCreatePrintOptions(job, 1, true);
  const bool printed = papplJobFilterImage(job, device, options, image.rgb.data(), int(image.width),
                                           int(image.height), 3, image.ppi, true);
  papplJobDeletePrintOptions(options);
  return printed;
}

}  // namespace app
