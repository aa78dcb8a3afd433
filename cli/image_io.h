// Reading and writing the image files the tarvisk program works with.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "output_file.h"

namespace cli {

enum class PixelKind { Rgb, Gray, Cmyk, Palette };

struct Image {
  int width = 0;
  int height = 0;
  PixelKind kind = PixelKind::Rgb;
  int channels = 3;                 // 3 RGB, 1 gray or palette index, 4 CMYK
  std::vector<uint8_t> pixels;      // row-major, channels bytes per pixel
  std::vector<uint32_t> palette;    // Palette: 0xRRGGBB per index (256 entries)
  // The resolution the file states (PNG pHYs, JPEG JFIF density), rounded to
  // whole dots per inch; 0 when it states none.
  int fileXDpi = 0;
  int fileYDpi = 0;
  int page = 1;  // the page's number in its file, from 1
  // The ICC profile the file embeds (PNG iCCP, JPEG APP2, TIFF), until the
  // colours are brought to sRGB; then what became of them.
  std::vector<uint8_t> profile;
  std::string colorNote;
};

// How documents (PDF, PostScript) are turned into pages.
struct LoadSettings {
  int renderXDpi = 300, renderYDpi = 300;  // the pixels Ghostscript renders
  bool renderDocuments = true;             // false: documents are refused
  int firstPage = 1, lastPage = 0;          // the pages wanted (0: to the last)
};

// Loads the pages of an image file: PNG, JPEG, TIFF (every full-size page),
// PNM and PAM (PBM, PGM, PPM, plain or binary, any maxval, and every image
// of a stream of them), or a PDF or PostScript document rendered page by
// page with Ghostscript.  The format is told by the content, not the name.
// Only the pages from settings.firstPage to settings.lastPage are kept; a
// range that holds none of the file's pages is an error.
// A JPEG is turned and mirrored upright as its EXIF orientation says, and
// pixels with an embedded ICC profile are brought to sRGB (ConvertToSrgb).
// On failure returns false and explains why in error (naming the file).
// The path "-" reads standard input, whatever it is (a file or a pipe).
bool LoadPages(const std::string& path, const LoadSettings& settings, std::vector<Image>& pages, std::string& error);
// The same from an open stream; path only names it in messages.
bool LoadPagesStream(FILE* stream, const std::string& path, const LoadSettings& settings, std::vector<Image>& pages,
                     std::string& error);

// Turns and mirrors pixels as an EXIF orientation (2..8) says they must be
// to stand upright: 6 turns them clockwise, 8 anticlockwise.
void Orient(Image& image, int orientation);

// Renders a PDF or PostScript document (kind names it) with Ghostscript,
// run as a program in a private temporary directory with -dSAFER, into one
// RGB page per document page wanted by settings, at its render resolution.
bool RenderDocument(FILE* stream, const std::string& path, const char* kind, const LoadSettings& settings,
                    std::vector<Image>& pages, std::string& error);

// An sRGB PNG (it says so in an sRGB chunk) of gray or RGB pixels, with
// its resolution in a pHYs chunk when dpi is given.
bool WritePng(const std::string& path, int width, int height, int channels, const uint8_t* pixels,
              std::string& error, Placement placement = Placement::Direct, double dpi = 0);
// One bit per sample, rows of (width + 7) / 8 bytes, set bit = black.
bool WritePbm(const std::string& path, int width, int height, const uint8_t* rows, size_t rowBytes,
              std::string& error, Placement placement = Placement::Direct);
bool WritePgm(const std::string& path, int width, int height, int maxValue, const uint8_t* pixels,
              std::string& error, Placement placement = Placement::Direct);

// The largest image the program accepts in either direction.
constexpr int kMaxImageSide = 65535;
// And in all: a letter page at 1200 dpi is 135 million pixels.
constexpr uint64_t kMaxImagePixels = uint64_t{1} << 28;

}  // namespace cli
