/*
 * Builds a flat CMYK page in memory, prints it and turns the printed planes back into ink per dot.
 * Both print functions share one path: FlatColumn makes the input, Run parses the set-up's options
 * and runs the job, and Cut unpacks the bit planes with the ink table DensityOf picks. Planes
 * whose size differs from the input page are dropped, so a true return does not promise that a
 * given dye was found.
 */
#include "patch_page.h"

#include <algorithm>

#include "image_io.h"
#include "job.h"
#include "setup.h"

namespace htsearch {

namespace {

char DyeLetter(int32_t kind) {
  switch (kind) {
    case 0: return 'K';
    case 2: return 'C';
    case 4: return 'M';
    case 6: return 'Y';
    default: return '?';
  }
}

// Ink per dot position of rows [y0, y0 + rows) and columns [0, cols) of a
// printed plane.
Patch Cut(const cli::PlaneImage& plane, const std::vector<double>& density, int y0, int rows, int cols) {
  Patch p;
  p.rows = rows;
  p.cols = cols;
  p.v.resize(size_t(rows) * cols);
  const int top = plane.dye.levels > 0 ? plane.dye.levels - 1 : 1;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x) {
      int level = 0;
      for (int b = 0; b < plane.bitPlanes; ++b) {
        const uint8_t byte = plane.bits[size_t(b)][size_t(y0 + y) * plane.rowBytes + size_t(x / 8)];
        // Bit plane b carries bit b of the level, leftmost dot in the highest bit. Dot x = 10 is
        // byte 1, shift 5; ones in planes 0 and 1 give level 3.
        level |= ((byte >> (7 - x % 8)) & 1) << b;
      }
      // Bit planes can encode more levels than the dye has; the clamp keeps the table index in
      // range.
      level = std::min(level, top);
      p.v[size_t(y) * cols + x] = density.empty() ? double(level) / top : density[size_t(level)];
    }
  return p;
}

bool Run(const SetUp& setUp, const cli::Image& image, cli::JobResult& result, std::string& error) {
  std::vector<std::string> args = {"patches", "-o", "unused", "--resolution", "300x300", "--input-resolution",
                                   "300x300", "-q"};
  args.insert(args.end(), setUp.options.begin(), setUp.options.end());
  cli::Options options;
  if (!cli::ParseOptions(args, options, error)) return false;
  if (!options.inputFormatGiven) options.setup.config.inputFormat = NX_INPUT_KCMY;
  return cli::RunJob(image, options.setup, result, error);
}

cli::Image FlatColumn(const std::vector<int>& levels, int size, int rowsEach) {
  cli::Image image;
  image.width = size;
  image.height = int(levels.size()) * rowsEach;
  image.kind = cli::PixelKind::Cmyk;
  image.channels = 4;
  // The same value goes into all four channels. Three levels with size 64 and rowsEach 80 give a
  // 64 x 240 page.
  image.pixels.resize(size_t(image.width) * image.height * 4);
  for (size_t i = 0; i < levels.size(); ++i)
    std::fill_n(image.pixels.begin() + ptrdiff_t(i * size_t(rowsEach) * size * 4), size_t(rowsEach) * size * 4,
                uint8_t(levels[i]));
  return image;
}

std::vector<double> DensityOf(const SetUp& setUp, const cli::PlaneImage& plane) {
  const bool colour = plane.dye.kind != 0;
  // Cut indexes the table by level, so a table is used only when it has one entry per level. Black
  // and mismatched dyes get an empty one, meaning equal steps.
  if (colour && setUp.colourDensity.size() == size_t(plane.dye.levels)) return setUp.colourDensity;
  return {};
}

}  // namespace

// The pointer is into dyes and lasts only until that vector changes.
const DyePatches* PrintedPage::Find(char dye) const {
  for (const auto& d : dyes)
    if (d.dye == dye) return &d;
  return nullptr;
}

bool PrintPatches(const SetUp& setUp, const std::vector<int>& levels, int size, int lead, PrintedPage& page,
                  std::string& error) {
  cli::JobResult result;
  if (!Run(setUp, FlatColumn(levels, size, lead + size), result, error)) return false;
  // Cleared only after the job succeeds, so a failed run leaves the caller's page as it was.
  page.dyes.clear();
  for (const cli::PlaneImage& plane : result.planes) {
    if (plane.dotsPerRow != size || plane.rows != int(levels.size()) * (lead + size)) continue;  // not 300 dpi
    DyePatches d;
    d.dye = DyeLetter(plane.dye.kind);
    d.levels = plane.dye.levels;
    d.kernel = plane.kernel;
    const std::vector<double> density = DensityOf(setUp, plane);
    d.density = density;
    // Patches keep the order of levels, so callers can pair them by index. With size 256 and lead
    // 64, patch 1 is cut from row 1 * 320 + 64 = 384.
    for (size_t i = 0; i < levels.size(); ++i)
      d.patches.push_back(Cut(plane, density, int(i) * (lead + size) + lead, size, size));
    page.dyes.push_back(std::move(d));
  }
  return true;
}

// Splits the patch into three areas that do not overlap; the top strip owns the corner. Both rows
// and cols must lie strictly between 0 and size, or a mean divides by zero. Size 100, rows 10 and
// cols 20 give 1000, 1800 and 7200 dots.
bool PrintEdges(const SetUp& setUp, int level, int size, int rows, int cols, std::vector<EdgeInk>& edges,
                std::string& error) {
  cli::JobResult result;
  if (!Run(setUp, FlatColumn({level}, size, size), result, error)) return false;
  edges.clear();
  for (const cli::PlaneImage& plane : result.planes) {
    if (plane.dotsPerRow != size || plane.rows != size) continue;
    const Patch whole = Cut(plane, DensityOf(setUp, plane), 0, size, size);
    EdgeInk e;
    e.dye = DyeLetter(plane.dye.kind);
    double top = 0, left = 0, body = 0;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const double v = whole.at(y, x);
        if (y < rows) top += v;
        if (x < cols && y >= rows) left += v;
        if (x >= cols && y >= rows) body += v;
      }
    e.top = top / (double(rows) * size);
    e.left = left / (double(cols) * (size - rows));
    e.body = body / (double(size - cols) * (size - rows));
    edges.push_back(e);
  }
  return true;
}

}  // namespace htsearch
