// The sweep: every set-up of the configuration grid that NxSetConfiguration
// accepts prints a small chart right, and every set-up it refuses says why.
//
// The grid is the one the configuration test walks, over the product and
// media codes the library knows (products x media x qualities x halftoning x
// forceGrayPlain x dye sets of 1, 4 and 6 dyes at 2, 3, 4 and 8 levels and
// 300, 600 and 1200 dpi, square and not, x input formats and resolutions).  Its full product is far too big to print,
// so every selection combination (product, media, quality, halftoning, forceGrayPlain) is taken with a few dye sets,
// input formats and input resolutions drawn from a fixed hash of the combination: the same set-ups on every run, and
// every product, method, dye-set kind, level count and resolution ratio printed (the test checks that it was).
//
// Everything goes through the exports of tarvisk.h and the shared test host.
// A failing set-up is reported with its description and the invariant it
// breaks; the first few of each invariant in full, then counts.  Setting
// TARVISK_SWEEP_FAILURES=FILE writes every failure as one tab-separated line
// (set-up, invariant, finding) for grouping; TARVISK_SWEEP_SETUPS=FILE writes
// every accepted set-up, one description a line (tools/equivalence.sh prints
// each through the program); Sweep.DISABLED_OneSetUp prints one set-up closely.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "chart.h"
#include "config/config_support.h"
#include "print.h"
#include "printer_model.h"

namespace {

using namespace sweep;

// ---- Tolerances ---------------------------------------------------------------
// Chosen as a print would be judged by eye on a small patch, not from what
// today's kernels manage: a flat tint that differs by more than 3 % coverage
// between its halves shows as a visible step; a tint more than 4 % off the
// ink asked for (KCMY input) is a density error a press operator would send
// back; a ramp may dip by 2.5 % coverage (or 1.5 L*) from one step to the
// next before the eye reads it as a fold (a step of 16 x 8 pixels holds
// enough dots that one dot more or less moves it by well under that); full
// ink may miss one dot in two hundred.
constexpr double kHalvesTolerance = 0.03;   // coverage, either half of a flat tint
constexpr double kHalvesToleranceL = 2.0;   // L*, either half of an RGB tint
constexpr double kTintTolerance = 0.04;     // coverage against amount / 255
constexpr double kRampDip = 0.025;          // coverage, one ramp step to the next
constexpr double kRampDipL = 1.5;           // L*, one ramp step to the next
constexpr double kFullInk = 0.995;          // covered share of full ink
constexpr double kStray = 0.005;            // coverage a dye may show where its ink is not asked for
constexpr double kBlankRowCoverage = 0.40;  // every threshold matrix inks each of its rows from 37.5 % on
constexpr int kRampStepColumns = 16;        // input columns per ramp step measured

// The chart: 99 input pixels wide (not a multiple of 4 or 8, so the row
// tail is exercised), the last column for the line.
constexpr int kChartWidth = 99;

// ---- The grid -------------------------------------------------------------------
constexpr int32_t kProducts[] = {7, 8, 9, 10, 11, 12, 13, 17, 18, 19, 20, 21, 22};
constexpr int32_t kLastMedia = 18;
constexpr int32_t kLastQuality = 3;
// Allowed resolution pairs, then two that every set refuses.
constexpr Resolution kAllowed[] = {{300, 300}, {600, 300}, {600, 600}, {1200, 600}, {1200, 1200}};
constexpr Resolution kRefusedPairs[] = {{300, 600}, {1200, 300}};
constexpr uint16_t kLevelCounts[] = {2, 3, 4, 8};
constexpr uint16_t kDyeCounts[] = {1, 4, 4, 6, 6};
// Formats 1 and 4 have no row callback and must be refused with a reason:
// drawn rarely, but drawn.
constexpr int32_t kFormats[] = {0, 2, 3, 3, 5, 5, 5, 1, 4};

uint64_t Mix(uint64_t x) {  // splitmix64
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

class Draw {
 public:
  explicit Draw(uint64_t seed) : state_(Mix(seed)) {}
  template <class T, size_t N>
  T From(const T (&items)[N]) {
    return items[Next() % N];
  }
  bool Chance(int percent) { return int(Next() % 100) < percent; }

 private:
  uint64_t Next() { return state_ = Mix(state_); }
  uint64_t state_;
};

Resolution DrawResolution(Draw& d) { return d.Chance(6) ? d.From(kRefusedPairs) : d.From(kAllowed); }

// A colour resolution no finer than black's, mostly: finer colour is refused.
Resolution DrawColourResolution(Draw& d, Resolution k) {
  if (d.Chance(40)) return k;
  for (int tries = 0; tries < 8; ++tries) {
    const Resolution c = DrawResolution(d);
    if ((c.x <= k.x && c.y <= k.y) || d.Chance(10)) return c;
  }
  return k;
}

// Six dyes print two levels at 600 x 600 or 600 x 300 on most set-ups that
// take them: drawn more often than the rest of the grid.
constexpr Resolution kSixDyePairs[] = {{600, 600}, {600, 300}, {300, 300}};

DyeShape DrawShape(Draw& d) {
  DyeShape s{};
  s.count = d.From(kDyeCounts);
  s.kLevels = d.From(kLevelCounts);
  s.cLevels = d.Chance(50) ? s.kLevels : d.From(kLevelCounts);
  if (s.count == 6 && d.Chance(60)) s.kLevels = s.cLevels = 2;
  s.k = (s.count == 6 && d.Chance(70)) ? d.From(kSixDyePairs) : DrawResolution(d);
  s.c = DrawColourResolution(d, s.k);
  return s;
}

// The split-resolution dye set: black 600 x 600 at two levels, colour
// 300 x 300 at four.
constexpr DyeShape kSplitShape{4, 2, 4, {600, 600}, {300, 300}};

std::vector<PrintSetUp> GridSample() {
  std::vector<PrintSetUp> setups;
  uint64_t combination = 0;
  for (int32_t product : kProducts)
    for (int32_t media = 0; media <= kLastMedia; ++media)
      for (int32_t quality = 0; quality <= kLastQuality; ++quality)
        for (int32_t halftoning = 0; halftoning <= 2; ++halftoning)
          for (int32_t gray = 0; gray <= 1; ++gray, ++combination) {
            // Scatter is Auto, quality 3 is Draft, forceGrayPlain is read on
            // Plain only: those combinations repeat others and get fewer draws.
            const bool repeat = halftoning == NX_HALFTONING_SCATTER || quality == 3 || (gray && media != 0);
            Draw d(combination);
            for (int k = repeat ? 2 : 5; k > 0; --k) {
              PrintSetUp s{product, media, quality, halftoning, gray, d.From(kFormats), 300, DrawShape(d)};
              if (d.Chance(15)) s.inputRes = 600;
              setups.push_back(s);
            }
            if (product == 20 && media == 0)
              setups.push_back(
                  PrintSetUp{product, media, quality, halftoning, gray, d.From(kFormats), 300, kSplitShape});
          }
  return setups;
}

// ---- What the set-up should print -------------------------------------------------
struct Expectation {
  int method = -1;         // the listed halftone method, after Pattern and forceGrayPlain
  bool blackPlane = true;  // the device prints black
  bool split = false;
  int blackTones = 0, colourTones = 0, fourthTones = 0;  // the listed tone tables (700 + n)
};

Expectation Expect(const PrintSetUp& s) {
  Expectation e;
  const int32_t product = (s.product == 12 && s.dyes.count != 6) ? 10 : s.product;
  const int row = configtest::ListedRow(product), column = configtest::ListedColumn(s.media),
            depth = configtest::ListedDepth(s.quality);
  if (row < 0 || column < 0 || depth < 0) return e;
  const configtest::Cell cell = configtest::ListedCell(row, depth, column);
  e.blackPlane = cell.blackPlane != 0;
  e.method = cell.method;
  e.blackTones = 700 + cell.blackLevel;
  e.colourTones = 700 + cell.colourLevel;
  e.fourthTones = cell.fourth ? 700 + cell.fourth : e.colourTones;
  if (s.halftoning == NX_HALFTONING_PATTERN) e.method = product == 18 ? 7 : 0;
  if (s.forceGrayPlain == 1 && s.media == 0) e.method = 8;
  const DyeShape& d = s.dyes;
  e.split = product == 20 && s.quality == NX_QUALITY_NORMAL && s.media == 0 && s.halftoning != NX_HALFTONING_PATTERN &&
            d.count == 4 && d.k.x == 600 && d.k.y == 600 && d.kLevels == 2 && d.c.x == 300 && d.c.y == 300 &&
            d.cLevels == 4;
  return e;
}

// The KCMY ink a dye prints (0 K, 1 C, 2 M, 3 Y).
int InkOf(int32_t kind) {
  switch (kind) {
    case NX_DYE_K_HIGH:
      return 0;
    case NX_DYE_C_HIGH:
    case NX_DYE_C_LOW:
      return 1;
    case NX_DYE_M_HIGH:
    case NX_DYE_M_LOW:
      return 2;
    default:
      return 3;
  }
}

// The printer model ink a dye is (K, C, M, Y, light C, light M).
int ModelInk(int32_t kind) {
  switch (kind) {
    case NX_DYE_K_HIGH:
      return 0;
    case NX_DYE_C_HIGH:
      return 1;
    case NX_DYE_M_HIGH:
      return 2;
    case NX_DYE_C_LOW:
      return 4;
    case NX_DYE_M_LOW:
      return 5;
    default:
      return 3;
  }
}

// ---- What a level is worth ------------------------------------------------------
// A multi-level dye's drops are made for the tone table that halftones it:
// level k prints the ink of the value its band starts at (a table with bands
// 0, 160, 240 makes level 1 worth 160 / 255 of full ink).  A table made for
// another level count says nothing about the dye's drops; they count
// evenly then, k / (L - 1), as they do for a dye without a tone table.
std::vector<double> ToneTableWeights(int table, int levels) {
  std::vector<double> even(levels);
  for (int k = 0; k < levels; ++k) even[k] = double(k) / (levels - 1);
  if (table == 0 || levels <= 2) return even;
  std::ifstream file(std::string(TARVISK_SOURCE_DIR) + "/data/tables/" + std::to_string(table) + ".bin",
                     std::ios::binary);
  std::vector<uint8_t> entries(1024);
  if (!file.read(reinterpret_cast<char*>(entries.data()), std::streamsize(entries.size()))) return even;
  std::vector<double> weights{0};
  for (int v = 1; v < 256; ++v)
    if (entries[4 * v] != entries[4 * (v - 1)]) weights.push_back(v / 255.0);
  if (int(weights.size()) != levels - 1) return even;  // not made for this level count
  weights.push_back(1.0);
  return weights;
}

// The tone table of a dye (0: none): methods 1, 5 and 6 take the listed
// black, colour and (split-resolution yellow) fourth tables; the
// threshold-matrix methods print 3 levels through table 802 and 4 through 801
// at 600 x 600, else 800.
int ToneTableOf(const Expectation& e, const DyeDescriptor& d, size_t dyeCount) {
  if (e.method == 0 || e.method == 7 || e.method == 8)
    return d.levels == 3 ? 802 : (d.xRes == 600 && d.yRes == 600) ? 801 : 800;
  if (dyeCount == 6 || !(e.method == 1 || e.method == 5 || e.method == 6)) return 0;
  if (d.kind == NX_DYE_K_HIGH) return e.blackTones;
  return (e.split && d.kind == NX_DYE_Y_HIGH) ? e.fourthTones : e.colourTones;
}

// ---- Measuring a print -----------------------------------------------------------
// A rectangle of input pixels: columns [x0, x1), rows [y0, y1).
struct Area {
  int x0, x1, y0, y1;
};

// Mean ink of a plane over an area, a level counting level / maxLevel, or
// what `weights` say it is worth.
double Coverage(const Plane& p, const Area& a, const std::vector<double>* weights = nullptr) {
  std::array<uint64_t, 8> count{};
  for (int r = a.y0 * p.rowsPerPixel; r < std::min(p.rows, a.y1 * p.rowsPerPixel); ++r)
    for (int x = a.x0 * p.dotsPerPixel; x < a.x1 * p.dotsPerPixel; ++x) ++count[p.At(r, x) & 7];
  double sum = 0;
  for (int k = 1; k <= p.maxLevel; ++k) sum += double(count[k]) * (weights ? (*weights)[k] : double(k) / p.maxLevel);
  const uint64_t positions = uint64_t(a.y1 - a.y0) * p.rowsPerPixel * (a.x1 - a.x0) * p.dotsPerPixel;
  return positions ? sum / double(positions) : 0;
}

// Output rows of a plane inside the area with no dot at all.
int BlankRows(const Plane& p, const Area& a) {
  int blank = 0;
  for (int r = a.y0 * p.rowsPerPixel; r < a.y1 * p.rowsPerPixel; ++r) {
    bool any = false;
    for (int x = a.x0 * p.dotsPerPixel; x < a.x1 * p.dotsPerPixel && !any; ++x) any = r < p.rows && p.At(r, x);
    blank += !any;
  }
  return blank;
}

class Model {
 public:
  explicit Model(const PrintSetUp& s)
      : printer_(tablegen::MediaOf(tablegen::ClassOfColumn(std::max(0, configtest::ListedColumn(s.media))),
                                   std::max(0, configtest::ListedColumn(s.media))),
                 tablegen::RowInkStrength(std::max(0, configtest::ListedRow(s.product)))) {}
  const tablegen::Printer& printer() const { return printer_; }

 private:
  tablegen::Printer printer_;
};

std::vector<std::vector<double>> WeightsOf(const Expectation& e, const Print& print) {
  std::vector<std::vector<double>> weights;
  for (const Plane& p : print.planes)
    weights.push_back(ToneTableWeights(ToneTableOf(e, p.dye, print.planes.size()), p.maxLevel + 1));
  return weights;
}

// ---- The invariants --------------------------------------------------------------
struct Context {
  const PrintSetUp& setup;
  const Expectation& expect;
  const Chart& chart;
  const Print& print;
  const Model& model;
  std::vector<std::vector<double>> weights;  // per dye: what each level is worth
  bool kcmy() const { return setup.format == NX_INPUT_KCMY; }
  // The ink a dye prints over an area.
  double Ink(size_t dye, const Area& a) const { return Coverage(print.planes[dye], a, &weights[dye]); }
  // The lightness of the print over an area, through the printer model.
  double Lightness(const Area& a) const {
    std::array<double, tablegen::kInks> ink{};
    for (size_t d = 0; d < print.planes.size(); ++d) {
      double& i = ink[ModelInk(print.planes[d].dye.kind)];
      i = std::min(1.0, i + Ink(d, a));
    }
    return model.printer().Predict(ink).L;
  }
  // What a KCMY request of family f should print on plane p (0..1).
  double Asked(Family f, uint8_t amount, const Plane& p) const {
    if (!InksOf(f)[InkOf(p.dye.kind)]) return 0;
    if (p.dye.kind == NX_DYE_K_HIGH && !expect.blackPlane) return 0;
    return amount / 255.0;
  }
};

using Report = std::vector<std::string>;  // what broke, one line each
using Check = void (*)(const Context&, Report&);

// printf into a string of whatever length the line needs.
template <class... Args>
std::string Fmt(const char* format, Args... args) {
  std::string text(size_t(std::snprintf(nullptr, 0, format, args...)), '\0');
  std::snprintf(text.data(), text.size() + 1, format, args...);
  return text;
}

std::string Where(const Section& s, const Plane& p, int dye) {
  return Fmt("%s %s %d, dye %d (kind %d, %d levels)", FamilyName(s.family),
             s.kind == SectionKind::kRamp   ? "ramp"
             : s.kind == SectionKind::kTint ? "tint"
                                            : "solid",
             s.amount, dye, p.dye.kind, p.dye.levels);
}

Area InkArea(const Context& c, const Section& s) {
  return {0, c.chart.MeasuredColumns(), s.firstRow, s.firstRow + s.rows};
}

template <class F>
void ForSections(const Context& c, SectionKind kind, F f) {
  for (const Section& s : c.chart.sections())
    if (s.kind == kind) f(s);
}

template <class F>
void ForFlatAreas(const Context& c, F f) {
  ForSections(c, SectionKind::kTint, f);
  ForSections(c, SectionKind::kFull, f);
}

bool FamilyPrints(const Context& c, Family f) {
  // One dye prints only the gray family's ink on KCMY input; RGB input of
  // one dye prints every colour as gray.
  return c.print.planes.size() > 1 || f == Family::kGray || !c.kcmy();
}

// Both halves of every flat area (tints and solids) agree, on every dye and,
// on RGB input, in lightness.
void HalvesAgree(const Context& c, Report& out) {
  ForFlatAreas(c, [&](const Section& s) {
    const Area all = InkArea(c, s);
    const int mid = (all.x0 + all.x1) / 2;
    const Area left{all.x0, mid, all.y0, all.y1}, right{mid, all.x1, all.y0, all.y1};
    for (size_t d = 0; d < c.print.planes.size(); ++d) {
      const Plane& p = c.print.planes[d];
      const double l = c.Ink(d, left), r = c.Ink(d, right);
      if (std::fabs(l - r) > kHalvesTolerance)
        out.push_back(Fmt("%s: left half %.3f, right half %.3f", Where(s, p, int(d)).c_str(), l, r));
    }
    if (!c.kcmy()) {
      const double l = c.Lightness(left), r = c.Lightness(right);
      if (std::fabs(l - r) > kHalvesToleranceL)
        out.push_back(Fmt("%s %d: left half L* %.1f, right half L* %.1f", FamilyName(s.family), s.amount, l, r));
    }
  });
}

// Ramps rise: on KCMY input the dye of the ramp's ink, on RGB input the
// print's darkness.
void RampsRise(const Context& c, Report& out) {
  ForSections(c, SectionKind::kRamp, [&](const Section& s) {
    if (!FamilyPrints(c, s.family)) return;
    const Area all = InkArea(c, s);
    auto step = [&](int i) { return Area{i * kRampStepColumns, (i + 1) * kRampStepColumns, all.y0, all.y1}; };
    const int steps = (all.x1 - all.x0) / kRampStepColumns;
    if (c.kcmy()) {
      for (size_t d = 0; d < c.print.planes.size(); ++d) {
        const Plane& p = c.print.planes[d];
        if (c.Asked(s.family, 255, p) == 0) continue;
        for (int i = 1; i < steps; ++i) {
          const double a = c.Ink(d, step(i - 1)), b = c.Ink(d, step(i));
          if (b < a - kRampDip) {
            out.push_back(Fmt("%s: step %d %.3f after %.3f", Where(s, p, int(d)).c_str(), i, b, a));
            break;
          }
        }
      }
      return;
    }
    for (int i = 1; i < steps; ++i) {
      const double a = c.Lightness(step(i - 1)), b = c.Lightness(step(i));
      if (b > a + kRampDipL) {
        out.push_back(Fmt("%s ramp: step %d L* %.1f after %.1f (lighter)", FamilyName(s.family), i, b, a));
        break;
      }
    }
  });
}

// What every dye prints over each KCMY area of a kind, beside what it is asked.
template <class F>
void ForAskedDyes(const Context& c, SectionKind kind, F f) {
  ForSections(c, kind, [&](const Section& s) {
    const Area all = InkArea(c, s);
    for (size_t d = 0; d < c.print.planes.size(); ++d)
      f(s, Where(s, c.print.planes[d], int(d)), c.Asked(s.family, s.amount, c.print.planes[d]), c.Ink(d, all));
  });
}

// Full ink covers the paper: every dye a KCMY solid asks full ink of.  (On
// RGB input the colour tables decide the inks of a solid, and keep most
// below full by design; its solids are judged as flat areas.)
void FullInk(const Context& c, Report& out) {
  if (!c.kcmy()) return;
  ForAskedDyes(c, SectionKind::kFull, [&](const Section&, const std::string& where, double want, double got) {
    if (want >= 1 && got < kFullInk) out.push_back(Fmt("%s: covers %.4f", where.c_str(), got));
  });
}

// The one-pixel line in the last column prints on every output row.
void LastColumn(const Context& c, Report& out) {
  ForSections(c, SectionKind::kLine, [&](const Section& s) {
    const int x = c.chart.width() - 1;
    int rows = 0, inked = 0;
    int rpp = 1;
    for (const Plane& p : c.print.planes) rpp = std::max(rpp, p.rowsPerPixel);
    for (int r = s.firstRow * rpp; r < (s.firstRow + s.rows) * rpp; ++r, ++rows) {
      bool any = false;
      for (const Plane& p : c.print.planes) {
        const int pr = r * p.rowsPerPixel / rpp;
        for (int dot = x * p.dotsPerPixel; dot < (x + 1) * p.dotsPerPixel && !any; ++dot)
          any = pr < p.rows && p.At(pr, dot);
      }
      inked += any;
    }
    if (inked < rows) out.push_back(Fmt("line in column %d inked on %d of %d output rows", x, inked, rows));
  });
}

// Inside a flat area dark enough to ink every row, no dye leaves a row blank.
void NoBlankRows(const Context& c, Report& out) {
  ForFlatAreas(c, [&](const Section& s) {
    const Area all = InkArea(c, s);
    for (size_t d = 0; d < c.print.planes.size(); ++d) {
      const Plane& p = c.print.planes[d];
      const double level = c.kcmy() ? c.Asked(s.family, s.amount, p) : c.Ink(d, all);
      if (level < kBlankRowCoverage) continue;
      const int blank = BlankRows(p, all);
      if (blank > 0)
        out.push_back(Fmt("%s: %d of %d output rows blank", Where(s, p, int(d)).c_str(), blank,
                          (all.y1 - all.y0) * p.rowsPerPixel));
    }
  });
}

// A KCMY tint prints its amount on its dye and nothing on the others.
void TintLevel(const Context& c, Report& out) {
  if (!c.kcmy()) return;
  ForAskedDyes(c, SectionKind::kTint, [&](const Section&, const std::string& where, double want, double got) {
    if (want > 0 && std::fabs(got - want) > kTintTolerance)
      out.push_back(Fmt("%s: prints %.3f for %.3f", where.c_str(), got, want));
    if (want == 0 && got > kStray) out.push_back(Fmt("%s: prints %.3f where no ink is asked", where.c_str(), got));
  });
}

struct Invariant {
  const char* name;
  Check check;
};
const Invariant kInvariants[] = {
    {"halves of a flat area agree", HalvesAgree},
    {"ramps rise", RampsRise},
    {"full ink covers", FullInk},
    {"last column inked", LastColumn},
    {"no blank rows in a flat area", NoBlankRows},
    {"tints print their level", TintLevel},
};

// ---- The sweep --------------------------------------------------------------------
struct Failure {
  std::string invariant, setup, detail;
  int method;  // the listed method (50: split resolution), -1 when none is listed
};

class Findings {
 public:
  void Add(const std::string& invariant, const PrintSetUp& s, const std::string& detail) {
    const Expectation e = Expect(s);
    failures_.push_back({invariant, Describe(s), detail, e.split ? 50 : e.method});
  }
  const std::vector<Failure>& all() const { return failures_; }
  void Write(const char* path) const {
    std::ofstream out(path);
    for (const Failure& f : failures_)
      out << f.invariant << '\t' << f.setup << '\t' << f.detail << "\tmethod " << f.method << '\n';
  }

 private:
  std::vector<Failure> failures_;
};

// Refused: the explanation answers the same status with a reason, and the
// memory report refuses it too.  Accepted: both answer 0.
void ExportsAgree(const PrintSetUp& s, const Chart& chart, int32_t status, Findings& findings) {
  std::vector<DyeDescriptor> dyes = DyesOf(s.dyes);
  const Configuration record = RecordOf(s, dyes, static_cast<uint16_t>(chart.width()));
  NxRefusal why;
  std::memset(&why, 0x5a, sizeof why);
  const int32_t explained = NxExplainConfiguration(&record, &why);
  const bool terminated = std::memchr(why.field, 0, sizeof why.field) && std::memchr(why.rule, 0, sizeof why.rule);
  if (explained != status || why.status != status)
    findings.Add("explanation agrees", s,
                 Fmt("configuration %d, explanation %d (record %d)", status, explained, why.status));
  else if (status != 0 && (!terminated || !why.field[0] || !why.rule[0]))
    findings.Add("refusal has a reason", s, "no field or rule given");
  uint32_t bytes = 0;
  const int32_t memory = NxMemoryReq(&bytes, &record);
  if (memory != status)
    findings.Add("memory report agrees", s, Fmt("configuration %d, memory report %d", status, memory));
}

struct Reach {
  std::set<int32_t> products, methods, kinds, kLevels, cLevels, xRatios, yRatios, formats;
  std::set<bool> nonSquare, split;
};

TEST(Sweep, AcceptedSetUpsPrintTheChartRightRefusedOnesSayWhy) {
  const Chart chart(kChartWidth);
  Findings findings;
  Reach printed;
  int accepted = 0, refused = 0;
  std::ofstream acceptedList;
  if (const char* path = std::getenv("TARVISK_SWEEP_SETUPS")) acceptedList.open(path);
  for (const PrintSetUp& s : GridSample()) {
    const Print print = PrintChart(s, chart);
    ExportsAgree(s, chart, print.configStatus, findings);
    if (print.configStatus != 0) {
      ++refused;
      continue;
    }
    ++accepted;
    if (acceptedList.is_open()) acceptedList << Describe(s) << "\n";
    if (print.jobStatus != 0 || !print.hostProblems.empty() || !print.layoutProblem.empty()) {
      std::string detail = print.jobStatus ? Fmt("status %d", print.jobStatus) : print.layoutProblem;
      if (!print.hostProblems.empty()) detail += (detail.empty() ? "" : "; ") + print.hostProblems.front();
      findings.Add("accepted set-up prints", s, detail);
      if (print.jobStatus != 0) continue;
    }
    const Expectation e = Expect(s);
    const Model model(s);
    const Context context{s, e, chart, print, model, WeightsOf(e, print)};
    for (const Invariant& inv : kInvariants) {
      Report report;
      inv.check(context, report);
      for (const std::string& line : report) findings.Add(inv.name, s, line);
    }
    printed.products.insert(print.applied.productType);
    printed.methods.insert(e.split ? 50 : e.method);
    printed.kinds.insert(s.dyes.count);
    printed.kLevels.insert(s.dyes.kLevels);
    if (s.dyes.count > 1) printed.cLevels.insert(s.dyes.cLevels);
    printed.xRatios.insert(s.dyes.k.x / s.inputRes);
    printed.yRatios.insert(s.dyes.k.y / s.inputRes);
    printed.formats.insert(s.format);
    printed.nonSquare.insert(s.dyes.k.x != s.dyes.k.y);
    printed.split.insert(e.split);
  }
  if (const char* path = std::getenv("TARVISK_SWEEP_FAILURES")) findings.Write(path);

  // The sample reaches both outcomes and every corner of the grid.
  EXPECT_GT(accepted, 1000);
  EXPECT_GT(refused, 1000);
  EXPECT_EQ(printed.products.size(), 13u);
  EXPECT_EQ(printed.methods, (std::set<int32_t>{0, 1, 4, 5, 6, 7, 8, 50}));
  EXPECT_EQ(printed.kinds, (std::set<int32_t>{1, 4, 6}));
  EXPECT_EQ(printed.kLevels, (std::set<int32_t>{2, 3, 4, 8}));
  EXPECT_EQ(printed.cLevels, (std::set<int32_t>{2, 3, 4, 8}));
  EXPECT_EQ(printed.xRatios, (std::set<int32_t>{1, 2, 4}));
  EXPECT_EQ(printed.yRatios, (std::set<int32_t>{1, 2, 4}));
  EXPECT_EQ(printed.formats,
            (std::set<int32_t>{NX_INPUT_RGB_CHUNKY_ROW, NX_INPUT_RGB_INDEX8, NX_INPUT_RGB24, NX_INPUT_KCMY}));
  EXPECT_EQ(printed.nonSquare.size(), 2u);
  EXPECT_EQ(printed.split.size(), 2u);

  // Every failure counted per invariant; the first few in full.
  std::map<std::string, std::vector<const Failure*>> byInvariant;
  for (const Failure& f : findings.all()) byInvariant[f.invariant].push_back(&f);
  std::set<std::string> failingSetUps;
  for (const Failure& f : findings.all()) failingSetUps.insert(f.setup);
  for (const auto& [invariant, list] : byInvariant) {
    std::set<std::string> setups;
    for (const Failure* f : list) setups.insert(f->setup);
    std::ostringstream text;
    text << "invariant \"" << invariant << "\" broken by " << setups.size() << " set-ups (" << list.size()
         << " findings); first ones:";
    for (size_t i = 0; i < std::min<size_t>(list.size(), 4); ++i)
      text << "\n  " << list[i]->setup << ": " << list[i]->detail;
    ADD_FAILURE() << text.str();
  }
  EXPECT_EQ(failingSetUps.size(), 0u) << "of " << accepted << " accepted and " << refused << " refused set-ups";
}

// Reads a set-up back from its description (the reproduction lines of the
// findings).
bool Parse(const std::string& text, PrintSetUp& s) {
  DyeShape& d = s.dyes;
  d = DyeShape{};
  int n = std::sscanf(text.c_str(),
                      "product %d media %d quality %d halftoning %d forceGrayPlain %d format %d input %hu dyes %hu K "
                      "%hu@%hux%hu C %hu@%hux%hu",
                      &s.product, &s.media, &s.quality, &s.halftoning, &s.forceGrayPlain, &s.format, &s.inputRes,
                      &d.count, &d.kLevels, &d.k.x, &d.k.y, &d.cLevels, &d.c.x, &d.c.y);
  return n == 11 || n == 14;
}

// One set-up, given as TARVISK_SWEEP_ONE="product 8 media 0 ..." (a line of
// the findings): the same invariants, and the coverage of every section and
// dye printed, to look at a failure closely.  Run it with
// --gtest_also_run_disabled_tests --gtest_filter=Sweep.DISABLED_OneSetUp.
TEST(Sweep, DISABLED_OneSetUp) {
  const char* text = std::getenv("TARVISK_SWEEP_ONE");
  ASSERT_NE(text, nullptr) << "set TARVISK_SWEEP_ONE to a set-up description";
  PrintSetUp s{};
  ASSERT_TRUE(Parse(text, s)) << text;
  const Chart chart(kChartWidth);
  const Print print = PrintChart(s, chart);
  ASSERT_EQ(print.configStatus, 0) << Describe(s);
  ASSERT_EQ(print.jobStatus, 0) << Describe(s);
  const Expectation e = Expect(s);
  const Model model(s);
  const Context context{s, e, chart, print, model, WeightsOf(e, print)};
  std::printf("%s: method %d, black plane %d, split %d\n", Describe(s).c_str(), e.method, e.blackPlane, e.split);
  for (const Section& sec : chart.sections()) {
    const Area all = InkArea(context, sec);
    std::printf("%-8s %-5s %3d:", FamilyName(sec.family),
                sec.kind == SectionKind::kRamp   ? "ramp"
                : sec.kind == SectionKind::kTint ? "tint"
                                                 : "solid",
                sec.amount);
    for (size_t d = 0; d < print.planes.size(); ++d) {
      if (sec.kind == SectionKind::kRamp) {
        std::printf(" [");
        for (int i = 0; i * kRampStepColumns + kRampStepColumns <= all.x1; ++i)
          std::printf("%s%.2f", i ? " " : "",
                      context.Ink(d, Area{i * kRampStepColumns, (i + 1) * kRampStepColumns, all.y0, all.y1}));
        std::printf("]");
      } else {
        std::printf(" %.3f", context.Ink(d, sec.kind == SectionKind::kLine
                                                ? Area{chart.width() - 1, chart.width(), all.y0, all.y1}
                                                : all));
      }
    }
    std::printf("  L* %.1f\n", context.Lightness(all));
  }
  for (const Invariant& inv : kInvariants) {
    Report report;
    inv.check(context, report);
    for (const std::string& line : report) ADD_FAILURE() << inv.name << ": " << line;
  }
}

}  // namespace
