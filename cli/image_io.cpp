/*
 * Decodes image files into 8-bit pixel pages and writes PNG, PBM and PGM files. LoadPages opens a
 * path or buffers standard input, LoadPagesStream has the format told from the first bytes and one
 * decoder fill the pages, and then converts them to sRGB and keeps the requested range. Decoders
 * check the stated size before they allocate for the pixels, and report failure by returning false
 * with a text in error. The PNG and JPEG libraries leave through longjmp, so their cleanup sits in
 * the setjmp branch. Writers send their bytes through an OutputFile, whose Finish gives the
 * result.
 */
#include "image_io.h"

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "color_profile.h"
#include "output_file.h"

namespace cli {

namespace {

// Lets a File close its stream on every return path. The decoders get the bare FILE* and must not
// close it, or it would be closed twice.
struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Returns false so that a caller can set the text and leave in one statement: return Fail(...).
bool Fail(std::string& error, const std::string& path, const std::string& why) {
  error = path + ": " + why;
  return false;
}

// Run by the decoders here before they allocate for the pixels, so that a header cannot ask for an
// arbitrary amount of memory. It also makes the later casts of width and height to int harmless,
// as both sides are bounded.
bool CheckSize(long w, long h, const std::string& path, std::string& error) {
  if (w <= 0 || h <= 0) return Fail(error, path, "image has no pixels");
  if (w > kMaxImageSide || h > kMaxImageSide)
    return Fail(error, path, "image of " + std::to_string(w) + " x " + std::to_string(h) +
                                 " pixels is larger than " + std::to_string(kMaxImageSide) + " in a direction");
  // The product is taken in 64 bits, since two sides that each pass the test above can multiply to
  // more than 32 bits hold.
  if (uint64_t(w) * uint64_t(h) > kMaxImagePixels)
    return Fail(error, path, "image of " + std::to_string(w) + " x " + std::to_string(h) +
                                 " pixels is larger than " + std::to_string(kMaxImagePixels / 1000000) +
                                 " million pixels");
  return true;
}

// Keeps a resolution the file states when both sides are of a sensible size.
void StateResolution(Image& image, double xDpi, double yDpi) {
  // Written as a negated range test so that NaN, for which every comparison is false, is turned
  // away as well. Both sides must pass, or neither is stored.
  if (!(xDpi >= 1 && xDpi <= 65535 && yDpi >= 1 && yDpi <= 65535)) return;
  // Rounding matters because metric files cannot state 300 dpi exactly: 11811 pixels per metre
  // times 0.0254 is 299.9994, which becomes 300 here and would be 299 if cut off.
  image.fileXDpi = static_cast<int>(std::lround(xDpi));
  image.fileYDpi = static_cast<int>(std::lround(yDpi));
}

// ---- PNM and PAM ---------------------------------------------------------
bool ReadToken(FILE* f, std::string& token) {
  // Returns the next run of non-space characters, passing over leading white space and comments
  // that run from # to the end of the line. False means that the stream ended before a token or
  // that the token is longer than 64 characters.
  token.clear();
  int c = std::fgetc(f);
  while (c != EOF) {
    if (c == '#') {
      while (c != EOF && c != '\n') c = std::fgetc(f);
    } else if (std::isspace(c)) {
      // Exactly one white-space character after the token has been consumed by now. Binary samples
      // start right after that character, so reading further here would swallow pixel data that
      // happens to look like a space.
      if (!token.empty()) return true;
    } else {
      token.push_back(static_cast<char>(c));
      if (token.size() > 64) return false;
    }
    c = std::fgetc(f);
  }
  return !token.empty();
}

// Takes digits only, so a sign is refused and the value is never negative. Nine digits at most
// keep it at or below 999999999, which fits a 32-bit long, so std::stol cannot throw for range.
bool ParseNumber(const std::string& token, long& value) {
  if (token.empty() || token.size() > 9) return false;
  for (char c : token)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  value = std::stol(token);
  return true;
}

// The bytes left in the stream, or -1 when it cannot tell (a pipe).
long Remaining(FILE* f) {
  // Measures by seeking to the end and then goes back to the old position, so the caller can read
  // on as if nothing had happened.
  const long here = std::ftell(f);
  if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
  const long end = std::ftell(f);
  std::fseek(f, here, SEEK_SET);
  return end >= here ? end - here : -1;
}

bool Truncated(const std::string& path, std::string& error) {
  return Fail(error, path, "file is truncated (fewer pixels than its header declares)");
}

// One sample scaled from 0..maxval to 0..255, rounded.
uint8_t Scale(unsigned value, unsigned maxval) { return uint8_t((value * 255u + maxval / 2) / maxval); }

// The samples of a PNM or PAM image, binary or plain (ASCII), after its
// header: channels per pixel, stored per pixel of maxval (one byte up to
// 255, two big-endian bytes above); a plain bitmap holds one digit per
// sample.  Bitmaps (PBM) keep 1 for black, as their format says; the image
// holds gray, 255 for white.
bool ReadSamples(FILE* f, Image& image, unsigned maxval, bool plain, bool bitmap, const std::string& path,
                 std::string& error) {
  // The first factor is widened to size_t so that the whole product is computed in that type and
  // not in int.
  const size_t samples = size_t(image.width) * image.height * image.channels;
  const size_t rowBytes = (size_t(image.width) + 7) / 8;
  const bool packed = bitmap && !plain;  // P4: eight pixels per byte
  const size_t bytesPerSample = maxval > 255 ? 2 : 1;
  // The least number of bytes that the samples can take. A plain file needs at least one character
  // per sample, so this is a lower bound there and the exact size for the binary kinds. A P4 row
  // is padded to whole bytes: 10 pixels take (10 + 7) / 8 = 2 bytes.
  const size_t needed = packed ? rowBytes * image.height : plain ? samples : samples * bytesPerSample;
  // A header can declare far more pixels than the file holds: look before
  // allocating for them.
  const long left = Remaining(f);
  // When the length cannot be told (-1), this test is passed over and the reads below find a short
  // file by themselves.
  if (left >= 0 && size_t(left) < needed) return Truncated(path, error);
  image.pixels.resize(samples);
  if (packed) {
    std::vector<uint8_t> row(rowBytes);
    for (int y = 0; y < image.height; ++y) {
      if (std::fread(row.data(), 1, rowBytes, f) != rowBytes) return Truncated(path, error);
      for (int x = 0; x < image.width; ++x)
        image.pixels[size_t(y) * image.width + x] = (row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
    }
    return true;
  }
  if (!plain) {
    std::vector<uint8_t> raw(needed);
    if (std::fread(raw.data(), 1, raw.size(), f) != raw.size()) return Truncated(path, error);
    for (size_t i = 0; i < samples; ++i) {
      // Two-byte samples come high byte first: 0x01 0x02 gives 258. The test against maxval that
      // follows is needed because Scale yields more than 255 for a larger value, which would wrap
      // in a byte.
      const unsigned v = bytesPerSample == 2 ? unsigned(raw[2 * i]) << 8 | raw[2 * i + 1] : raw[i];
      if (v > maxval) return Fail(error, path, "a sample of " + std::to_string(v) + " exceeds the maxval " + std::to_string(maxval));
      image.pixels[i] = bitmap ? (v ? 0 : 255) : Scale(v, maxval);
    }
    return true;
  }
  std::string token;
  for (size_t i = 0; i < samples; ++i) {
    long v = 0;
    if (bitmap) {
      // The digits of a plain bitmap may stand without spaces between them, as in 1011, where
      // ReadToken would return all four as one token. They are therefore read one character at a
      // time, with white space and comments passed over here.
      int c = std::fgetc(f);
      while (c != EOF && (std::isspace(c) || c == '#')) {
        if (c == '#')
          while (c != EOF && c != '\n') c = std::fgetc(f);
        c = std::fgetc(f);
      }
      if (c != '0' && c != '1') return c == EOF ? Truncated(path, error) : Fail(error, path, "a plain PBM sample is not 0 or 1");
      image.pixels[i] = c == '1' ? 0 : 255;
      continue;
    }
    if (!ReadToken(f, token)) return Truncated(path, error);
    if (!ParseNumber(token, v)) return Fail(error, path, "a plain sample '" + token + "' is not a number");
    if (v > long(maxval)) return Fail(error, path, "a sample of " + token + " exceeds the maxval " + std::to_string(maxval));
    image.pixels[i] = Scale(unsigned(v), maxval);
  }
  return true;
}

// Scale divides by maxval, so 0 has to be refused before any sample is read. The upper bound is
// what two bytes per sample can hold.
bool CheckMaxval(long maxv, const std::string& path, std::string& error) {
  if (maxv >= 1 && maxv <= 65535) return true;
  return Fail(error, path, "maxval " + std::to_string(maxv) + " is outside 1..65535");
}

// P1..P6 after the magic: bitmaps (1, 4), gray (2, 5) and colour (3, 6);
// 1 to 3 plain, 4 to 6 binary.
bool LoadPnm(FILE* f, char type, const std::string& path, Image& image, std::string& error) {
  // The kinds follow from the digit alone: '5' is neither bitmap nor colour nor plain, so it is
  // binary gray.
  const bool bitmap = type == '1' || type == '4', color = type == '3' || type == '6', plain = type <= '3';
  std::string token;
  // A bitmap header has no maxval field, so maxv keeps this 1 and passes CheckMaxval.
  long w, h, maxv = 1;
  if (!ReadToken(f, token) || !ParseNumber(token, w) || !ReadToken(f, token) || !ParseNumber(token, h) ||
      (!bitmap && (!ReadToken(f, token) || !ParseNumber(token, maxv))))
    return Fail(error, path, "malformed PNM header");
  if (!CheckMaxval(maxv, path, error) || !CheckSize(w, h, path, error)) return false;
  image.width = static_cast<int>(w);
  image.height = static_cast<int>(h);
  image.kind = color ? PixelKind::Rgb : PixelKind::Gray;
  image.channels = color ? 3 : 1;
  return ReadSamples(f, image, unsigned(maxv), plain, bitmap, path, error);
}

bool LoadPam(FILE* f, const std::string& path, Image& image, std::string& error) {
  std::string token, tuple;
  // A field that the header leaves out stays -1 and is refused further down: maxval and the sides
  // by their checks, depth because it matches no tuple type. The fields may come in any order.
  long w = -1, h = -1, depth = -1, maxv = -1;
  while (true) {
    if (!ReadToken(f, token)) return Fail(error, path, "malformed PAM header");
    if (token == "ENDHDR") break;
    std::string value;
    // Each name is taken with the one token after it, known or not, so an unknown field is passed
    // over together with its value.
    if (!ReadToken(f, value)) return Fail(error, path, "malformed PAM header");
    bool ok = true;
    if (token == "WIDTH") ok = ParseNumber(value, w);
    else if (token == "HEIGHT") ok = ParseNumber(value, h);
    else if (token == "DEPTH") ok = ParseNumber(value, depth);
    else if (token == "MAXVAL") ok = ParseNumber(value, maxv);
    else if (token == "TUPLTYPE") tuple = value;
    if (!ok) return Fail(error, path, "malformed PAM header field " + token);
  }
  if (!CheckMaxval(maxv, path, error) || !CheckSize(w, h, path, error)) return false;
  // Only the strict form, with depth 1 and maxval 1, counts as BLACKANDWHITE; any other
  // combination ends in the error below.
  const bool bitmap = tuple == "BLACKANDWHITE" && depth == 1 && maxv == 1;
  if (tuple == "RGB" && depth == 3) image.kind = PixelKind::Rgb;
  else if ((tuple == "GRAYSCALE" && depth == 1) || bitmap) image.kind = PixelKind::Gray;
  else if (tuple == "CMYK" && depth == 4) image.kind = PixelKind::Cmyk;
  else return Fail(error, path, "PAM tuple type '" + tuple + "' with depth " + std::to_string(depth) +
                                    " is not supported (RGB, GRAYSCALE, BLACKANDWHITE or CMYK)");
  image.width = static_cast<int>(w);
  image.height = static_cast<int>(h);
  image.channels = static_cast<int>(depth);
  // BLACKANDWHITE holds 1 for white, unlike PBM: scaled like gray.
  return ReadSamples(f, image, unsigned(maxv), false, false, path, error);
}

// Every image of a PNM stream: netpbm files may hold several, one after
// another, each with its own header.  type is the first one's magic digit.
bool LoadPnmStream(FILE* f, char type, const std::string& path, std::vector<Image>& pages, std::string& error) {
  // On entry to each round the stream stands just behind the magic (P and a digit): the caller has
  // passed the first one, and the end of the loop reads the next.
  while (true) {
    const std::string name = pages.empty() ? path : path + " (image " + std::to_string(pages.size() + 1) + ")";
    Image image;
    if (!(type == '7' ? LoadPam(f, name, image, error) : LoadPnm(f, type, name, image, error))) return false;
    pages.push_back(std::move(image));
    // White space between or after the images is allowed, so a trailing line break is no error.
    // Anything else has to be the magic of another image.
    int c = std::fgetc(f);
    while (c != EOF && std::isspace(c)) c = std::fgetc(f);
    if (c == EOF) return true;
    const int digit = std::fgetc(f);
    if (c != 'P' || digit < '1' || digit > '7')
      return Fail(error, path, "what follows image " + std::to_string(pages.size()) + " is not a PNM image");
    type = char(digit);
  }
}

// ---- PNG -------------------------------------------------------------------
struct PngError {
  std::string message;
  // Once the pixel data is being decoded, a warning means the stream is
  // damaged (data missing or left over, a bad checksum): the rows it leaves
  // cannot be trusted, so it ends the read like an error.
  bool warningsAreErrors = false;
};

// libpng requires that its error function does not return. The message is saved first, and the
// jump then lands in the setjmp branch of LoadPng or WritePng, which reads it from there.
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
  // Declared before setjmp, like pngError, because longjmp runs no destructors: an object with a
  // destructor that was made after setjmp would be jumped over.
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return Fail(error, path, "not a readable PNG file (" + pngError.message + ")");
  }
  png_init_io(png, f);
  // Makes libpng itself stop at an oversized header while it reads it; CheckSize below adds the
  // limit on the total number of pixels.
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
  png_charp profileName = nullptr;
  png_bytep profile = nullptr;
  png_uint_32 profileLength = 0;
  int compression = 0;
  if (png_get_iCCP(png, info, &profileName, &compression, &profile, &profileLength) && profileLength > 0)
    image.profile.assign(profile, profile + profileLength);
  png_uint_32 xPerMetre = 0, yPerMetre = 0;
  int unit = PNG_RESOLUTION_UNKNOWN;
  // Without the metre unit, pHYs states only the shape of a pixel, which gives no dpi.
  if (png_get_pHYs(png, info, &xPerMetre, &yPerMetre, &unit) && unit == PNG_RESOLUTION_METER)
    StateResolution(image, xPerMetre * 0.0254, yPerMetre * 0.0254);
  if (depth == 16) png_set_strip_16(png);
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    image.kind = PixelKind::Palette;
    image.channels = 1;
    // Unpacks indices of 1, 2 or 4 bits to one per byte, without scaling them, since they have to
    // stay palette indices.
    if (depth < 8) png_set_packing(png);
    png_colorp entries = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &entries, &count);
    // All 256 entries start as white, so an index beyond the end of the file's palette still finds
    // a colour. Entries are packed as 0xRRGGBB: red 255, green 128, blue 0 gives 0xFF8000.
    image.palette.assign(256, 0xFFFFFF);
    for (int i = 0; i < count && i < 256; ++i)
      image.palette[i] = (uint32_t(entries[i].red) << 16) | (uint32_t(entries[i].green) << 8) | entries[i].blue;
  } else {
    // Unlike the packing of indices, this also scales: a 1-bit gray of 1 becomes 255.
    if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (colorType & PNG_COLOR_MASK_ALPHA || png_get_valid(png, info, PNG_INFO_tRNS)) {
      // Composite over white paper.
      png_color_16 white{0, 65535, 65535, 65535, 65535};
      // Compositing also removes the alpha channel, which leaves the 1 or 3 channels set below and
      // tested against the row size.
      png_set_background(png, &white, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
    }
    const bool gray = (colorType & PNG_COLOR_MASK_COLOR) == 0;
    image.kind = gray ? PixelKind::Gray : PixelKind::Rgb;
    image.channels = gray ? 1 : 3;
  }
  png_set_interlace_handling(png);  // Adam7 files: png_read_image runs the passes
  png_read_update_info(png, info);
  // The row pointers below are spaced w * channels bytes apart. If the transformations left rows
  // of another length, libpng would write past them, so such a layout is refused here. The call is
  // valid only after png_read_update_info, which works out the final row size.
  if (png_get_rowbytes(png, info) != static_cast<size_t>(w) * image.channels) {
    png_destroy_read_struct(&png, &info, nullptr);
    return Fail(error, path, "unsupported PNG pixel layout");
  }
  image.width = static_cast<int>(w);
  image.height = static_cast<int>(h);
  image.pixels.resize(static_cast<size_t>(w) * h * image.channels);
  rows.resize(h);
  // The pointers lead straight into image.pixels, which must not be resized between here and the
  // end of the read.
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = image.pixels.data() + static_cast<size_t>(y) * w * image.channels;
  // Switched on for the pixel data alone, so that harmless oddities in the chunks before and after
  // it do not refuse the file.
  pngError.warningsAreErrors = true;
  png_read_image(png, rows.data());
  pngError.warningsAreErrors = false;
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// ---- JPEG ------------------------------------------------------------------
struct JpegError {
  // Has to stay the first member: libjpeg hands back a pointer to the manager, and JpegErrorExit
  // casts it to the whole JpegError to reach jump and message.
  jpeg_error_mgr manager;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg does not expect error_exit to return. The text is formatted before the jump, because the
// setjmp branch destroys the decoder.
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
  // Level -1 marks a warning, and levels from 0 up are trace output.
  if (level >= 0) return;  // trace messages
  const int code = info->err->msg_code;
  if (code == JWRN_ADOBE_XFORM || code == JWRN_JFIF_MAJOR) return;
  JpegErrorExit(info);
}

// The Orientation tag (0x0112) of the first image directory of an EXIF
// block ("Exif\0\0" and a TIFF header), read only as far as that tag.  A
// block that is missing, damaged or points outside itself gives 1 (upright).
int ExifOrientation(const uint8_t* data, size_t size) {
  // Six bytes of signature and the eight of the TIFF header have to be there, so the fixed offsets
  // 0 to 7 below can be read without further tests.
  if (size < 6 + 8 || std::memcmp(data, "Exif\0\0", 6) != 0) return 1;
  const uint8_t* tiff = data + 6;
  const size_t n = size - 6;
  bool big;
  if (tiff[0] == 'M' && tiff[1] == 'M') big = true;
  else if (tiff[0] == 'I' && tiff[1] == 'I') big = false;
  else return 1;
  // Both readers take offsets from the start of the TIFF header and do not check them; each use
  // below is preceded by a test against n. The bytes 2A 00 read as 42 when little-endian.
  auto u16 = [&](size_t at) -> uint32_t {
    return big ? (uint32_t(tiff[at]) << 8) | tiff[at + 1] : (uint32_t(tiff[at + 1]) << 8) | tiff[at];
  };
  auto u32 = [&](size_t at) -> uint32_t {
    return big ? (u16(at) << 16) | u16(at + 2) : (u16(at + 2) << 16) | u16(at);
  };
  if (u16(2) != 42) return 1;
  const uint32_t directory = u32(4);
  // The directory cannot start inside the 8-byte header, and its 2-byte entry count has to lie
  // within the block.
  if (directory < 8 || directory > n - 2) return 1;
  const uint32_t count = u16(directory);
  for (uint32_t i = 0; i < count; ++i) {
    // Entries are 12 bytes each and follow the 2-byte count. With the directory at 8, the first
    // entry starts at 10 and its value at 18. The count is not trusted: each entry is tested
    // against the end of the block before it is read.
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
  // APP1 also carries other data, such as XMP, so the signature is compared and the first EXIF
  // block decides.
  for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next)
    if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0)
      return ExifOrientation(m->data, m->data_length);
  return 1;
}

bool LoadJpeg(FILE* f, const std::string& path, Image& image, std::string& error) {
  jpeg_decompress_struct info;
  JpegError jerr;
  info.err = jpeg_std_error(&jerr.manager);
  jerr.manager.error_exit = JpegErrorExit;
  jerr.manager.emit_message = JpegMessage;
  jerr.message[0] = 0;
  // Set before jpeg_create_decompress, because any libjpeg call from there on may end in
  // JpegErrorExit.
  if (setjmp(jerr.jump)) {
    jpeg_destroy_decompress(&info);
    return Fail(error, path, std::string("not a readable JPEG file (") + jerr.message + ")");
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, f);
  // Markers are kept only if this is asked for before jpeg_read_header; JpegOrientation and the
  // ICC reader below look through the saved list.
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);  // ICC profiles, in pieces
  jpeg_read_header(&info, TRUE);
  JOCTET* profile = nullptr;
  unsigned int profileLength = 0;
  if (jpeg_read_icc_profile(&info, &profile, &profileLength) && profile) {
    image.profile.assign(profile, profile + profileLength);
    // jpeg_read_icc_profile puts the pieces together in memory from malloc, which the caller has
    // to free.
    std::free(profile);
  }
  // Taken now, while the saved markers exist; destroying the decoder frees them.
  const int orientation = JpegOrientation(info);
  // Unit 1 is dots per inch and 2 dots per centimetre; 0 states only a pixel shape and is ignored.
  // For example, 118 per centimetre is 299.72 per inch, stored as 300.
  if (info.saw_JFIF_marker && info.density_unit == 1) StateResolution(image, info.X_density, info.Y_density);
  if (info.saw_JFIF_marker && info.density_unit == 2)
    StateResolution(image, info.X_density * 2.54, info.Y_density * 2.54);
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  // libjpeg converts YCCK to CMYK but not to RGB, so both four-channel kinds are read as CMYK.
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
  // libjpeg advances output_scanline with each row it delivers, so the loop needs no counter of
  // its own.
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
  // Comes after the decoder is destroyed and works on the stored pixels, whatever their number of
  // channels.
  Orient(image, orientation);
  return true;
}

// ---- TIFF ------------------------------------------------------------------
// libtiff reads through the stream, which may be a file or memory.
tsize_t TiffRead(thandle_t h, tdata_t data, tsize_t n) { return tsize_t(std::fread(data, 1, size_t(n), static_cast<FILE*>(h))); }
// The file is opened for reading only; libtiff still wants the full set of functions.
tsize_t TiffWrite(thandle_t, tdata_t, tsize_t) { return 0; }
toff_t TiffSeek(thandle_t h, toff_t offset, int whence) {
  FILE* f = static_cast<FILE*>(h);
  if (fseeko(f, off_t(offset), whence) != 0) return toff_t(-1);
  return toff_t(ftello(f));
}
// Leaves the stream open, because the File that owns it closes it later.
int TiffClose(thandle_t) { return 0; }
// Restores the position, since libtiff does not expect a question about the size to move it.
toff_t TiffSize(thandle_t h) {
  FILE* f = static_cast<FILE*>(h);
  const off_t here = ftello(f);
  fseeko(f, 0, SEEK_END);
  const off_t end = ftello(f);
  fseeko(f, here, SEEK_SET);
  return toff_t(end);
}
// Returning 0 says that the file cannot be mapped, so the data comes through TiffRead.
int TiffMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void TiffUnmap(thandle_t, tdata_t, toff_t) {}

// The first error libtiff reports; its warnings (unknown tags and the like)
// leave the pixels intact.
int TiffError(TIFF*, void* user, const char* module, const char* format, va_list args) {
  std::string& message = *static_cast<std::string*>(user);
  // Later errors usually follow from the first, so that one is kept. Returning 1 tells libtiff
  // that the message is dealt with, and it then calls no global handler.
  if (!message.empty()) return 1;
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  message = std::string(module ? module : "") + (module ? ": " : "") + text;
  return 1;
}
int TiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
  void operator()(TIFF* t) const {
    if (t) TIFFClose(t);
  }
};

// One directory of an open TIFF: CMYK kept as ink (8 or 16 bits, in strips),
// everything else through libtiff's RGBA reader, gray kept gray.
bool LoadTiffPage(TIFF* tif, const std::string& path, Image& image, std::string& message, std::string& error) {
  uint32_t w = 0, h = 0;
  // These starting values hold when a tag is missing and libtiff has no default for it.
  uint16_t spp = 1, bps = 1, photometric = PHOTOMETRIC_MINISBLACK, planar = PLANARCONFIG_CONTIG, inkset = INKSET_CMYK;
  uint16_t extra = 0;
  uint16_t* extraTypes = nullptr;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra, &extraTypes);
  TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkset);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  if (!CheckSize(w, h, path, error)) return false;
  float xRes = 0, yRes = 0;
  uint16_t unit = RESUNIT_INCH;
  TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xRes) && TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yRes)) {
    // With a unit other than inch or centimetre the numbers are only a ratio, and no resolution is
    // stored.
    if (unit == RESUNIT_INCH) StateResolution(image, xRes, yRes);
    else if (unit == RESUNIT_CENTIMETER) StateResolution(image, xRes * 2.54, yRes * 2.54);
  }
  uint32_t profileLength = 0;
  const uint8_t* profile = nullptr;
  if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &profileLength, &profile) && profile && profileLength > 0)
    image.profile.assign(profile, profile + profileLength);
  image.width = int(w);
  image.height = int(h);
  const auto failed = [&](const char* what) {
    return Fail(error, path, std::string("not a readable TIFF file (") + (message.empty() ? what : message.c_str()) + ")");
  };
  // Extra samples, such as alpha, are not counted: five samples with one extra still make CMYK.
  // Other ink sets fall through to the RGBA reader.
  if (photometric == PHOTOMETRIC_SEPARATED && inkset == INKSET_CMYK && spp - extra == 4 && (bps == 8 || bps == 16)) {
    if (TIFFIsTiled(tif)) return Fail(error, path, "a tiled CMYK TIFF is not supported (strips expected)");
    image.kind = PixelKind::Cmyk;
    image.channels = 4;
    image.pixels.resize(size_t(w) * h * 4);
    std::vector<uint8_t> line(size_t(TIFFScanlineSize(tif)));
    const size_t bytes = bps / 8;
    const bool contig = planar == PLANARCONFIG_CONTIG;
    // Compressed strips are read in order: plane after plane, if separate.
    for (int s = 0; s < (contig ? 1 : 4); ++s)
      for (uint32_t y = 0; y < h; ++y) {
        if (TIFFReadScanline(tif, line.data(), y, uint16_t(s)) < 0) return failed("a row cannot be read");
        for (uint32_t x = 0; x < w; ++x)
          for (int c = contig ? 0 : s; c < (contig ? 4 : s + 1); ++c) {
            // The most significant byte of a sample, in the machine's order.
            const size_t at = (contig ? size_t(x) * spp + c : x) * bytes;
            // An example for interleaved 16-bit data with 5 samples per pixel: pixel 2, ink 1 is
            // at byte (2 * 5 + 1) * 2 = 22, which is 16-bit sample 11, and 0xABCD is kept as 0xAB.
            // Stepping by spp passes over the extra samples. In separate planes a line holds one
            // ink, so x alone gives the place.
            const uint8_t v = bytes == 2 ? uint8_t(reinterpret_cast<const uint16_t*>(line.data())[at / 2] >> 8) : line[at];
            image.pixels[(size_t(y) * w + x) * 4 + c] = v;
          }
      }
    return true;
  }
  const bool gray = (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) && spp - extra == 1;
  // The RGBA reader delivers one 32-bit word per pixel, whatever the file's own layout.
  std::vector<uint32_t> raster(size_t(w) * h);
  // The final 0 tells libtiff to carry on after a decoding error, so success here does not prove
  // that the pixels are whole. The error is recorded in message, and LoadTiff refuses the file for
  // it at the end.
  if (!TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0)) return failed("cannot decode");
  image.kind = gray ? PixelKind::Gray : PixelKind::Rgb;
  image.channels = gray ? 1 : 3;
  image.pixels.resize(size_t(w) * h * image.channels);
  for (size_t i = 0; i < raster.size(); ++i) {
    // Premultiplied by alpha: over white paper, what is not covered shows white.
    const uint32_t p = raster[i];
    // With alpha 128 and a premultiplied red of 64, paper is 127 and the result is 191. A fully
    // opaque pixel adds 0.
    const int paper = 255 - int(TIFFGetA(p));
    const uint8_t rgb[3] = {uint8_t(TIFFGetR(p) + paper), uint8_t(TIFFGetG(p) + paper), uint8_t(TIFFGetB(p) + paper)};
    // Copies one byte for gray and three for colour; the RGBA reader returns gray with its three
    // colours equal, so the first is enough.
    std::memcpy(&image.pixels[i * image.channels], rgb, size_t(image.channels));
  }
  return true;
}

// Every full-resolution image of a TIFF; reduced ones (thumbnails) are
// passed over.
bool LoadTiff(FILE* f, const std::string& path, std::vector<Image>& pages, std::string& error) {
  // Declared before tif and so destroyed after it: the error handler keeps a pointer to this
  // string until the file is closed.
  std::string message;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, TiffError, &message);
  TIFFOpenOptionsSetWarningHandlerExtR(options, TiffWarning, nullptr);
  // Caps a single allocation inside libtiff at four bytes per permitted pixel, so a damaged tag
  // cannot demand more.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(kMaxImagePixels) * 4);
  std::unique_ptr<TIFF, TiffCloser> tif(TIFFClientOpenExt(path.c_str(), "rm", f, TiffRead, TiffWrite, TiffSeek, TiffClose,
                                                          TiffSize, TiffMap, TiffUnmap, options));
  TIFFOpenOptionsFree(options);
  if (!tif) return Fail(error, path, "not a readable TIFF file (" + message + ")");
  do {
    uint32_t kind = 0;
    // In a do-while loop, continue goes to the condition, so the next directory is still read. A
    // file without this tag counts as full size.
    if (TIFFGetField(tif.get(), TIFFTAG_SUBFILETYPE, &kind) && (kind & FILETYPE_REDUCEDIMAGE)) continue;
    const std::string name = pages.empty() ? path : path + " (page " + std::to_string(pages.size() + 1) + ")";
    Image image;
    if (!LoadTiffPage(tif.get(), name, image, message, error)) return false;
    pages.push_back(std::move(image));
  } while (TIFFReadDirectory(tif.get()));
  // Catches the errors that did not stop the loop: pixels decoded only in part, and a damaged
  // directory that made TIFFReadDirectory end early.
  if (!message.empty()) return Fail(error, path, "not a readable TIFF file (" + message + ")");
  if (pages.empty()) return Fail(error, path, "the TIFF file holds no full-size image");
  return true;
}

// Standard input may be a pipe, which cannot seek back over the bytes that
// tell the format: it is read whole and decoded from memory.
bool LoadStandardInput(const LoadSettings& settings, std::vector<Image>& pages, std::string& error) {
  const std::string name = "standard input";
  // Without this the program would sit waiting for keyboard input that is not an image.
  if (isatty(STDIN_FILENO)) return Fail(error, name, "is a terminal, not an image (redirect a file or a pipe to it)");
  std::vector<char> bytes;
  char buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  if (std::ferror(stdin)) return Fail(error, name, std::string("cannot read (") + std::strerror(errno) + ")");
  if (bytes.empty()) return Fail(error, name, "file is empty");
  // fmemopen reads from bytes without a copy. The stream is declared after the vector and so
  // closes before the memory is freed. An empty input is refused above, since a buffer of size 0
  // cannot be relied on to open.
  File f(fmemopen(bytes.data(), bytes.size(), "rb"));
  if (!f) return Fail(error, name, std::string("cannot read (") + std::strerror(errno) + ")");
  return LoadPagesStream(f.get(), name, settings, pages, error);
}

// One image, as a page.
bool Single(bool loaded, Image& image, std::vector<Image>& pages) {
  // The decoder call is the first argument and fills image, which is passed by reference, before
  // this body runs. A failed load adds no page.
  if (loaded) pages.push_back(std::move(image));
  return loaded;
}

}  // namespace

// Turns and mirrors the stored pixels to the upright picture an EXIF
// orientation (2..8) describes: 2 mirrored, 3 turned half round, 4 flipped,
// 5 transposed, 6 to be turned clockwise, 7 transversed, 8 to be turned
// anticlockwise.  Each upright pixel (x, y) comes from the stored pixel
// start + x * perX + y * perY.
void Orient(Image& image, int orientation) {
  // Orientation 1 is already upright, and an unknown value is treated the same way.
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
  // An example: 3 x 2 pixels numbered 0 1 2 / 3 4 5 with orientation 6 start at (0, 1), which is
  // pixel 3. A step right goes up one stored row (-3) and a step down goes one stored column on
  // (+1), giving 3 0 / 4 1 / 5 2.
  const Walk& w = walks[orientation];
  const bool turned = orientation >= 5;
  const int width = turned ? sh : sw, height = turned ? sw : sh;
  // Turns the step in stored x and y into a distance in bytes. It is signed because several
  // orientations walk backwards through the rows or columns.
  const ptrdiff_t stepX = (ptrdiff_t{w.perXy} * sw + w.perXx) * ch;
  const ptrdiff_t stepY = (ptrdiff_t{w.perYy} * sw + w.perYx) * ch;
  std::vector<uint8_t> out(image.pixels.size());
  const uint8_t* row = image.pixels.data() + (ptrdiff_t{w.startY} * sw + w.startX) * ch;
  uint8_t* to = out.data();
  for (int y = 0; y < height; ++y, row += stepY) {
    const uint8_t* from = row;
    for (int x = 0; x < width; ++x, from += stepX, to += ch) std::memcpy(to, from, ch);
  }
  // The size changes only together with the pixels. The turned picture needs its own buffer, since
  // writing in place would overwrite pixels not yet read.
  image.pixels.swap(out);
  image.width = width;
  image.height = height;
}

bool LoadPages(const std::string& path, const LoadSettings& settings, std::vector<Image>& pages, std::string& error) {
  if (path == "-") return LoadStandardInput(settings, pages, error);
  // The stream stays open until LoadPagesStream returns, since the decoders read from it directly.
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) return Fail(error, path, std::string("cannot open (") + std::strerror(errno) + ")");
  return LoadPagesStream(f.get(), path, settings, pages, error);
}

namespace {

// Every page of a file, numbered from 1.
bool LoadEveryPage(FILE* f, const std::string& path, const LoadSettings& settings, std::vector<Image>& pages,
                   std::string& error) {
  unsigned char magic[8] = {0};
  const size_t n = std::fread(magic, 1, sizeof magic, f);
  // Goes back to the start because the decoders, apart from the PNM ones, read the signature
  // themselves. The stream therefore has to be seekable.
  std::rewind(f);
  pages.clear();
  Image image;
  // Each test looks at n first, so a file shorter than a signature is not matched on the zeros
  // that fill the rest of magic.
  if (n >= 8 && png_sig_cmp(magic, 0, 8) == 0) return Single(LoadPng(f, path, image, error), image, pages);
  if (n >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF)
    return Single(LoadJpeg(f, path, image, error), image, pages);
  if (n >= 2 && magic[0] == 'P' && magic[1] >= '1' && magic[1] <= '7') {
    // Passes over the magic, which LoadPnmStream expects to be consumed already.
    std::fseek(f, 2, SEEK_SET);
    return LoadPnmStream(f, static_cast<char>(magic[1]), path, pages, error);
  }
  if (n >= 4 && (std::memcmp(magic, "II*\0", 4) == 0 || std::memcmp(magic, "MM\0*", 4) == 0 ||
                 std::memcmp(magic, "II+\0", 4) == 0 || std::memcmp(magic, "MM\0+", 4) == 0))
    return LoadTiff(f, path, pages, error);
  const bool pdf = n >= 5 && std::memcmp(magic, "%PDF-", 5) == 0, postscript = n >= 2 && std::memcmp(magic, "%!", 2) == 0;
  if (pdf || postscript) {
    const char* kind = pdf ? "PDF" : "PostScript";
    if (!settings.renderDocuments) return Fail(error, path, std::string(kind) + " documents are not rendered here");
    return RenderDocument(f, path, kind, settings, pages, error);
  }
  // An empty file fails every test above and so gets here, where it has its own message.
  if (n == 0) return Fail(error, path, "file is empty");
  return Fail(error, path, "unknown image format (PNG, JPEG, TIFF, PNM/PAM, PDF or PostScript expected)");
}

}  // namespace

bool LoadPagesStream(FILE* f, const std::string& path, const LoadSettings& settings, std::vector<Image>& pages,
                     std::string& error) {
  if (!LoadEveryPage(f, path, settings, pages, error)) return false;
  std::vector<Image> wanted;
  for (size_t i = 0; i < pages.size(); ++i) {
    Image& page = pages[i];
    // Done for every page before the range is tested, so pages outside the range are converted
    // too.
    ConvertToSrgb(page);
    // A page that already carries a number other than 1 keeps it; the rest are counted by
    // position, so the third gets 3.
    if (page.page == 1 && i > 0) page.page = int(i) + 1;  // numbered by their order in the file
    // A lastPage of 0 means no upper end. A range of 2 to 3 on five pages keeps the second and
    // third, still numbered 2 and 3.
    if (page.page >= settings.firstPage && (settings.lastPage == 0 || page.page <= settings.lastPage))
      wanted.push_back(std::move(page));
  }
  // Nothing has been moved out of pages in this case, and its size is the count given in the
  // message.
  if (wanted.empty()) {
    const std::string first = std::to_string(settings.firstPage), last = std::to_string(settings.lastPage);
    return Fail(error, path, "has " + std::to_string(pages.size()) + (pages.size() == 1 ? " page" : " pages") + ", not " +
                                 (settings.lastPage == settings.firstPage ? "page " + first
                                  : settings.lastPage                     ? "pages " + first + " to " + last
                                                                          : "page " + first + " or any after it"));
  }
  pages.swap(wanted);
  return true;
}

namespace {

// png_error does not return: it jumps to the setjmp branch in WritePng, so a failed write ends the
// encoding at once.
void PngWrite(png_structp png, png_bytep data, png_size_t bytes) {
  if (!static_cast<OutputFile*>(png_get_io_ptr(png))->Write(data, bytes)) png_error(png, "write failed");
}
// Nothing to do for each flush, as WritePng ends with Finish; a function is passed so that libpng
// does not use its own, which expects a FILE*.
void PngFlush(png_structp) {}

}  // namespace

bool WritePng(const std::string& path, int width, int height, int channels, const uint8_t* pixels,
              std::string& error, Placement placement, double dpi) {
  OutputFile file(path, placement);
  // Finish supplies the reason why the file could not be opened.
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
  if (dpi > 0) {
    // PNG counts pixels per metre in whole numbers: 300 / 0.0254 = 11811.02 is stored as 11811,
    // which LoadPng turns back into 300. A dpi of 0 or less leaves the chunk out.
    const auto perMetre = png_uint_32(std::lround(dpi / 0.0254));
    png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
  }
  png_write_info(png, info);
  // Rows are expected without padding, width * channels bytes apart. The cast is needed only for
  // older signatures, as png_write_row does not change the row.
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
  // The bytes a row takes in the file, which may be fewer than rowBytes, the distance between rows
  // in memory; rowBytes must not be smaller.
  const size_t bytes = (static_cast<size_t>(width) + 7) / 8;
  std::vector<uint8_t> line(bytes);
  for (int y = 0; y < height && file.ok(); ++y) {
    std::memcpy(line.data(), rows + y * rowBytes, bytes);
    // Clears the unused low bits of the last byte, so that equal pictures give equal files
    // whatever the padding held. With a width of 10, two bits are used: 0xFF << 6, cut to a byte,
    // is 0xC0. The work is done on a copy because the caller's rows are const.
    if (width % 8) line[bytes - 1] &= static_cast<uint8_t>(0xFF << (8 - width % 8));
    file.Write(line.data(), bytes);
  }
  return file.Finish(error);
}

bool WritePgm(const std::string& path, int width, int height, int maxValue, const uint8_t* pixels,
              std::string& error, Placement placement) {
  OutputFile file(path, placement);
  file.Write("P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n" + std::to_string(maxValue) + "\n");
  // One byte per sample in rows without gaps, so maxValue has to stay at or below 255; above that
  // the format calls for two bytes. The samples are written as they are and are not compared with
  // maxValue.
  file.Write(pixels, static_cast<size_t>(width) * height);
  return file.Finish(error);
}

}  // namespace cli
