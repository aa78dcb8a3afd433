// TrimAndPad skips blank margins a word at a time; these cases hold it to
// the byte-by-byte form it replaced, kept here as the reference.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "band/rows.h"
#include "color/color.h"
#include "color/test_support.h"

namespace {

using colortest::TestWorld;

// The byte-by-byte form: leading all-zero groups of four, then single bytes
// from the right.
void ReferenceTrim(tarvisk::ColorantRow& row) {
  uint32_t begin = row.start, end = static_cast<uint32_t>(row.start) + row.count;
  if (!row.buffer || begin >= row.capacity) begin = end = 0;
  if (end > row.capacity) end = row.capacity;
  uint32_t s = begin;
  while (s + 4 <= end) {
    uint32_t word;
    std::memcpy(&word, row.buffer + s, 4);
    if (word != 0) break;
    s += 4;
  }
  uint32_t e = end;
  while (e > s && row.buffer[e - 1] == 0) --e;
  if (e == s) {
    row.start = row.count = 0;
    return;
  }
  row.start = static_cast<uint16_t>(s & ~7u);
  row.count = static_cast<uint16_t>(e - row.start);
}

void ReferenceTrimAndPad(tarvisk::ColorantRow& row, int32_t method) {
  if (!tarvisk::IsDiffusionMethod(method) && row.count != 0) ReferenceTrim(row);
  row.count = static_cast<uint16_t>((row.count + 7) & ~7u);
}

// A row of ink between two blank runs of random length (either may be
// empty or fill the row), with some zero bytes inside the ink.
std::vector<uint8_t> RandomRow(std::mt19937& rng, uint32_t capacity) {
  std::vector<uint8_t> bytes(capacity, 0);
  if (capacity == 0) return bytes;
  const uint32_t lead = rng() % (capacity + 1);
  const uint32_t tail = rng() % (capacity - lead + 1);
  for (uint32_t i = lead; i < capacity - tail; ++i)
    bytes[i] = rng() % 4 == 0 ? 0 : static_cast<uint8_t>(1 + rng() % 255);
  if (rng() % 3 == 0 && lead < capacity - tail) bytes[lead + rng() % (capacity - tail - lead)] = 0x80;  // a lone dot
  return bytes;
}

TEST(TrimAndPadWords, MatchesTheByteByByteFormOverRandomRows) {
  std::mt19937 rng(20261218);
  constexpr int kDyes = 4;
  for (int trial = 0; trial < 20000; ++trial) {
    // Short rows meet every word boundary; long ones the 32-byte blocks.
    const uint32_t capacity = trial % 2 ? rng() % 80 : rng() % 700;
    TestWorld w;
    w.AddRows(kDyes, capacity, capacity);
    w->halftoneMethod = static_cast<int32_t>(rng() % 9);  // both the trimming and the padding methods
    tarvisk::ColorantRow want[kDyes];
    for (int d = 0; d < kDyes; ++d) {
      w.buffers[d] = RandomRow(rng, capacity);
      tarvisk::ColorantRow& row = w->colorantRows[d];
      row.buffer = w.buffers[d].data();
      // Any start, and a count that may run past the buffer.
      row.start = static_cast<uint16_t>(rng() % (capacity + 9));
      row.count = static_cast<uint16_t>(rng() % 8 == 0 ? rng() % 65536 : rng() % (capacity + 17));
      want[d] = row;
      ReferenceTrimAndPad(want[d], w->halftoneMethod);
    }
    tarvisk::TrimAndPad(w.get(), kDyes);
    for (int d = 0; d < kDyes; ++d) {
      ASSERT_EQ(w->colorantRows[d].start, want[d].start) << "trial " << trial << " dye " << d;
      ASSERT_EQ(w->colorantRows[d].count, want[d].count) << "trial " << trial << " dye " << d;
    }
  }
}

TEST(TrimAndPadWords, LastInkAtEveryOffsetOfAWord) {
  // One inked byte at each position of a 96-byte row, every start below it.
  for (uint32_t ink = 0; ink < 96; ++ink)
    for (uint16_t start = 0; start <= ink; ++start) {
      TestWorld w;
      w.AddRows(1, 96, 0);
      w->halftoneMethod = 0;
      w.buffers[0][ink] = 1;
      tarvisk::ColorantRow& row = w->colorantRows[0];
      row.start = start;
      row.count = static_cast<uint16_t>(96 - start);
      tarvisk::ColorantRow want = row;
      ReferenceTrimAndPad(want, 0);
      tarvisk::TrimAndPad(w.get(), 1);
      ASSERT_EQ(row.start, want.start) << "ink " << ink << " start " << start;
      ASSERT_EQ(row.count, want.count) << "ink " << ink << " start " << start;
    }
}

TEST(TrimAndPadWords, ARowWithoutABufferIsEmptied) {
  TestWorld w;
  w->halftoneMethod = 0;
  w->colorantRows[0] = tarvisk::ColorantRow{nullptr, 64, 8, 40};
  tarvisk::TrimAndPad(w.get(), 1);
  EXPECT_EQ(w->colorantRows[0].start, 0);
  EXPECT_EQ(w->colorantRows[0].count, 0);
}

}  // namespace
