// TrimAndPad and the KCMY copy converter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <numeric>

#include "color/color.h"
#include "color/converter.h"
#include "color/test_support.h"

namespace {

using colortest::TestWorld;

// One row and the range expected after the call. Starts, counts and indexes are in bytes, and the
// indexes must stay below the 48 bytes the test allocates.
struct TrimCase {
  const char* name;
  int32_t method;
  uint16_t start, count;
  std::vector<int> nonzero;  // byte indexes set to a nonzero value
  uint16_t wantStart, wantCount;
};

// Methods 1, 3 and 4 in the table only pad the count to a multiple of 8; 0, 7 and 8 trim first.
// Trimming skips all-zero groups of four from start, rounds the new start down to a multiple of 8
// and drops zero bytes at the end. Ink at byte 21 stops the skip at 20, which rounds to 16; the
// end is 22, so 6 bytes are padded to 8.
TEST(TrimAndPad, TrimsToInkOrOnlyPads) {
  const TrimCase cases[] = {
      {"the 40-byte example", 0, 0, 40, {21}, 16, 8},
      {"the same row under error diffusion", 1, 0, 40, {21}, 0, 40},
      {"diffusion pads an odd count", 4, 8, 13, {9}, 8, 16},
      {"all zero becomes empty", 7, 8, 24, {}, 0, 0},
      {"diffusion keeps an all-zero row", 3, 8, 24, {}, 8, 24},
      {"ink in the first group keeps start", 0, 16, 24, {17, 30}, 16, 16},
      {"last byte only", 8, 0, 40, {39}, 32, 8},
      {"zero groups are counted from start", 0, 4, 36, {12}, 8, 8},
      {"count zero stays zero", 0, 8, 0, {10}, 8, 0},
      {"ink beyond the range is ignored", 0, 0, 16, {20}, 0, 0},
  };
  for (const auto& c : cases) {
    TestWorld w;
    w.AddRows(1, 48, 0);
    w->halftoneMethod = c.method;
    // Adding 1 keeps the value nonzero even for index 0.
    for (int i : c.nonzero) w.buffers[0][i] = static_cast<uint8_t>(i + 1);
    w->colorantRows[0].start = c.start;
    w->colorantRows[0].count = c.count;
    tarvisk::TrimAndPad(w.get(), 1);
    EXPECT_EQ(w->colorantRows[0].start, c.wantStart) << c.name;
    EXPECT_EQ(w->colorantRows[0].count, c.wantCount) << c.name;
  }
}

TEST(TrimAndPad, OnlyTheFirstNRowsAndNeverBeyondTheBuffer) {
  TestWorld w;
  w.AddRows(4, 40, 40);
  for (int i = 0; i < 4; ++i) {
    // Each row has its ink in a different group of eight, at bytes 3, 11, 19 and 27, so a result
    // taken from the wrong row would show.
    w.buffers[i][8 * i + 3] = 9;
    w->colorantRows[i].start = 0;
    w->colorantRows[i].count = 40;
  }
  tarvisk::TrimAndPad(w.get(), 2);
  EXPECT_EQ(w->colorantRows[0].start, 0);
  EXPECT_EQ(w->colorantRows[0].count, 8);
  EXPECT_EQ(w->colorantRows[1].start, 8);
  EXPECT_EQ(w->colorantRows[1].count, 8);
  EXPECT_EQ(w->colorantRows[2].count, 40);  // untouched
  // A range claiming more than the buffer holds is measured within it.
  w->colorantRows[3].start = 16;
  // The range is cut to the 40 bytes of the buffer. The ink at byte 27 then gives start 24 and end
  // 28, and the 4 bytes are padded to 8.
  w->colorantRows[3].count = 4000;
  tarvisk::TrimAndPad(w.get(), 4);
  EXPECT_EQ(w->colorantRows[3].start, 24);
  EXPECT_EQ(w->colorantRows[3].count, 8);
}

// The record holds plain pointers into planes, and the World points to the record, so both must
// stay alive and unmoved until GeneratePixels returns.
struct KcmyFixture : ::testing::Test {
  TestWorld w;
  KCMYInput record{};
  std::vector<std::vector<uint8_t>> planes;
  tarvisk::KcmyCopyConverter converter;

  // fK scales the black plane and its buffer alone. colorWidth is what the host supplies and
  // maxWidth what the buffers hold, so tests can make either one larger. The 0xEE fill shows which
  // bytes the converter leaves alone.
  void Build(uint16_t fK, uint16_t colorWidth, uint32_t maxWidth, int32_t method) {
    w.AddRows(4, fK * maxWidth, maxWidth, 0xEE);
    w->kXRatio = fK;
    w->cXRatio = 1;
    w->halftoneMethod = method;
    planes.resize(4);
    for (int i = 0; i < 4; ++i) {
      const uint16_t width = static_cast<uint16_t>(i == 0 ? fK * colorWidth : colorWidth);
      planes[i].resize(width);
      // Samples run from 1 to 250 and are never 0. Since 7 and 250 share no factor, a plane
      // repeats only after 250 samples, and the 31 shifts each plane against the others.
      for (uint16_t j = 0; j < width; ++j) planes[i][j] = static_cast<uint8_t>(1 + (j * 7 + i * 31) % 250);
      record.planes[i].data = planes[i].data();
      record.planes[i].width = width;
      record.planes[i].stride = 1;
    }
    w->bandTables.inputRecord = &record;
  }
};

TEST_F(KcmyFixture, CopiesThePlanesAndScalesOnlyTheBlackSpan) {
  Build(2, 64, 64, 1);
  w->bandTables.spanFirstSample = 8;
  w->bandTables.spanWidth = 24;
  converter.GeneratePixels(w.get());
  // The whole plane is expected in the buffer, not just the span. The span sets only start and
  // count, doubled for black: 8 and 24 become 16 and 48.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(w.buffers[i], planes[i]) << "plane " << i;
  EXPECT_EQ(w->colorantRows[0].start, 16);
  EXPECT_EQ(w->colorantRows[0].count, 48);
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(w->colorantRows[i].start, 8);
    EXPECT_EQ(w->colorantRows[i].count, 24);
  }
}

TEST_F(KcmyFixture, ThresholdMethodsTrimTheCopiedRows) {
  Build(1, 64, 64, 0);
  // Filling in place keeps the vectors' storage, so the pointers in the record remain valid.
  for (auto& p : planes) std::fill(p.begin(), p.end(), 0);
  planes[2][37] = 200;
  w->bandTables.spanFirstSample = 0;
  w->bandTables.spanWidth = 64;
  converter.GeneratePixels(w.get());
  EXPECT_EQ(w->colorantRows[0].count, 0);
  EXPECT_EQ(w->colorantRows[2].start, 32);
  // The ink at byte 37 stops the skip at 36, which rounds down to 32; the end is 38, so 6 bytes
  // become 8.
  EXPECT_EQ(w->colorantRows[2].count, 8);
}

TEST_F(KcmyFixture, ARowWiderThanTheBufferCopiesOnlyWhatFits) {
  // The host declares 96 samples per plane; the buffers hold 64 (black 128).
  Build(2, 96, 64, 1);
  w->bandTables.spanFirstSample = 0;
  w->bandTables.spanWidth = 64;
  // Guard bytes after each buffer: a vector one larger, capacity as before.
  for (int i = 0; i < 4; ++i) {
    const uint32_t capacity = w->colorantRows[i].capacity;
    // The longer assign may move the storage, so the row's pointer is set again. Its capacity
    // deliberately stays at the old size, which makes the last 16 bytes out of bounds for the
    // converter.
    w.buffers[i].assign(capacity + 16, 0xEE);
    w->colorantRows[i].buffer = w.buffers[i].data();
  }
  converter.GeneratePixels(w.get());
  for (int i = 0; i < 4; ++i) {
    const uint32_t capacity = w->colorantRows[i].capacity;
    EXPECT_TRUE(std::equal(w.buffers[i].begin(), w.buffers[i].begin() + capacity, planes[i].begin())) << i;
    for (uint32_t j = capacity; j < capacity + 16; ++j) ASSERT_EQ(w.buffers[i][j], 0xEE) << i;
  }
}

TEST_F(KcmyFixture, ANarrowHostRowIsNotReadPastItsWidth) {
  Build(1, 16, 64, 1);
  w->bandTables.spanFirstSample = 0;
  w->bandTables.spanWidth = 16;
  converter.GeneratePixels(w.get());
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(std::equal(planes[i].begin(), planes[i].end(), w.buffers[i].begin()));
    EXPECT_EQ(w.buffers[i][16], 0xEE);  // beyond the host's 16 bytes: untouched
  }
}

// Sample j of a plane lies j x stride bytes from its data, as in the other
// input formats; a host whose planes interleave or run backwards gets its
// own samples, and nothing outside them is read.
TEST_F(KcmyFixture, EveryPlaneIsReadAtItsOwnStride) {
  struct Case {
    uint16_t cXRatio;
    int32_t strides[4];
  };
  const Case cases[] = {{1, {2, 3, 0, -1}}, {2, {1, 2, -2, 0}}, {1, {1, 1, 1, 1}}};
  for (const Case& c : cases) {
    Build(1, 24, 24, 1);
    // Build sets the colour ratio to 1 and gives 24-byte buffers, so the ratio and the larger
    // colour buffers must be set after it.
    w->cXRatio = c.cXRatio;
    if (c.cXRatio > 1) {
      for (int i = 1; i < 4; ++i) {
        w.buffers[i].assign(24 * c.cXRatio, 0xEE);
        w->colorantRows[i].buffer = w.buffers[i].data();
        w->colorantRows[i].capacity = 24u * c.cXRatio;
      }
    }
    // The record points into these vectors only while this case runs; the next Build points it
    // back to planes.
    std::vector<std::vector<uint8_t>> laid(4);
    for (int i = 0; i < 4; ++i) {
      // Exactly the bytes the samples occupy, sample 0 at the low end for a
      // positive stride and at the high end for a negative one.
      const int32_t stride = c.strides[i];
      // 24 samples have 23 gaps: stride 3 needs 23 * 3 + 1 = 70 bytes, and stride 0 needs one.
      const size_t reach = size_t(23) * size_t(std::abs(stride)) + 1;
      laid[i].assign(reach, 0x11);
      uint8_t* origin = laid[i].data() + (stride < 0 ? reach - 1 : 0);
      // With stride 0 all 24 writes land on the same byte, so each must store sample 0 or the last
      // one would win.
      for (int j = 0; j < 24; ++j) origin[j * stride] = planes[i][stride == 0 ? 0 : j];
      record.planes[i].data = origin;
      record.planes[i].stride = stride;
    }
    w->bandTables.spanFirstSample = 0;
    w->bandTables.spanWidth = 24;
    converter.GeneratePixels(w.get());
    for (int i = 0; i < 4; ++i) {
      // Each colour sample fills ratio neighbouring bytes: at ratio 2, bytes 0 and 1 both come
      // from sample 0.
      const uint32_t ratio = i == 0 ? 1 : c.cXRatio;
      for (uint32_t j = 0; j < 24u * ratio; ++j)
        ASSERT_EQ(w.buffers[i][j], planes[i][c.strides[i] == 0 ? 0 : j / ratio])
            << "plane " << i << " stride " << c.strides[i] << " sample " << j;
    }
  }
}

}  // namespace
