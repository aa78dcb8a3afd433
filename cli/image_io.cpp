#include "image_io.h"

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "output_file.h"

namespace cli {

namespace {

struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<FILE, FileCloser>;

bool Fail(std::string& error, const std::string& path, const std::string& why) {
  error = path + ": " + why;
  return false;
}

bool CheckSize(long w, long h, const std::string& path, std::string& error) {
  if (w <= 0 || h <= 0) return Fail(error, path, "image has no pixels");
  if (w > kMaxImageSide || h > kMaxImageSide)
    return Fail(error, path, "image of " + std::to_string(w) + " x " + std::to_string(h) +
                                 " pixels is larger than " + std::to_string(kMaxImageSide) + " in a direction");
  if (uint64_t(w) * uint64_t(h) > kMaxImagePixels)
    return Fail(error, path, "image of " + std::to_string(w) + " x " + std::to_string(h) +
                                 " pixels is larger than " + std::to_string(kMaxImagePixels / 1000000) +
                                 " million pixels");
  return true;
}

// Keeps a resolution the file states when both sides are of a sensible size.
void StateResolution(Image& image, double xDpi, double yDpi) {
  if (!(xDpi >= 1 && xDpi <= 65535 && yDpi >= 1 && yDpi <= 65535)) return;
  image.fileXDpi = static_cast<int>(std::lround(xDpi));
  image.fileYDpi = static_cast<int>(std::lround(yDpi));
}

// ---- PNM and PAM ---------------------------------------------------------
bool ReadToken(FILE* f, std::string& token) {
  token.clear();
  int c = std::fgetc(f);
  while (c != EOF) {
    if (c == '#') {
      while (c != EOF && c != '\n') c = std::fgetc(f);
    } else if (std::isspace(c)) {
      if (!token.empty()) return true;
    } else {
      token.push_back(static_cast<char>(c));
      if (token.size() > 64) return false;
    }
    c = std::fgetc(f);
  }
  return !token.empty();
}

bool ParseNumber(const std::string& token, long& value) {
  if (token.empty() || token.size() > 9) return false;
  for (char c : token)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  value = std::stol(token);
  return true;
}

bool ReadPixels(FILE* f, Image& image, const std::string& path, std::string& error) {
  const size_t bytes = static_cast<size_t>(image.width) * image.height * image.channels;
  // A header can declare far more pixels than the file holds: look before
  // allocating for them.
  const long here = std::ftell(f);
  if (here >= 0 && std::fseek(f, 0, SEEK_END) == 0) {
    const long end = std::ftell(f);
    std::fseek(f, here, SEEK_SET);
    if (end >= here && static_cast<size_t>(end - here) < bytes)
      return Fail(error, path, "file is truncated (fewer pixels than its header declares)");
  }
  image.pixels.resize(bytes);
  if (std::fread(image.pixels.data(), 1, image.pixels.size(), f) != image.pixels.size())
    return Fail(error, path, "file is truncated (fewer pixels than its header declares)");
  return true;
}

bool LoadPnm(FILE* f, char type, const std::string& path, Image& image, std::string& error) {
  std::string token;
  long w, h, maxv;
  if (!ReadToken(f, token) || !ParseNumber(token, w) || !ReadToken(f, token) || !ParseNumber(token, h) ||
      !ReadToken(f, token) || !ParseNumber(token, maxv))
    return Fail(error, path, "malformed PNM header");
  if (maxv != 255) return Fail(error, path, "only 8-bit PNM files (maxval 255) are supported");
  if (!CheckSize(w, h, path, error)) return false;
  image.width = static_cast<int>(w);
  image.height = static_cast<int>(h);
  image.kind = type == '6' ? PixelKind::Rgb : PixelKind::Gray;
  image.channels = type == '6' ? 3 : 1;
  return ReadPixels(f, image, path, error);
}

bool LoadPam(FILE* f, const std::string& path, Image& image, std::string& error) {
  std::string token, tuple;
  long w = -1, h = -1, depth = -1, maxv = -1;
  while (true) {
    if (!ReadToken(f, token)) return Fail(error, path, "malformed PAM header");
    if (token == "ENDHDR") break;
    std::string value;
    if (!ReadToken(f, value)) return Fail(error, path, "malformed PAM header");
    bool ok = true;
    if (token == "WIDTH") ok = ParseNumber(value, w);
    else if (token == "HEIGHT") ok = ParseNumber(value, h);
    else if (token == "DEPTH") ok = ParseNumber(value, depth);
    else if (token == "MAXVAL") ok = ParseNumber(value, maxv);
    else if (token == "TUPLTYPE") tuple = value;
    if (!ok) return Fail(error, path, "malformed PAM header field " + token);
  }
  if (maxv != 255) return Fail(error, path, "only 8-bit PAM files (MAXVAL 255) are supported");
  if (!CheckSize(w, h, path, error)) return false;
  if (tuple == "RGB" && depth == 3) image.kind = PixelKind::Rgb;
  else if (tuple == "GRAYSCALE" && depth == 1) image.kind = PixelKind::Gray;
  else if (tuple == "CMYK" && depth == 4) image.kind = PixelKind::Cmyk;
  else return Fail(error, path, "PAM tuple type '" + tuple + "' with depth " + std::to_string(depth) +
                                    " is not supported (RGB, GRAYSCALE or CMYK)");
  image.width = static_cast<int>(w);
  image.height = static_cast<int>(h);
  image.channels = static_cast<int>(depth);
  return ReadPixels(f, image, path, error);
}

// ---- PNG -------------------------------------------------------------------
struct PngError {
  std::string message;
  // Once the pixel data is being decoded, a warning means the stream is
  // damaged (data missing or left over, a bad checksum): the rows it leaves
  // cannot be trusted, so it ends the read like an error.
  bool warningsAreErrors = false;
};

void PngErrorFn(png_structp png, png_const_charp message) {
  static_cast<PngError*>(png_get_error_ptr(png))->message = message;
  png_longjmp(png, 1);
}
void PngWarningFn(png_structp png, png_const_charp message) {
  if (static_cast<PngError*>(png_get_error_ptr(png))->warningsAreErrors) PngErrorFn(png, message);
}

bool LoadPng(FILE* f, const std::string& path, Image& image, std::string& error) {
  PngError pngError;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &pngError, PngErrorFn, PngWarningFn);
  if (!png) return Fail(error, path, "out of memory");
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return Fail(error, path, "not a readable PNG file (" + pngError.message + ")");
  }
  png_init_io(png, f);
  png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
  // A bad checksum on any chunk is a damaged file, not a chunk to skip.
  png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  const int colorType = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  if (!CheckSize(w, h, path, error)) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_uint_32 xPerMetre = 0, yPerMetre = 0;
  int unit = PNG_RESOLUTION_UNKNOWN;
  if (png_get_pHYs(png, info, &xPerMetre, &yPerMetre, &unit) && unit == PNG_RESOLUTION_METER)
    StateResolution(image, xPerMetre * 0.0254, yPerMetre * 0.0254);
  if (depth == 16) png_set_strip_16(png);
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    image.kind = PixelKind::Palette;
    image.channels = 1;
    if (depth < 8) png_set_packing(png);
    png_colorp entries = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &entries, &count);
    image.palette.assign(256, 0xFFFFFF);
    for (int i = 0; i < count && i < 256; ++i)
      image.palette[i] = (uint32_t(entries[i].red) << 16) | (uint32_t(entries[i].green) << 8) | entries[i].blue;
  } else {
    if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (colorType & PNG_COLOR_MASK_ALPHA || png_get_valid(png, info, PNG_INFO_tRNS)) {
      // Composite over white paper.
      png_color_16 white{0, 65535, 65535, 65535, 65535};
      png_set_background(png, &white, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
    }
    const bool gray = (colorType & PNG_COLOR_MASK_COLOR) == 0;
    image.kind = gray ? PixelKind::Gray : PixelKind::Rgb;
    image.channels = gray ? 1 : 3;
  }
  png_set_interlace_handling(png);  // Adam7 files: png_read_image runs the passes
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(w) * image.channels) {
    png_destroy_read_struct(&png, &info, nullptr);
    return Fail(error, path, "unsupported PNG pixel layout");
  }
  image.width = static_cast<int>(w);
  image.height = static_cast<int>(h);
  image.pixels.resize(static_cast<size_t>(w) * h * image.channels);
  rows.resize(h);
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = image.pixels.data() + static_cast<size_t>(y) * w * image.channels;
  pngError.warningsAreErrors = true;
  png_read_image(png, rows.data());
  pngError.warningsAreErrors = false;
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// ---- JPEG ------------------------------------------------------------------
struct JpegError {
  jpeg_error_mgr manager;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void JpegErrorExit(j_common_ptr info) {
  auto* e = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, e->message);
  longjmp(e->jump, 1);
}

// libjpeg only warns about a damaged stream (data cut short, a bad code,
// stray bytes) and goes on, filling what it could not decode with gray.
// Such a picture is not the file's: every warning ends the read, except the
// two about header values it does not know, which leave the pixels intact.
void JpegMessage(j_common_ptr info, int level) {
  if (level >= 0) return;  // trace messages
  const int code = info->err->msg_code;
  if (code == JWRN_ADOBE_XFORM || code == JWRN_JFIF_MAJOR) return;
  JpegErrorExit(info);
}

// The Orientation tag (0x0112) of the first image directory of an EXIF
// block ("Exif\0\0" and a TIFF header), read only as far as that tag.  A
// block that is missing, damaged or points outside itself gives 1 (upright).
int ExifOrientation(const uint8_t* data, size_t size) {
  if (size < 6 + 8 || std::memcmp(data, "Exif\0\0", 6) != 0) return 1;
  const uint8_t* tiff = data + 6;
  const size_t n = size - 6;
  bool big;
  if (tiff[0] == 'M' && tiff[1] == 'M') big = true;
  else if (tiff[0] == 'I' && tiff[1] == 'I') big = false;
  else return 1;
  auto u16 = [&](size_t at) -> uint32_t {
    return big ? (uint32_t(tiff[at]) << 8) | tiff[at + 1] : (uint32_t(tiff[at + 1]) << 8) | tiff[at];
  };
  auto u32 = [&](size_t at) -> uint32_t {
    return big ? (u16(at) << 16) | u16(at + 2) : (u16(at + 2) << 16) | u16(at);
  };
  if (u16(2) != 42) return 1;
  const uint32_t directory = u32(4);
  if (directory < 8 || directory > n - 2) return 1;
  const uint32_t count = u16(directory);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t entry = size_t{directory} + 2 + size_t{i} * 12;
    if (entry + 12 > n) return 1;
    if (u16(entry) != 0x0112) continue;
    // One SHORT, held in the entry itself.
    if (u16(entry + 2) != 3 || u32(entry + 4) != 1) return 1;
    const uint32_t value = u16(entry + 8);
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
  }
  return 1;
}

int JpegOrientation(const jpeg_decompress_struct& info) {
  for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next)
    if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0)
      return ExifOrientation(m->data, m->data_length);
  return 1;
}

// Turns and mirrors the stored pixels to the upright picture an EXIF
// orientation (2..8) describes: 2 mirrored, 3 turned half round, 4 flipped,
// 5 transposed, 6 to be turned clockwise, 7 transversed, 8 to be turned
// anticlockwise.  Each upright pixel (x, y) comes from the stored pixel
// start + x * perX + y * perY.
void Orient(Image& image, int orientation) {
  if (orientation < 2 || orientation > 8) return;
  const int sw = image.width, sh = image.height, ch = image.channels;
  struct Walk {
    int startX, startY, perXx, perXy, perYx, perYy;
  };
  const Walk walks[9] = {{},
                         {},
                         {sw - 1, 0, -1, 0, 0, 1},
                         {sw - 1, sh - 1, -1, 0, 0, -1},
                         {0, sh - 1, 1, 0, 0, -1},
                         {0, 0, 0, 1, 1, 0},
                         {0, sh - 1, 0, -1, 1, 0},
                         {sw - 1, sh - 1, 0, -1, -1, 0},
                         {sw - 1, 0, 0, 1, -1, 0}};
  const Walk& w = walks[orientation];
  const bool turned = orientation >= 5;
  const int width = turned ? sh : sw, height = turned ? sw : sh;
  const ptrdiff_t stepX = (ptrdiff_t{w.perXy} * sw + w.perXx) * ch;
  const ptrdiff_t stepY = (ptrdiff_t{w.perYy} * sw + w.perYx) * ch;
  std::vector<uint8_t> out(image.pixels.size());
  const uint8_t* row = image.pixels.data() + (ptrdiff_t{w.startY} * sw + w.startX) * ch;
  uint8_t* to = out.data();
  for (int y = 0; y < height; ++y, row += stepY) {
    const uint8_t* from = row;
    for (int x = 0; x < width; ++x, from += stepX, to += ch) std::memcpy(to, from, ch);
  }
  image.pixels.swap(out);
  image.width = width;
  image.height = height;
}

bool LoadJpeg(FILE* f, const std::string& path, Image& image, std::string& error) {
  jpeg_decompress_struct info;
  JpegError jerr;
  info.err = jpeg_std_error(&jerr.manager);
  jerr.manager.error_exit = JpegErrorExit;
  jerr.manager.emit_message = JpegMessage;
  jerr.message[0] = 0;
  if (setjmp(jerr.jump)) {
    jpeg_destroy_decompress(&info);
    return Fail(error, path, std::string("not a readable JPEG file (") + jerr.message + ")");
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, f);
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&info, TRUE);
  const int orientation = JpegOrientation(info);
  if (info.saw_JFIF_marker && info.density_unit == 1) StateResolution(image, info.X_density, info.Y_density);
  if (info.saw_JFIF_marker && info.density_unit == 2)
    StateResolution(image, info.X_density * 2.54, info.Y_density * 2.54);
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  if (cmyk) info.out_color_space = JCS_CMYK;
  else if (info.num_components == 1) info.out_color_space = JCS_GRAYSCALE;
  else info.out_color_space = JCS_RGB;
  if (!CheckSize(info.image_width, info.image_height, path, error)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_start_decompress(&info);
  image.width = static_cast<int>(info.output_width);
  image.height = static_cast<int>(info.output_height);
  image.channels = info.output_components;
  image.kind = cmyk ? PixelKind::Cmyk : (image.channels == 1 ? PixelKind::Gray : PixelKind::Rgb);
  image.pixels.resize(static_cast<size_t>(image.width) * image.height * image.channels);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = image.pixels.data() + static_cast<size_t>(info.output_scanline) * image.width * image.channels;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  if (cmyk) {
    // Adobe CMYK JPEGs store inverted values: 255 is no ink.
    for (auto& v : image.pixels) v = static_cast<uint8_t>(255 - v);
  }
  Orient(image, orientation);
  return true;
}

// Standard input may be a pipe, which cannot seek back over the bytes that
// tell the format: it is read whole and decoded from memory.
bool LoadStandardInput(Image& image, std::string& error) {
  const std::string name = "standard input";
  if (isatty(STDIN_FILENO)) return Fail(error, name, "is a terminal, not an image (redirect a file or a pipe to it)");
  std::vector<char> bytes;
  char buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  if (std::ferror(stdin)) return Fail(error, name, std::string("cannot read (") + std::strerror(errno) + ")");
  if (bytes.empty()) return Fail(error, name, "file is empty");
  File f(fmemopen(bytes.data(), bytes.size(), "rb"));
  if (!f) return Fail(error, name, std::string("cannot read (") + std::strerror(errno) + ")");
  return LoadImageStream(f.get(), name, image, error);
}

}  // namespace

bool LoadImage(const std::string& path, Image& image, std::string& error) {
  if (path == "-") return LoadStandardInput(image, error);
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) return Fail(error, path, std::string("cannot open (") + std::strerror(errno) + ")");
  return LoadImageStream(f.get(), path, image, error);
}

bool LoadImageStream(FILE* f, const std::string& path, Image& image, std::string& error) {
  unsigned char magic[8] = {0};
  const size_t n = std::fread(magic, 1, sizeof magic, f);
  std::rewind(f);
  image = Image{};
  if (n >= 8 && png_sig_cmp(magic, 0, 8) == 0) return LoadPng(f, path, image, error);
  if (n >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF) return LoadJpeg(f, path, image, error);
  if (n >= 2 && magic[0] == 'P' && (magic[1] == '5' || magic[1] == '6')) {
    std::fseek(f, 2, SEEK_SET);
    return LoadPnm(f, static_cast<char>(magic[1]), path, image, error);
  }
  if (n >= 2 && magic[0] == 'P' && magic[1] == '7') {
    std::fseek(f, 2, SEEK_SET);
    return LoadPam(f, path, image, error);
  }
  if (n == 0) return Fail(error, path, "file is empty");
  return Fail(error, path, "unknown image format (PNG, JPEG, binary PPM/PGM or PAM expected)");
}

namespace {

void PngWrite(png_structp png, png_bytep data, png_size_t bytes) {
  if (!static_cast<OutputFile*>(png_get_io_ptr(png))->Write(data, bytes)) png_error(png, "write failed");
}
void PngFlush(png_structp) {}

}  // namespace

bool WritePng(const std::string& path, int width, int height, int channels, const uint8_t* pixels,
              std::string& error, Placement placement) {
  OutputFile file(path, placement);
  if (!file.ok()) return file.Finish(error);
  PngError pngError;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &pngError, PngErrorFn, PngWarningFn);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    if (!file.Finish(error)) return false;  // the file's own failure, with errno's text
    return Fail(error, path, "cannot write PNG (" + pngError.message + ")");
  }
  png_set_write_fn(png, &file, PngWrite, PngFlush);
  png_set_IHDR(png, info, width, height, 8, channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Every image tarvisk writes is sRGB (the preview is the print through the
  // printer profile to sRGB): say so, with the matching gAMA and cHRM.
  png_set_sRGB_gAMA_and_cHRM(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(pixels + static_cast<size_t>(y) * width * channels));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return file.Finish(error);
}

bool WritePbm(const std::string& path, int width, int height, const uint8_t* rows, size_t rowBytes,
              std::string& error, Placement placement) {
  OutputFile file(path, placement);
  file.Write("P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n");
  const size_t bytes = (static_cast<size_t>(width) + 7) / 8;
  std::vector<uint8_t> line(bytes);
  for (int y = 0; y < height && file.ok(); ++y) {
    std::memcpy(line.data(), rows + y * rowBytes, bytes);
    if (width % 8) line[bytes - 1] &= static_cast<uint8_t>(0xFF << (8 - width % 8));
    file.Write(line.data(), bytes);
  }
  return file.Finish(error);
}

bool WritePgm(const std::string& path, int width, int height, int maxValue, const uint8_t* pixels,
              std::string& error, Placement placement) {
  OutputFile file(path, placement);
  file.Write("P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n" + std::to_string(maxValue) + "\n");
  file.Write(pixels, static_cast<size_t>(width) * height);
  return file.Finish(error);
}

}  // namespace cli
