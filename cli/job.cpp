/*
 * Runs one image through the halftoning library as a single-page job and gathers the dot planes,
 * timings and ink coverage. RunJob configures the library, sizes the planes, converts the pixels
 * to the configured input layout, then feeds the page in bands. The library calls back for its
 * data: input callbacks hand out rows from a shared Host, and output callbacks lend one raster
 * record and copy what was written into the planes. Host also keeps the input and output row
 * positions, which must move together, so skipped white rows advance both by hand.
 */
#include "job.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>


namespace cli {

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Naive separation for KCMY input made from RGB pixels.
void RgbToKcmy(uint8_t r, uint8_t g, uint8_t b, uint8_t out[4]) {
  const int c = 255 - r, m = 255 - g, y = 255 - b;
  // The ink common to all three becomes black and is taken out of the colours. RGB 200, 100, 50
  // gives c, m, y = 55, 155, 205, so k = 55 and out = 55, 0, 100, 150, in the order K, C, M, Y.
  const int k = std::min({c, m, y});
  out[0] = static_cast<uint8_t>(k);
  out[1] = static_cast<uint8_t>(c - k);
  out[2] = static_cast<uint8_t>(m - k);
  out[3] = static_cast<uint8_t>(y - k);
}

// A 6 x 7 x 6 colour cube and four grays: the palette for index input made
// from a full-colour image.
std::vector<uint32_t> CubePalette() {
  std::vector<uint32_t> palette;
  // The nesting order fixes the index as (r * 7 + g) * 6 + b, which NearestCubeIndex computes; the
  // two must change together.
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 7; ++g)
      for (int b = 0; b < 6; ++b) palette.push_back(uint32_t(r * 51) << 16 | uint32_t(g * 255 / 6) << 8 | uint32_t(b * 51));
  for (int v : {64, 128, 192, 224}) palette.push_back(uint32_t(v) << 16 | uint32_t(v) << 8 | uint32_t(v));
  // The cube has 252 entries and the grays bring it to 256, so each possible index byte has a
  // colour.
  palette.resize(256, 0xFFFFFF);
  return palette;
}

// Rounds each channel to its nearest cube level and combines them in CubePalette's order. RGB 200,
// 100, 30 gives levels 4, 2, 1 and index (4 * 7 + 2) * 6 + 1 = 181, whose colour is 204, 85, 51.
// The largest result is 251, so the four extra grays are not chosen.
uint8_t NearestCubeIndex(uint8_t r, uint8_t g, uint8_t b) {
  const int ri = (r + 25) / 51, gi = (g * 6 + 127) / 255, bi = (b + 25) / 51;
  return static_cast<uint8_t>((ri * 7 + gi) * 6 + bi);
}

// Where one dye's buffers lie in Host::buffers. Normally they are the bit planes of one row; when
// doubled is set they are two successive rows of a single bit plane.
struct DyeLayout {
  int firstBuffer = 0;
  int bufferCount = 1;
  bool doubled = false;
};

// The state behind the callbacks, which get it back as their context pointer. raster points into
// buffers, and buffers into bufferData, so neither vector may be resized once LayOutPlanes has
// linked them.
struct Host {
  const PrintSetup* setup = nullptr;
  // Selects which of the pixel stores below is filled: 3 is interleaved RGB, 0 planar RGB, 2
  // palette index, and anything else is handled as KCMY.
  int format = 3;
  int width = 0, height = 0;
  int kRatio = 1;                  // black samples per colour sample (KCMY input)
  std::vector<uint8_t> rgb;        // rgb24
  std::vector<uint8_t> planar[3];  // planar
  std::vector<uint8_t> index;      // index8
  std::vector<uint32_t> palette;   // index8: 0xRRGGBB
  std::vector<uint8_t> kcmy[4];    // kcmy; black at kRatio samples per pixel
  // The input row the next callback hands out. NextRow advances it, and PrintPage does so for rows
  // it skips.
  int nextRow = 0;

  OutputRaster raster{};
  std::vector<OutputBuffer> buffers;
  std::vector<std::vector<uint8_t>> bufferData;
  std::vector<DyeLayout> layout;
  std::vector<PlaneImage>* planes = nullptr;
  // Counted in rows of the reference dye; a doubled dye has two plane rows for each of these.
  int outputRow = 0;
  int rowsPerInputRow = 1;
  int32_t failure = 0;
  std::string error;

  // Tests the converted input, not the source image, so white means 255 in RGB but 0 in KCMY,
  // where the samples are ink amounts.
  bool RowIsWhite(int y) const {
    switch (format) {
      case 3: {
        const uint8_t* p = &rgb[size_t(y) * width * 3];
        return std::all_of(p, p + size_t(width) * 3, [](uint8_t v) { return v == 255; });
      }
      case 0:
        for (const auto& plane : planar) {
          const uint8_t* p = &plane[size_t(y) * width];
          if (!std::all_of(p, p + width, [](uint8_t v) { return v == 255; })) return false;
        }
        return true;
      case 2: {
        const uint8_t* p = &index[size_t(y) * width];
        // Compares colours rather than indices, since more than one palette entry may be white.
        return std::all_of(p, p + width, [&](uint8_t v) { return palette[v] == 0xFFFFFF; });
      }
      default:
        for (int c = 0; c < 4; ++c) {
          const size_t w = size_t(width) * (c == 0 ? kRatio : 1);
          const uint8_t* p = &kcmy[c][size_t(y) * w];
          if (!std::all_of(p, p + w, [](uint8_t v) { return v == 0; })) return false;
        }
        return true;
    }
  }
};

Host* HostOf(void* context) { return static_cast<Host*>(context); }

// Gives out rows strictly in order. The input callbacks tell a row number from an error code by
// its sign and pass a negative value straight back to the library.
int32_t NextRow(Host* host) {
  if (host->nextRow >= host->height) {
    host->error = "the library asked for more input rows than the image has";
    return host->failure = NX_ERR_FAILED;
  }
  return host->nextRow++;
}

void FillPlane(InputPlane& plane, const uint8_t* data, int width, int stride) {
  plane.data = data;
  plane.width = static_cast<uint16_t>(width);
  plane.first = 0;
  plane.count = static_cast<uint16_t>(width);
  // The stride is the step in bytes from one sample to the next in the row: 3 for interleaved RGB,
  // 1 for separate planes.
  plane.stride = stride;
}

int32_t GetRgb24(RGB24Input* record, void* context) {
  Host* host = HostOf(context);
  const int32_t y = NextRow(host);
  if (y < 0) return y;
  // The library gets a pointer into Host's own store, not a copy, so the converted pixels must
  // stay in place while the page is printed.
  FillPlane(record->planes[0], &host->rgb[size_t(y) * host->width * 3], host->width, 3);
  return 0;
}

int32_t GetChunky(RGBChunkyRowInput* record, void* context) {
  Host* host = HostOf(context);
  const int32_t y = NextRow(host);
  if (y < 0) return y;
  for (int c = 0; c < 3; ++c) FillPlane(record->planes[c], &host->planar[c][size_t(y) * host->width], host->width, 1);
  return 0;
}

int32_t GetIndex8(RGBIndex8Input* record, void* context) {
  Host* host = HostOf(context);
  const int32_t y = NextRow(host);
  if (y < 0) return y;
  FillPlane(record->planes[0], &host->index[size_t(y) * host->width], host->width, 1);
  return 0;
}

int32_t GetKcmy(KCMYInput* record, void* context) {
  Host* host = HostOf(context);
  const int32_t y = NextRow(host);
  if (y < 0) return y;
  for (int c = 0; c < 4; ++c) {
    const int w = host->width * (c == 0 ? host->kRatio : 1);
    const uint8_t* row = &host->kcmy[c][size_t(y) * w];
    InputPlane& plane = record->planes[c];
    FillPlane(plane, row, w, 1);
    // The library trusts first and count of KCMY rows: give the inked extent.
    int first = 0, last = w - 1;
    while (first < w && row[first] == 0) ++first;
    while (last >= first && row[last] == 0) --last;
    // The data pointer stays at the row's start and first counts from there. Samples 0 0 5 0 7 0
    // give first 2 and count 3; a blank row gives 0 and 0.
    plane.first = static_cast<uint16_t>(first < w ? first : 0);
    plane.count = static_cast<uint16_t>(first < w ? last - first + 1 : 0);
  }
  return 0;
}

// Lends the same record for each output row, which is why PutOutputRaster copies the data out and
// clears the buffers before returning.
int32_t GetOutputRaster(OutputRaster** raster, void* context) {
  *raster = &HostOf(context)->raster;
  return 0;
}

// Copies a finished output row into the planes. Any error is both stored in Host, for RunJob to
// report, and returned to the library.
int32_t PutOutputRaster(OutputRaster* raster, void* context) {
  Host* host = HostOf(context);
  if (raster != &host->raster) {
    host->error = "the library handed back a row the program did not give out";
    return host->failure = NX_ERR_FAILED;
  }
  std::vector<PlaneImage>& planes = *host->planes;
  for (size_t d = 0; d < planes.size(); ++d) {
    const DyeLayout& layout = host->layout[d];
    PlaneImage& plane = planes[d];
    for (int j = 0; j < layout.bufferCount; ++j) {
      OutputBuffer& buffer = host->buffers[layout.firstBuffer + j];
      std::vector<uint8_t>& data = host->bufferData[layout.firstBuffer + j];
      // The sum is taken as size_t so that it cannot wrap in a narrower type and slip past the
      // comparison.
      if (size_t(buffer.offset) + buffer.count > data.size()) {
        host->error = "the library reported bytes " + std::to_string(buffer.offset) + "+" +
                      std::to_string(buffer.count) + " outside a row of " + std::to_string(data.size());
        return host->failure = NX_ERR_FAILED;
      }
      // For a doubled dye, output row 5 fills plane rows 10 and 11 from its two buffers. Otherwise
      // buffer j is bit plane j of row 5.
      const int row = layout.doubled ? host->outputRow * 2 + j : host->outputRow;
      const int bitPlane = layout.doubled ? 0 : j;
      // The whole buffer is copied, not just the reported bytes; the rest is zero from the last
      // clearing. A row past the plane's end is dropped, but its buffers are still cleared and the
      // row count still advances.
      if (row < plane.rows && bitPlane < plane.bitPlanes)
        std::memcpy(&plane.bits[bitPlane][size_t(row) * plane.rowBytes], data.data(),
                    std::min(plane.rowBytes, data.size()));
      std::fill(data.begin(), data.end(), 0);  // handed over zeroed next time
      buffer.offset = buffer.count = 0;
    }
  }
  ++host->outputRow;
  return 0;
}

int32_t QueryRelease(void* context) { return HostOf(context)->setup->release ? 1 : 0; }

int32_t GetPaletteEntry(uint16_t index, void* context) {
  // The mask keeps the index within 256 entries. The palette is filled by PrepareInput for index
  // input. An entry of 0x112233 is returned as 0x33221100, with byte 0 left zero.
  const uint32_t rgb = HostOf(context)->palette[index & 0xFF];
  // Colour in bytes 1, 2, 3 of the answer: red, green, blue.
  return static_cast<int32_t>(((rgb >> 16) & 0xFF) << 8 | ((rgb >> 8) & 0xFF) << 16 | (rgb & 0xFF) << 24);
}

// Converts the image into the one store that host.format selects. For KCMY it needs host.kRatio,
// so LayOutPlanes must have run first.
void PrepareInput(const Image& image, Host& host) {
  const size_t n = size_t(image.width) * image.height;
  auto rgbAt = [&](size_t i, uint8_t out[3]) {
    const uint8_t* p = &image.pixels[i * image.channels];
    switch (image.kind) {
      case PixelKind::Rgb: out[0] = p[0]; out[1] = p[1]; out[2] = p[2]; break;
      case PixelKind::Gray: out[0] = out[1] = out[2] = p[0]; break;
      case PixelKind::Palette: {
        const uint32_t c = image.palette[p[0]];
        out[0] = uint8_t(c >> 16); out[1] = uint8_t(c >> 8); out[2] = uint8_t(c);
        break;
      }
      case PixelKind::Cmyk:
        // Black is subtracted along with each ink and the result is held at 0: ink 100 with black
        // 50 leaves 105, while ink 100 with black 200 would be -45 and becomes 0.
        for (int c = 0; c < 3; ++c) out[c] = uint8_t(std::max(0, 255 - p[c] - p[3]));
        break;
    }
  };
  switch (host.format) {
    case 3:
      host.rgb.resize(n * 3);
      for (size_t i = 0; i < n; ++i) rgbAt(i, &host.rgb[i * 3]);
      break;
    case 0:
      for (auto& plane : host.planar) plane.resize(n);
      for (size_t i = 0; i < n; ++i) {
        uint8_t c[3] = {255, 255, 255};
        rgbAt(i, c);
        for (int k = 0; k < 3; ++k) host.planar[k][i] = c[k];
      }
      break;
    case 2:
      host.index.resize(n);
      if (image.kind == PixelKind::Palette) {
        // A palette image keeps its own colours and indices, so nothing is lost to the cube.
        host.palette = image.palette;
        for (size_t i = 0; i < n; ++i) host.index[i] = image.pixels[i];
      } else {
        host.palette = CubePalette();
        for (size_t i = 0; i < n; ++i) {
          uint8_t c[3] = {255, 255, 255};
          rgbAt(i, c);
          host.index[i] = NearestCubeIndex(c[0], c[1], c[2]);
        }
      }
      break;
    default: {
      for (int c = 0; c < 4; ++c) host.kcmy[c].resize(n * (c == 0 ? host.kRatio : 1));
      for (size_t i = 0; i < n; ++i) {
        uint8_t v[4];
        if (image.kind == PixelKind::Cmyk) {
          const uint8_t* p = &image.pixels[i * 4];
          // The image stores C, M, Y, K but the planes are ordered K, C, M, Y.
          v[0] = p[3]; v[1] = p[0]; v[2] = p[1]; v[3] = p[2];
        } else {
          uint8_t c[3] = {255, 255, 255};
          rgbAt(i, c);
          RgbToKcmy(c[0], c[1], c[2], v);
        }
        // Black has kRatio samples per pixel, so the pixel's value is repeated: with a ratio of 2,
        // pixel 3 fills samples 6 and 7.
        for (int k = 0; k < host.kRatio; ++k) host.kcmy[0][i * host.kRatio + k] = v[0];
        for (int c = 1; c < 4; ++c) host.kcmy[c][i] = v[c];
      }
    }
  }
}

void Progress(const PrintSetup& setup, int done, int total) {
  if (!setup.progress) return;
  const int width = 40;
  // With 30 of 120 rows done, 10 of the 40 places are filled. A total of 0 counts as complete,
  // which avoids dividing by it.
  const int filled = total ? done * width / total : width;
  std::fprintf(stderr, "\r[%.*s%*s] %3d%%", filled, "########################################", width - filled, "",
               total ? done * 100 / total : 100);
  if (done >= total) std::fputc('\n', stderr);
  std::fflush(stderr);
}

HTCB Callbacks() {
  // Value-initialised, so any entry not set below is null.
  HTCB callbacks{};
  callbacks.QueryRelease = QueryRelease;
  callbacks.GetKCMYInput = GetKcmy;
  callbacks.GetRGBChunkyRowInput = GetChunky;
  callbacks.GetRGB24Input = GetRgb24;
  callbacks.GetRGBIndex8Input = GetIndex8;
  callbacks.GetOutputRaster = GetOutputRaster;
  callbacks.PutOutputRaster = PutOutputRaster;
  callbacks.GetPaletteEntry = GetPaletteEntry;
  return callbacks;
}

// Geometry of the output rows: each plane's rows and bit planes, the host's
// buffers and output record.  False (with error) for a dye the output
// records cannot carry.
bool LayOutPlanes(const Image& image, const PrintSetup& setup, const Configuration& config,
                  const NxSetUpDescription& described, Host& host, std::vector<PlaneImage>& planes,
                  std::string& error) {
  // The reference dye sets the rate of output rows: high black when it is the only dye, otherwise
  // high cyan, or the first dye if neither is found. The dye list must not be empty.
  const DyeDescriptor* ref = nullptr;
  for (const auto& d : setup.dyes)
    if (setup.dyes.size() == 1 ? d.kind == NX_DYE_K_HIGH : d.kind == NX_DYE_C_HIGH) ref = &d;
  if (!ref) ref = &setup.dyes[0];
  const uint16_t rowResolution = ref->yRes;
  // Input at 300 rows per inch and a dye at 600 give 2 output rows per input row. The limits
  // prevent a division by zero and a result of 0.
  host.rowsPerInputRow = std::max(1, ref->yRes / std::max<int>(1, config.inputYRes));
  if (host.format == NX_INPUT_KCMY) host.kRatio = std::max<int>(1, described.kXRatio);

  planes.resize(setup.dyes.size());
  host.planes = &planes;
  host.layout.resize(planes.size());
  int bufferTotal = 0;
  for (size_t d = 0; d < planes.size(); ++d) {
    const DyeDescriptor& dye = setup.dyes[d];
    PlaneImage& plane = planes[d];
    DyeLayout& layout = host.layout[d];
    plane.dye = dye;
    layout.doubled = dye.yRes > rowResolution;
    // A doubled dye uses its two buffers for two rows, which leaves no place for further bit
    // planes.
    if (layout.doubled && dye.levels > 2) {
      error = "dye " + std::to_string(d) + " has more than two levels and twice the row resolution; "
              "the output records cannot carry both";
      return false;
    }
    plane.bitPlanes = dye.levels > 7 ? 3 : dye.levels > 2 ? 2 : 1;
    layout.bufferCount = layout.doubled ? 2 : plane.bitPlanes;
    // Buffers are numbered dye after dye: dyes with 1 and 2 buffers start at 0 and 1, for a total
    // of 3.
    layout.firstBuffer = bufferTotal;
    bufferTotal += layout.bufferCount;
    // The product is formed in 64 bits before dividing. A width of 2550 at 300 dpi gives 5100 dots
    // at 600 dpi. inputXRes must not be zero.
    plane.dotsPerRow = static_cast<int>(int64_t(image.width) * dye.xRes / config.inputXRes);
    plane.rows = image.height * host.rowsPerInputRow * (layout.doubled ? 2 : 1);
    // This leaves 15 bytes beyond those the dots need: 5100 dots take 638 bytes and get 653.
    plane.rowBytes = (size_t(plane.dotsPerRow) + 63) / 8 + 8;
    plane.bits.assign(plane.bitPlanes, std::vector<uint8_t>(plane.rowBytes * plane.rows, 0));
  }
  host.buffers.assign(bufferTotal, OutputBuffer{});
  host.bufferData.resize(bufferTotal);
  for (size_t d = 0; d < planes.size(); ++d)
    for (int j = 0; j < host.layout[d].bufferCount; ++j) {
      // bufferData already has its final length here, so the pointer taken on the next line stays
      // good; PutOutputRaster later refills the buffers in place.
      host.bufferData[host.layout[d].firstBuffer + j].assign(planes[d].rowBytes, 0);
      host.buffers[host.layout[d].firstBuffer + j].data = host.bufferData[host.layout[d].firstBuffer + j].data();
    }
  host.raster.dyes = setup.dyes.data();
  host.raster.buffers = host.buffers.data();
  host.raster.dyeCount = static_cast<uint16_t>(setup.dyes.size());
  host.raster.rowResolution = rowResolution;
  return true;
}

// The page, band by band; runs of white rows go to NxSkipWhiteSpace.  The
// status of the first failing export (0 when every one succeeded), its name
// in failedCall; the seconds spent inside the library are added up.
int32_t PrintPage(World* world, const Image& image, const PrintSetup& setup, Host& host, double& inLibrary,
                  const char** failedCall) {
  int32_t status = 0;
  int y = 0;
  Progress(setup, 0, image.height);
  while (y < image.height) {
    int white = 0;
    // Without skipWhite the count stays 0 and the whole page goes through as bands. A run longer
    // than 65535 rows is taken in several turns.
    if (setup.skipWhite)
      while (y + white < image.height && white < 65535 && host.RowIsWhite(y + white)) ++white;
    const auto t0 = Clock::now();
    // Shorter white runs are halftoned as part of an ordinary band. White rows are looked for only
    // where a band would start, not within it.
    if (white >= 16) {
      status = NxSkipWhiteSpace(world, static_cast<uint32_t>(white));
      inLibrary += Seconds(t0, Clock::now());
      if (status != 0) return *failedCall = "NxSkipWhiteSpace", status;
      // No callback moves the positions for skipped rows, so both are advanced here. Without this,
      // later input and output would land too high on the page. The skipped plane rows keep their
      // initial zeros.
      host.nextRow += white;
      host.outputRow += white * host.rowsPerInputRow;
      y += white;
    } else {
      // The last band may be shorter. bandHeight must be positive for y to advance.
      const int rows = std::min(setup.bandHeight, image.height - y);
      status = NxHalfToneBand(world, static_cast<uint32_t>(rows), &host);
      inLibrary += Seconds(t0, Clock::now());
      if (status != 0) return *failedCall = "NxHalfToneBand", status;
      y += rows;
    }
    Progress(setup, y, image.height);
  }
  return 0;
}

// Ink coverage: the mean level per dot position, as a fraction of full ink.
// Bit planes carry the level's bits, so the sum of levels is the weighted
// sum of the planes' dot counts (less what exceeds the top level: both bits
// of a three-level dye).
void MeasureCoverage(std::vector<PlaneImage>& planes) {
  // Dots per byte by table: without a popcount instruction in the baseline
  // x86-64 set, the builtin is a library call per byte.
  static constexpr auto kDots = [] {
    std::array<uint8_t, 256> dots{};
    // Builds on the entry for the value without its lowest bit: 6 takes the count of 3, which is
    // 2, and adds 0.
    for (int v = 1; v < 256; ++v) dots[v] = uint8_t(dots[v >> 1] + (v & 1));
    return dots;
  }();
  for (auto& plane : planes) {
    const int maxLevel = plane.dye.levels > 2 ? plane.dye.levels - 1 : 1;
    const size_t whole = size_t(plane.dotsPerRow) / 8;
    // Keeps the leading dots of a partly used last byte: 5100 dots leave 4, giving 0xF0. With no
    // dots left over the mask is 0 and is not used.
    const uint8_t lastMask = uint8_t(0xFF << (8 - plane.dotsPerRow % 8));
    uint64_t sum = 0;
    for (int r = 0; r < plane.rows; ++r) {
      const size_t row = size_t(r) * plane.rowBytes;
      auto count = [&](auto byteAt) {
        uint64_t n = 0;
        for (size_t i = 0; i < whole; ++i) n += kDots[byteAt(row + i)];
        if (plane.dotsPerRow % 8) n += kDots[uint8_t(byteAt(row + whole) & lastMask)];
        return n;
      };
      for (int b = 0; b < plane.bitPlanes; ++b) sum += count([&](size_t i) { return plane.bits[b][i]; }) << b;
      // A dot with both bits set was counted as 1 + 2 = 3, but the top level is 2, so one is taken
      // off for each.
      if (plane.bitPlanes == 2 && maxLevel == 2)
        sum -= count([&](size_t i) { return uint8_t(plane.bits[0][i] & plane.bits[1][i]); });
    }
    const double positions = double(plane.rows) * plane.dotsPerRow;
    // For example, a level sum of 50 over 100 positions with a top level of 2 is a coverage of
    // 0.25. A plane without positions gets 0.
    plane.coverage = positions > 0 ? sum / (positions * maxLevel) : 0;
  }
}

}  // namespace

// Takes setup by value because it fills in config and points config.dyes at this copy's own list.
// On failure it returns false with the status and the failing call's name in result; error is
// filled only where there is more to explain.
bool RunJob(const Image& image, PrintSetup setup, JobResult& result, std::string& error) {
  const auto started = Clock::now();
  result = JobResult{};
  result.inputWidth = image.width;
  result.inputHeight = image.height;
  Configuration& config = setup.config;
  config.dyes = setup.dyes.data();
  config.dyeCount = static_cast<uint16_t>(setup.dyes.size());
  config.maxInputWidth = static_cast<uint16_t>(image.width);

  // Failing to get the memory figure does not stop the job; it is reported as 0.
  if (NxMemoryReq(&result.memoryBytes, &config) != 0) result.memoryBytes = 0;

  Host host;
  host.setup = &setup;
  host.format = config.inputFormat;
  host.width = image.width;
  host.height = image.height;

  WorldHandle handle = nullptr;
  World* world = nullptr;
  // Common way out for failures, recording the call and closing the library down. It captures by
  // reference, so it sees the World that NxInitWorld sets later.
  auto fail = [&](const char* call, int32_t status) {
    result.status = status;
    result.failedCall = call;
    if (world) {
      // NxEndJob releases everything the World holds, its diagnostics too;
      // NxStartJob opens the job first unless it is open already.
      NxStartJob(world);
      NxEndJob(world);
    }
    NxDeinitWorld(&handle);
    return false;
  };
  int32_t status = NxInitWorld(&handle, &world);
  if (status != 0) {
    error = "cannot create the library's World (status " + std::to_string(status) + ")";
    return fail("NxInitWorld", status);
  }
  const HTCB callbacks = Callbacks();
  NxSetHTCB(world, &callbacks);

  status = NxSetConfiguration(world, &config);
  if (status != 0) {
    const std::string why = ExplainRefusal(config);
    error = "the library refused the configuration" + (why.empty() ? " (status " + std::to_string(status) + ")" : ": " + why);
    return fail("NxSetConfiguration", status);
  }
  result.applied = config;
  result.appliedDyes = setup.dyes;
  // The pointer leads into the local setup, which ends with this function; the caller uses the
  // copy in appliedDyes instead.
  result.applied.dyes = nullptr;
  NxSetUpDescription described{};
  NxDescribeSetUp(world, &described);
  result.halftoneMethod = described.halftoneMethod;

  std::vector<PlaneImage>& planes = result.planes;
  // The order matters: LayOutPlanes sets kRatio, by which PrepareInput sizes the black plane.
  if (!LayOutPlanes(image, setup, config, described, host, planes, error)) return fail("setup", NX_ERR_FAILED);
  PrepareInput(image, host);

  if ((status = NxStartJob(world)) != 0) return fail("NxStartJob", status);
  if ((status = NxStartPage(world)) != 0) return fail("NxStartPage", status);
  double inLibrary = 0;
  const char* failedCall = nullptr;
  if ((status = PrintPage(world, image, setup, host, inLibrary, &failedCall)) != 0) {
    // The callbacks' own message says more than the status. Comparing through std::string compares
    // the text, not the pointers.
    if (failedCall == std::string("NxHalfToneBand") && !host.error.empty()) error = host.error;
    return fail(failedCall, status);
  }
  // The kernel of each plane's last row.
  NxDescribeSetUp(world, &described);
  // Bounded by both counts, since the library may describe fewer planes than there are dyes.
  for (size_t d = 0; d < planes.size() && d < described.planeCount; ++d) planes[d].kernel = described.planes[d].kernel;
  if ((status = NxEndPage(world)) != 0) return fail("NxEndPage", status);
  if ((status = NxEndJob(world)) != 0) return fail("NxEndJob", status);
  NxDeinitWorld(&handle);
  // Covers only the band and skip calls that PrintPage timed; totalSeconds also takes in set-up,
  // conversion and the coverage count.
  result.librarySeconds = inLibrary;

  MeasureCoverage(planes);
  result.totalSeconds = Seconds(started, Clock::now());
  return true;
}

}  // namespace cli
