#include "preview.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace cli {

namespace {

// Where the dots of one axis land: dot d falls on cell Of(d); the dots of
// cell c are [first[c], first[c + 1]).
struct AxisMap {
  std::vector<int> first;
  int maxRun = 0;

  AxisMap(int dots, int cells) : first(size_t(cells) + 1, dots) {
    const double scale = double(cells) / dots;
    for (int d = dots - 1; d >= 0; --d) first[std::min(cells - 1, int(d * scale))] = d;
    for (int c = cells - 1; c >= 0; --c) first[c] = std::min(first[c], first[c + 1]);
    for (int c = 0; c < cells; ++c) maxRun = std::max(maxRun, Run(c));
  }
  int Run(int c) const { return first[c + 1] - first[c]; }
};

// Per plane: the sum of dot levels over every preview pixel.
struct PlaneSums {
  int ink;
  int maxLevel;
  AxisMap rows, cols;
  std::vector<uint32_t> sums;

  PlaneSums(const PreviewPlane& p, int width, int height)
      : ink(p.ink),
        maxLevel(p.image->dye.levels > 2 ? p.image->dye.levels - 1 : 1),
        rows(p.image->rows, height),
        cols(p.image->dotsPerRow, width),
        sums(size_t(width) * height, 0) {
    const PlaneImage& plane = *p.image;
    std::vector<uint8_t> levels(plane.dotsPerRow);
    for (int py = 0; py < height; ++py) {
      uint32_t* out = sums.data() + size_t(py) * width;
      for (int r = rows.first[py]; r < rows.first[py + 1]; ++r) {
        RowLevels(plane, r, levels.data());
        if (maxLevel + 1 != 1 << plane.bitPlanes)
          for (int x = 0; x < plane.dotsPerRow; ++x) levels[x] = uint8_t(std::min<int>(levels[x], maxLevel));
        for (int px = 0; px < width; ++px) {
          uint32_t s = 0;
          for (int x = cols.first[px]; x < cols.first[px + 1]; ++x) s += levels[x];
          out[px] += s;
        }
      }
    }
  }

  int Count(int px, int py) const { return rows.Run(py) * cols.Run(px); }
};

// The colour of one preview pixel from its sums.
void Shade(const std::vector<PlaneSums>& planes, const tablegen::ProfilePrinter& printer, size_t i, int px, int py,
           uint8_t rgbOut[3]) {
  std::array<double, tablegen::kInks> coverage{};
  for (const PlaneSums& p : planes) {
    const int n = p.Count(px, py);
    if (n > 0) coverage[p.ink] = std::min(1.0, coverage[p.ink] + double(p.sums[i]) / p.maxLevel / n);
  }
  printer.ToSrgb(coverage, rgbOut);
}

// Colours by combination key; open addressing, grown at half full.
class ColourTable {
 public:
  ColourTable() : slots_(1 << 12) {}
  // The slot of key: found, or empty and claimed for it (filled by the caller).
  uint8_t* Find(uint64_t key, bool& found) {
    if (2 * (used_ + 1) > slots_.size()) Grow();
    Slot& s = Probe(key);
    found = s.used;
    if (!found) {
      s.used = true;
      s.key = key;
      ++used_;
    }
    return s.rgb;
  }

 private:
  struct Slot {
    uint64_t key = 0;
    bool used = false;
    uint8_t rgb[3] = {};
  };
  Slot& Probe(uint64_t key) {
    const size_t mask = slots_.size() - 1;
    size_t at = size_t((key * 0x9E3779B97F4A7C15ull) >> 20) & mask;
    while (slots_[at].used && slots_[at].key != key) at = (at + 1) & mask;
    return slots_[at];
  }
  void Grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& s : old)
      if (s.used) Probe(s.key) = s;
  }
  std::vector<Slot> slots_;
  size_t used_ = 0;
};

// Per plane the number of values its part of the key takes: every sum with
// every run length of rows and of columns.  False when the key outgrows 64
// bits.
bool KeyRadices(const std::vector<PlaneSums>& planes, std::vector<uint64_t>& sumRadix) {
  uint64_t total = 1;
  for (const PlaneSums& p : planes) {
    const uint64_t rowRuns = uint64_t(p.rows.maxRun) + 1, colRuns = uint64_t(p.cols.maxRun) + 1;
    const uint64_t sumValues = uint64_t(p.maxLevel) * (rowRuns - 1) * (colRuns - 1) + 1;
    sumRadix.push_back(sumValues);
    if (__builtin_mul_overflow(total, sumValues, &total) || __builtin_mul_overflow(total, rowRuns, &total) ||
        __builtin_mul_overflow(total, colRuns, &total))
      return false;
  }
  return true;
}

}  // namespace

// Eight dots at a time: each plane's byte is spread to one byte per dot,
// the leftmost dot first, and the planes are added in as 0/1, 0/2, 0/4.
void RowLevels(const PlaneImage& plane, int row, uint8_t* levels) {
  static const std::array<uint64_t, 256> kSpread = [] {
    std::array<uint64_t, 256> spread{};
    for (int v = 0; v < 256; ++v)
      for (int k = 0; k < 8; ++k)
        if (v & (0x80 >> k)) spread[v] |= uint64_t(1) << (8 * k);  // dot k in byte lane k (little-endian)
    return spread;
  }();
  const size_t start = size_t(row) * plane.rowBytes;
  for (size_t k = 0; k * 8 < size_t(plane.dotsPerRow); ++k) {
    uint64_t lanes = 0;
    for (int b = 0; b < plane.bitPlanes; ++b) lanes |= kSpread[plane.bits[b][start + k]] << b;
    std::memcpy(levels + k * 8, &lanes, std::min<size_t>(8, plane.dotsPerRow - k * 8));
  }
}

std::vector<uint8_t> ShadePreview(const std::vector<PreviewPlane>& inputs, int width, int height,
                                  const tablegen::ProfilePrinter& printer, bool useTable) {
  std::vector<PlaneSums> planes;
  planes.reserve(inputs.size());
  for (const PreviewPlane& p : inputs) planes.emplace_back(p, width, height);
  std::vector<uint64_t> sumRadix;
  useTable = useTable && KeyRadices(planes, sumRadix);

  std::vector<uint8_t> out(size_t(width) * height * 3);
  ColourTable table;
  for (int py = 0; py < height; ++py)
    for (int px = 0; px < width; ++px) {
      const size_t i = size_t(py) * width + px;
      uint8_t* rgb = &out[i * 3];
      if (!useTable) {
        Shade(planes, printer, i, px, py, rgb);
        continue;
      }
      // The pixel's combination: per plane its sum and its runs of rows
      // and columns, which fix its mean level.
      uint64_t key = 0;
      for (size_t p = 0; p < planes.size(); ++p) {
        const PlaneSums& plane = planes[p];
        key = key * (uint64_t(plane.rows.maxRun) + 1) + uint64_t(plane.rows.Run(py));
        key = key * (uint64_t(plane.cols.maxRun) + 1) + uint64_t(plane.cols.Run(px));
        key = key * sumRadix[p] + plane.sums[i];
      }
      bool found;
      uint8_t* colour = table.Find(key, found);
      if (!found) Shade(planes, printer, i, px, py, colour);
      std::memcpy(rgb, colour, 3);
    }
  return out;
}

}  // namespace cli
