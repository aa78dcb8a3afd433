/*
 * Runs programs for the CUPS tests and turns their files into plain arrays the tests can compare.
 * RunFilter builds a quoted shell command, redirects its streams and returns status, messages and
 * output path; ReadTiff unpacks that output to one byte per dot, which Coverage averages. Other
 * helpers build raster headers, render PDFs through Ghostscript, and read or write rasters and
 * single-plane images. The readers empty their result first and return false on failure, so pages
 * read before the failure may still be in it.
 */
#include "cups_fixture.h"

#include <cups/raster.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

// Builds with the leak checker: libcups 2.4's cupsParseOptions loses the
// first block cupsAddOption allocates when a string holds several options.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  // Hides only leaks with a matching function in their allocation stack; others are still
  // reported.
  return "leak:cupsAddOption\n";
}

namespace cups_test {

TempDir::TempDir(const std::string& name) {
  // The process number keeps test processes running side by side apart. Within one process the
  // name alone must be unique, because the next step deletes whatever is there.
  path_ = fs::path(kBinaryDir) / "tests-cups" / (name + "-" + std::to_string(getpid()));
  fs::remove_all(path_);
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // The overload with an error code does not throw for a file that cannot be removed, which would
  // end the program from a destructor.
  fs::remove_all(path_, ec);
}

cups_page_header2_t RasterHeader(unsigned width, unsigned height, cups_cspace_t space, unsigned bitsPerColor,
                                 unsigned dpi) {
  cups_page_header2_t h;
  // The fields not set below must read as zero, since the whole header is written to the file.
  std::memset(&h, 0, sizeof h);
  const bool one = space == CUPS_CSPACE_W || space == CUPS_CSPACE_SW || space == CUPS_CSPACE_K;
  const unsigned colours = space == CUPS_CSPACE_CMYK ? 4 : one ? 1 : 3;
  h.HWResolution[0] = h.HWResolution[1] = dpi;
  // Page size is in points of 1/72 inch, rounded down: 240 dots at 300 dpi give 57.
  h.PageSize[0] = width * 72 / dpi;
  h.PageSize[1] = height * 72 / dpi;
  h.cupsWidth = width;
  h.cupsHeight = height;
  h.cupsColorSpace = space;
  h.cupsColorOrder = CUPS_ORDER_CHUNKED;
  h.cupsBitsPerColor = bitsPerColor;
  h.cupsBitsPerPixel = bitsPerColor * colours;
  // Rounds up to whole bytes: 240 dots of 24 bits take 720 bytes, and 10 dots of 1 bit take 2.
  h.cupsBytesPerLine = (width * h.cupsBitsPerPixel + 7) / 8;
  h.cupsNumColors = colours;
  return h;
}

int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  // Gives -1 when the command was ended by a signal or could not be started, so that neither looks
  // like an exit status.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that cannot be opened reads as an empty string. The cancel test relies on this when it
// polls a log that the child may not have created yet.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

int Count(const std::string& text, const std::string& word) {
  int n = 0;
  // Moves on by one character after a match, so overlapping matches count too: "aa" occurs twice
  // in "aaa".
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

std::string Quote(const std::string& word) {
  std::string out = "'";
  // A quote cannot be escaped inside single quotes, so it closes them, adds an escaped quote and
  // opens them again: it's becomes 'it'\''s'.
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

bool Render(const std::string& pdf, const fs::path& out, const std::string& device, int dpi, int space, int first,
            int last, int bitsPerColor) {
  const std::string command = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=" + device + " -r" + std::to_string(dpi) +
                              " -dcupsColorSpace=" + std::to_string(space) +
                              " -dcupsBitsPerColor=" + std::to_string(bitsPerColor) +
                              " -dFirstPage=" + std::to_string(first) + " -dLastPage=" + std::to_string(last) +
                              " -sOutputFile=" + Quote(out.string()) + " " + Quote(pdf) + " >/dev/null 2>&1";
  // The size is read only after Ghostscript succeeds, and an empty file counts as a failure.
  return Shell(command) == 0 && fs::file_size(out) > 0;
}

FilterRun RunFilter(const fs::path& raster, const std::string& options, const fs::path& out,
                    const std::string& environment) {
  FilterRun run;
  run.output = out;
  const fs::path messages = out.string() + ".log";
  // The environment text goes in unquoted so that the shell takes it as assignments before the
  // command. The options are quoted into a single argument, as CUPS passes them to a filter.
  run.status = Shell(environment + " " + Quote(kFilter) + " 7 tester title 1 " + Quote(options) + " < " +
                     Quote(raster.string()) + " > " + Quote(out.string()) + " 2> " + Quote(messages.string()));
  run.messages = Slurp(messages);
  return run;
}

double TiffPage::Coverage(int sample) const {
  const auto& v = levels[sample];
  // Guards the division below. Otherwise the result is the mean level over the maximum: levels 0,
  // 1, 2, 3 with maximum 3 give 6/12 = 0.5.
  if (v.empty() || maxValue <= 0) return 0;
  uint64_t sum = 0;
  for (uint8_t l : v) sum += l;
  return double(sum) / (double(v.size()) * maxValue);
}

bool ReadTiff(const fs::path& path, std::vector<TiffPage>& pages, std::string& error) {
  pages.clear();
  TIFFSetWarningHandler(nullptr);
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) return error = "libtiff cannot open " + path.string(), false;
  do {
    TiffPage p;
    // libtiff stores these tags through pointers to 16-bit values, so they are read into variables
    // of that type and copied to the page afterwards.
    uint16_t bits = 0, samples = 0, photometric = 0, planar = 0, maxValue = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &p.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &p.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_MAXSAMPLEVALUE, &maxValue);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &p.xRes);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &p.yRes);
    p.bits = bits, p.samples = samples, p.photometric = photometric, p.maxValue = maxValue;
    char* names = nullptr;
    if (TIFFGetField(tif, TIFFTAG_INKNAMES, &names) && names) {
      for (int i = 0; i < samples; ++i) {
        p.inks.emplace_back(names);
        // The ink names lie one after another in one block, each ended by a zero byte, so the next
        // begins one past the end of this one.
        names += p.inks.back().size() + 1;
      }
    }
    // The sample number passed to TIFFReadScanline selects a plane only when the planes are stored
    // separately.
    if (samples > 1 && planar != PLANARCONFIG_SEPARATE) return TIFFClose(tif), error = "planes are not separate", false;
    std::vector<uint8_t> row(TIFFScanlineSize(tif));
    for (int s = 0; s < samples; ++s) {
      std::vector<uint8_t> levels(size_t(p.width) * p.height);
      for (uint32_t y = 0; y < p.height; ++y) {
        if (TIFFReadScanline(tif, row.data(), y, uint16_t(s)) < 0)
          return TIFFClose(tif), error = "row " + std::to_string(y) + " unreadable", false;
        for (uint32_t x = 0; x < p.width; ++x) {
          const size_t bit = size_t(x) * bits;
          // Samples are packed from the high bit down. With 2 bits, x = 5 starts at bit 10, so
          // byte 1 is shifted right by 8 - 2 - 2 = 4 and masked with 3. This needs a sample size
          // that divides 8, so that none crosses a byte.
          levels[size_t(y) * p.width + x] = uint8_t((row[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1));
        }
      }
      p.levels.push_back(std::move(levels));
    }
    pages.push_back(std::move(p));
  } while (TIFFReadDirectory(tif));
  TIFFClose(tif);
  return true;
}

bool ReadRaster(const fs::path& path, std::vector<RasterPage>& pages) {
  pages.clear();
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  cups_raster_t* r = cupsRasterOpen(fd, CUPS_RASTER_READ);
  cups_page_header2_t h;
  bool ok = r != nullptr;
  // Ends at the end of the stream and also at a header that cannot be read, so the number of pages
  // is worth checking as well as the result.
  while (ok && cupsRasterReadHeader2(r, &h)) {
    RasterPage p;
    p.width = h.cupsWidth, p.height = h.cupsHeight, p.xRes = h.HWResolution[0], p.yRes = h.HWResolution[1];
    p.colorSpace = h.cupsColorSpace, p.bitsPerColor = h.cupsBitsPerColor;
    // 24 bits per pixel at 8 per colour give 3. The lower bound of 1 avoids dividing by zero on a
    // header without a depth.
    p.colours = h.cupsBitsPerPixel / std::max(1u, h.cupsBitsPerColor);
    p.pixels.resize(size_t(h.cupsBytesPerLine) * h.cupsHeight);
    ok = cupsRasterReadPixels(r, p.pixels.data(), unsigned(p.pixels.size())) == p.pixels.size();
    pages.push_back(std::move(p));
  }
  if (r) cupsRasterClose(r);
  close(fd);
  return ok;
}

bool WritePam(const RasterPage& page, const fs::path& path) {
  if (page.bitsPerColor != 8) return false;
  const char* tuple = page.colours == 3 ? "RGB" : page.colours == 4 ? "CMYK" : "GRAYSCALE";
  std::ofstream out(path, std::ios::binary);
  out << "P7\nWIDTH " << page.width << "\nHEIGHT " << page.height << "\nDEPTH " << page.colours
      << "\nMAXVAL 255\nTUPLTYPE " << tuple << "\nENDHDR\n";
  if (page.colorSpace == CUPS_CSPACE_K) {  // black: 0 is white
    std::vector<uint8_t> inverted(page.pixels);
    // PAM grayscale has 255 as white, so black ink 0 becomes 255.
    for (auto& v : inverted) v = uint8_t(255 - v);
    out.write(reinterpret_cast<const char*>(inverted.data()), std::streamsize(inverted.size()));
  } else {
    out.write(reinterpret_cast<const char*>(page.pixels.data()), std::streamsize(page.pixels.size()));
  }
  return bool(out);
}

bool ReadPlaneFiles(const fs::path& dir, std::vector<PlaneFile>& planes) {
  planes.clear();
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("dye", 0) == 0 && (e.path().extension() == ".pbm" || e.path().extension() == ".pgm"))
      files.push_back(e.path());
  }
  // Sorts as text, which follows the dye numbers as long as they have one digit; dye10 would come
  // before dye2.
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    PlaneFile plane;
    const std::string name = file.stem().string();  // dyeN-KIND
    const std::string kind = name.substr(name.find('-') + 1);
    // Light cyan and light magenta become lower-case letters, so they stay distinct from C and M.
    plane.kind = kind == "LC" ? "c" : kind == "LM" ? "m" : kind;
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int maxValue = 1;
    in >> magic >> plane.width >> plane.height;
    if (magic == "P5") in >> maxValue;
    // Takes exactly one separator. Skipping white space here could swallow pixel bytes that happen
    // to look like it.
    in.get();
    plane.levels.resize(size_t(plane.width) * plane.height);
    if (magic == "P4") {
      // Each P4 row is padded to whole bytes, so a width of 10 takes 2 bytes.
      const size_t rowBytes = (size_t(plane.width) + 7) / 8;
      std::vector<uint8_t> row(rowBytes);
      for (int y = 0; y < plane.height; ++y) {
        in.read(reinterpret_cast<char*>(row.data()), std::streamsize(rowBytes));
        for (int x = 0; x < plane.width; ++x)
          plane.levels[size_t(y) * plane.width + x] = (row[x / 8] >> (7 - x % 8)) & 1;
      }
    } else {
      // Gray shows ink dark: value = maxval - level.
      in.read(reinterpret_cast<char*>(plane.levels.data()), std::streamsize(plane.levels.size()));
      for (auto& v : plane.levels) v = uint8_t(maxValue - v);
    }
    // A file too short for its stated size leaves the stream failed, and the plane is not added.
    if (!in) return false;
    planes.push_back(std::move(plane));
  }
  return !planes.empty();
}

}  // namespace cups_test
