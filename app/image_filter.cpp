/*
 * Decodes a PNG or JPEG document wholly into memory as 8-bit RGB and hands the pixels to PAPPL's
 * image printing. FilterPng and FilterJpeg only choose the decoder; FilterImage opens the file,
 * runs it and reports a failure on the job. Both decoders fill a Decoded and leave through a long
 * jump when their library reports an error, so the error text is stored before the jump and the
 * cleanup sits where the jump lands.
 */
#include "image_filter.h"

#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace app {

namespace {

// The pages PAPPL places images on are at most this many pixels across and
// down; a larger image is refused before its pixels are allocated.
constexpr png_uint_32 kMaxSide = 30000;

// What a decoder hands back: the pixels are packed rows of width x 3 bytes, and the error text is
// meant for the case where decoding returned false.
struct Decoded {
  std::vector<unsigned char> rgb;
  png_uint_32 width = 0, height = 0;
  // Stays 0 when the file names no absolute density.
  int ppi = 0;
  std::string error;
};

// libpng requires that this does not return; the error pointer is the Decoded given when the read
// struct was created.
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
  // Declared before setjmp, so that it is still alive at the landing point and is destroyed
  // normally by the return there.
  std::vector<png_bytep> rows;
  // Errors raised by libpng further down land here a second time, with the text already set by
  // OnError; an empty text means the info struct could not be made.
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
  // Pixels per metre to pixels per inch, rounded: 11811 x 0.0254 = 299.9994 gives 300. A file
  // without a metric density reads as 0 and stays 0.
  out.ppi = int(ppm * 0.0254 + 0.5);
  // Palettes and low-depth grays become 8-bit samples, and a transparent colour becomes alpha,
  // which the background step below then removes.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_color_16 white{};
  white.red = white.green = white.blue = white.gray = 255;
  png_set_background(png, &white, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // The buffer has exactly three bytes per pixel; any other row length would make libpng write
  // past its rows.
  if (png_get_rowbytes(png, info) != size_t(out.width) * 3) png_error(png, "unexpected pixel layout after decoding");
  // Computed in size_t because the largest allowed image, 30000 x 30000 x 3 bytes, exceeds a
  // 32-bit int.
  out.rgb.resize(size_t(out.width) * out.height * 3);
  rows.resize(out.height);
  // The row pointers point into rgb, which must not be resized from here on.
  for (png_uint_32 y = 0; y < out.height; ++y) rows[y] = &out.rgb[size_t(y) * out.width * 3];
  png_read_image(png, rows.data());
  // Reads on to the end chunk, so a file cut off after its pixels is refused as well.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// The manager must stay the first member: libjpeg only knows that part, and OnJpegError casts its
// address back to the whole struct.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  Decoded* out;
};

void OnJpegError(j_common_ptr info) {
  JpegError* e = reinterpret_cast<JpegError*>(info->err);
  char text[JMSG_LENGTH_MAX];
  info->err->format_message(info, text);
  e->out->error = text;
  std::longjmp(e->jump, 1);
}

// A warning is a damaged file too (a cut-short one above all): the decoder
// would fill the rest in gray.
void OnJpegWarning(j_common_ptr info, int level) {
  // libjpeg passes -1 for a warning and 0 or more for trace messages, which are ignored.
  if (level < 0) OnJpegError(info);
}

// Decodes to 8-bit RGB; CMYK files (Adobe's inverted ones too) are turned
// into RGB by their ink.
bool DecodeJpeg(FILE* file, Decoded& out) {
  jpeg_decompress_struct info;
  JpegError error;
  error.out = &out;
  // The standard handlers are filled in first and two of them replaced afterwards; the other order
  // would lose ours. All this precedes jpeg_create_decompress, which can already report errors.
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = OnJpegError;
  error.manager.emit_message = OnJpegWarning;
  std::vector<unsigned char> row;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  // libjpeg converts YCCK to CMYK but neither of them to RGB, so these files are read as four inks
  // and converted in the loop below.
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&info);
  out.width = info.output_width;
  out.height = info.output_height;
  if (out.width == 0 || out.height == 0 || out.width > kMaxSide || out.height > kMaxSide) {
    out.error = "image of " + std::to_string(out.width) + "x" + std::to_string(out.height) + " pixels is outside 1.." +
                std::to_string(kMaxSide);
    jpeg_destroy_decompress(&info);
    return false;
  }
  // Unit 1 is dots per inch and 2 is dots per centimetre: 118 per centimetre gives 299.72, rounded
  // to 300. Other units only state an aspect ratio, and ppi stays 0.
  if (info.density_unit == 1) out.ppi = info.X_density;
  else if (info.density_unit == 2) out.ppi = int(info.X_density * 2.54 + 0.5);
  // Files with Adobe's marker store 255 for no ink, the opposite of plain CMYK.
  const bool inverted = cmyk && info.saw_Adobe_marker;
  out.rgb.resize(size_t(out.width) * out.height * 3);
  row.resize(size_t(out.width) * info.output_components);
  while (info.output_scanline < info.output_height) {
    // Taken before the read, which advances output_scanline.
    const JDIMENSION y = info.output_scanline;
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&info, rows, 1);
    unsigned char* rgb = &out.rgb[size_t(y) * out.width * 3];
    if (!cmyk) {
      std::copy(row.begin(), row.end(), rgb);
      continue;
    }
    for (JDIMENSION x = 0; x < out.width; ++x) {
      const unsigned char* p = &row[size_t(x) * 4];
      const int k = inverted ? p[3] : 255 - p[3];
      // Both factors are the light an ink lets through, and adding 127 rounds the division. Plain
      // ink values of 100 cyan and 55 black give (155 x 200 + 127) / 255 = 122 for red.
      for (int c = 0; c < 3; ++c) rgb[x * 3 + c] = (unsigned char)(((inverted ? p[c] : 255 - p[c]) * k + 127) / 255);
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

using Decoder = bool (*)(FILE*, Decoded&);

bool FilterImage(pappl_job_t* job, pappl_device_t* device, const char* kind, Decoder decode) {
  const char* name = papplJobGetFilename(job);
  FILE* file = name ? std::fopen(name, "rb") : nullptr;
  if (!file) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Cannot open the document.");
    papplJobSetMessage(job, "Cannot open the document.");
    return false;
  }
  Decoded image;
  const bool ok = decode(file, image);
  // Closed before the result is looked at, so both outcomes release it.
  std::fclose(file);
  if (!ok) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s document: %s.", kind, image.error.c_str());
    papplJobSetMessage(job, "%s document: %s.", kind, image.error.c_str());
    papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
    return false;
  }
  // The options are for a single colour page and belong to this function until they are deleted
  // below.
  pappl_pr_options_t* options = papplJobCreatePrintOptions(job, 1, true);
  const bool printed = papplJobFilterImage(job, device, options, image.rgb.data(), int(image.width),
                                           int(image.height), 3, image.ppi, true);
  papplJobDeletePrintOptions(options);
  return printed;
}

}  // namespace

bool FilterPng(pappl_job_t* job, pappl_device_t* device, void*) { return FilterImage(job, device, "PNG", DecodePng); }

bool FilterJpeg(pappl_job_t* job, pappl_device_t* device, void*) {
  return FilterImage(job, device, "JPEG", DecodeJpeg);
}

}  // namespace app
