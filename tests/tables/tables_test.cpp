// The data tables as the library finds them: the catalogue (every identifier
// at its exact size, 101 absent), the descriptors, every table given by rule
// or in full, the shape of the designed tables, and the generator reproducing
// the committed files byte for byte.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "table_bytes.h"

using namespace tarvisk;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// A table that is missing comes back as an empty vector, so a size check has to come before any
// indexing into the result.
Bytes Table(uint16_t id) { return tabletest::TableBytes(id); }

// Reads low byte first: the bytes 0x2C 0x01 give 300. There is no bounds check; the caller must
// know that at + 1 lies inside the table.
uint16_t U16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
// The same two bytes taken as two's complement, so 0xFF 0xFF reads as -1. The noise tables hold
// their entries in this form.
int16_t I16(const Bytes& b, size_t at) { return static_cast<int16_t>(U16(b, at)); }

// ---- The catalogue ------------------------------------------------------------
struct CatalogueEntry {
  // The range is inclusive; a single table has first == last.
  int first, last;
  // With a descriptor this is payload + 28, and DescriptorsNameTheirKind relies on that
  // difference.
  uint32_t size;
  uint32_t payload;  // size == payload: no descriptor
  int kind;          // descriptor kind code, 0 without descriptor
};

// Lists the fixed-size tables only. The dye amount tables vary in length and are checked apart, by
// their own counts.
std::vector<CatalogueEntry> Catalogue() {
  // Sizes follow from the layouts. Table 100 is 5 header bytes and 8 rows of 64, so 517, and 545
  // with its descriptor; table 900 is 33 x 8 records of 9 bytes, so 2376.
  std::vector<CatalogueEntry> c = {
      {100, 100, 545, 517, 4},     {102, 102, 16417, 16389, 4}, {103, 103, 4833, 4805, 4},
      {104, 104, 96, 68, 4},       {105, 105, 545, 517, 4},     {120, 121, 1564, 1536, 3},
      {122, 122, 8220, 8192, 10},  {123, 123, 256, 256, 0},     {140, 140, 48, 20, 7},
      {150, 152, 284, 256, 8},     {160, 162, 284, 256, 8},     {600, 604, 284, 256, 6},
      {630, 642, 256, 256, 0},     {650, 665, 284, 256, 5},     {701, 712, 1052, 1024, 2},
      {800, 802, 1052, 1024, 2},   {900, 900, 2376, 2376, 0},   {995, 995, 2, 2, 0},
      {996, 996, 12, 12, 0},
  };
  // Inclusive ranges. They are expanded below to one entry per table, because ColourIds takes only
  // the first identifier of an entry.
  const int colourRanges[][2] = {{201, 201}, {210, 222}, {226, 229}, {231, 231}, {238, 238}, {240, 249},
                                 {254, 265}, {270, 282}, {285, 298}, {300, 309}, {320, 320}, {330, 340},
                                 {350, 366}};
  for (const auto& r : colourRanges)
    for (int id = r[0]; id <= r[1]; ++id) {
      // These three end after the grid of 17 x 17 x 17 nodes with 4 bytes each (19652). The other
      // colour tables add the 28-byte descriptor, which makes 19680.
      const bool bare = id == 226 || id == 228 || id == 231;
      c.push_back({id, id, bare ? 19652u : 19680u, 19652, bare ? 0 : 1});
    }
  return c;
}

// Dye amount tables: 8 bytes of nominals, then two counted point lists.
constexpr int kDyeAmountFirst = 850, kDyeAmountLast = 859;

// Works in both directions: the listed tables must have their sizes, and then the sweep over the
// identifiers shows that no unlisted one is found. A table added to the data therefore has to be
// added to the catalogue and to the total as well.
TEST(Catalogue, EveryIdentifierAtItsExactSizeAndNothingElse) {
  std::set<int> expected;
  for (const auto& e : Catalogue())
    for (int id = e.first; id <= e.last; ++id) {
      expected.insert(id);
      const Bytes t = Table(static_cast<uint16_t>(id));
      EXPECT_EQ(t.size(), e.size) << "table " << id;
    }
  for (int id = kDyeAmountFirst; id <= kDyeAmountLast; ++id) {
    expected.insert(id);
    const Bytes t = Table(static_cast<uint16_t>(id));
    // The bounds come from lists of two to four points: 8 + (1 + 2) + (1 + 2) = 14 bytes at least
    // and 8 + (1 + 4) + (1 + 4) = 18 at most.
    ASSERT_GE(t.size(), 14u) << "table " << id;
    EXPECT_LE(t.size(), 18u) << "table " << id;
    // Byte 8 counts the first list. Its points follow, so the second count sits at 9 + n.
    const size_t n = t[8];
    // Must stop the test here, since the next check reads byte 9 + n.
    ASSERT_GT(t.size(), 9 + n);
    // Eight bytes of nominals, two count bytes and the points of both lists: with two points in
    // each, 10 + 2 + 2 = 14.
    EXPECT_EQ(t.size(), 10 + n + t[9 + n]) << "table " << id << ": sized by its two point counts";
  }
  // 68 single tables, 108 colour tables and 10 dye amount tables. The set swallows duplicates, so
  // an identifier listed twice shows up only in this total.
  EXPECT_EQ(expected.size(), 186u);
  for (int id = 0; id < 1100; ++id) {
    TableHandle handle = nullptr;
    // FindTable returns 0 on success. The comparison with the set fails for a missing table as
    // well as for an unexpected one.
    const bool found = FindTable(kTableType, static_cast<uint16_t>(id), &handle) == 0;
    EXPECT_EQ(found, expected.count(id) == 1) << "table " << id;
  }
}

TEST(Catalogue, Table101IsAbsent) {
  TableHandle handle = reinterpret_cast<TableHandle>(&handle);  // anything but null
  EXPECT_EQ(FindTable(kTableType, 101, &handle), NX_ERR_SYSTEM);
  // The handle went in non-null, so a null here proves that FindTable clears it when it fails.
  EXPECT_EQ(handle, nullptr);
}

// The descriptor starts right behind the payload and is read as 16-bit words; the kind is its
// third word, at payload + 4.
TEST(Catalogue, DescriptorsNameTheirKind) {
  for (const auto& e : Catalogue()) {
    if (e.kind == 0) continue;
    for (int id = e.first; id <= e.last; ++id) {
      const Bytes t = Table(static_cast<uint16_t>(id));
      // An assertion and not an expectation, because the reads below would run past the end of a
      // shorter table.
      ASSERT_EQ(t.size(), e.payload + 28u) << "table " << id;
      EXPECT_EQ(U16(t, e.payload + 0), 0) << "table " << id;
      EXPECT_EQ(U16(t, e.payload + 2), 0) << "table " << id;
      EXPECT_EQ(U16(t, e.payload + 4), e.kind) << "table " << id;
      EXPECT_EQ(U16(t, e.payload + 6), 1) << "table " << id;
    }
  }
}

// ---- Tables given by rule or in full ---------------------------------------------
// Each case rebuilds the expected payload from the rule and compares it.
constexpr const char* kSelectionCells[33][8] = {
    {"11/11/1/4/1/1/0", "13/13/1/4/1/1/0", "15/14/1/4/1/1/0", "17/0/0/4/1/1/0", "-", "22/0/0/4/1/1/0", "19/15/1/4/1/1/0", "19/15/1/4/1/1/0"},  // row 0, depth 0
    {"10/10/1/1/1/1/0", "12/12/1/1/1/1/0", "14/14/1/1/1/1/0", "16/0/0/1/1/1/0", "-", "21/0/0/1/1/1/0", "18/15/1/1/1/1/0", "18/15/1/1/1/1/0"},  // row 0, depth 1
    {"10/1/1/0/0/0/0", "-", "-", "-", "-", "-", "18/15/1/1/1/1/0", "18/15/1/1/1/1/0"},  // row 0, depth 2
    {"11/11/1/4/1/1/0", "20/12/1/4/1/1/0", "15/14/1/4/1/1/0", "17/0/0/4/1/1/0", "-", "22/0/0/4/1/1/0", "19/15/1/4/1/1/0", "19/15/1/4/1/1/0"},  // row 1, depth 0
    {"10/10/1/1/1/1/0", "12/12/1/1/1/1/0", "14/14/1/1/1/1/0", "16/0/0/1/1/1/0", "-", "21/0/0/1/1/1/0", "18/15/1/1/1/1/0", "18/15/1/1/1/1/0"},  // row 1, depth 1
    {"10/1/1/0/0/0/0", "-", "-", "-", "-", "-", "18/15/1/1/1/1/0", "18/15/1/1/1/1/0"},  // row 1, depth 2
    {"44/0/1/6/1/1/0", "48/0/1/6/1/1/0", "56/0/1/6/0/0/0", "56/0/1/6/0/0/0", "-", "60/0/1/6/0/0/0", "64/0/1/6/0/0/0", "64/0/1/6/0/0/0"},  // row 2, depth 0
    {"42/0/1/5/0/0/0", "46/0/1/5/0/0/0", "54/0/1/5/0/0/0", "54/0/1/5/0/0/0", "-", "58/0/1/5/0/0/0", "62/0/1/5/0/0/0", "62/0/1/5/0/0/0"},  // row 2, depth 1
    {"40/0/1/0/0/0/0", "-", "-", "-", "-", "-", "62/0/1/5/0/0/0", "62/0/1/5/0/0/0"},  // row 2, depth 2
    {"101/3/1/4/1/3/0", "103/5/1/4/1/3/0", "105/7/1/4/1/3/0", "107/0/0/4/1/3/0", "-", "-", "109/9/1/4/1/3/0", "109/9/1/4/1/3/0"},  // row 3, depth 0
    {"100/2/1/1/3/2/0", "102/4/1/1/3/3/0", "104/6/1/1/3/3/0", "106/0/0/1/3/3/0", "-", "-", "108/8/1/1/3/3/0", "108/8/1/1/3/3/0"},  // row 3, depth 1
    {"100/1/1/0/0/0/0", "-", "-", "-", "-", "-", "108/8/1/1/3/3/0", "108/8/1/1/3/3/0"},  // row 3, depth 2
    {"101/3/1/4/1/3/0", "103/5/1/4/1/3/0", "104/6/1/4/3/3/0", "106/0/0/4/3/3/0", "-", "-", "109/9/1/1/1/3/0", "109/9/1/1/1/3/0"},  // row 4, depth 0
    {"100/2/1/1/3/2/0", "102/4/1/1/3/3/0", "104/6/1/1/3/3/0", "106/0/0/1/3/3/0", "-", "-", "109/9/1/1/1/3/0", "109/9/1/1/1/3/0"},  // row 4, depth 1
    {"100/1/1/0/0/0/0", "-", "-", "-", "-", "-", "109/9/1/1/1/3/0", "109/9/1/1/1/3/0"},  // row 4, depth 2
    {"101/3/1/4/1/3/0", "103/5/1/4/1/3/0", "105/7/1/4/1/3/0", "107/0/0/4/1/3/0", "-", "-", "109/9/1/4/1/3/0", "109/9/1/4/1/3/0"},  // row 5, depth 0
    {"120/3/1/1/1/2/0", "103/5/1/1/1/3/0", "105/7/1/1/1/3/0", "107/0/0/1/1/3/0", "-", "-", "109/9/1/1/1/3/0", "109/9/1/1/1/3/0"},  // row 5, depth 1
    {"100/1/1/0/0/0/0", "-", "-", "-", "-", "-", "109/9/1/1/1/3/0", "109/9/1/1/1/3/0"},  // row 5, depth 2
    {"132/3/1/6/1/3/0", "134/5/1/6/1/3/0", "-", "136/0/0/6/1/3/0", "138/0/0/6/1/3/0", "-", "140/8/1/6/3/3/0", "140/8/1/6/3/3/0"},  // row 6, depth 0
    {"131/2/1/5/3/3/0", "133/4/1/5/3/3/0", "-", "135/0/0/5/3/3/0", "137/0/0/5/3/3/0", "-", "139/8/1/5/3/3/0", "139/8/1/5/3/3/0"},  // row 6, depth 1
    {"130/1/1/0/0/0/0", "-", "-", "-", "-", "-", "139/8/1/5/3/3/0", "139/8/1/5/3/3/0"},  // row 6, depth 2
    {"72/3/1/6/1/3/0", "74/5/1/6/1/3/0", "-", "76/0/0/6/1/7/0", "78/0/0/6/1/8/0", "82/0/0/6/1/7/0", "80/9/1/6/1/3/0", "80/9/1/6/1/3/0"},  // row 7, depth 0
    {"71/3/1/5/1/3/0", "73/5/1/5/1/3/0", "-", "75/0/0/5/1/3/0", "77/0/0/5/1/3/0", "81/0/0/5/1/3/0", "79/9/1/5/1/3/0", "79/9/1/5/1/3/0"},  // row 7, depth 1
    {"70/1/1/7/0/0/0", "-", "-", "-", "-", "-", "79/9/1/5/1/3/0", "79/9/1/5/1/3/0"},  // row 7, depth 2
    {"152/3/1/5/1/3/0", "154/5/1/5/1/7/0", "-", "156/0/0/5/1/7/0", "158/0/0/5/1/7/0", "160/0/0/5/1/7/0", "163/8/1/5/3/3/0", "166/8/1/5/3/3/0"},  // row 8, depth 0
    {"151/2/1/5/3/3/100", "153/5/1/5/1/3/0", "-", "155/0/0/5/3/3/0", "157/0/0/5/3/3/0", "159/0/0/5/3/3/0", "162/8/1/5/3/3/0", "165/8/1/5/3/3/0"},  // row 8, depth 1
    {"150/1/1/0/0/0/0", "-", "-", "-", "-", "-", "161/8/1/5/3/3/0", "164/8/1/5/3/3/0"},  // row 8, depth 2
    {"87/3/1/6/1/4/0", "89/5/1/6/1/4/0", "-", "91/0/0/6/1/7/0", "-", "98/0/0/6/1/7/0", "93/9/1/6/1/4/0", "96/9/1/6/1/4/0"},  // row 9, depth 0
    {"86/3/1/5/1/3/0", "88/5/1/5/1/3/0", "-", "90/0/0/5/1/3/0", "-", "97/0/0/5/1/3/0", "92/9/1/5/1/3/0", "95/9/1/5/1/3/0"},  // row 9, depth 1
    {"85/1/1/0/0/0/0", "-", "-", "-", "-", "-", "-", "94/9/1/5/1/3/0"},  // row 9, depth 2
    {"27/3/1/6/1/10/0", "29/5/1/6/1/11/0", "-", "31/0/0/6/1/11/0", "-", "98/0/0/6/1/11/0", "93/9/1/6/1/11/0", "38/9/1/6/1/11/0"},  // row 10, depth 0
    {"26/3/1/5/1/3/0", "28/5/1/5/1/1/0", "-", "90/0/0/5/1/1/0", "-", "97/0/0/5/1/1/0", "92/9/1/5/1/1/0", "95/9/1/5/1/3/0"},  // row 10, depth 1
    {"85/1/1/0/0/0/0", "-", "-", "31/0/0/6/1/1/0", "-", "98/0/0/6/1/1/0", "-", "94/9/1/5/1/3/0"},  // row 10, depth 2
};

// Turns the cells into 9-byte records, row by row and column by column. The seven numbers of a
// cell go to bytes 0, 1, 3, 4, 5, 6 and 8, while bytes 2 and 7 stay zero. The cell
// "11/11/1/4/1/1/0" becomes 11 11 0 1 4 1 1 0 0: colour table 200 + 11 = 211, with byte 3 set for
// a black plane.
Bytes SelectionRule() {
  Bytes t;
  for (const auto& depthRow : kSelectionCells)
    for (const char* cell : depthRow) {
      // Cleared for each cell, so "-" yields nine zeros. Readers of table 900 take a zero in byte
      // 0 as an empty record.
      uint8_t r[9] = {};
      unsigned v[7];
      if (std::strcmp(cell, "-") != 0 &&
          std::sscanf(cell, "%u/%u/%u/%u/%u/%u/%u", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]) == 7) {
        r[0] = v[0], r[1] = v[1], r[3] = v[2], r[4] = v[3], r[5] = v[4], r[6] = v[5], r[8] = v[6];
      }
      t.insert(t.end(), r, r + 9);
    }
  return t;
}

// 8 x 8 Bayer index: a quadrant digit q(a, b) = 2 (a xor b) + a per level,
// the finest level weighing most (the quadrants of the recursive build).
int Bayer8(int r, int c) {
  // Gives 0 and 2 in the upper row of a quadrant and 3 and 1 in the lower one.
  auto q = [](int a, int b) { return 2 * (a ^ b) + a; };
  // The lowest bits of row and column carry the weight 16, so neighbours lie far apart in the
  // order. Row 0, column 1 gives 16 * 2 = 32 and column 2 gives 4 * 2 = 8; the result runs from 0
  // to 63.
  return 16 * q(r & 1, c & 1) + 4 * q((r >> 1) & 1, (c >> 1) & 1) + q((r >> 2) & 1, (c >> 2) & 1);
}

// Builds three matrices in two layouts. Tables 100 and 105 have a 5-byte header and rows 64 wide;
// table 104 has a 4-byte header and a single 8 x 8 block, 68 bytes in all.
Bytes MatrixRule(int id) {
  static const uint8_t k105[8][8] = {
      {109, 93, 101, 125, 149, 165, 157, 133}, {37, 29, 21, 77, 221, 229, 237, 181},
      {45, 5, 13, 85, 213, 253, 245, 173},     {69, 53, 61, 117, 189, 205, 197, 141},
      {145, 161, 153, 129, 105, 89, 97, 121},  {217, 225, 233, 177, 33, 25, 17, 73},
      {209, 249, 241, 169, 41, 1, 9, 81},      {185, 201, 193, 137, 65, 49, 57, 113}};
  static const uint8_t k104[8][8] = {
      {3, 45, 13, 56, 5, 48, 16, 58},   {80, 24, 66, 35, 77, 27, 69, 37}, {21, 64, 8, 50, 19, 61, 11, 53},
      {74, 43, 85, 29, 72, 40, 82, 32}, {4, 46, 15, 57, 1, 44, 12, 54},   {76, 25, 68, 36, 78, 23, 65, 33},
      {17, 60, 9, 52, 20, 62, 7, 49},   {70, 39, 81, 31, 73, 41, 84, 28}};
  Bytes t;
  if (id == 104) {
    t = {7, 0, 16, 40};
    for (const auto& row : k104) t.insert(t.end(), row, row + 8);
    return t;
  }
  // The header is laid out as in the dispersed matrices: rows minus one, the stride, then three
  // phases, all zero here.
  t = {7, 64, 0, 0, 0};
  // The 8-wide pattern is repeated eight times across each row. For table 100 the index 0..63
  // becomes 4 * index + 2, so the thresholds run from 2 to 254 and avoid both 0 and 255.
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 64; ++c) t.push_back(id == 100 ? 4 * Bayer8(r, c % 8) + 2 : k105[r][c % 8]);
  return t;
}

// Five groups of four equal bytes, 20 in all. Relative to 128, which stands for gain 1, they run
// from 0.75 (96) to 1.25 (160).
Bytes GainRule() {
  Bytes t;
  for (int g : {96, 112, 128, 144, 160}) t.insert(t.end(), 4, static_cast<uint8_t>(g));
  return t;
}

// The last digit of the identifier picks the rule, so 150 and 160 hold the same curve, and
// likewise 151 with 161 and 152 with 162.
Bytes NonSquareRule(int id) {
  Bytes t(256);
  for (int v = 0; v < 256; ++v) {
    switch (id % 10) {
      // Nothing up to 127, then two steps per value. It complements the next curve: at 200 they
      // give 145 and 255, together 2 * 200; at 100 they give 0 and 199.
      case 0: t[v] = static_cast<uint8_t>(std::max(0, 2 * v - 255)); break;
      // Zero needs its own case, since 2 * 0 - 1 is -1 and the cast would turn it into 255. From
      // 128 on the curve stays at 255.
      case 1: t[v] = static_cast<uint8_t>(v == 0 ? 0 : std::min(255, 2 * v - 1)); break;
      default: t[v] = static_cast<uint8_t>(v);
    }
  }
  return t;
}

// A power curve rounded to the nearest byte. An exponent below 1 raises the middle: 128 becomes
// 169 in table 600 and 97 in table 604, while table 602 is the identity. The identifier indexes
// the exponents, so it must lie in 600..604.
Bytes IntensityRule(int id) {
  const double gamma[] = {0.6, 0.8, 1.0, 1.2, 1.4};
  Bytes t(256);
  for (int i = 0; i < 256; ++i)
    t[i] = static_cast<uint8_t>(std::floor(255 * std::pow(i / 255.0, gamma[id - 600]) + 0.5));
  return t;
}

// The argument goes unused; it is there so that the function fits RuleCase::rule.
Bytes IdentityRule(int) {
  Bytes t(256);
  for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(i);
  return t;
}

// For each of the 512 positions inside a grid cell (three bits per channel), eight byte offsets to
// the corner nodes to average. The weights 1156, 68 and 4 are one grid step in red, green and
// blue, as in Node. The result is 512 * 8 * 2 = 8192 bytes.
Bytes OffsetRule(int) {
  Bytes t;
  for (int e = 0; e < 512; ++e)
    for (int j = 0; j < 8; ++j) {
      const int k = ((j & 1) << 2) | (j & 2) | (j >> 2);  // the three bits of j reversed
      const int fr = e / 64, fg = e / 8 % 8, fb = e % 8;
      // Over the eight entries k takes the values 0 to 7 once each, so a channel steps to its next
      // node in f + 1 of them. At fr = fg = fb = 0 only k = 0 steps: one entry is 1228, the
      // opposite corner, and seven are 0. That is the one eighth of the next node which even the
      // value 0 receives.
      const int offset = (k <= fr) * 1156 + (k <= fg) * 68 + (k <= fb) * 4;
      // Offsets reach 1228, so they need two bytes, low byte first.
      t.push_back(static_cast<uint8_t>(offset & 0xFF));
      t.push_back(static_cast<uint8_t>(offset >> 8));
    }
  return t;
}

// A 16 x 16 grid written as digits, one byte per digit in row order. Each string must be 16
// characters long, as the loop below reads exactly that many.
Bytes PairModeRule(int) {
  static const char* rows[16] = {
      "3333333333332222", "3333333333323300", "3333333333233300", "3333333322233300",
      "3333333322233000", "3333332222233000", "3333322200030000", "3333322200000000",
      "3311111100202000", "3111111100002000", "3111111000022000", "3333333300002000",
      "3333333300000000", "1110000000000000", "1110000000000000", "1110000000000000"};
  Bytes t;
  for (const char* row : rows)
    for (int c = 0; c < 16; ++c) t.push_back(static_cast<uint8_t>(row[c] - '0'));
  return t;
}

// One family of tables sharing a rule. The rule receives the identifier, which lets one function
// serve several tables.
struct RuleCase {
  const char* family;
  std::vector<int> ids;
  std::function<Bytes(int)> rule;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the family name in place
// of the raw bytes of the struct.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.family; }

class RuleTables : public ::testing::TestWithParam<RuleCase> {};

// Compares only as many bytes as the rule makes. A trailing descriptor is left to
// DescriptorsNameTheirKind and the exact length to the catalogue test.
TEST_P(RuleTables, PayloadEqualsTheRule) {
  const RuleCase& c = GetParam();
  for (int id : c.ids) {
    // Identifiers pass through unchanged, since the rules choose their variant from them.
    const Bytes expected = c.rule(id);
    const Bytes t = Table(static_cast<uint16_t>(id));
    // A missing table is empty and stops here, before the loop indexes it.
    ASSERT_GE(t.size(), expected.size()) << c.family << " " << id;
    for (size_t i = 0; i < expected.size(); ++i)
      ASSERT_EQ(t[i], expected[i]) << c.family << " " << id << " byte " << i;
  }
}

// Each family becomes a test of its own, so a failure names it. The rules without a parameter are
// wrapped in lambdas to take the identifier and ignore it.
INSTANTIATE_TEST_SUITE_P(
    Families, RuleTables,
    ::testing::Values(RuleCase{"selection", {900}, [](int) { return SelectionRule(); }},
                      RuleCase{"bayer", {100}, MatrixRule}, RuleCase{"clustered", {105}, MatrixRule},
                      RuleCase{"split matrix", {104}, MatrixRule}, RuleCase{"gain", {140}, [](int) { return GainRule(); }},
                      RuleCase{"non-square", {150, 151, 152, 160, 161, 162}, NonSquareRule},
                      RuleCase{"intensity", {600, 601, 602, 603, 604}, IntensityRule},
                      RuleCase{"gray identity", {650}, IdentityRule}, RuleCase{"offsets", {122}, OffsetRule},
                      RuleCase{"pair modes", {123}, PairModeRule},
                      RuleCase{"switches", {995}, [](int) { return Bytes{0, 0}; }},
                      RuleCase{"path", {996}, [](int) {
                                 // A counted string that is also closed by a zero: the length 10,
                                 // ten characters and the terminator, 12 bytes as the catalogue
                                 // says.
                                 Bytes t = {10};
                                 for (char ch : std::string("tarvisklog")) t.push_back(static_cast<uint8_t>(ch));
                                 t.push_back(0);
                                 return t;
                               }}),
    [](const ::testing::TestParamInfo<RuleCase>& info) {
      // GoogleTest accepts only letters, digits and underscores in these names, so "split matrix"
      // becomes split_matrix and "non-square" becomes non_square. The names must also stay
      // distinct after the replacement.
      std::string name = info.param.family;
      std::replace(name.begin(), name.end(), ' ', '_');
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

// Checks the first row against numbers written out by hand, so an error made alike in Bayer8 and
// in the table would still show.
TEST(RuleTables, Bayer8FirstRowAsDocumented) {
  const Bytes t = Table(100);
  ASSERT_EQ(t.size(), 545u);
  const uint8_t row0[8] = {2, 130, 34, 162, 10, 138, 42, 170};
  // The index skips the five header bytes; the eight values must repeat across all 64 columns.
  for (int c = 0; c < 64; ++c) EXPECT_EQ(t[5 + c], row0[c % 8]) << "column " << c;
  EXPECT_EQ(Table(140)[8], 128);  // group 2 is gain 1
}

// ---- Tone tables ----------------------------------------------------------------------
enum class Fractions { kRule, kRuleByte1, kTuned, kTunedPair, kTunedByte1 };
struct ToneCase {
  int id;
  // A band ends where the next one begins, and the last one ends at 256. The step is the amount
  // that counts as a full step within the band.
  std::vector<std::pair<int, int>> bands;  // first value, step
  // Says how bytes 1 and 3 of an entry are checked: computed from the value (kRule), computed with
  // byte 3 zero (kRuleByte1), or only by shape. Among the tuned kinds, kTuned wants both bytes
  // equal, kTunedPair wants them to differ somewhere, and kTunedByte1 wants byte 3 zero.
  Fractions fractions;
};

const std::vector<ToneCase>& ToneCases() {
  static const std::vector<ToneCase> cases = {
      {701, {{0, 255}}, Fractions::kRule},
      {702, {{0, 128}, {128, 127}}, Fractions::kRule},
      {703, {{0, 85}, {85, 85}, {170, 85}}, Fractions::kRule},
      {704, {{0, 160}, {160, 80}, {240, 16}}, Fractions::kTuned},
      {705, {{0, 36}, {36, 37}, {73, 36}, {109, 37}, {146, 36}, {182, 37}, {219, 36}}, Fractions::kRule},
      {706, {{0, 255}}, Fractions::kTuned},
      {707, {{0, 160}, {160, 80}, {240, 16}}, Fractions::kTunedPair},
      {708, {{0, 128}, {128, 80}, {208, 47}}, Fractions::kRule},
      {709, {{0, 64}, {64, 32}, {96, 32}, {128, 32}, {160, 32}, {192, 32}, {224, 31}}, Fractions::kRuleByte1},
      {710, {{0, 85}, {85, 85}, {170, 85}}, Fractions::kRule},
      {711, {{0, 255}, {129, 255}, {193, 255}, {225, 255}, {241, 255}, {249, 255}}, Fractions::kTunedPair},
      {712, {{0, 128}, {128, 64}, {192, 32}, {224, 16}, {240, 15}}, Fractions::kRule},
      {800, {{0, 255}, {86, 255}, {171, 255}}, Fractions::kTunedByte1},
      {801, {{0, 255}, {160, 255}, {240, 255}}, Fractions::kTunedByte1},
      {802, {{0, 255}, {128, 255}}, Fractions::kTunedByte1},
  };
  return cases;
}

// An entry has four bytes: the band index, a fraction, the step of the band and a second fraction.
// 256 entries make 1024 bytes, and the descriptor brings the table to 1052.
TEST(ToneTables, BandsStepsAndFractions) {
  for (const ToneCase& c : ToneCases()) {
    const Bytes t = Table(static_cast<uint16_t>(c.id));
    ASSERT_EQ(t.size(), 1052u) << c.id;
    // Gathered over the whole table, because a pair may agree at many values and need differ only
    // once.
    bool pairDiffers = false;
    for (size_t band = 0; band < c.bands.size(); ++band) {
      const int first = c.bands[band].first;
      // The last band has no successor, so it runs to 256 and takes in the value 255.
      const int end = band + 1 < c.bands.size() ? c.bands[band + 1].first : 256;
      for (int v = first; v < end; ++v) {
        const uint8_t* e = &t[4 * v];
        SCOPED_TRACE(testing::Message() << "table " << c.id << " value " << v);
        EXPECT_EQ(e[0], band);
        EXPECT_EQ(e[2], c.bands[band].second);
        switch (c.fractions) {
          case Fractions::kRule:
          case Fractions::kRuleByte1: {
            // Value 1 is treated like 0 and gets no fraction. Elsewhere it is the distance from
            // the start of the band: in table 702 the value 200 lies in the band from 128 and
            // gives 72, and 255 gives 127, the whole step.
            const int f = v == 1 ? 0 : v - first;  // 255: the whole step of its band
            EXPECT_EQ(e[1], f);
            EXPECT_EQ(e[3], c.fractions == Fractions::kRule ? f : 0);
            break;
          }
          default: {
            // Tuned: from 0 at the band's first value, rising, below a full step
            // inside the band; 255 takes the whole step (full ink prints solid).
            if (v == first) {
              EXPECT_EQ(e[1], 0);
              EXPECT_EQ(e[3], 0);
            } else {
              // Equal neighbours pass; only a drop fails. The entry before belongs to the same
              // band, since the first value of a band took the other branch.
              EXPECT_GE(e[1], t[4 * (v - 1) + 1]);
              EXPECT_GE(e[3], t[4 * (v - 1) + 3]);
            }
            if (v == 255) {
              EXPECT_EQ(e[1], e[2]);
            } else if (c.fractions != Fractions::kTunedByte1) {
              EXPECT_LT(e[1], e[2]);
            }
            if (v == 255 && c.fractions != Fractions::kTunedByte1) {
              EXPECT_EQ(e[3], e[2]);
            }
            if (c.fractions == Fractions::kTunedByte1) {
              EXPECT_EQ(e[3], 0);
            }
            if (c.fractions == Fractions::kTuned) {
              EXPECT_EQ(e[1], e[3]);
            }
            pairDiffers |= e[1] != e[3];
          }
        }
      }
    }
    // Without this a pair table whose two fractions were equal everywhere would pass unnoticed.
    if (c.fractions == Fractions::kTunedPair) {
      EXPECT_TRUE(pairDiffers) << c.id;
    }
  }
  // Every matrix tone table reaches its top level everywhere at 255 (matrix
  // 105 thresholds go up to 253) and never fires at 0.
  for (int id : {800, 801, 802}) {
    const Bytes t = Table(static_cast<uint16_t>(id));
    EXPECT_GE(t[4 * 255 + 1], 253) << id;
    EXPECT_EQ(t[1], 0) << id;
  }
}

// ---- Designed tables: ranges and shapes ------------------------------------------------
TEST(DesignedTables, DispersedMatricesUseEveryValueEvenly) {
  // The period is the side of the square pattern, the stride the length of a stored row. The
  // stride is a multiple of the period: table 103 stores its 40 columns three times, in rows of
  // 120.
  struct Case {
    int id, period, stride;
    uint8_t phases[3];
  };
  for (const Case& c : {Case{102, 128, 128, {32, 0, 64}}, Case{103, 40, 120, {16, 0, 24}}}) {
    const Bytes t = Table(static_cast<uint16_t>(c.id));
    ASSERT_EQ(t.size(), 5u + c.period * c.stride + 28) << c.id;
    EXPECT_EQ(t[0], c.period - 1);
    EXPECT_EQ(t[1], c.stride);
    EXPECT_EQ(t[2], c.phases[0]);
    EXPECT_EQ(t[3], c.phases[1]);
    EXPECT_EQ(t[4], c.phases[2]);
    std::vector<int> count(256, 0);
    for (int r = 0; r < c.period; ++r)
      for (int x = 0; x < c.stride; ++x) {
        const uint8_t v = t[5 + r * c.stride + x];
        EXPECT_EQ(v, t[5 + r * c.stride + x % c.period]) << c.id << ": the row repeats across the stride";
        // Counts the first period only; the repeats would multiply the counts by stride / period.
        if (x < c.period) ++count[v];
      }
    // The cells do not divide evenly by 255 thresholds, hence the allowance of one: 128 * 128 =
    // 16384 gives 64 or 65 uses of each value, 40 * 40 = 1600 gives 6 or 7.
    const int cells = c.period * c.period;
    // Thresholds start at 1; the loop below covers 1 to 255.
    EXPECT_EQ(count[0], 0) << c.id;
    for (int v = 1; v < 256; ++v) {
      EXPECT_GE(count[v], cells / 255) << c.id << " value " << v;
      EXPECT_LE(count[v], cells / 255 + 1) << c.id << " value " << v;
    }
  }
}

// Both noise tables hold three arrays of 256 16-bit entries, at bytes 0, 512 and 1024. In table
// 121 the entries of the third array pack two numbers.
TEST(DesignedTables, NoiseTablesStayInTheirRanges) {
  const Bytes n121 = Table(121);
  ASSERT_EQ(n121.size(), 1564u);
  std::set<int> thresholds;
  for (int i = 0; i < 256; ++i) {
    const int n = I16(n121, 2 * i), c = I16(n121, 512 + 2 * i);
    // High byte gain, low byte target distance. Over distances 0 to 128 the largest gap to the
    // target is the greater of target and 128 - target: for a target of 40 it is 88.
    const int b = U16(n121, 1024 + 2 * i), gain = b >> 8, target = b & 0xFF;
    EXPECT_GE(n, 5) << i;
    EXPECT_LE(n, 68) << i;
    EXPECT_GE(c, 16) << i;
    EXPECT_LE(c, 160) << i;
    // The spacing term g (d0 - w) stays within 16 bits for every distance 0..128.
    EXPECT_LE(gain * std::max(target, 128 - target), 32767) << i;
    // The comparison starts with entries 1 and 2, so entry 0 is free of the rule.
    if (i > 1) {
      EXPECT_LE(target, U16(n121, 1024 + 2 * (i - 1)) & 0xFF) << "spacing shrinks as tones darken, " << i;
    }
    thresholds.insert(n);
  }
  // The thresholds spread over most of their range and take most values in it.
  EXPECT_GE(*thresholds.rbegin() - *thresholds.begin(), 48);
  // The permitted range 5 to 68 has 64 values, so at least three quarters of them must occur.
  EXPECT_GE(thresholds.size(), 48u);
  // Highlight spacing: a value of 4 (1.6 % coverage) wants dots about 8 positions apart.
  const int d4 = U16(n121, 1024 + 8) & 0xFF;
  // Entry 4 lies at byte 1024 + 2 * 4; its target must fall between 49 and 79.
  EXPECT_GT(d4, 48);
  EXPECT_LT(d4, 80);

  const Bytes n120 = Table(120);
  ASSERT_EQ(n120.size(), 1564u);
  // These three readers turn an entry number into a byte position; the arrays lie 512 bytes apart.
  auto R = [&](int i) { return I16(n120, 2 * i); };
  auto F = [&](int i) { return I16(n120, 512 + 2 * i); };
  auto D = [&](int i) { return I16(n120, 1024 + 2 * i); };
  EXPECT_EQ(R(0), 0);
  EXPECT_EQ(R(2), 0);
  EXPECT_EQ(R(3), 201);
  EXPECT_EQ(R(128), 38);
  EXPECT_EQ(R(255), 600);
  EXPECT_EQ(F(0), 38);
  EXPECT_EQ(F(128), 0);
  EXPECT_EQ(F(255), 38);
  EXPECT_EQ(D(0), 0);
  // The first entries agree with 16 / sqrt(i) rounded to whole numbers: 16, 11.3, 9.2 and 8 give
  // 16, 11, 9 and 8.
  EXPECT_EQ(D(1), 16);
  EXPECT_EQ(D(2), 11);
  EXPECT_EQ(D(3), 9);
  EXPECT_EQ(D(4), 8);
  EXPECT_EQ(D(150), 1);
  EXPECT_EQ(D(235), 0);
  // Fills the gaps between the single values above: from 4 to 234 the array may stay level or
  // fall, but not rise.
  for (int i = 4; i < 235; ++i) EXPECT_LE(D(i), D(i - 1)) << i;
}

TEST(DesignedTables, LevelCutsRiseDarkestFirst) {
  // Groups of cut tables, darkest level first.
  const std::vector<std::vector<int>> groups = {{630, 631, 632}, {633, 634}, {635, 636, 637}, {638, 639}, {640, 641, 642}};
  // The order inside a group matters, as the checks below compare a table with the one before it.
  for (const auto& g : groups) {
    std::vector<Bytes> t;
    for (int id : g) t.push_back(Table(static_cast<uint16_t>(id)));
    for (size_t k = 0; k < g.size(); ++k) {
      ASSERT_EQ(t[k].size(), 256u) << g[k];
      EXPECT_EQ(t[k][0], 0) << g[k];
      EXPECT_EQ(t[k][255], 255) << g[k];
      for (int s = 1; s < 256; ++s) EXPECT_GE(t[k][s], t[k][s - 1]) << g[k] << " at " << s;
      if (k > 0) {
        // The cuts are nested: at every contone value the share of the darker level is at most
        // that of the next lighter one.
        for (int s = 0; s < 256; ++s) EXPECT_LE(t[k - 1][s], t[k][s]) << "a darker level never leads, " << g[k];
      }
    }
    // The mean level follows the contone value: the shares add up to (L - 1) s / 255.
    for (int s = 0; s < 256; s += 17) {
      // Each cut adds its share, b[s] / 255. In a group of three the sum at s = 51 must be 3 * 51
      // / 255 = 0.6; the tolerance of 0.02 is about five byte steps for the whole group.
      double sum = 0;
      for (const Bytes& b : t) sum += b[s] / 255.0;
      EXPECT_NEAR(sum, g.size() * s / 255.0, 0.02) << g[0] << " at " << s;
    }
  }
}

TEST(DesignedTables, GrayCurvesAreSmoothMonotonicBlack) {
  for (int id = 651; id <= 665; ++id) {
    const Bytes t = Table(static_cast<uint16_t>(id));
    ASSERT_EQ(t.size(), 284u);
    EXPECT_EQ(t[0], 0) << id;
    EXPECT_EQ(t[255], 255) << id;
    for (int v = 1; v < 256; ++v) {
      EXPECT_GE(t[v], t[v - 1]) << id << " at " << v;
      // The second difference needs two earlier values, so it starts at 2. A straight stretch
      // gives 0, and 10, 12, 19 would give 5 and fail.
      if (v > 1) {
        EXPECT_LE(std::abs(t[v] - 2 * t[v - 1] + t[v - 2]), 4) << id << " bends sharply at " << v;
      }
    }
    EXPECT_NE(t, Table(650)) << id << " differs from the identity";
  }
}

// Walks the table the way its layout demands: two 32-bit numbers, low byte first, then two lists
// that each begin with their count.
TEST(DesignedTables, DyeAmountModels) {
  for (int id = kDyeAmountFirst; id <= kDyeAmountLast; ++id) {
    const Bytes t = Table(static_cast<uint16_t>(id));
    ASSERT_GE(t.size(), 14u);
    EXPECT_EQ(t[0] | t[1] << 8 | t[2] << 16 | t[3] << 24, 8000) << id;
    EXPECT_EQ(t[4] | t[5] << 8 | t[6] << 16 | t[7] << 24, 33000) << id;
    size_t at = 8;
    // The position moves past the count and then past the points, so the second list is found only
    // through the length of the first.
    for (int list = 0; list < 2; ++list) {
      const int n = t[at++];
      EXPECT_GE(n, 2) << id;
      EXPECT_LE(n, 4) << id;
      EXPECT_EQ(t[at], 0) << id << ": level 0 prints no ink";
      // Strictly rising: two levels with the same amount fail.
      for (int i = 1; i < n; ++i) EXPECT_GT(t[at + i], t[at + i - 1]) << id;
      at += n;
    }
    // Both lists together must end exactly at the end of the table, with no bytes left over.
    EXPECT_EQ(at, t.size());
  }
}

// ---- Colour tables ------------------------------------------------------------------------
int Node(int r, int g, int b) { return 4 * (r * 289 + g * 17 + b); }

// Grid lines along which a channel both rises and falls.
int Reversals(const Bytes& t, int channel) {
  // Looks at 3 * 17 * 17 = 867 lines, one family for each axis of the grid. The result 0 means
  // that the ink runs one way along every one of them.
  int count = 0;
  for (int axis = 0; axis < 3; ++axis)
    for (int p = 0; p < 17; ++p)
      for (int q = 0; q < 17; ++q) {
        bool rise = false, fall = false;
        for (int s = 0; s < 16; ++s) {
          // u moves along the chosen axis while p and q hold the other two indices.
          auto at = [&](int u) { return axis == 0 ? Node(u, p, q) : axis == 1 ? Node(p, u, q) : Node(p, q, u); };
          const int d = t[at(s + 1) + channel] - t[at(s) + channel];
          // Level stretches set neither flag, so a plateau is not a reversal.
          rise |= d > 0;
          fall |= d < 0;
        }
        count += rise && fall;
      }
  return count;
}

// The payload of 19652 bytes marks the colour tables in the catalogue; tables with and without a
// descriptor both match.
std::vector<int> ColourIds() {
  std::vector<int> ids;
  for (const auto& e : Catalogue())
    if (e.payload == 19652) ids.push_back(e.first);
  return ids;
}

// Product 12's pairs: the second table of each is 201 + byte 0 of row 2.
const std::set<int> kLightInkTables = {241, 243, 245, 247, 249, 255, 257, 259, 261, 263, 265};

TEST(ColourTables, WhitePrintsNothingInksRunOneWayAndStayWithinTheLimit) {
  const Bytes selection = Table(900);
  // Record byte 0 plus 200 names the table, and a zero in byte 3 means no black plane: the cell
  // "17/0/0/4/1/1/0" puts table 217 in the set.
  std::set<int> blackless;  // tables of media whose black plane is blank
  for (int r = 0; r < 33 * 8; ++r)
    if (selection[9 * r] != 0 && selection[9 * r + 3] == 0) blackless.insert(200 + selection[9 * r]);
  int checked = 0;
  for (int id : ColourIds()) {
    const Bytes t = Table(static_cast<uint16_t>(id));
    SCOPED_TRACE(testing::Message() << "table " << id);
    // Index 16 on all three axes is white, the last node of the grid.
    for (int c = 0; c < 4; ++c) EXPECT_EQ(t[Node(16, 16, 16) + c], 0);
    // The second table of a pair repeats bytes 0 and 3 of the first and carries the light inks in
    // bytes 1 and 2. Its inks are added to the first table's total further down, so the remaining
    // checks are skipped for it.
    if (kLightInkTables.count(id)) {
      const Bytes first = Table(static_cast<uint16_t>(id - 1));
      int light = 0;
      for (int n = 0; n < 4913; ++n) {
        EXPECT_EQ(t[4 * n], first[4 * n]);
        EXPECT_EQ(t[4 * n + 3], first[4 * n + 3]);
        light = std::max({light, int(t[4 * n + 1]), int(t[4 * n + 2])});
      }
      EXPECT_EQ(light, 255) << "the light inks reach full coverage";
      continue;
    }
    for (int c = 0; c < 4; ++c) EXPECT_EQ(Reversals(t, c), 0) << "channel " << c;
    // Black comes in only towards the dark end of the gray axis: none above
    // node 8 (L* 54) for best and normal quality, above node 10 (L* 66) on plain
    // paper and film (whose colour inks alone stop near L* 41), above node 12
    // (L* 77) for draft and for the six-dye set on plain paper; the six-dye set
    // counts its light inks in the limit and so starts black like plain paper.
    int lightest = 10;
    // Only a descriptor tells media, quality and ink limit; a table without one keeps the middle
    // setting of 10.
    if (t.size() == 19680) {
      const int media = U16(t, 19652 + 10);
      const bool weak = media == 0 || media == 3 || media == 9, draft = U16(t, 19652 + 12) == 2;
      const bool sixDye = kLightInkTables.count(id + 1) == 1;
      // The order of the cases matters: the six-dye set on media 0 gets 12 before the weaker rule
      // could give it 10. On other media it gets 10 unless the table is for draft, and the
      // four-dye set on media 5 at Best gets 8.
      lightest = draft || (media == 0 && sixDye) ? 12 : weak || sixDye ? 10 : 8;
    }
    for (int v = lightest; v <= 16; ++v) EXPECT_EQ(t[Node(v, v, v)], 0) << "gray node " << v;
    if (!blackless.count(id)) {
      EXPECT_GT(t[Node(0, 0, 0)], 128) << "black carries the black point";
    }
    if (blackless.count(id)) {
      // A table for media without black must leave the black byte at zero on the whole grid, not
      // only along the gray axis.
      for (int n = 0; n < 4913; ++n) ASSERT_EQ(t[4 * n], 0) << "node " << n;
    }
    // The gray axis darkens all the way to black: the ink rises, light inks
    // of a six-dye pair counted, until it reaches the medium's limit, where
    // black takes over from the colour inks and the total stays on the limit.
    const bool pair = kLightInkTables.count(id + 1) == 1;
    // Loaded once for the gray axis, and left empty for a table that has no partner.
    const Bytes second = pair ? Table(static_cast<uint16_t>(id + 1)) : Bytes();
    // Converts percent to byte units, rounded down: 250 % becomes 637. Without a descriptor the
    // bound is four full inks, 1020.
    const int limitCodes = t.size() == 19680 ? U16(t, 19652 + 16) * 255 / 100 : 4 * 255;
    // Starts at zero, the ink of white, so the first node passes whatever its total.
    int prevTotal = 0;
    for (int v = 16; v >= 0; --v) {
      int total = 0;
      for (int c = 0; c < 4; ++c) total += t[Node(v, v, v) + c];
      if (pair) total += second[Node(v, v, v) + 1] + second[Node(v, v, v) + 2];
      // Once the previous node lies within 8 of the limit, the total may drop by 8 and not just 3,
      // because black replaces colour ink there; 3 % of 255 is about 8.
      const int slack = prevTotal >= limitCodes - 8 ? 8 : 3;  // rounding of the bytes; on the limit, 3 % of one ink
      // The darkest cell prints full black with the dark end's own rich
      // black (its lightness is checked through the printer profile).
      if (t[Node(v, v, v)] < 255) {
        EXPECT_GE(total + slack, prevTotal) << "gray node " << v;
      }
      // Updated for the nodes with full black too, so the following node is compared with its
      // direct neighbour.
      prevTotal = total;
    }
    if (t.size() == 19680) {
      const int limit = U16(t, 19652 + 16);  // descriptor: ink limit in percent
      int most = 0;
      for (int n = 0; n < 4913; ++n) {
        int total = t[4 * n] + t[4 * n + 1] + t[4 * n + 2] + t[4 * n + 3];
        if (kLightInkTables.count(id + 1)) {
          const Bytes second = Table(static_cast<uint16_t>(id + 1));
          total += second[4 * n + 1] + second[4 * n + 2];
        }
        most = std::max(most, total);
      }
      // Both sides are multiplied out to stay in whole numbers. With a limit of 250 % the largest
      // total must lie between 612 and 645.
      EXPECT_LE(most * 100, (limit + 3) * 255) << "limit " << limit;
      EXPECT_GE(most * 100, (limit - 10) * 255) << "the black point uses the ink the medium takes";
    }
    ++checked;
  }
  // The second tables of the eleven pairs do not count, which leaves 97 of the 108 colour tables.
  EXPECT_GT(checked, 80);
}

// ---- Regeneration -----------------------------------------------------------------------
Bytes ReadFile(const fs::path& path) {
  // Binary mode keeps the bytes as they are. A file that cannot be opened reads as empty, so it
  // fails the comparison with a filled one.
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Runs the generator into a fresh directory, then compares three things: the set of file names,
// the contents against data/tables, and the embedded table against the same file. A change to the
// generator therefore needs its new output committed and the library built with it.
TEST(Generator, ReproducesTheCommittedTablesByteForByte) {
#if defined(__i386__)
  // The committed tables are generated on x86-64; the 32-bit x86 C library
  // rounds pow, exp, sin, cos, atan2, hypot and cbrt differently in the last bit.
  GTEST_SKIP() << "the generator reproduces the tables only with the x86-64 math library";
#endif
#if defined(TARVISK_NO_TABLEGEN)
  GTEST_SKIP() << "built without lcms2 for this target: no table generator";
#endif
  // Both paths start from macros set by the build, so the test does not depend on the directory it
  // is started in.
  const fs::path generator = fs::path(TARVISK_BINARY_DIR) / "tools/tablegen/tarvisk_tablegen";
  const fs::path committed = fs::path(TARVISK_SOURCE_DIR) / "data/tables";
  ASSERT_TRUE(fs::exists(generator)) << generator;
  // Must be a writable array: mkdtemp replaces the six X characters in place, and the name is read
  // back from it below.
  char pattern[] = "/tmp/tarvisk-tables-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path out = pattern;
  // The quotes keep a path with spaces together as one argument.
  const std::string command = "'" + generator.string() + "' '" + out.string() + "'";
  const int status = std::system(command.c_str());
  // std::system returns a wait status and not the exit code, so it has to be taken apart: first
  // that the process ended by itself, then that it returned 0.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;

  std::set<std::string> made, shipped;
  for (const auto& f : fs::directory_iterator(out)) made.insert(f.path().filename().string());
  for (const auto& f : fs::directory_iterator(committed))
    if (f.path().extension() == ".bin") shipped.insert(f.path().filename().string());
  // Catches files the generator no longer makes as well as new ones that were not committed.
  EXPECT_EQ(made, shipped);
  for (const std::string& name : made) {
    // A name without a committed file was already reported by the comparison of the sets.
    if (!shipped.count(name)) continue;
    // Compared inside EXPECT_TRUE so that a difference prints the file name and not thousands of
    // bytes.
    EXPECT_TRUE(ReadFile(out / name) == ReadFile(committed / name)) << name << " differs from data/tables";
    // The library embeds what data/tables holds.
    const int id = std::stoi(name);
    // std::stoi reads the leading digits only, so a file name has to begin with the identifier of
    // its table.
    EXPECT_TRUE(Table(static_cast<uint16_t>(id)) == ReadFile(committed / name)) << name << " is not the embedded table";
  }
  // Failed expectations do not end the test, so the directory is removed even when tables differ.
  fs::remove_all(out);
}

}  // namespace
