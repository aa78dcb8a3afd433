// Spans of the four input formats, the clamping of untrusted host rows, and
// the per-page palette.
#include <gtest/gtest.h>

#include <vector>

#include "band_support.h"
#include "color/color.h"
#include "common/test_host.h"

namespace bandtest {
namespace {

struct Expect {
  int32_t start, end, byteOffset;
};

void ExpectSpan(const Span& got, const Expect& want, const char* what) {
  EXPECT_EQ(got.start, want.start) << what;
  if (want.start != -1) {
    EXPECT_EQ(got.end, want.end) << what;
    EXPECT_EQ(got.byteOffset, want.byteOffset) << what;
  }
}

InputPlane PlaneOf(const std::vector<uint8_t>& bytes, uint16_t width, uint16_t first, uint16_t count, int32_t stride) {
  InputPlane p{};
  p.data = bytes.data();
  p.width = width;
  p.first = first;
  p.count = count;
  p.stride = stride;
  return p;
}

// ---- RGB 24 ------------------------------------------------------------------

// 40 white pixels with some coloured ones.
std::vector<uint8_t> Rgb24(std::initializer_list<int> coloured) {
  std::vector<uint8_t> rgb(40 * 3, 255);
  for (int x : coloured) rgb[3 * x + 1] = 17;  // only green differs: one byte is enough to be non-white
  return rgb;
}

TEST(Spans, Rgb24) {
  HandWorld w;
  struct Case {
    const char* what;
    std::vector<uint8_t> rgb;
    uint16_t width, first, count;
    Expect want;
  } cases[] = {
      {"nothing declared", Rgb24({5}), 40, 0, 0, {-1, 0, 0}},
      {"white from first on, colour before it", Rgb24({2, 3}), 40, 8, 32, {-1, 0, 0}},
      {"start rounds down, end rounds up", Rgb24({11, 20}), 40, 0, 40, {8, 24, 24}},
      {"declared range limits the scan", Rgb24({3, 30}), 40, 8, 16, {-1, 0, 0}},
      {"end clamped to the width", Rgb24({1, 21}), 22, 0, 22, {0, 22, 0}},
      {"first sample coloured", Rgb24({0}), 40, 0, 40, {0, 8, 0}},
      {"last sample coloured", Rgb24({39}), 40, 0, 40, {32, 40, 96}},
  };
  for (const Case& c : cases) {
    RGB24Input record{};
    record.planes[0] = PlaneOf(c.rgb, c.width, c.first, c.count, 3);
    ExpectSpan(FindSpanRgb24(w.get(), &record), c.want, c.what);
  }
}

// ---- RGB Chunky Row ---------------------------------------------------------------

TEST(Spans, ChunkyRow) {
  HandWorld w;
  struct Case {
    const char* what;
    std::vector<int> redInk, greenInk, blueInk;  // samples where the channel is not 255
    uint16_t first[3], count[3];
    uint16_t width0;
    Expect want;
  } cases[] = {
      {"nothing declared", {5}, {}, {}, {0, 0, 0}, {0, 0, 0}, 40, {-1, 0, 0}},
      {"one channel is enough", {}, {}, {13}, {0, 0, 0}, {40, 40, 40}, 40, {8, 16, 8}},
      {"smallest first, largest count", {}, {20}, {}, {16, 16, 0}, {8, 8, 8}, 40, {-1, 0, 0}},
      {"limit from the largest count", {}, {}, {27}, {4, 9, 16}, {30, 2, 2}, 40, {24, 32, 24}},
      {"end clamped to plane 0's width", {33}, {}, {}, {0, 0, 0}, {34, 34, 34}, 34, {32, 34, 32}},
      {"scan back to the span start", {8}, {}, {}, {0, 0, 0}, {40, 40, 40}, 40, {8, 16, 8}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> planes[3];
    const std::vector<int>* ink[3] = {&c.redInk, &c.greenInk, &c.blueInk};
    RGBChunkyRowInput record{};
    for (int k = 0; k < 3; ++k) {
      planes[k].assign(40, 255);
      for (int x : *ink[k]) planes[k][x] = 0;
      record.planes[k] = PlaneOf(planes[k], k == 0 ? c.width0 : 40, c.first[k], c.count[k], 1);
    }
    ExpectSpan(FindSpanChunky(w.get(), &record), c.want, c.what);
  }
}

// The channels are ANDed: only a sample whose three bytes are all 255 is white.
TEST(Spans, ChunkyWhiteNeedsAllThreeChannels) {
  HandWorld w;
  std::vector<uint8_t> r(16, 255), g(16, 255), b(16, 255);
  r[9] = 254;  // 254 & 255 & 255 != 255
  RGBChunkyRowInput record{};
  record.planes[0] = PlaneOf(r, 16, 0, 16, 1);
  record.planes[1] = PlaneOf(g, 16, 0, 16, 1);
  record.planes[2] = PlaneOf(b, 16, 0, 16, 1);
  ExpectSpan(FindSpanChunky(w.get(), &record), {8, 16, 8}, "one channel below 255");
}

// ---- RGB Index 8 ----------------------------------------------------------------

TEST(Spans, Index8) {
  HandWorld w;
  w->palette[0] = 0;           // white outside the six-dye set
  w->palette[1] = 0;           // a second white index
  w->palette[7] = 0x10203040;  // ink
  struct Case {
    const char* what;
    std::vector<uint8_t> indices;
    uint16_t first, count;
    int32_t stride;
    Expect want;
  } cases[] = {
      {"nothing declared", std::vector<uint8_t>(16, 7), 0, 0, 1, {-1, 0, 0}},
      {"indices before first take part", {7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 3, 13, 1, {0, 16, 0}},
      {"all white, 16 samples", std::vector<uint8_t>(16, 0), 0, 16, 1, {-1, 0, 0}},
      {"white but not one index, 12 samples", {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}, 0, 12, 1, {0, 12, 0}},
      {"leading white groups skipped",
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0},
       0,
       24,
       1,
       {16, 24, 16}},
      {"a run of another white index ends the scan",
       {0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0},
       0,
       16,
       1,
       {0, 16, 0}},
      // Groups of eight at a time keep one all-white group more than single steps.
      {"trailing white run", {7, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 20, 1, {0, 16, 0}},
      {"ink row", std::vector<uint8_t>(24, 7), 0, 24, 1, {0, 24, 0}},
      {"stride 2: one sample at a time",
       {0, 9, 0, 9, 0, 9, 0, 9, 0, 9, 0, 9, 0, 9, 0, 9, 0, 9, 7, 9, 0, 9, 0, 9},
       0,
       12,
       2,
       {8, 12, 16}},
      {"stride 2: another white index ends the run",
       {0, 9, 0, 9, 1, 9, 0, 9, 0, 9, 0, 9, 0, 9, 0, 9, 0, 9, 0, 9, 0, 9, 0, 9},
       0,
       12,
       2,
       {0, 8, 0}},
  };
  for (const Case& c : cases) {
    RGBIndex8Input record{};
    const uint16_t width = static_cast<uint16_t>(c.indices.size() / c.stride);
    record.planes[0] = PlaneOf(c.indices, width, c.first, c.count, c.stride);
    ExpectSpan(FindSpanIndex8(w.get(), &record), c.want, c.what);
  }
}

// In the six-dye set the white entry is (255, 255, 255) with the spare byte
// set, whatever the host answered for it.
TEST(Spans, Index8SixDyeWhite) {
  HandWorld w;
  w->dyeSetKind = 3;
  w->palette[0] = 0xFFFFFFFFu;
  w->palette[1] = 0;  // no ink in the other sets, ink here
  std::vector<uint8_t> white(16, 0), black(16, 1);
  RGBIndex8Input record{};
  record.planes[0] = PlaneOf(white, 16, 0, 16, 1);
  EXPECT_EQ(FindSpanIndex8(w.get(), &record).start, -1);
  record.planes[0] = PlaneOf(black, 16, 0, 16, 1);
  EXPECT_EQ(FindSpanIndex8(w.get(), &record).start, 0);
}

// ---- KCMY ------------------------------------------------------------------------

TEST(Spans, Kcmy) {
  HandWorld w;
  std::vector<uint8_t> data(200, 9);  // never read: KCMY spans trust first and count
  struct Case {
    const char* what;
    uint16_t kRatio;
    uint16_t first[4], count[4];
    uint16_t cyanWidth;
    Expect want;
  } cases[] = {
      {"all counts 0, data not white", 1, {0, 0, 0, 0}, {0, 0, 0, 0}, 64, {-1, 0, 0}},
      {"black at twice the resolution", 2, {34, 20, 20, 20}, {10, 4, 4, 4}, 64, {16, 24, 16}},
      {"black alone reaches past its end by one", 2, {34, 20, 20, 20}, {14, 0, 0, 0}, 64, {16, 32, 16}},
      {"colour widens the span", 1, {40, 3, 50, 44}, {2, 2, 9, 1}, 64, {0, 64, 0}},
      {"end clamped to the cyan width", 1, {0, 30, 30, 30}, {0, 6, 6, 6}, 33, {0, 33, 0}},
  };
  for (const Case& c : cases) {
    w->kXRatio = c.kRatio;
    KCMYInput record{};
    for (int k = 0; k < 4; ++k)
      record.planes[k] = PlaneOf(data, k == 0 ? 2 * c.cyanWidth : c.cyanWidth, c.first[k], c.count[k], 1);
    ExpectSpan(FindSpanKcmy(w.get(), &record), c.want, c.what);
  }
}

// ---- Clamping ------------------------------------------------------------------

TEST(Spans, HostRowsAreClampedToTheLibrarysRows) {
  HandWorld w;
  w.Geometry(2, 100, 2, 1);
  InputPlane planes[4] = {};
  const uint16_t width[4] = {500, 101, 100, 60};
  const uint16_t first[4] = {150, 120, 90, 10};
  const uint16_t count[4] = {400, 5, 30, 40};
  for (int k = 0; k < 4; ++k) {
    planes[k].width = width[k];
    planes[k].first = first[k];
    planes[k].count = count[k];
  }
  ClampInputPlanes(w.get(), planes, 4, true);
  // Black holds K x-ratio x maxInputWidth samples, the colours maxInputWidth.
  const uint16_t wantWidth[4] = {200, 100, 100, 60};
  const uint16_t wantFirst[4] = {150, 100, 90, 10};
  const uint16_t wantCount[4] = {50, 0, 10, 40};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(planes[k].width, wantWidth[k]) << "plane " << k;
    EXPECT_EQ(planes[k].first, wantFirst[k]) << "plane " << k;
    EXPECT_EQ(planes[k].count, wantCount[k]) << "plane " << k;
  }
  // Other formats: every plane at maxInputWidth.
  InputPlane rgb{};
  rgb.width = 300;
  rgb.first = 250;
  rgb.count = 50;
  ClampInputPlanes(w.get(), &rgb, 1, false);
  EXPECT_EQ(rgb.width, 100);
  EXPECT_EQ(rgb.first, 100);
  EXPECT_EQ(rgb.count, 0);
}

// ---- Palette ---------------------------------------------------------------------

// A working colour table whose nodes differ along every axis.
std::vector<uint8_t> GradedLut() {
  std::vector<uint8_t> lut(kLutBytes);
  for (int r = 0; r < 17; ++r)
    for (int g = 0; g < 17; ++g)
      for (int b = 0; b < 17; ++b) {
        uint8_t* node = &lut[4 * (r * 289 + g * 17 + b)];
        node[0] = static_cast<uint8_t>(r * 15);
        node[1] = static_cast<uint8_t>(g * 15);
        node[2] = static_cast<uint8_t>(b * 15);
        node[3] = static_cast<uint8_t>((r + 2 * g + 3 * b) * 2);
      }
  return lut;
}

TEST(Palette, ConvertsBytesOneTwoThreeThroughTheTable) {
  HandWorld w;
  w->dyeSetKind = 2;
  testhost::Host host;
  for (int i = 0; i < 256; ++i)
    host.palette[i] =
        static_cast<int32_t>((uint32_t(i) << 8) | (uint32_t(255 - i) << 16) | (uint32_t(i * 7 % 256) << 24) | 0x5A);
  std::vector<uint8_t> lut = GradedLut();
  TableHandle offsets = nullptr;
  ASSERT_EQ(FindTable(kTableType, 122, &offsets), 0);
  const void* offsetBytes = nullptr;
  ASSERT_EQ(LockTable(offsets, &offsetBytes), 0);
  w->bandTables.tetraOffsets = static_cast<const uint16_t*>(offsetBytes);
  w->bandTables.primaryLut = lut.data();
  w.diagnostics()->rasterCaptureOn = 1;
  w->htcb = host.Callbacks();

  ASSERT_EQ(BuildPalette(w.get(), host.Context()), 0);
  EXPECT_EQ(w->paletteState, 2);
  EXPECT_EQ(host.Calls(testhost::Slot::GetPaletteEntry), 256u);
  for (int i = 0; i < 256; ++i) {
    const uint32_t answer = static_cast<uint32_t>(host.palette[i]);
    const uint32_t colour = ((answer >> 8) & 0xFF) << 16 | ((answer >> 16) & 0xFF) << 8 | (answer >> 24);
    EXPECT_EQ(w->palette[i], LutInterpolate(colour, w->bandTables.tetraOffsets, lut.data())) << i;
    EXPECT_EQ(w.diagnostics()->capturePalette[i], answer) << i;
  }
  // Red and blue taken the other way round would give other colorants.
  EXPECT_NE(w->palette[10], LutInterpolate((70u << 16) | (245u << 8) | 10u, w->bandTables.tetraOffsets, lut.data()));
  FreeTable(offsets);
}

TEST(Palette, SixDyeKeepsTheAnswerWithTheSpareByteSet) {
  HandWorld w;
  w->dyeSetKind = 3;
  testhost::Host host;
  for (int i = 0; i < 256; ++i) host.palette[i] = static_cast<int32_t>(0x01020300u * uint32_t(i + 1) + uint32_t(i));
  w->htcb = host.Callbacks();
  ASSERT_EQ(BuildPalette(w.get(), host.Context()), 0);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(w->palette[i], (static_cast<uint32_t>(host.palette[i]) & ~0xFFu) | 0xFFu);
  EXPECT_EQ(w.diagnostics()->capturePalette[3], 0u) << "capture off: nothing recorded";
}

TEST(Palette, MissingCallbackIsTheGuardsException) {
  HandWorld w;
  w->dyeSetKind = 3;
  EXPECT_EQ(BuildPalette(w.get(), nullptr), NX_ERR_EXCEPTION);
  EXPECT_EQ(w->paletteState, 0);
}

}  // namespace
}  // namespace bandtest

namespace {

// Planes of a chunky row with different strides: all three advance by plane
// 0's stride, so a scan position can leave a narrower-strided plane's row.
// Such bytes are never read (found by fuzzing; the rows here are exactly as
// long as their last sample, so a read past them is caught by the sanitizer
// run) and count as white.
TEST(SpanChunky, PlanesWithOtherStridesAreNotReadPastTheirRows) {
  std::vector<uint8_t> red(7 * 3 + 1, 255), green(8, 0), blue(8, 0);
  red[6 * 3] = 10;  // sample 6 of the red plane is inked
  RGBChunkyRowInput record{};
  const std::vector<uint8_t>* rows[3] = {&red, &green, &blue};
  for (int k = 0; k < 3; ++k) {
    record.planes[k].data = rows[k]->data();
    record.planes[k].width = 8;
    record.planes[k].first = 0;
    record.planes[k].count = 8;
    record.planes[k].stride = k == 0 ? 3 : 1;
  }
  const tarvisk::Span span = tarvisk::FindSpanChunky(nullptr, &record);
  // Samples 0..2 read green and blue inside their rows (0: not white);
  // from sample 3 on their positions lie past them and count as white.
  EXPECT_EQ(span.start, 0);
  EXPECT_EQ(span.end, 8);
  EXPECT_EQ(span.byteOffset, 0);

  // With every byte white the row is blank.
  red[6 * 3] = 255;
  green.assign(8, 255);
  blue.assign(8, 255);
  EXPECT_EQ(tarvisk::FindSpanChunky(nullptr, &record).start, -1) << "every byte read is white";
}

}  // namespace
