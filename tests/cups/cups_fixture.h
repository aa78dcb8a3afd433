// What the CUPS driver tests share: running programs, rendering real pages
// with Ghostscript, reading the filter's TIFF back with libtiff and raster
// pages with libcups.
#pragma once

#include <cups/raster.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace cups_test {

namespace fs = std::filesystem;

const std::string kBinaryDir = TARVISK_BINARY_DIR;
const std::string kSourceDir = TARVISK_SOURCE_DIR;
const std::string kFilter = kBinaryDir + "/filter/rastertotarvisk";
const std::string kProgram = kBinaryDir + "/cli/tarvisk";
// Real documents nobody in this project made.
const std::string kColourGuide = "/usr/share/doc/ghostscript/GS9_Color_Management.pdf";  // ghostscript-doc, 42 pages
const std::string kCupsTestPage = "/usr/share/cups/data/default-testpage.pdf";           // cups-filters
const std::string kCupsBanner = "/usr/share/cups/data/testprint";                        // cups-filters

// A fresh directory under the build tree, removed when the object goes.
class TempDir {
 public:
  explicit TempDir(const std::string& name);
  ~TempDir();
  fs::path operator/(const std::string& name) const { return path_ / name; }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A chunky page header as a raster writer makes it.
cups_page_header2_t RasterHeader(unsigned width, unsigned height, cups_cspace_t space = CUPS_CSPACE_RGB,
                                 unsigned bitsPerColor = 8, unsigned dpi = 300);

// Runs a shell command; returns its exit status (-1 when it did not exit).
int Shell(const std::string& command);
std::string Slurp(const fs::path& path);
// How often word occurs in text.
int Count(const std::string& text, const std::string& word);
// Quotes a word for the shell.
std::string Quote(const std::string& word);

// Renders pages first..last of a PDF with Ghostscript.  device is "cups" or
// "pwgraster"; space the cupsColorSpace code (1 RGB, 6 CMYK, 18 SW, 19 sRGB ...).
bool Render(const std::string& pdf, const fs::path& out, const std::string& device, int dpi, int space, int first,
            int last, int bitsPerColor = 8);

// The filter on a raster file: output, messages and exit status.
struct FilterRun {
  int status = -1;
  std::string messages;  // standard error
  fs::path output;       // standard output
};
FilterRun RunFilter(const fs::path& raster, const std::string& options, const fs::path& out,
                    const std::string& environment = "");

// One page of the TIFF the filter writes, every sample unpacked.
struct TiffPage {
  uint32_t width = 0, height = 0;
  int bits = 0, samples = 0, photometric = 0, maxValue = 0;
  float xRes = 0, yRes = 0;
  std::vector<std::string> inks;             // ink names (six dyes), else empty
  std::vector<std::vector<uint8_t>> levels;  // per sample: width x height levels (0 no ink)
  double Coverage(int sample) const;         // mean level / top level
};
// Reads every directory; false (with the reason) when libtiff refuses the file.
bool ReadTiff(const fs::path& path, std::vector<TiffPage>& pages, std::string& error);

// One raster page read back through libcups.
struct RasterPage {
  unsigned width = 0, height = 0, xRes = 0, yRes = 0, colorSpace = 0, bitsPerColor = 0, colours = 0;
  std::vector<uint8_t> pixels;  // chunky, height x bytesPerLine
};
bool ReadRaster(const fs::path& path, std::vector<RasterPage>& pages);
// Writes an 8-bit page as PAM (RGB, GRAYSCALE or CMYK), as `tarvisk print` reads it.
bool WritePam(const RasterPage& page, const fs::path& path);

// The level planes of `tarvisk print`'s dyeN-*.pbm / .pgm files in out, in dye order.
struct PlaneFile {
  std::string kind;  // "K", "C", "M", "Y", "c", "m"
  int width = 0, height = 0;
  std::vector<uint8_t> levels;
};
bool ReadPlaneFiles(const fs::path& dir, std::vector<PlaneFile>& planes);

}  // namespace cups_test
