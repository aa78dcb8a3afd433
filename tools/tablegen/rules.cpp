// Tables given by rule or in full: the selection table, gains, non-square
// tables, intensity curves, the identity gray curve, interpolation offsets,
// the pair mode table and the diagnostics switches and path.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tablegen.h"

namespace tablegen {
namespace {

// Selection records as the driver documentation lists them, [row][depth] then
// the eight media columns.  A cell reads colour table / gray curve / black
// plane flag / halftone method / black level table / colour level table /
// fourth level table; "-" is an unsupported combination (all nine bytes 0).
// The gain table number (byte 2) and byte 7 are 0 in every record.
constexpr const char* kSelectionCells[kRows * kDepths][kColumns] = {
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

struct SelectionStore {
  SelectionRecord records[kRows][kDepths][kColumns] = {};
  SelectionStore() {
    for (int row = 0; row < kRows; ++row)
      for (int depth = 0; depth < kDepths; ++depth)
        for (int column = 0; column < kColumns; ++column) {
          const char* cell = kSelectionCells[row * kDepths + depth][column];
          SelectionRecord& r = records[row][depth][column];
          if (std::strcmp(cell, "-") == 0) continue;
          unsigned v[7];
          if (std::sscanf(cell, "%u/%u/%u/%u/%u/%u/%u", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]) != 7) {
            std::fprintf(stderr, "tarvisk_tablegen: bad selection cell %s\n", cell);
            std::abort();
          }
          // Byte positions of the seven listed values.
          constexpr int kPositions[7] = {0, 1, 3, 4, 5, 6, 8};
          for (int i = 0; i < 7; ++i) r.bytes[kPositions[i]] = static_cast<uint8_t>(v[i]);
        }
  }
};

const SelectionStore& Store() {
  static const SelectionStore store;
  return store;
}

// Gain table: five groups of four equal gain bytes (gain = byte / 128).
constexpr uint8_t kGainGroups[5] = {96, 112, 128, 144, 160};

// Intensity curves 600..604: the gamma of each (602 is the identity).
constexpr double kIntensityGamma[5] = {0.6, 0.8, 1.0, 1.2, 1.4};

// The cyan/magenta mode of the split-resolution pair kernel, [m >> 4][c >> 4].
constexpr uint8_t kPairModes[16][16] = {
    {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 2, 2}, {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 3, 3, 0, 0},
    {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 3, 3, 3, 0, 0}, {3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 2, 3, 3, 3, 0, 0},
    {3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 2, 3, 3, 0, 0, 0}, {3, 3, 3, 3, 3, 3, 2, 2, 2, 2, 2, 3, 3, 0, 0, 0},
    {3, 3, 3, 3, 3, 2, 2, 2, 0, 0, 0, 3, 0, 0, 0, 0}, {3, 3, 3, 3, 3, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0},
    {3, 3, 1, 1, 1, 1, 1, 1, 0, 0, 2, 0, 2, 0, 0, 0}, {3, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 2, 0, 0, 0},
    {3, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 2, 2, 0, 0, 0}, {3, 3, 3, 3, 3, 3, 3, 3, 0, 0, 0, 0, 2, 0, 0, 0},
    {3, 3, 3, 3, 3, 3, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

// The diagnostics base path, relative to the host's working directory.
constexpr char kDiagnosticsPath[] = "tarvisklog";

Bytes GainTable() {
  Bytes t;
  for (uint8_t g : kGainGroups)
    for (int i = 0; i < 4; ++i) t.push_back(g);
  Append(t, Descriptor(Kind::kGainTable, {5, 4}));
  return t;
}

// Non-square tables: variant 0 the "second" (upper half spread), 1 the "first"
// (lower half spread), 2 the identity used for both at 1200 x 600.
Bytes NonSquareTable(int variant, uint16_t group) {
  Bytes t(256);
  for (int v = 0; v < 256; ++v) {
    int out = v;
    if (variant == 0) out = std::max(0, 2 * v - 255);
    if (variant == 1) out = v == 0 ? 0 : std::min(255, 2 * v - 1);
    t[v] = static_cast<uint8_t>(out);
  }
  Append(t, Descriptor(Kind::kNonSquareTable, {group, static_cast<uint16_t>(variant)}));
  return t;
}

Bytes IntensityCurve(int step) {
  const double gamma = kIntensityGamma[step];
  Bytes t(256);
  for (int i = 0; i < 256; ++i)
    t[i] = gamma == 1.0 ? static_cast<uint8_t>(i)
                        : static_cast<uint8_t>(std::floor(255.0 * std::pow(i / 255.0, gamma) + 0.5));
  Append(t, Descriptor(Kind::kIntensityCurve, {static_cast<uint16_t>(step), static_cast<uint16_t>(gamma * 10 + 0.5)}));
  return t;
}

// Entry e = fR * 64 + fG * 8 + fB; sample k is displaced by one node on an axis
// exactly when k <= that axis's fraction; word j holds sample reverse3(j).
Bytes TetraOffsetTable() {
  constexpr int kStrideR = 17 * 17 * 4, kStrideG = 17 * 4, kStrideB = 4;
  Bytes t(8192);
  for (int e = 0; e < 512; ++e) {
    const int fr = e >> 6, fg = (e >> 3) & 7, fb = e & 7;
    for (int j = 0; j < 8; ++j) {
      const int k = ((j & 1) << 2) | (j & 2) | ((j >> 2) & 1);
      const int offset = (k <= fr) * kStrideR + (k <= fg) * kStrideG + (k <= fb) * kStrideB;
      PutU16(t, 16 * e + 2 * j, static_cast<uint16_t>(offset));
    }
  }
  Append(t, Descriptor(Kind::kInterpolationOffsets, {17, 8}));
  return t;
}

Bytes PairModeTable() {
  Bytes t(256);
  for (int m = 0; m < 16; ++m)
    for (int c = 0; c < 16; ++c) t[16 * m + c] = kPairModes[m][c];
  return t;
}

Bytes DiagnosticsPath() {
  constexpr size_t n = sizeof kDiagnosticsPath - 1;
  Bytes t;
  t.push_back(static_cast<uint8_t>(n));
  for (size_t i = 0; i < n; ++i) t.push_back(static_cast<uint8_t>(kDiagnosticsPath[i]));
  t.push_back(0);
  return t;
}

}  // namespace

const SelectionRecord& Selection(int row, int depth, int column) { return Store().records[row][depth][column]; }

Bytes SelectionTable() {
  Bytes t;
  for (int row = 0; row < kRows; ++row)
    for (int depth = 0; depth < kDepths; ++depth)
      for (int column = 0; column < kColumns; ++column) {
        const SelectionRecord& r = Selection(row, depth, column);
        t.insert(t.end(), r.bytes, r.bytes + kRecordSize);
      }
  return t;
}

void AddRuleTables(TableSet& tables) {
  tables[900] = SelectionTable();
  tables[140] = GainTable();
  tables[150] = NonSquareTable(0, 0);
  tables[151] = NonSquareTable(1, 0);
  tables[152] = NonSquareTable(2, 0);
  tables[160] = NonSquareTable(0, 1);
  tables[161] = NonSquareTable(1, 1);
  tables[162] = NonSquareTable(2, 1);
  for (int step = 0; step < 5; ++step) tables[600 + step] = IntensityCurve(step);
  tables[122] = TetraOffsetTable();
  tables[123] = PairModeTable();
  tables[995] = Bytes{0, 0};
  tables[996] = DiagnosticsPath();
}

}  // namespace tablegen
