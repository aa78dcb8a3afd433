// The RGB converters: rows, ratios, group skip, margin clearing, the
// non-square pairs, dither, bad input and the packed variants.
#include "color/converter.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <random>

#include "color/converter_rig.h"
#include "color/lut4.h"

namespace {

using colortest::InterleavedRow;
using colortest::kMarker;
using colortest::PlanarRow;
using colortest::Rig;
using tarvisk::ColorConverter;

// Runs the converters on a Rig and checks their row bytes against a separate pixel-by-pixel
// lookup. A test sets a span, calls GeneratePixels and reads the rows; a second call on the same
// Rig is treated as the next row, because the previous row's pointer and span stay in the band
// tables. Marking the rows between the calls shows which bytes were written and which were
// skipped. Lane takes one dye's byte from a looked-up value: 0 is black, 1 to 3 are cyan, magenta
// and yellow.
uint8_t Lane(uint32_t v, int lane) { return static_cast<uint8_t>(v >> (8 * lane)); }

// Expected bytes of row `lane` for pixels [x, x + n) replicated by f.
void ExpectConverted(Rig& rig, int row, int lane, uint16_t f, uint16_t x, uint16_t n,
                     const std::function<uint32_t(int)>& colour, const char* what) {
  const auto& bytes = rig.Row(row);
  for (int j = 0; j < n; ++j) {
    // The callback gets the sample's position in the host row, not in the span. With x = 8 and f =
    // 2 the first pixel is sample 8 and is expected in bytes 16 and 17.
    const uint32_t c = colour(x + j);
    const uint8_t want = Lane(rig.Lookup(c >> 16, (c >> 8) & 255, c & 255), lane);
    for (int t = 0; t < f; ++t) ASSERT_EQ(bytes[(x + j) * f + t], want) << what << " row " << row << " pixel " << x + j;
  }
}

TEST(InterleavedRgbConverter, ConvertsEachFormatIntoFourRowsAtTheirRatios) {
  for (int32_t format : {1, 3, 4}) {
    Rig rig(2, 2, 1, 64, 1, format);
    InterleavedRow row(64, format);
    std::mt19937 rng(format);
    row.Randomize(rng);
    // The span ends at sample 38, inside a group of four and a group of eight, so both the
    // leftover pixels and the padding are exercised.
    rig.Span(&row.record, 8, 30, row.stride);
    tarvisk::InterleavedRgbConverter converter;
    converter.GeneratePixels(rig.w.get());
    auto colour = [&](int j) { return row.Colour(j); };
    ExpectConverted(rig, 0, 0, 2, 8, 30, colour, "K");
    for (int i = 1; i < 4; ++i) ExpectConverted(rig, i, i, 1, 8, 30, colour, "CMY");
    // The two pixels past the last whole group are converted too; the span's
    // last group of 8 samples is filled up with white, nothing else outside
    // the span is written.
    for (int j = 16 + 60; j < 16 + 64; ++j) EXPECT_EQ(rig.Row(0)[j], 0) << j;
    // Black pixels end at byte (8 + 30) * 2 = 76 and the padding runs to 80, so byte 80 is the
    // first that must stay unwritten.
    EXPECT_EQ(rig.Row(0)[16 + 64], kMarker);
    for (int j = 8 + 30; j < 8 + 32; ++j) EXPECT_EQ(rig.Row(1)[j], 0) << j;
    EXPECT_EQ(rig.Row(1)[8 + 32], kMarker);
    EXPECT_EQ(rig.Row(1)[7], kMarker);
    // Error diffusion: start = x * f, count = N * f padded to 8.
    EXPECT_EQ(rig.w->colorantRows[0].start, 16);
    EXPECT_EQ(rig.w->colorantRows[0].count, 64);
    EXPECT_EQ(rig.w->colorantRows[2].start, 8);
    EXPECT_EQ(rig.w->colorantRows[2].count, 32);
    // The stored pointer is the start of the host row although the span began at sample 8, and the
    // stored width is the 30 asked for, not the padded 32; the next row is compared against these.
    EXPECT_EQ(rig.w->bandTables.prevRowData[0], row.bytes.data());
    EXPECT_EQ(rig.w->bandTables.prevFirstSample, 8);
    EXPECT_EQ(rig.w->bandTables.prevSpanWidth, 30);
    rig.ExpectGuardsIntact();
  }
}

TEST(InterleavedRgbConverter, OneDyeWritesOnlyBlack) {
  // The colour ratio of 0 fits a rig with a single row, whose 32 * 4 = 128 bytes hold each pixel
  // four times.
  Rig rig(0, 4, 0, 32, 1, 3);
  InterleavedRow row(32, 3);
  std::mt19937 rng(4);
  row.Randomize(rng);
  rig.Span(&row.record, 0, 32, 3);
  tarvisk::InterleavedRgbConverter converter;
  converter.GeneratePixels(rig.w.get());
  ExpectConverted(
      rig, 0, 0, 4, 0, 32, [&](int j) { return row.Colour(j); }, "K");
  EXPECT_EQ(rig.w->colorantRows[1].count, 0);
  // The colour rows have no buffer at all here, so the converter must decide by dye set before it
  // writes to them.
  EXPECT_EQ(rig.w->colorantRows[1].buffer, nullptr);
  rig.ExpectGuardsIntact();
}

TEST(InterleavedRgbConverter, ThresholdMethodsTrimTheRows) {
  Rig rig(2, 1, 1, 64, 0, 3);
  // Every node zero except yellow at the white corner: only white pixels
  // (there are none past 40) have yellow ink, black has none at all.
  std::fill(rig.lut.begin(), rig.lut.end(), 0);
  // The row starts out white and the loop below recolours pixels 0 to 39, which leaves 40 to 63
  // white.
  InterleavedRow row(64, 3);
  std::mt19937 rng(8);
  for (int j = 0; j < 40; ++j) row.Set(j, static_cast<uint8_t>(rng() % 200), 10, 10);
  // The table has 17 nodes per axis and four bytes per node, so this is node 4912, the last one,
  // and 3 selects its yellow byte. Green and blue of 10 keep the other pixels far from this
  // corner, so it adds nothing to them.
  rig.lut[4 * (16 * 289 + 16 * 17 + 16) + 3] = 200;
  rig.Span(&row.record, 0, 64, 3);
  tarvisk::InterleavedRgbConverter converter;
  converter.GeneratePixels(rig.w.get());
  EXPECT_EQ(rig.w->colorantRows[0].count, 0);
  // The 40 leading samples without yellow are cut off, leaving 64 - 40 = 24. Both numbers are
  // multiples of 8, so padding does not blur the result.
  EXPECT_EQ(rig.w->colorantRows[3].start, 40);
  EXPECT_EQ(rig.w->colorantRows[3].count, 24);
}

// The rig and converter are new for each test, so the first Convert has no previous row; later
// calls within a test are compared with the row before. Black has two bytes per pixel and the
// colours one.
struct SkipFixture : ::testing::Test {
  Rig rig{2, 2, 1, 64, 1, 3};
  InterleavedRow a{64, 3};
  tarvisk::InterleavedRgbConverter converter;
  void SetUp() override {
    std::mt19937 rng(11);
    a.Randomize(rng);
  }
  // The row passed here is read again by the following Convert as the previous row, so it has to
  // stay alive and unchanged until then.
  void Convert(const InterleavedRow& row, uint16_t x, uint16_t n) {
    rig.Span(&row.record, x, n, row.stride);
    converter.GeneratePixels(rig.w.get());
  }
  int Unwritten(int row) {
    // Leaves out the guard bytes, so a row nothing was written to counts exactly its capacity.
    return static_cast<int>(std::count(rig.Row(row).begin(), rig.Row(row).end() - colortest::kGuard, kMarker));
  }
};

TEST_F(SkipFixture, ARepeatedRowConvertsNothingButStillSetsItsSpan) {
  Convert(a, 0, 64);
  InterleavedRow b = a;  // same bytes at another address
  // Without this the copy's record would still point at a's bytes and the converter would compare
  // the row with itself.
  b.record.planes[0].data = b.bytes.data();
  rig.Mark();
  // Cleared so that the 128 expected below can come only from the second call: skipping the pixels
  // must not skip setting the span.
  rig.w->colorantRows[0].count = 0;
  const auto cacheBefore = rig.cache;
  // Turned on for the repeated row alone. A lookup of an odd channel value below 255 would flip a
  // toggle, so toggles still at 0 show that no pixel reached the dither step.
  converter.ditherEnabled = 1;
  Convert(b, 0, 64);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Unwritten(i), static_cast<int>(rig.capacity[i])) << i;
  EXPECT_EQ(rig.w->colorantRows[0].count, 128);
  EXPECT_EQ(rig.cache, cacheBefore);
  EXPECT_EQ(converter.ditherToggles[0] | converter.ditherToggles[1] | converter.ditherToggles[2], 0);
}

TEST_F(SkipFixture, OneChangedPixelReconvertsOnlyItsGroup) {
  Convert(a, 0, 64);
  InterleavedRow b = a;
  b.record.planes[0].data = b.bytes.data();
  b.Set(13, 1, 2, 3);  // group 3: pixels 12..15
  rig.Mark();
  Convert(b, 0, 64);
  // The whole group of four is converted again although one pixel changed, which is 8 black bytes
  // at ratio 2 and 4 bytes in each colour row.
  EXPECT_EQ(Unwritten(0), 128 - 8);
  EXPECT_EQ(Unwritten(1), 64 - 4);
  ExpectConverted(
      rig, 1, 1, 1, 12, 4, [&](int j) { return b.Colour(j); }, "C");
  ExpectConverted(
      rig, 0, 0, 2, 12, 4, [&](int j) { return b.Colour(j); }, "K");
}

TEST_F(SkipFixture, PaddedPixelsAreNeverCompared) {
  // A stride that differs from the pixel size turns the comparison off, so the second pass over
  // the very same row must write everything again.
  InterleavedRow padded(64, 3, 4);  // stride 4 != pixel size 3
  std::mt19937 rng(12);
  padded.Randomize(rng);
  Convert(padded, 0, 64);
  rig.Mark();
  Convert(padded, 0, 64);
  EXPECT_EQ(Unwritten(1), 0);
  ExpectConverted(
      rig, 3, 3, 1, 0, 64, [&](int j) { return padded.Colour(j); }, "Y");
}

TEST_F(SkipFixture, ThePartsThePreviousSpanDidNotCoverAreCleared) {
  Convert(a, 8, 16);  // previous span [8, 24)
  rig.Mark();
  // Samples 0 to 7 and 24 to 31 equal the previous host row but were outside its span, so the
  // output row holds nothing valid for them. Skipping alone would leave stale bytes there.
  Convert(a, 0, 32);  // same row: every group is skipped
  for (int i = 0; i < 4; ++i) {
    const int f = i == 0 ? 2 : 1;
    const auto& row = rig.Row(i);
    for (int j = 0; j < 64 * f; ++j) {
      // At the black ratio of 2, bytes 0 to 15 and 48 to 63 are cleared, 16 to 47 keep the
      // previous row's output and those from 64 on lie outside the span.
      const bool cleared = j < 8 * f || (j >= 24 * f && j < 32 * f);
      ASSERT_EQ(row[j], cleared ? 0 : kMarker) << "row " << i << " byte " << j;
    }
  }
}

TEST_F(SkipFixture, ClearedMarginsOfChangedGroupsAreConverted) {
  // The previous span is [16, 32), so the next one, [0, 40), has an uncovered margin on both
  // sides. A clear of a whole margin must not come after its changed groups are converted, or it
  // would wipe them.
  Convert(a, 16, 16);
  InterleavedRow b = a;
  b.record.planes[0].data = b.bytes.data();
  for (int j = 0; j < 8; ++j) b.Set(j, 9, 9, static_cast<uint8_t>(j));
  rig.Mark();
  Convert(b, 0, 40);
  // [0, 8) changed: converted; [8, 16) and [32, 40) unchanged: cleared.
  ExpectConverted(
      rig, 2, 2, 1, 0, 8, [&](int j) { return b.Colour(j); }, "M");
  for (int j = 8; j < 16; ++j) EXPECT_EQ(rig.Row(2)[j], 0);
  for (int j = 16; j < 32; ++j) EXPECT_EQ(rig.Row(2)[j], kMarker);
  for (int j = 32; j < 40; ++j) EXPECT_EQ(rig.Row(2)[j], 0);
}

TEST_F(SkipFixture, AShorterPreviousRowIsNotReadPastItsEnd) {
  // The previous row holds 16 pixels in a buffer of exactly that size.
  InterleavedRow shortRow(16, 3);
  std::mt19937 rng(13);
  shortRow.Randomize(rng);
  // Keeps the buffer at 48 bytes with no spare capacity, so that a memory checker can report a
  // comparison that reads past the previous row.
  shortRow.bytes.shrink_to_fit();
  Convert(shortRow, 0, 16);
  InterleavedRow wide(64, 3);
  // Makes the first 48 bytes match, which lets groups 0 to 3 be skipped and forces a decision at
  // pixel 16, where the previous row ends.
  std::copy(shortRow.bytes.begin(), shortRow.bytes.end(), wide.bytes.begin());
  rig.Mark();
  Convert(wide, 0, 64);
  // The first 16 pixels equal the previous row and are skipped; the rest,
  // past the previous row, are converted.
  EXPECT_EQ(rig.Row(1)[0], kMarker);
  ExpectConverted(
      rig, 1, 1, 1, 16, 48, [&](int j) { return wide.Colour(j); }, "C");
}

TEST(InterleavedRgbConverter, NonSquareBlackUsesThePairPerOutputByte) {
  Rig rig(2, 2, 1, 32, 1, 3);
  // Switches on the pair for black alone; the colour rows have a flag of their own, set separately
  // in the next test.
  rig.w->kNonSquare = 1;
  InterleavedRow row(32, 3);
  std::mt19937 rng(14);
  row.Randomize(rng);
  rig.Span(&row.record, 0, 32, 3);
  tarvisk::InterleavedRgbConverter converter;
  converter.GeneratePixels(rig.w.get());
  for (int j = 0; j < 32; ++j) {
    const uint32_t c = row.Colour(j);
    const uint32_t v = rig.Lookup(c >> 16, (c >> 8) & 255, c & 255);
    // At ratio 2 the even byte of a pixel goes through the first table and the odd byte through
    // the second, both starting from the same looked-up black value.
    ASSERT_EQ(rig.Row(0)[2 * j], rig.nonSquare[0][Lane(v, 0)]);
    ASSERT_EQ(rig.Row(0)[2 * j + 1], rig.nonSquare[1][Lane(v, 0)]);
    ASSERT_EQ(rig.Row(1)[j], Lane(v, 1));  // colour is square here
  }
}

// Which table each class uses at even output bytes of the magenta row at
// C x-ratio 4 with the colour pair (true: first).
TEST(Converters, MagentaOrderAtRatioFourDiffersByClass) {
  // Holds a factory rather than an object, so each case starts with a fresh converter that has no
  // state from the case before.
  struct Case {
    const char* name;
    int32_t format;
    std::function<std::unique_ptr<ColorConverter>()> make;
    bool magentaFirstAtEven;
  } cases[] = {
      {"interleaved", 3, [] { return std::make_unique<tarvisk::InterleavedRgbConverter>(); }, true},
      {"interleaved packed", 3, [] { return std::make_unique<tarvisk::InterleavedRgbSimdConverter>(); }, false},
      {"planar", 0, [] { return std::make_unique<tarvisk::PlanarRgbConverter>(); }, false},
      {"planar packed", 0, [] { return std::make_unique<tarvisk::PlanarRgbSimdConverter>(); }, false},
      {"palette", 2, [] { return std::make_unique<tarvisk::PaletteIndexConverter>(); }, false},
  };
  for (const Case& c : cases) {
    Rig rig(2, 4, 4, 16, 1, c.format);
    rig.w->cNonSquare = 1;
    std::mt19937 rng(15);
    InterleavedRow interleaved(16, 3);
    PlanarRow planar(16);
    std::vector<uint8_t> indices(16);
    RGBIndex8Input indexRecord{};
    std::vector<uint32_t> palette(256);
    std::vector<uint32_t> colours(16);
    for (auto& p : palette) p = static_cast<uint32_t>(rng());
    for (int j = 0; j < 16; ++j) {
      const uint8_t r = static_cast<uint8_t>(rng()), g = static_cast<uint8_t>(rng()), b = static_cast<uint8_t>(rng());
      interleaved.Set(j, r, g, b);
      // Both host rows get the same colours, which is why planar.Colour can supply the expected
      // value for the interleaved classes as well.
      planar.Set(j, r, g, b);
      indices[j] = static_cast<uint8_t>(rng());
    }
    indexRecord.planes[0] = {indices.data(), 16, 0, 16, 0, 1};
    rig.w->bandTables.palette = palette.data();
    const void* record = c.format == 3   ? static_cast<const void*>(&interleaved.record)
                         : c.format == 0 ? static_cast<const void*>(&planar.record)
                                         : static_cast<const void*>(&indexRecord);
    rig.Span(record, 0, 16, c.format == 3 ? 3 : 1);
    auto converter = c.make();
    converter->GeneratePixels(rig.w.get());
    for (int j = 0; j < 16; ++j) {
      // Palette entries already hold one byte per dye, so format 2 takes them as they are; the
      // other formats go through the lookup table.
      const uint32_t v =
          c.format == 2 ? palette[indices[j]]
                        : rig.Lookup(planar.Colour(j) >> 16, (planar.Colour(j) >> 8) & 255, planar.Colour(j) & 255);
      for (int t = 0; t < 4; ++t) {
        const bool even = t % 2 == 0;
        const auto& cyanTable = rig.nonSquare[even ? 2 : 3];
        // Equal truth values pick the first table. For the planar class, whose flag is false, byte
        // 0 of a pixel uses the second table and byte 1 the first, opposite to cyan and yellow.
        const auto& magentaTable = rig.nonSquare[(even == c.magentaFirstAtEven) ? 2 : 3];
        ASSERT_EQ(rig.Row(1)[4 * j + t], cyanTable[Lane(v, 1)]) << c.name;
        ASSERT_EQ(rig.Row(2)[4 * j + t], magentaTable[Lane(v, 2)]) << c.name;
        ASSERT_EQ(rig.Row(3)[4 * j + t], rig.nonSquare[even ? 2 : 3][Lane(v, 3)]) << c.name;
      }
    }
  }
}

TEST(InterleavedRgbConverter, BestQualityDithersOddValuesAcrossRows) {
  Rig rig(2, 1, 1, 16, 1, 3);
  InterleavedRow row(16, 3);
  for (int j = 0; j < 16; ++j) row.Set(j, 101, 40, 255);
  // The test can tell 101 from 102 only if their lookups differ, so this is checked before
  // anything is converted.
  ASSERT_NE(rig.Lookup(101, 40, 255), rig.Lookup(102, 40, 255));
  tarvisk::InterleavedRgbConverter converter;
  converter.ditherEnabled = 1;
  rig.Span(&row.record, 0, 8, 3);
  converter.GeneratePixels(rig.w.get());
  // A new row (no skip: the band driver cleared the previous-row pointer).
  rig.w->bandTables.prevRowData[0] = nullptr;
  rig.Span(&row.record, 8, 8, 3);
  converter.GeneratePixels(rig.w.get());
  // An odd red value is used as it is, then raised by one, in turn. Eight pixels bring the toggle
  // back to 0, so the second span starts again with 101, and the toggle moves per pixel even
  // though the colour repeats.
  for (int j = 0; j < 16; ++j) ASSERT_EQ(rig.Row(1)[j], Lane(rig.Lookup(j % 2 ? 102 : 101, 40, 255), 1)) << j;
  EXPECT_EQ(converter.ditherToggles[1], 0);  // even green and 255 never flip
  EXPECT_EQ(converter.ditherToggles[2], 0);
}

TEST(InterleavedRgbConverter, NeverWritesPastTheRowBuffer) {
  // Buffers for 16 samples, a host row and span of 64.
  for (uint16_t fK : {1, 2, 4}) {
    // Row 0 holds 16 * fK bytes and the colour rows 16, while the span below asks for 64 samples;
    // the converter has to cut the span to the 16 that fit.
    Rig rig(2, fK, 1, 16, 1, 3);
    InterleavedRow row(64, 3);
    std::mt19937 rng(fK);
    row.Randomize(rng);
    rig.Span(&row.record, 0, 64, 3);
    tarvisk::InterleavedRgbConverter converter;
    converter.GeneratePixels(rig.w.get());
    rig.ExpectGuardsIntact();
    ExpectConverted(
        rig, 1, 1, 1, 0, 16, [&](int j) { return row.Colour(j); }, "C");
    EXPECT_LE(rig.w->colorantRows[0].start + rig.w->colorantRows[0].count, 16 * fK);
    EXPECT_EQ(rig.w->colorantRows[1].count, 16);
    // A span beginning past the buffer writes nothing at all.
    rig.Mark();
    // Removes the previous row, so that an empty result below comes from the span limit and not
    // from skipped groups.
    rig.w->bandTables.prevRowData[0] = nullptr;
    rig.Span(&row.record, 40, 24, 3);
    converter.GeneratePixels(rig.w.get());
    rig.ExpectGuardsIntact();
    // The span is set to empty rather than left at its old value, so later stages find no samples
    // to print.
    EXPECT_EQ(rig.w->colorantRows[1].count, 0);
  }
}

TEST(InterleavedRgbConverter, ASpanPastTheHostRowIsNotRead) {
  Rig rig(2, 1, 1, 64, 1, 3);
  // The host row is 60 bytes long. The output rows have space for 64 samples, so it is the width
  // in the record, not the row capacity, that must stop the reading.
  InterleavedRow row(20, 3);
  row.bytes.shrink_to_fit();
  std::mt19937 rng(21);
  row.Randomize(rng);
  rig.Span(&row.record, 0, 64, 3);  // claims 64 pixels of a 20-pixel row
  tarvisk::InterleavedRgbConverter converter;
  converter.GeneratePixels(rig.w.get());
  ExpectConverted(
      rig, 1, 1, 1, 0, 20, [&](int j) { return row.Colour(j); }, "C");
  // 20 read, padded to 8 with white: the padding past the host's row prints nothing.
  for (int j = 20; j < 24; ++j) EXPECT_EQ(rig.Row(1)[j], 0) << j;
  EXPECT_EQ(rig.Row(1)[24], kMarker);
  // The count follows the 20 pixels actually read, rounded up to 24, not the 64 that were asked
  // for.
  EXPECT_EQ(rig.w->colorantRows[1].count, 24);
}

TEST(PlanarRgbConverter, StrideTwoConvertsInFullFromEverySecondByte) {
  Rig rig(2, 1, 1, 32, 1, 0);
  PlanarRow row(32, 2);
  std::mt19937 rng(22);
  for (int j = 0; j < 32; ++j)
    row.Set(j, static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()));
  // Fills the bytes between samples with noise, so a converter that walked the planes at stride 1
  // would give different colours.
  for (auto& p : row.planes)
    for (size_t k = 1; k < p.size(); k += 2) p[k] = static_cast<uint8_t>(rng());  // never read
  tarvisk::PlanarRgbConverter converter;
  rig.Span(&row.record, 0, 32, 2);
  converter.GeneratePixels(rig.w.get());
  // With the rows marked again, a group skipped in the second pass would still show marker bytes
  // and fail the comparison below.
  rig.Mark();
  converter.GeneratePixels(rig.w.get());  // same row again: no skipping at stride 2
  for (int i = 0; i < 4; ++i)
    ExpectConverted(
        rig, i, i, 1, 0, 32, [&](int j) { return row.Colour(j); }, "planar");
}

TEST(PlanarRgbConverter, SkipsGroupsWhoseThreePlanesAllRepeat) {
  Rig rig(2, 1, 1, 32, 1, 0);
  PlanarRow a(32);
  std::mt19937 rng(23);
  for (int j = 0; j < 32; ++j)
    a.Set(j, static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()));
  tarvisk::PlanarRgbConverter converter;
  rig.Span(&a.record, 0, 32, 1);
  converter.GeneratePixels(rig.w.get());
  PlanarRow b = a;
  // The copied record still points at a's planes; all three pointers have to be moved to b's own
  // before the change below.
  for (int i = 0; i < 3; ++i) b.record.planes[i].data = b.planes[i].data();
  // A change in a single plane must be enough to convert the group again: pixel 21 lies in group
  // 5, so pixels 20 to 23 are rewritten.
  b.planes[2][21] ^= 0x40;  // only blue of pixel 21 (group 5)
  rig.Mark();
  rig.Span(&b.record, 0, 32, 1);
  converter.GeneratePixels(rig.w.get());
  // Compares two truth values, so it fails both when a byte in the group was left alone and when
  // one outside it was written.
  for (int j = 0; j < 32; ++j) EXPECT_EQ(rig.Row(0)[j] == kMarker, j < 20 || j >= 24) << j;
  EXPECT_EQ(rig.w->bandTables.prevRowData[2], b.planes[2].data());
}

TEST(PlanarRgbSimdConverter, KeepsTheUntrimmedSpan) {
  Rig rig(2, 2, 1, 32, 0, 0);  // threshold method: the portable class would trim
  // With a table of zeros no pixel has any ink, so a class that trimmed its rows would report a
  // count of 0 below.
  std::fill(rig.lut.begin(), rig.lut.end(), 0);
  PlanarRow row(32);
  tarvisk::PlanarRgbSimdConverter converter;
  rig.Span(&row.record, 8, 22, 1);
  converter.GeneratePixels(rig.w.get());
  // Untrimmed; a span that ends inside a group of 8 samples (the end of a row
  // whose width is not a multiple of 8) is padded to the group's end, so the
  // kernels print its last samples.
  EXPECT_EQ(rig.w->colorantRows[0].start, 16);
  // The span of 22 samples takes 44 bytes at ratio 2 and is padded to 48; in the yellow row 22
  // becomes 24.
  EXPECT_EQ(rig.w->colorantRows[0].count, 48);
  EXPECT_EQ(rig.w->colorantRows[3].start, 8);
  EXPECT_EQ(rig.w->colorantRows[3].count, 24);
}

TEST(PaletteIndexConverter, TakesThePaletteAndSkipsRepeatedIndexGroups) {
  // The black ratio is 1 and the colour ratio 2, so magenta repeats each palette byte at 2j and 2j
  // + 1.
  Rig rig(2, 1, 2, 32, 1, 2);
  std::mt19937 rng(24);
  std::vector<uint32_t> palette(256);
  for (auto& p : palette) p = static_cast<uint32_t>(rng());
  rig.w->bandTables.palette = palette.data();
  std::vector<uint8_t> a(32), b;
  for (auto& i : a) i = static_cast<uint8_t>(rng());
  RGBIndex8Input recordA{}, recordB{};
  recordA.planes[0] = {a.data(), 32, 0, 32, 0, 1};
  tarvisk::PaletteIndexConverter converter;
  rig.Span(&recordA, 0, 32, 1);
  converter.GeneratePixels(rig.w.get());
  for (int j = 0; j < 32; ++j) {
    ASSERT_EQ(rig.Row(0)[j], Lane(palette[a[j]], 0));
    ASSERT_EQ(rig.Row(2)[2 * j], Lane(palette[a[j]], 2));
    ASSERT_EQ(rig.Row(2)[2 * j + 1], Lane(palette[a[j]], 2));
  }
  b = a;
  // The comparison works on indices: changing index 6 marks pixels 4 to 7 for conversion, whatever
  // colours the two palette entries hold.
  b[6] ^= 1;  // group 1
  // Takes the address after b has been filled, since assigning to the empty vector allocates its
  // storage.
  recordB.planes[0] = {b.data(), 32, 0, 32, 0, 1};
  rig.Mark();
  rig.Span(&recordB, 0, 32, 1);
  converter.GeneratePixels(rig.w.get());
  for (int j = 0; j < 32; ++j) EXPECT_EQ(rig.Row(0)[j] == kMarker, j < 4 || j >= 8) << j;
  EXPECT_EQ(rig.Row(0)[6], Lane(palette[b[6]], 0));
}

// Each form (the packed one where the build and the processor have it) and
// the one the SIMD dispatcher picks.
TEST(LutInterpolate4, EqualsFourPortableInterpolations) {
  const auto offsets = colortest::BuildTetraOffsets();
  const auto lut = colortest::RandomLut(41);
  enum Form { Portable, Packed, Dispatched };
  for (Form form : {Portable, Packed, Dispatched}) {
    if (form == Packed && !tarvisk::LutInterpolate4PackedBuilt()) continue;
    SCOPED_TRACE(form);
    std::mt19937 rng(42);
    for (int i = 0; i < 50000; ++i) {
      uint32_t p[4], out[4];
      // Uses the full 32 bits, so the byte above the colour is random too and must be treated
      // alike by all forms.
      for (auto& v : p) v = rng();
      if (form == Dispatched)
        tarvisk::LutInterpolate4(p, out, offsets.data(), lut.data());
      else
        tarvisk::LutInterpolate4With(form == Packed, p, out, offsets.data(), lut.data());
      // The reference is the one-colour portable lookup, called once per slot, so a result stored
      // in the wrong slot is caught as well.
      for (int k = 0; k < 4; ++k) ASSERT_EQ(out[k], tarvisk::LutInterpolate(p[k], offsets.data(), lut.data()));
    }
  }
  // Writes to the test report which form the dispatcher chose, since a packed form left out above
  // does not fail the test.
  RecordProperty("packed", tarvisk::LutInterpolate4IsPacked() ? "yes" : "no");
}

// The packed classes against their portable bases over random rows, spans,
// formats, ratios and repeated groups; dither off, as the factory makes them.
TEST(PackedConverters, GiveThePortableResultsOnRandomRows) {
  std::mt19937 rng(99);
  const uint16_t ratios[3] = {1, 2, 4};
  int magentaCompared = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const bool planar = trial % 2 == 1;
    const int32_t format = planar ? 0 : std::array<int32_t, 3>{1, 3, 4}[rng() % 3];
    const uint16_t fK = ratios[rng() % 3];
    uint16_t fc = ratios[rng() % 3];
    while (fc > fK) fc = static_cast<uint16_t>(fc / 2);
    const int32_t method = rng() % 2 ? 1 : 0;
    const uint16_t width = static_cast<uint16_t>(8 + rng() % 120);
    // Both rigs use the same seeds, so their tables are identical and a difference in the output
    // comes from the converters.
    Rig portable(2, fK, fc, width, method, format), packed(2, fK, fc, width, method, format);
    const int32_t kNon = rng() % 2, cNon = rng() % 2;
    for (Rig* r : {&portable, &packed}) {
      r->w->kNonSquare = kNon;
      r->w->cNonSquare = cNon;
    }
    std::unique_ptr<ColorConverter> a, b;
    if (planar) {
      a = std::make_unique<tarvisk::PlanarRgbConverter>();
      b = std::make_unique<tarvisk::PlanarRgbSimdConverter>();
    } else {
      a = std::make_unique<tarvisk::InterleavedRgbConverter>();
      b = std::make_unique<tarvisk::InterleavedRgbSimdConverter>();
    }
    // Interleaved classes differ by design in the magenta row at fC 4 with the pair.
    const bool compareMagenta = planar || !(cNon && fc == 4);
    magentaCompared += compareMagenta;
    // Keeps each finished row alive, since the next conversion reads it as the previous row. The
    // pointers also keep the records at fixed addresses while the vectors grow.
    std::vector<std::unique_ptr<InterleavedRow>> irows;
    std::vector<std::unique_ptr<PlanarRow>> prows;
    for (int r = 0; r < 6; ++r) {
      // Each row repeats some groups of the one before it.
      auto irow = std::make_unique<InterleavedRow>(width, format == 0 ? 3 : format);
      auto prow = std::make_unique<PlanarRow>(width);
      for (int j = 0; j < width; ++j) {
        // Each pixel repeats the one above with a chance of two in three, so about a fifth of the
        // groups repeat whole and can be skipped, while the rest differ in one to four pixels.
        const bool repeat = r > 0 && (j / 4) % 3 != static_cast<int>(rng() % 3);
        uint8_t c[3];
        // Makes a quarter or so of the channels 255, far more than plain random bytes would, so
        // the top end of the table is reached often.
        for (auto& v : c) v = static_cast<uint8_t>(rng() % 4 == 0 ? 255 : rng());
        if (repeat) {
          const uint32_t old = planar ? prows.back()->Colour(j) : irows.back()->Colour(j);
          c[0] = static_cast<uint8_t>(old >> 16), c[1] = static_cast<uint8_t>(old >> 8),
          c[2] = static_cast<uint8_t>(old);
        }
        irow->Set(j, c[0], c[1], c[2]);
        prow->Set(j, c[0], c[1], c[2]);
      }
      // Starts on a multiple of 8 and may equal the width, in which case the span is empty. For
      // width 20 it is 0, 8 or 16, and at 16 the span holds 0 to 4 samples.
      const uint16_t x = static_cast<uint16_t>((rng() % (width / 8 + 1)) * 8);
      const uint16_t n = static_cast<uint16_t>(x < width ? rng() % (width - x + 1) : 0);
      const void* record = planar ? static_cast<const void*>(&prow->record) : static_cast<const void*>(&irow->record);
      const int32_t stride = planar ? 1 : irow->stride;
      // Now and then a blank row between them: no previous row to compare with.
      const bool blankBefore = rng() % 5 == 0;
      for (Rig* rg : {&portable, &packed}) {
        rg->Span(record, x, n, stride);
        if (blankBefore) rg->w->bandTables.prevRowData[0] = nullptr;
      }
      a->GeneratePixels(portable.w.get());
      b->GeneratePixels(packed.w.get());
      for (int i = 0; i < 4; ++i) {
        if (i == 2 && !compareMagenta) continue;
        // Compares the whole buffers, guard bytes included, so skipped groups, cleared margins and
        // padding must match as well as converted pixels.
        ASSERT_EQ(portable.Row(i), packed.Row(i)) << "trial " << trial << " row " << r << " dye " << i;
        const auto &pa = portable.w->colorantRows[i], &pb = packed.w->colorantRows[i];
        if (planar) {
          // The packed planar class leaves the span as set (no trim, no pad).
          if (method == 1) {
            // Method 0 is left out because the portable class trims its rows there. Rounding the
            // packed count up to 8 makes the two comparable.
            ASSERT_EQ(pa.count, (pb.count + 7) & ~7) << trial;
          }
          ASSERT_EQ(pb.start, static_cast<uint16_t>(x * (i == 0 ? fK : fc)));
        } else {
          ASSERT_EQ(pa.start, pb.start) << trial;
          ASSERT_EQ(pa.count, pb.count) << trial;
        }
      }
      irows.push_back(std::move(irow));
      prows.push_back(std::move(prow));
    }
  }
  // The 150 planar trials count in any case, so passing 200 requires that more than 50 interleaved
  // trials compared their magenta rows.
  EXPECT_GT(magentaCompared, 200);
}

// ---- The six-dye converter ---------------------------------------------------

struct SixDyeFixture : ::testing::Test {
  // Six rows of 32 bytes at ratio 1, none of which is tied to a dye by position: SetUp gives each
  // dye a kind, and the converter finds its rows through those kinds.
  Rig rig{3, 1, 1, 32, 1, 3};
  DyeDescriptor dyes[6]{};
  OutputRaster raster{};
  tarvisk::SixDyeConverter converter;
  InterleavedRow row{32, 3};

  void SetUp() override {
    const int32_t kinds[6] = {2, 0, 5, 6, 3, 4};  // any order: rows follow the kinds
    for (int i = 0; i < 6; ++i) dyes[i].kind = kinds[i];
    // The raster points at the fixture's own array, so a test can change a kind or the count after
    // SetUp and the next conversion sees it.
    raster.dyes = dyes;
    raster.dyeCount = 6;
    rig.w->currentOutputRow = &raster;
  }
  uint32_t A(uint32_t c) const { return tarvisk::LutInterpolate(c, rig.offsets.data(), rig.lut.data()); }
  // Kinds 3 and 5 take their cyan and magenta bytes from the second table; the other four served
  // kinds use the first.
  uint32_t L(uint32_t c) const { return tarvisk::LutInterpolate(c, rig.offsets.data(), rig.lut2.data()); }
  // Expected byte for output dye i at pixel colour c.
  uint8_t Want(int i, uint32_t c) const {
    switch (dyes[i].kind) {
      case 0:
        return Lane(A(c), 0);
      case 2:
        return Lane(A(c), 1);
      case 3:
        return Lane(L(c), 1);
      case 4:
        return Lane(A(c), 2);
      case 5:
        return Lane(L(c), 2);
      case 6:
        return Lane(A(c), 3);
    }
    // Kinds that the converter does not serve expect the marker, meaning that their row stays as
    // it was.
    return kMarker;
  }
};

TEST_F(SixDyeFixture, WritesEachColorantIntoTheRowOfItsDyeKind) {
  std::mt19937 rng(51);
  row.Randomize(rng);
  rig.Span(&row.record, 8, 21, 3);  // every pixel is converted, no groups
  converter.GeneratePixels(rig.w.get());
  for (int i = 0; i < 6; ++i) {
    for (int j = 8; j < 29; ++j) ASSERT_EQ(rig.Row(i)[j], Want(i, row.Colour(j))) << "dye " << i << " pixel " << j;
    // The pixels end at 8 + 21 = 29 and nothing is written after them, yet the count below is
    // padded from 21 to 24.
    EXPECT_EQ(rig.Row(i)[29], kMarker);
    EXPECT_EQ(rig.w->colorantRows[i].start, 8);
    EXPECT_EQ(rig.w->colorantRows[i].count, 24);
  }
  EXPECT_EQ(rig.w->bandTables.prevRowData[0], nullptr);  // previous-row fields untouched
}

TEST_F(SixDyeFixture, EveryRgbFormatAndThePalette) {
  std::mt19937 rng(52);
  std::vector<uint32_t> colours(16);
  for (auto& c : colours) c = rng() & 0xFFFFFF;
  for (int32_t format : {0, 1, 2, 3, 4}) {
    rig.Mark();
    rig.w->config.inputFormat = format;
    // Formats 0 and 2 do not read this row, so it is built as format 3 just to be valid.
    InterleavedRow inter(16, format == 1 || format == 4 ? format : 3);
    PlanarRow planar(16);
    std::vector<uint8_t> indices(16);
    std::vector<uint32_t> palette(256, 0xFFFFFFFF);
    RGBIndex8Input indexRecord{};
    for (int j = 0; j < 16; ++j) {
      const uint32_t c = colours[j];
      inter.Set(j, static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c));
      planar.Set(j, static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c));
      // Runs the indices backwards from 200, so an index can never be mistaken for its pixel
      // position.
      indices[j] = static_cast<uint8_t>(200 - j);
      // Six-dye palette entries: 255, then red, green, blue in bytes 1..3.
      palette[200 - j] = 0xFF | ((c >> 16) & 255) << 8 | ((c >> 8) & 255) << 16 | (c & 255) << 24;
    }
    indexRecord.planes[0] = {indices.data(), 16, 0, 16, 0, 1};
    // These entries hold colours, not dye bytes, so the converter still has to do both lookups.
    // Colour 0x112233 is stored as 0x332211FF.
    rig.w->bandTables.palette = palette.data();
    const void* record = format == 0   ? static_cast<const void*>(&planar.record)
                         : format == 2 ? static_cast<const void*>(&indexRecord)
                                       : static_cast<const void*>(&inter.record);
    rig.Span(record, 0, 16, format == 0 || format == 2 ? 1 : inter.stride);
    converter.GeneratePixels(rig.w.get());
    // The same 16 colours go in by every format, so one set of expected bytes serves them all.
    for (int i = 0; i < 6; ++i)
      for (int j = 0; j < 16; ++j) ASSERT_EQ(rig.Row(i)[j], Want(i, colours[j])) << "format " << format;
  }
}

TEST_F(SixDyeFixture, ARunOfOneColourIsLookedUpOnceAndDitheredOnce) {
  for (int j = 0; j < 32; ++j) row.Set(j, j < 20 ? 101 : 50, 7, 255);
  converter.ditherEnabled = 1;
  rig.Span(&row.record, 0, 32, 3);
  converter.GeneratePixels(rig.w.get());
  // 101 and 7 are odd: each toggle flipped at the first pixel of the run only.
  EXPECT_EQ(converter.ditherToggles[0], 1);
  EXPECT_EQ(converter.ditherToggles[1], 0);  // flipped twice: 7 starts both runs
  for (int i = 0; i < 6; ++i) {
    for (int j = 0; j < 20; ++j) ASSERT_EQ(rig.Row(i)[j], Want(i, colortest::Pack(101, 7, 255)));
    // Green 7 passes unchanged in the first run and sets its toggle, so the second run gets 8 and
    // clears it. Red 50 is even and leaves its toggle at 1.
    for (int j = 20; j < 32; ++j) ASSERT_EQ(rig.Row(i)[j], Want(i, colortest::Pack(50, 8, 255)));
  }
}

TEST_F(SixDyeFixture, LowKindsOneAndSevenAreUntouchedAndBlackDoubles) {
  dyes[2].kind = 1;
  dyes[3].kind = 7;
  // The black row here is row 1, because the dye of kind 0 is second in the list; doubling 16
  // pixels just fills its 32 bytes.
  rig.w->kXRatio = 2;  // the rig's black row holds 32 samples: 16 pixels doubled
  rig.Mark();
  std::mt19937 rng(53);
  row.Randomize(rng);
  rig.Span(&row.record, 0, 16, 3);
  converter.GeneratePixels(rig.w.get());
  for (int j = 0; j < 16; ++j) {
    ASSERT_EQ(rig.Row(1)[2 * j], Want(1, row.Colour(j)));
    ASSERT_EQ(rig.Row(1)[2 * j + 1], Want(1, row.Colour(j)));
  }
  EXPECT_EQ(rig.w->colorantRows[1].count, 32);
  // Counts the 32 row bytes and the 32 guard bytes, so the rows of kinds 1 and 7 must be
  // completely untouched.
  for (int i : {2, 3}) EXPECT_EQ(std::count(rig.Row(i).begin(), rig.Row(i).end(), kMarker), 32 + 32);
}

TEST_F(SixDyeFixture, NeverReadsPastTheHostsDyeArray) {
  // The array still has six filled entries, so it is the count alone that must keep the converter
  // from serving rows 2 to 5.
  raster.dyeCount = 2;
  std::mt19937 rng(54);
  row.Randomize(rng);
  rig.Span(&row.record, 0, 32, 3);
  converter.GeneratePixels(rig.w.get());
  EXPECT_EQ(rig.Row(0)[0], Want(0, row.Colour(0)));
  for (int i = 2; i < 6; ++i) EXPECT_EQ(rig.Row(i)[0], kMarker) << i;
}

}  // namespace
