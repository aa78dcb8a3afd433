// Full ink under the dot-spacing kernels (every plane of halftone method 4,
// the black plane of method 6), through the public exports with the shared
// test host.  A contone value of 255 prints the dye's top level at every
// position: on a solid page, and in a solid that follows a tint (the error
// carried out of a tint is negative, and a solid must not spend it as holes).
// Flat tints print within a hundredth of their level.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "core/world.h"
#include "common/test_host.h"

namespace {

using testhost::Dye;
using testhost::Host;

enum Set { One, Four };

// A set-up: product, media, quality, dye set, levels and resolutions, and the
// halftone method its selection record gives.
struct SpacedSetUp {
  const char* name;
  int32_t product, media, quality;
  Set set;
  uint16_t kLevels, cLevels;
  uint16_t kX, kY, cX, cY;
  int32_t method;
};

// Plain paper, Best quality.  Under method 4 every plane runs a dot-spacing
// kernel (cyan and magenta as the paired planes, the others alone); under
// method 6 the black plane does.
const SpacedSetUp kSetUps[] = {
    {"two levels, black at 600 x 300 (half resolution)", 7, 0, 0, Four, 2, 2, 600, 300, 300, 300, 4},
    {"two levels, all at 300 x 300", 8, 0, 0, Four, 2, 2, 300, 300, 300, 300, 4},
    {"two levels, black at 600 x 600 (doubled rows)", 7, 0, 0, Four, 2, 2, 600, 600, 300, 300, 4},
    {"black alone, two levels", 7, 0, 0, One, 2, 2, 300, 300, 300, 300, 4},
    {"three levels", 8, 0, 0, Four, 3, 3, 300, 300, 300, 300, 4},
    {"four levels", 8, 0, 0, Four, 4, 4, 300, 300, 300, 300, 4},
    {"eight levels", 8, 0, 0, Four, 8, 8, 300, 300, 300, 300, 4},
    {"black four levels, colours two levels", 8, 0, 0, Four, 4, 2, 300, 300, 300, 300, 4},
    {"method 6 black, two levels", 17, 0, 0, Four, 2, 2, 300, 300, 300, 300, 6},
    {"method 6 black, four levels", 17, 0, 0, Four, 4, 2, 300, 300, 300, 300, 6},
};

constexpr uint16_t kInputRes = 300;
constexpr int kWidth = 256;  // input samples across
constexpr int kRows = 160;   // input rows

// The contone value of every dye at input sample x of input row y.
using Chart = std::function<uint8_t(int x, int y)>;

// A rectangle of input samples: columns [x0, x1), rows [y0, y1).
struct Region {
  int x0, x1, y0, y1;
};

// What one dye printed inside a region.
struct Ink {
  int32_t kind = 0;
  double mean = 0;     // a level counts level / (levels - 1) of full ink
  uint64_t holes = 0;  // positions below the top level
  uint64_t positions = 0;
};

struct Printed {
  int32_t status = -1;
  std::vector<Ink> dyes;  // record order
};

std::vector<DyeDescriptor> DyesOf(const SpacedSetUp& s) {
  return testhost::DyeSet(s.set == One ? 1 : 4, s.kLevels, s.kX, s.kY, s.cLevels, s.cX, s.cY);
}

// The level at output position x of a record's buffers for one dye: three
// levels print one plane per level, the other counts the level's bits.
int LevelAt(const testhost::CapturedRow& row, size_t buffer, int planes, int levels, size_t x) {
  int bits = 0;
  for (int p = 0; p < planes; ++p) bits |= ((row.buffers[buffer + p].bytes[x / 8] >> (7 - x % 8)) & 1) << p;
  if (levels == 3) return bits == 2 ? 2 : bits == 1 ? 1 : 0;
  return bits;
}

Printed Print(const SpacedSetUp& s, const Chart& chart, const Region& region) {
  Printed result;
  Host host;
  testhost::JobSetup setup =
      testhost::MakeSetup(s.product, s.media, s.quality, NX_INPUT_KCMY, kInputRes, kWidth, DyesOf(s));
  const int blackAcross = s.kX / kInputRes;  // black samples per input sample
  for (int y = 0; y < kRows; ++y) {
    std::vector<uint8_t> k(size_t(kWidth) * blackAcross), c(kWidth);
    for (int x = 0; x < kWidth; ++x) c[x] = chart(x, y);
    for (size_t x = 0; x < k.size(); ++x) k[x] = c[x / blackAcross];
    host.rows.push_back(testhost::KcmyRow(k, c, c, c));
  }
  testhost::Job job(host);
  result.status = job.Configure(setup);
  if (result.status != 0) return result;
  EXPECT_EQ(job.world()->halftoneMethod, s.method);
  EXPECT_EQ(job.StartJob(), 0);
  EXPECT_EQ(job.StartPage(), 0);
  EXPECT_EQ(job.Band(kRows), 0);
  EXPECT_EQ(job.EndPage(), 0);
  EXPECT_TRUE(host.problems.empty()) << host.problems.front();
  const int recordsPerInputRow = host.layout.rowResolution / kInputRes;

  // Buffers per dye as the host lays them out: one per bit plane of a
  // multi-level dye, or one per output row of a doubled two-level dye.
  size_t buffer = 0;
  for (const DyeDescriptor& dye : setup.dyes) {
    const bool doubled = dye.yRes > host.layout.rowResolution;
    const int planes = dye.levels > 2 ? (dye.levels == 8 ? 3 : 2) : 1;
    const int rowsPerRecord = doubled && dye.levels == 2 ? 2 : 1;
    const int across = dye.xRes / kInputRes;
    Ink ink;
    ink.kind = dye.kind;
    double sum = 0;
    for (size_t r = 0; r < host.output.size(); ++r) {
      const int y = static_cast<int>(r) / recordsPerInputRow;
      if (y < region.y0 || y >= region.y1) continue;
      for (int sub = 0; sub < rowsPerRecord; ++sub) {
        for (int x = region.x0 * across; x < region.x1 * across; ++x) {
          const int level = LevelAt(host.output[r], buffer + sub, planes, dye.levels, size_t(x));
          sum += double(level) / (dye.levels - 1);
          ink.holes += level != dye.levels - 1;
          ++ink.positions;
        }
      }
    }
    ink.mean = ink.positions ? sum / ink.positions : 0;
    result.dyes.push_back(ink);
    buffer += size_t(rowsPerRecord == 2 ? 2 : planes);
  }
  return result;
}

// Dye names by kind.
const char* const kDyeNames[] = {"black",   "light black",   "cyan",   "light cyan",
                                 "magenta", "light magenta", "yellow", "light yellow"};

// Method 6 halftones its colours with other kernels: only its black counts here.
constexpr int32_t kSpacedBlackMethod = 6;
bool Spaced(const SpacedSetUp& s, size_t dye) { return s.method != kSpacedBlackMethod || dye == 0; }

// ---- Full ink -------------------------------------------------------------------

// Charts whose solid region must print the top level at every position.
struct SolidChart {
  const char* name;
  uint8_t tint;  // the value around the solid
  bool tintAbove, tintLeft;
};

const SolidChart kSolids[] = {
    {"a solid page", 0, false, false},
    // The solid starts below a tint and right of a tint column: what the tint
    // leaves in the error rows flows into the solid's first rows and columns.
    {"a solid after the faintest added value", 3, true, true},
    {"a solid after a highlight", 8, true, true},
    {"a solid after a light tint", 40, true, true},
    {"a solid after a mid-tone", 100, true, true},
    {"a solid after a shadow", 200, true, true},
};

constexpr int kTintRows = 64;     // rows of tint above the solid
constexpr int kTintColumns = 64;  // columns of tint left of it

TEST(SpacedFullInk, FullInkPrintsTheTopLevelAtEveryPosition) {
  for (const SpacedSetUp& s : kSetUps) {
    for (const SolidChart& c : kSolids) {
      SCOPED_TRACE(testing::Message() << s.name << ", " << c.name);
      const int top = c.tintAbove ? kTintRows : 0, left = c.tintLeft ? kTintColumns : 0;
      const Chart chart = [&](int x, int y) { return y < top || x < left ? c.tint : uint8_t{255}; };
      const Printed printed = Print(s, chart, Region{left, kWidth, top, kRows});
      ASSERT_EQ(printed.status, 0);
      for (size_t d = 0; d < printed.dyes.size(); ++d) {
        if (!Spaced(s, d)) continue;
        ASSERT_GT(printed.dyes[d].positions, 0u);
        EXPECT_EQ(printed.dyes[d].holes, 0u) << kDyeNames[printed.dyes[d].kind] << ": " << printed.dyes[d].holes
                                             << " of " << printed.dyes[d].positions << " positions below the top level";
      }
    }
  }
}

// ---- Tints ------------------------------------------------------------------------

constexpr double kTintTolerance = 0.01;
constexpr uint8_t kTints[] = {32, 96, 160, 224};
constexpr int kSettlingRows = 32;  // input rows left out: the diffusion's start-up

TEST(SpacedFullInk, FlatTintsPrintTheirLevel) {
  for (const SpacedSetUp& s : kSetUps) {
    for (uint8_t tint : kTints) {
      SCOPED_TRACE(testing::Message() << s.name << ", tint " << int(tint));
      const Printed printed = Print(
          s, [tint](int, int) { return tint; }, Region{0, kWidth, kSettlingRows, kRows});
      ASSERT_EQ(printed.status, 0);
      for (size_t d = 0; d < printed.dyes.size(); ++d) {
        if (!Spaced(s, d)) continue;
        EXPECT_NEAR(printed.dyes[d].mean, tint / 255.0, kTintTolerance) << kDyeNames[printed.dyes[d].kind];
      }
    }
  }
}

}  // namespace
