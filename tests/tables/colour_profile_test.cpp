// The colour tables as they print: every node through the printer profile of
// the medium the table is made for (data/profiles, read through lcms2).  The
// ramps from white to gray and to the primaries and secondaries darken step
// by step with no plateau, the grays print neutral, and no node asks for more
// ink than the medium takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "printer_profile.h"
#include "table_bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;
using tablegen::Lab;

Bytes Table(uint16_t id) { return tabletest::TableBytes(id); }

constexpr size_t kLutBytes = 17 * 17 * 17 * 4;
int Node(int r, int g, int b) { return 4 * (r * 289 + g * 17 + b); }

// A colour table with the medium it prints on: the first selection record
// (table 900) naming it; table 201 is named by none and made for glossy
// media.  Product 12 (row 2) names pairs: the first table dark inks, the
// next one the light inks.
struct Printed {
  int id;
  tablegen::MediaClass media;
  Bytes lut, light;
  int limit = 0;  // percent, from the descriptor; 0 when the table has none
};

std::vector<Printed> NamedTables() {
  const Bytes selection = Table(900);
  std::map<int, Printed> named;
  named[201] = {201, tablegen::MediaClass::kGlossy, {}, {}};
  for (size_t r = 0; r + 9 <= selection.size(); r += 9) {
    if (selection[r] == 0) continue;
    const int id = 200 + selection[r];
    const int row = int(r / 9) / 24, column = int(r / 9) % 8;
    if (!named.count(id)) named[id] = {id, tablegen::ClassOfColumn(column), {}, {}};
    if (row == 2) named[id].light = Table(static_cast<uint16_t>(id + 1));
  }
  std::vector<Printed> out;
  for (auto& [id, p] : named) {
    p.lut = Table(static_cast<uint16_t>(id));
    if (p.lut.size() < kLutBytes) continue;
    if (p.lut.size() == kLutBytes + 28) p.limit = p.lut[kLutBytes + 16] | p.lut[kLutBytes + 17] << 8;
    out.push_back(std::move(p));
  }
  return out;
}

class Printer {
 public:
  Lab At(const Printed& t, int r, int g, int b) {
    auto& profile = profiles_[t.media];
    if (!profile) profile = std::make_unique<tablegen::ProfilePrinter>(t.media);
    const int n = Node(r, g, b);
    std::array<double, tablegen::kInks> ink{};
    for (int c = 0; c < 4; ++c) ink[c] = t.lut[n + c] / 255.0;
    if (!t.light.empty()) ink[4] = t.light[n + 1] / 255.0, ink[5] = t.light[n + 2] / 255.0;
    return profile->Predict(ink);
  }

 private:
  std::map<tablegen::MediaClass, std::unique_ptr<tablegen::ProfilePrinter>> profiles_;
};

// The seven ramps from white: gray (all three channels falling), cyan,
// magenta, yellow (one channel) and red, green, blue (two channels).  Node v
// of a ramp is the grid node with the falling channels at index v and the
// others at 16.
struct Ramp {
  const char* name;
  bool falls[3];
};
constexpr Ramp kRamps[] = {{"gray", {true, true, true}},  {"cyan", {true, false, false}},
                           {"magenta", {false, true, false}}, {"yellow", {false, false, true}},
                           {"red", {false, true, true}},  {"green", {true, false, true}},
                           {"blue", {true, true, false}}};

// Every ramp from white, step by step: each sixteenth prints darker than the
// one before, by a difference one sees.  The gray ramp is followed down to
// node 1: nodes 1 and 0 form the darkest cell, which prints one rich black
// (full black with the colour inks of the darkest neutral); the colour ramps
// run to their last node, the full primary or secondary.
TEST(ColourThroughProfile, RampsFromWhiteDarkenAtEveryStep) {
  constexpr double kLeastStep = 0.5;  // dE2000 between neighbouring nodes
  Printer printer;
  const auto tables = NamedTables();
  ASSERT_GT(tables.size(), 80u);
  for (const Printed& t : tables)
    for (const Ramp& ramp : kRamps) {
      SCOPED_TRACE(testing::Message() << "table " << t.id << ", " << ramp.name << " ramp");
      auto at = [&](int v) {
        int idx[3];
        for (int c = 0; c < 3; ++c) idx[c] = ramp.falls[c] ? v : 16;
        return printer.At(t, idx[0], idx[1], idx[2]);
      };
      const int lastNode = ramp.falls[0] && ramp.falls[1] && ramp.falls[2] ? 1 : 0;
      Lab prev = at(16);
      for (int v = 15; v >= lastNode; --v) {
        const Lab here = at(v);
        EXPECT_LT(here.L, prev.L) << "node " << v << " does not darken";
        EXPECT_GE(tablegen::DeltaE2000(here, prev), kLeastStep) << "node " << v << " prints like the one before";
        prev = here;
      }
    }
}

TEST(ColourThroughProfile, GraysPrintNeutral) {
  Printer printer;
  for (const Printed& t : NamedTables()) {
    SCOPED_TRACE(testing::Message() << "table " << t.id);
    double sum = 0, worst = 0;
    for (int v = 0; v <= 16; ++v) {
      const double c = tablegen::Chroma(printer.At(t, v, v, v));
      sum += c;
      worst = std::max(worst, c);
    }
    EXPECT_LE(sum / 17, 1.0) << "mean chroma of the gray nodes";
    EXPECT_LE(worst, 2.0) << "chroma of the worst gray node";
  }
}

TEST(ColourThroughProfile, NoNodeTakesMoreInkThanTheMedium) {
  int checked = 0;
  for (const Printed& t : NamedTables()) {
    if (t.limit == 0) continue;
    SCOPED_TRACE(testing::Message() << "table " << t.id << ", limit " << t.limit << " %");
    int over = 0, most = 0;
    for (size_t n = 0; n < kLutBytes; n += 4) {
      int total = t.lut[n] + t.lut[n + 1] + t.lut[n + 2] + t.lut[n + 3];
      if (!t.light.empty()) total += t.light[n + 1] + t.light[n + 2];
      over += total * 100 > t.limit * 255 + 2 * 100;  // 2: the rounding of the bytes
      most = std::max(most, total);
    }
    EXPECT_EQ(over, 0) << "nodes over the limit; the most ink " << most * 100.0 / 255 << " %";
    ++checked;
  }
  EXPECT_GT(checked, 80);
}

}  // namespace
