#include "print.h"

#include <algorithm>
#include <sstream>

#include "common/test_host.h"

namespace sweep {

std::string Describe(const PrintSetUp& s) {
  std::ostringstream out;
  out << "product " << s.product << " media " << s.media << " quality " << s.quality << " halftoning " << s.halftoning
      << " forceGrayPlain " << s.forceGrayPlain << " format " << s.format << " input " << s.inputRes << " dyes "
      << s.dyes.count << " K " << s.dyes.kLevels << "@" << s.dyes.k.x << "x" << s.dyes.k.y;
  if (s.dyes.count > 1) out << " C " << s.dyes.cLevels << "@" << s.dyes.c.x << "x" << s.dyes.c.y;
  return out.str();
}

std::vector<DyeDescriptor> DyesOf(const DyeShape& shape) {
  std::vector<DyeDescriptor> dyes{testhost::Dye(NX_DYE_K_HIGH, shape.kLevels, shape.k.x, shape.k.y)};
  if (shape.count == 1) return dyes;
  std::vector<int32_t> colours{NX_DYE_C_HIGH, NX_DYE_M_HIGH};
  if (shape.count == 6) colours.insert(colours.end(), {NX_DYE_C_LOW, NX_DYE_M_LOW});
  colours.push_back(NX_DYE_Y_HIGH);
  for (int32_t kind : colours) dyes.push_back(testhost::Dye(kind, shape.cLevels, shape.c.x, shape.c.y));
  return dyes;
}

Configuration RecordOf(const PrintSetUp& s, std::vector<DyeDescriptor>& dyes, uint16_t width) {
  Configuration c{};
  c.dyes = dyes.data();
  c.dyeCount = static_cast<uint16_t>(dyes.size());
  c.inputFormat = s.format;
  c.inputXRes = c.inputYRes = s.inputRes;
  c.maxInputWidth = width;
  c.halftoning = s.halftoning;
  c.mediaType = s.media;
  c.productType = s.product;
  c.printQuality = s.quality;
  c.forceGrayPlain = s.forceGrayPlain;
  return c;
}

namespace {

// The split-resolution combination converts black at the colour resolution,
// so its KCMY black plane carries one sample per colour sample.
bool SplitResolution(const PrintSetUp& s) {
  const DyeShape& d = s.dyes;
  // Pattern halftoning and the forced gray matrix keep the split mode off.
  return s.product == 20 && s.quality == NX_QUALITY_NORMAL && s.media == 0 && s.halftoning != NX_HALFTONING_PATTERN &&
         s.forceGrayPlain != 1 && d.count == 4 && d.kLevels == 2 && d.k.x == 600 && d.k.y == 600 && d.cLevels == 4 && d.c.x == 300 &&
         d.c.y == 300;
}

int BitPlanes(uint16_t levels) { return levels == 8 ? 3 : levels > 2 ? 2 : 1; }

// Decodes the captured rows.  A dye takes one buffer per bit plane, and one
// per bit plane of its second row when its rows are doubled; the host's
// layout gives a doubled multi-level dye only as many buffers as bit planes,
// and then the second row cannot be told apart: it is reported and the first
// row stands for both.  A record carries at most two rows of a dye, so a dye
// more than twice as fine vertically as the row resolution is reported too.
void Decode(const testhost::Host& host, int inputWidth, int inputRows, uint16_t inputRes, Print& print) {
  const testhost::OutputLayout& layout = host.layout;
  size_t ownRule = 0;
  for (const DyeDescriptor& d : layout.dyes)
    ownRule += size_t(BitPlanes(d.levels)) * (d.yRes > layout.rowResolution ? 2 : 1);
  const bool ownBuffersPerRow = ownRule == layout.bufferBytes.size();
  // The rows come back at the row resolution: so many per input row.  When
  // they do not, the page prints at the wrong height; it is reported, and the
  // rows are measured as they came.
  int recordsPerPixel = std::max(1, layout.rowResolution / inputRes);
  if (host.output.size() != size_t(inputRows) * recordsPerPixel) {
    print.Problem(std::to_string(host.output.size()) + " output rows for " + std::to_string(inputRows) +
                  " input rows at " + std::to_string(layout.rowResolution) + " dpi from " + std::to_string(inputRes) +
                  " dpi");
    recordsPerPixel = std::max<int>(1, int(host.output.size()) / std::max(1, inputRows));
  }
  size_t buffer = 0;
  for (const DyeDescriptor& d : layout.dyes) {
    const bool doubled = d.yRes > layout.rowResolution;
    const int rowsPerRecord = doubled ? 2 : 1;
    if (d.yRes != layout.rowResolution * rowsPerRecord)
      print.Problem("a dye at " + std::to_string(d.yRes) + " dpi down the page over rows of " +
                    std::to_string(layout.rowResolution) + " dpi: a record carries two rows of it at most");
    Plane p;
    p.dye = d;
    p.dotsPerPixel = d.xRes / inputRes;
    p.rowsPerPixel = recordsPerPixel * rowsPerRecord;
    p.dots = inputWidth * p.dotsPerPixel;
    p.rows = int(host.output.size()) * rowsPerRecord;
    p.maxLevel = d.levels > 2 ? d.levels - 1 : 1;
    p.level.assign(size_t(p.rows) * p.dots, 0);
    const int bits = BitPlanes(d.levels);
    int buffers = bits * rowsPerRecord;
    if (doubled && bits > 1 && !ownBuffersPerRow) {
      print.Problem("a dye of " + std::to_string(d.levels) +
                    " levels with doubled rows gets no buffers of its own for the second row");
      buffers = bits;
    }
    for (size_t r = 0; r < host.output.size(); ++r) {
      const testhost::CapturedRow& row = host.output[r];
      for (int half = 0; half < rowsPerRecord; ++half) {
        const int outRow = int(r) * rowsPerRecord + half;
        for (int b = 0; b < bits; ++b) {
          const size_t index = buffer + (buffers == bits ? b : size_t(half) * bits + b);
          if (index >= row.buffers.size()) continue;
          const std::vector<uint8_t>& bytes = row.buffers[index].bytes;
          for (int x = 0; x < p.dots && size_t(x / 8) < bytes.size(); ++x)
            if ((bytes[x / 8] >> (7 - x % 8)) & 1) p.level[size_t(outRow) * p.dots + x] |= uint8_t(1 << b);
        }
      }
    }
    // Three levels in two bits: both bits set prints the top level.
    for (uint8_t& v : p.level) v = std::min<uint8_t>(v, uint8_t(p.maxLevel));
    buffer += size_t(buffers);
    print.planes.push_back(std::move(p));
  }
}

}  // namespace

Print PrintChart(const PrintSetUp& s, const Chart& chart) {
  Print print;
  std::vector<DyeDescriptor> dyes = DyesOf(s.dyes);
  testhost::JobSetup setup;
  setup.dyes = dyes;
  setup.config = RecordOf(s, setup.dyes, static_cast<uint16_t>(chart.width()));
  testhost::Host host;
  const int kcmyBlack = SplitResolution(s) ? 1 : std::max(1, s.dyes.k.x / s.inputRes);
  host.rows = chart.Rows(s.format, kcmyBlack);
  host.palette = chart.Palette();
  {
    testhost::Job job(host);
    print.configStatus = job.Configure(setup);
    print.applied = setup.config;
    if (print.configStatus != 0) return print;
    auto keep = [&](int32_t status) {
      if (print.jobStatus == 0 && status != 0) print.jobStatus = status;
    };
    // Two bands, split inside a section, so that the diffusion state is
    // carried from one band to the next.
    const uint32_t firstBand = static_cast<uint32_t>(chart.height() / 3);
    keep(job.StartJob());
    keep(job.StartPage());
    keep(job.Band(firstBand));
    keep(job.Band(static_cast<uint32_t>(chart.height()) - firstBand));
    keep(job.EndPage());
    keep(job.EndJob());
  }
  print.hostProblems = host.problems;
  if (print.jobStatus == 0) Decode(host, chart.width(), chart.height(), s.inputRes, print);
  return print;
}

}  // namespace sweep
