// Colour tables 201, 210..366 and gray black curves 650..665, made from the
// printer model (printer_model.h).
//
// For every table the generator finds which product row, media column and
// quality depth the selection table uses it for, sets up the printer model of
// that medium (ink strength, dot gain, paper, surface, total ink limit) and
// the black generation of that quality, and then for each of the 17 x 17 x 17
// sRGB nodes:
//   1. converts the node colour to Lab (relative to the sRGB white);
//   2. maps it into the printer's gamut: the lightness range is compressed
//      below a knee onto the printer's black point, saturated colours move in
//      lightness towards the printer's cusp, and the colour is pulled towards
//      the cusp lightness on the gray axis with a soft knee at 80 % of the
//      printer's boundary, so colours well inside the gamut keep their value
//      and the compression is continuous;
//   3. takes black from a path down the gray axis (black starts at the
//      quality's lightness and rises without making the colour inks fall),
//      read at the gray of the node's largest channel; dark colours the colour
//      inks cannot reach get the least extra black that reaches them;
//   4. solves cyan, magenta and yellow for the target with that black within
//      the ink limit (Levenberg-Marquardt on the model's Lab);
// and finally makes every ink run one way along every grid line (closest
// monotonic sequence per line with the gray axis held, in turn with the ink
// limit), lays out the last nodes of the six ramps from white to the
// primaries and secondaries so that every step darkens (DesignRamps), and
// rounds.
// Tables whose media column prints with the black plane blank (byte 3 of the
// selection record 0) use no black at all.  Product 12 prints light cyan and
// light magenta as well: its pairs are separated with a virtual cyan (and
// magenta) whose value is split into light and dark ink by fixed curves; the
// first table of the pair carries the dark inks, the second the light inks in
// bytes 1 and 2 (bytes 0 and 3 repeat the first table's black and yellow).
#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "printer_model.h"
#include "printer_profile.h"
#include "tablegen.h"

namespace tablegen {
namespace {

constexpr int kNodes = 17;
constexpr int kNodeCount = kNodes * kNodes * kNodes;
constexpr int kLutBytes = kNodeCount * 4;

int NodeValue(int n) { return 255 * n / 16; }

// ---- Which configuration each table serves ------------------------------------

struct Serving {
  int row = -1, depth = 1, column = 2;
  bool second = false;     // second table of a product-12 pair (light inks)
  bool blackPlane = true;  // the configuration prints a black plane
};

// The display codes of a row and a column (the first product and media codes
// that map to them), for descriptors.
constexpr uint16_t kRowProduct[kRows] = {7, 10, 12, 8, 11, 9, 17, 18, 20, 21, 22};
constexpr uint16_t kColumnMedia[kColumns] = {0, 2, 4, 11, 8, 7, 3, 9};
constexpr uint16_t kNone = 0xFFFF;

// A media class is named as the family of its printer profile.
const char* ClassName(MediaClass c) { return ProfileFamily(c); }

const char* QualityName(int depth) { return depth == 0 ? "best" : depth == 1 ? "normal" : "draft"; }

// The first record (row-major) that names the table.  Table 201 is named by
// no record; it is made as a general four-dye table for glossy media, normal
// quality, with the current inks.
Serving ServingOf(int id) {
  for (int row = 0; row < kRows; ++row)
    for (int depth = 0; depth < kDepths; ++depth)
      for (int column = 0; column < kColumns; ++column) {
        const SelectionRecord& r = Selection(row, depth, column);
        if (r.bytes[0] == 0) continue;
        const bool pair = row == 2;
        if (200 + r.bytes[0] == id || (pair && 201 + r.bytes[0] == id))
          return {row, depth, column, pair && 201 + r.bytes[0] == id, r.bytes[3] != 0};
      }
  return {};
}

// ---- Model and separation parameters ---------------------------------------------
// Total ink limit in percent (of four full inks) by media class and quality.
constexpr double kInkLimit[5][3] = {
    {250, 230, 190},  // plain
    {280, 260, 230},  // coated
    {300, 280, 250},  // glossy
    {270, 250, 230},  // photo (no black)
    {240, 220, 200},  // film
};

// The six-dye set counts light and dark inks alike in its total; light ink
// carries less dye, so the limit of that set is this much higher.
constexpr double kLightInkLimitShare = 1.3;

// Black generation.  On the gray axis black starts at this L* (earlier, so more
// black, for Draft and on plain paper) and rises as a power of the distance
// below it towards the black point; it is held back wherever more black would
// make cyan, magenta or yellow fall on the way to the black point.
constexpr double kBlackStart[3] = {35, 45, 60};
constexpr double kBlackStartPlain = 8;
constexpr double kBlackExponent[3] = {1.4, 1.2, 0.9};
// ... but at least this far above the darkest gray of the colour inks alone.
constexpr double kBlackStartMargin = 15;
constexpr double kBlackStartLatest = 8;  // L* above the quality's start, at most

// Gamut mapping.
constexpr double kChromaKnee = 0.9;   // colours inside this share of the boundary keep their value
constexpr double kLightKneeGap = 20;  // lightness below black point + this is compressed
constexpr double kCuspShiftPower = 2.5;
constexpr double kReachable = 1.0;  // a target within this distance (Lab) counts as reached
constexpr double kExtraBlackBelowL = 50;  // only dark colours get extra black to reach them

// Product 12: a virtual ink value u becomes light ink l(u) and dark ink d(u).
constexpr double kLightFull = 0.45;   // light ink reaches full coverage here
constexpr double kLightEnd = 0.35;    // light ink left under full dark ink
constexpr double kDarkStart = 0.18;   // dark ink begins here
constexpr double kDarkExponent = 1.0;  // (total ink never falls while u rises)

double LightShare(double u) {
  if (u <= kLightFull) return u / kLightFull;
  return 1 - (1 - kLightEnd) * (u - kLightFull) / (1 - kLightFull);
}
double DarkShare(double u) {
  if (u <= kDarkStart) return 0;
  return std::pow((u - kDarkStart) / (1 - kDarkStart), kDarkExponent);
}

struct Params {
  MediaClass media = MediaClass::kGlossy;
  double inkLimit = 2.8;  // total of the inks, 1 = one full ink, less the rounding of four bytes
  double limitPercent = 280;  // the medium's limit as the descriptor gives it
  bool black = true;
  bool sixDye = false;
  double blackStartL = 45;
  double blackExponent = 1.2;
};

// Soft knee: x in [0, X] onto [0, Y] (Y < X) with slope 1 at 0.
double SoftKnee(double x, double X, double Y) { return x / (1 + x * (1 / Y - 1 / X)); }

// Lightness below the knee compressed onto [black, knee], slope 1 at the knee;
// everything at or below floor lands on black.
double CompressLightness(double L, double black, double knee, double floor = 0) {
  if (L >= knee) return L;
  return knee - SoftKnee(knee - std::max(floor, L), knee - floor, knee - black);
}

// ---- Gamut boundary --------------------------------------------------------------
// Maximum chroma by hue (5 degree slices) and lightness (half units): the upper
// convex hull of the sampled colours of each slice, smoothed around the hue
// circle.
class GamutBoundary {
 public:
  static constexpr int kHues = 72;
  static constexpr int kLights = 201;

  void Build(const std::vector<Lab>& samples) {
    std::vector<std::vector<std::pair<double, double>>> slices(kHues);
    for (const Lab& s : samples) {
      const double c = Chroma(s);
      const double h = Hue(s) / (360.0 / kHues);
      // Each colour counts for the two nearest slices.
      const int h0 = static_cast<int>(std::floor(h)) % kHues;
      slices[h0].push_back({s.L, c});
      slices[(h0 + 1) % kHues].push_back({s.L, c});
      minL_ = std::min(minL_, s.L);
      maxL_ = std::max(maxL_, s.L);
    }
    std::vector<std::array<double, kLights>> raw(kHues);
    for (int h = 0; h < kHues; ++h) {
      auto& pts = slices[h];
      pts.push_back({minL_, 0});
      pts.push_back({maxL_, 0});
      std::sort(pts.begin(), pts.end());
      // Upper hull (monotone chain).
      std::vector<std::pair<double, double>> hull;
      for (const auto& p : pts) {
        while (hull.size() >= 2) {
          const auto& a = hull[hull.size() - 2];
          const auto& b = hull.back();
          const double cross = (b.first - a.first) * (p.second - a.second) - (b.second - a.second) * (p.first - a.first);
          if (cross >= 0) hull.pop_back();
          else break;
        }
        hull.push_back(p);
      }
      for (int i = 0; i < kLights; ++i) {
        const double L = i * 0.5;
        double c = 0;
        if (L >= minL_ && L <= maxL_) {
          for (size_t k = 0; k + 1 < hull.size(); ++k)
            if (L >= hull[k].first && L <= hull[k + 1].first) {
              const double span = hull[k + 1].first - hull[k].first;
              const double t = span > 0 ? (L - hull[k].first) / span : 0;
              c = hull[k].second + t * (hull[k + 1].second - hull[k].second);
              break;
            }
        }
        raw[h][i] = c;
      }
    }
    for (int h = 0; h < kHues; ++h)
      for (int i = 0; i < kLights; ++i)
        chroma_[h][i] = 0.25 * raw[(h + kHues - 1) % kHues][i] + 0.5 * raw[h][i] + 0.25 * raw[(h + 1) % kHues][i];
    for (int h = 0; h < kHues; ++h) {
      int best = 0;
      for (int i = 0; i < kLights; ++i)
        if (chroma_[h][i] > chroma_[h][best]) best = i;
      cuspL_[h] = best * 0.5;
      cuspC_[h] = chroma_[h][best];
    }
  }

  double MaxChroma(double L, double hue) const {
    if (L < minL_ || L > maxL_) return -1;
    const double h = hue / (360.0 / kHues);
    const int h0 = static_cast<int>(std::floor(h)) % kHues, h1 = (h0 + 1) % kHues;
    const double th = h - std::floor(h);
    const double l = std::clamp(L * 2, 0.0, double(kLights - 1));
    const int l0 = std::min(static_cast<int>(l), kLights - 2);
    const double tl = l - l0;
    auto at = [&](int hh) { return chroma_[hh][l0] * (1 - tl) + chroma_[hh][l0 + 1] * tl; };
    return at(h0) * (1 - th) + at(h1) * th;
  }
  double CuspL(double hue) const {
    const double h = hue / (360.0 / kHues);
    const int h0 = static_cast<int>(std::floor(h)) % kHues, h1 = (h0 + 1) % kHues;
    const double th = h - std::floor(h);
    return cuspL_[h0] * (1 - th) + cuspL_[h1] * th;
  }
  double CuspChroma(double hue) const {
    const double h = hue / (360.0 / kHues);
    const int h0 = static_cast<int>(std::floor(h)) % kHues, h1 = (h0 + 1) % kHues;
    const double th = h - std::floor(h);
    return cuspC_[h0] * (1 - th) + cuspC_[h1] * th;
  }
  bool Inside(const Lab& c, double margin) const {
    const double m = MaxChroma(c.L, Hue(c));
    return m >= 0 && Chroma(c) <= m - margin && c.L >= minL_ + margin;
  }
  // Distance from (anchorL, 0) along the direction (dL, dC) to the boundary.
  double RayDistance(double anchorL, double dL, double dC, double hue) const {
    auto outside = [&](double t) {
      const double L = anchorL + dL * t, C = dC * t;
      const double m = MaxChroma(L, hue);
      return m < 0 || C > m;
    };
    double lo = 0, hi = 0;
    constexpr double kStep = 1.0;
    while (hi < 200 && !outside(hi + kStep)) hi += kStep;
    lo = hi;
    hi = lo + kStep;
    for (int i = 0; i < 30; ++i) {
      const double mid = 0.5 * (lo + hi);
      (outside(mid) ? hi : lo) = mid;
    }
    return lo;
  }
  double MinL() const { return minL_; }

 private:
  double chroma_[kHues][kLights] = {};
  double cuspL_[kHues] = {};
  double cuspC_[kHues] = {};
  double minL_ = 100, maxL_ = 0;
};

// ---- The separation of one table ---------------------------------------------------
class Separation {
 public:
  explicit Separation(const Params& p) : p_(p), printer_(p.media) {}

  // Coverages of the six inks for the virtual values k, c, m, y.
  std::array<double, kInks> Inks(double k, double c, double m, double y) const {
    if (!p_.sixDye) return {k, c, m, y, 0, 0};
    return {k, DarkShare(c), DarkShare(m), y, LightShare(c), LightShare(m)};
  }
  double Total(double k, double c, double m, double y) const {
    const auto i = Inks(k, c, m, y);
    return i[0] + i[1] + i[2] + i[3] + i[4] + i[5];
  }
  Lab Predict(double k, double c, double m, double y) const { return printer_.Predict(Inks(k, c, m, y)); }
  const ProfilePrinter& Model() const { return printer_; }

  // Cyan, magenta, yellow (virtual) for the target with black k fixed, the
  // total within limit (no limit when limit < 0).
  std::array<double, 3> Solve(const Lab& target, double k, std::array<double, 3> x, double limit) const {
    auto project = [&](std::array<double, 3>& v) {
      for (double& e : v) e = std::clamp(e, 0.0, 1.0);
      if (limit < 0) return;
      // Scale the three down together until the total fits (the total grows
      // monotonically with each value).
      if (Total(k, v[0], v[1], v[2]) <= limit) return;
      double lo = 0, hi = 1;
      for (int i = 0; i < 40; ++i) {
        const double s = 0.5 * (lo + hi);
        (Total(k, v[0] * s, v[1] * s, v[2] * s) <= limit ? lo : hi) = s;
      }
      for (double& e : v) e *= lo;
    };
    auto residual = [&](const std::array<double, 3>& v, double* f) {
      const Lab l = Predict(k, v[0], v[1], v[2]);
      f[0] = l.L - target.L;
      f[1] = l.a - target.a;
      f[2] = l.b - target.b;
      return f[0] * f[0] + f[1] * f[1] + f[2] * f[2];
    };
    project(x);
    double f[3];
    double err = residual(x, f);
    double lambda = 1e-3;
    int stalled = 0;  // accepted steps that gained almost nothing (an unreachable target)
    // The profile's tables are evaluated in single precision: the step of the
    // difference quotient stays well above its rounding.
    constexpr double kStep = 1e-3;
    for (int iter = 0; iter < 40 && err > 1e-6 && stalled < 3; ++iter) {
      double J[3][3];
      for (int j = 0; j < 3; ++j) {
        std::array<double, 3> xe = x;
        const double h = xe[j] > 0.5 ? -kStep : kStep;
        xe[j] += h;
        double fe[3];
        residual(xe, fe);
        for (int i = 0; i < 3; ++i) J[i][j] = (fe[i] - f[i]) / h;
      }
      double A[3][3], g[3];
      for (int a = 0; a < 3; ++a) {
        g[a] = 0;
        for (int i = 0; i < 3; ++i) g[a] += J[i][a] * f[i];
        for (int b = 0; b < 3; ++b) {
          A[a][b] = 0;
          for (int i = 0; i < 3; ++i) A[a][b] += J[i][a] * J[i][b];
        }
      }
      bool improved = false;
      for (int attempt = 0; attempt < 12 && !improved; ++attempt) {
        double M[3][3];
        for (int a = 0; a < 3; ++a)
          for (int b = 0; b < 3; ++b) M[a][b] = A[a][b] + (a == b ? lambda * (A[a][a] + 1e-9) : 0);
        double d[3];
        if (!Solve3(M, g, d)) {
          lambda *= 10;
          continue;
        }
        std::array<double, 3> xn = {x[0] - d[0], x[1] - d[1], x[2] - d[2]};
        project(xn);
        double fn[3];
        const double en = residual(xn, fn);
        if (en < err) {
          const double moved = std::fabs(xn[0] - x[0]) + std::fabs(xn[1] - x[1]) + std::fabs(xn[2] - x[2]);
          stalled = en > 0.995 * err ? stalled + 1 : 0;
          x = xn;
          std::copy(fn, fn + 3, f);
          err = en;
          lambda = std::max(lambda / 3, 1e-7);
          improved = true;
          if (moved < 1e-9) iter = 1000;
        } else {
          lambda *= 4;
        }
      }
      if (!improved) break;
    }
    return x;
  }

  // The ink values (virtual) of the node colour (r, g, b) after mapping to
  // target.  Black depends on the largest of the three channels only: it is
  // the gray axis' black at the gray of that value, so a node has no more
  // black than any darker node, and saturated colours (one channel high) get
  // little or none.
  std::array<double, 4> Separate(const Lab& target, double r, double g, double b,
                                 const std::array<double, 4>* near = nullptr) const {
    double k = 0;
    if (p_.black) {
      const double v = std::max({r, g, b});
      k = NeutralBlack(MapLightness(SrgbLab(v, v, v).L));
    }
    std::array<double, 3> start = {0.9 * (1 - r / 255.0), 0.9 * (1 - g / 255.0), 0.9 * (1 - b / 255.0)};
    for (double& e : start) e = std::max(0.0, e - k);
    if (near) start = {(*near)[1], (*near)[2], (*near)[3]};  // the neighbouring node's solution
    auto x = Solve(target, k, start, p_.inkLimit);
    if (p_.black && target.L < kExtraBlackBelowL && Miss(target, k, x) > kReachable) {
      // Dark colours the colour inks cannot reach (dark yellows, browns) take
      // the least extra black that reaches them, or the black that comes
      // closest.
      double best = k, bestMiss = Miss(target, k, x);
      constexpr int kScan = 5;
      for (int i = 1; i <= kScan; ++i) {
        const double kk = k + (1 - k) * i / kScan;
        const auto y = Solve(target, kk, x, p_.inkLimit);
        const double m = Miss(target, kk, y);
        if (m < bestMiss) best = kk, bestMiss = m;
        if (m <= kReachable) break;
      }
      double lo = k, hi = best;
      if (bestMiss <= kReachable) {
        for (int i = 0; i < 8; ++i) {
          const double mid = 0.5 * (lo + hi);
          const auto y = Solve(target, mid, x, p_.inkLimit);
          (Miss(target, mid, y) <= kReachable ? hi : lo) = mid;
        }
      }
      k = hi;
      x = Solve(target, k, x, p_.inkLimit);
    }
    return {k, x[0], x[1], x[2]};
  }

  double Miss(const Lab& target, double k, const std::array<double, 3>& x) const {
    const Lab o = Predict(k, x[0], x[1], x[2]);
    return std::sqrt((o.L - target.L) * (o.L - target.L) + (o.a - target.a) * (o.a - target.a) +
                     (o.b - target.b) * (o.b - target.b));
  }

  // Scales the colour inks of an over-limit node down to the ink limit.
  void Limit(double k, double& c, double& m, double& y) const {
    if (Total(k, c, m, y) <= p_.inkLimit) return;
    double lo = 0, hi = 1;
    for (int i = 0; i < 40; ++i) {
      const double s = 0.5 * (lo + hi);
      (Total(k, c * s, m * s, y * s) <= p_.inkLimit ? lo : hi) = s;
    }
    c *= lo, m *= lo, y *= lo;
  }

  // Black on the gray axis at lightness L (the path made by Prepare).
  double NeutralBlack(double L) const {
    if (path_.empty() || L >= path_.front().first) return 0;
    if (L <= path_.back().first) return path_.back().second;
    size_t i = 1;
    while (path_[i].first > L) ++i;
    const auto& a = path_[i - 1];
    const auto& b = path_[i];
    const double t = (a.first - L) / (a.first - b.first);
    return a.second + t * (b.second - a.second);
  }

  void Prepare() {
    BuildGamut();
    trueBlackL_ = printerGamut_.MinL();
    blackPointL_ = trueBlackL_;
    if (p_.black) BuildNeutralPath();
    else BuildColourBlackPoint();
    lightKnee_ = blackPointL_ + kLightKneeGap;
    BuildSourceGamut();
  }

  // Walks the gray axis from the black start down in small steps: black
  // follows its power curve unless that would make cyan, magenta or yellow
  // fall (then it takes the most that keeps them rising), and the walk ends
  // where the gray can no longer be made within the ink limit without the
  // colour inks falling: that is the black point.
  void BuildNeutralPath() {
    constexpr double kReach = 0.05;
    std::array<double, 3> prev = {0, 0, 0};
    auto reach = [&](double L, double k, std::array<double, 3>& x) {
      x = Solve({L, 0, 0}, k, prev, p_.inkLimit);
      const Lab out = Predict(k, x[0], x[1], x[2]);
      return std::fabs(out.L - L) + std::fabs(out.a) + std::fabs(out.b) < kReach;
    };
    auto rising = [&](const std::array<double, 3>& x) {
      return x[0] >= prev[0] - 1e-6 && x[1] >= prev[1] - 1e-6 && x[2] >= prev[2] - 1e-6;
    };
    // Black must start well above the darkest gray that cyan, magenta and
    // yellow reach alone within the ink limit.
    double colourOnlyL = 100;
    for (double L = 100; L > trueBlackL_; L -= 1) {
      std::array<double, 3> x;
      if (!reach(L, 0, x)) break;
      colourOnlyL = L;
      prev = x;
    }
    // ... but not much lighter than the quality's own start: where the light
    // inks fill the limit early, black would otherwise reach the light grays.
    const double start =
        std::min(std::max(p_.blackStartL, colourOnlyL + kBlackStartMargin), p_.blackStartL + kBlackStartLatest);
    // The power curve runs to the darkest colour of the gamut first, then the
    // axis is walked again with the curve running to the black point that walk
    // found: where the ink limit ends the walk well above the darkest colour
    // (the six-dye set counts its light inks), black would stop short of the
    // black point otherwise.
    Walk(start, trueBlackL_, reach, rising, prev);
    Walk(start, path_.back().first, reach, rising, prev);
    blackPointL_ = path_.back().first;
  }

  template <typename Reach, typename Rising>
  void Walk(double start, double curveEnd, Reach& reach, Rising& rising, std::array<double, 3>& prev) {
    constexpr double kStep = 0.25;
    path_.clear();
    prev = Solve({start, 0, 0}, 0, {0.5, 0.5, 0.5}, p_.inkLimit);
    double kPrev = 0;
    path_.push_back({start, 0});
    for (double L = start - kStep; L > trueBlackL_; L -= kStep) {
      const double want = std::min(1.0, std::pow((start - L) / (start - curveEnd), p_.blackExponent));
      std::array<double, 3> x;
      double k = std::max(kPrev, want);
      if (!(reach(L, k, x) && rising(x))) {
        // Where the ink limit holds the colour inks back, more black may
        // still reach the gray: the least that does (the colour inks then
        // give way to it, down to the black point).
        double more = -1;
        constexpr int kScan = 8;
        for (int i = 1; i <= kScan && more < 0; ++i) {
          const double kk = k + (1 - k) * i / kScan;
          if (reach(L, kk, x)) more = kk;
        }
        if (more >= 0) {
          double lo = more - (1 - k) / kScan, hi = more;
          for (int i = 0; i < 12; ++i) {
            const double mid = 0.5 * (lo + hi);
            std::array<double, 3> z;
            (reach(L, mid, z) ? hi : lo) = mid;
          }
          reach(L, hi, x);
          path_.push_back({L, hi});
          prev = x;
          kPrev = hi;
          continue;
        }
        std::array<double, 3> y;
        if (!(reach(L, kPrev, y) && rising(y))) break;
        // The most black between the last step's and the wanted amount.
        double lo = kPrev, hi = k;
        x = y;
        for (int i = 0; i < 30; ++i) {
          const double mid = 0.5 * (lo + hi);
          std::array<double, 3> z;
          if (reach(L, mid, z) && rising(z)) {
            lo = mid;
            x = z;
          } else {
            hi = mid;
          }
        }
        k = lo;
      }
      path_.push_back({L, k});
      prev = x;
      kPrev = k;
    }
  }

  // Without black the darkest colour the inks print is not a gray (the
  // overprint of the three inks within the ink limit leans to blue or red):
  // the black point is the darkest gray cyan, magenta and yellow make with
  // rising inks, so that the lightness mapping puts the dark end of the gray
  // axis on grays the table can print.
  void BuildColourBlackPoint() {
    constexpr double kStep = 0.25, kReach = 0.05;
    std::array<double, 3> prev = {0, 0, 0};
    for (double L = 100 - kStep; L > trueBlackL_; L -= kStep) {
      const auto x = Solve({L, 0, 0}, 0, prev, p_.inkLimit);
      const Lab out = Predict(0, x[0], x[1], x[2]);
      if (std::fabs(out.L - L) + std::fabs(out.a) + std::fabs(out.b) >= kReach) break;
      if (x[0] < prev[0] - 1e-6 || x[1] < prev[1] - 1e-6 || x[2] < prev[2] - 1e-6) break;
      prev = x;
      blackPointL_ = L;
    }
  }

  void BuildGamut() {
    // Gamut of the separation: black and the three colour inks on a grid
    // (the ink limit applied by scaling the colour inks down), plus finer
    // faces of two colour inks.
    std::vector<Lab> samples;
    const int kSteps = 16;
    for (int ki = 0; ki <= (p_.black ? kSteps : 0); ++ki)
      for (int ci = 0; ci <= kSteps; ++ci)
        for (int mi = 0; mi <= kSteps; ++mi)
          for (int yi = 0; yi <= kSteps; ++yi) {
            const double k = double(ki) / kSteps;
            std::array<double, 3> v = {double(ci) / kSteps, double(mi) / kSteps, double(yi) / kSteps};
            if (Total(k, v[0], v[1], v[2]) > p_.inkLimit) {
              if (Total(k, 0, 0, 0) > p_.inkLimit) continue;
              double lo = 0, hi = 1;
              for (int i = 0; i < 30; ++i) {
                const double s = 0.5 * (lo + hi);
                (Total(k, v[0] * s, v[1] * s, v[2] * s) <= p_.inkLimit ? lo : hi) = s;
              }
              for (double& e : v) e *= lo;
            }
            samples.push_back(Predict(k, v[0], v[1], v[2]));
          }
    const int kFine = 48;
    for (int face = 0; face < 3; ++face)
      for (int i = 0; i <= kFine; ++i)
        for (int j = 0; j <= kFine; ++j) {
          std::array<double, 3> v = {0, 0, 0};
          v[face] = double(i) / kFine;
          v[(face + 1) % 3] = double(j) / kFine;
          if (Total(0, v[0], v[1], v[2]) > p_.inkLimit) continue;
          samples.push_back(Predict(0, v[0], v[1], v[2]));
        }
    printerGamut_.Build(samples);
  }

  // The sRGB gamut after the lightness mapping, from the faces of the cube.
  void BuildSourceGamut() {
    std::vector<Lab> source;
    const int kFace = 32;
    for (int face = 0; face < 6; ++face)
      for (int i = 0; i <= kFace; ++i)
        for (int j = 0; j <= kFace; ++j) {
          double c[3];
          c[face % 3] = face < 3 ? 0 : 255;
          c[(face + 1) % 3] = 255.0 * i / kFace;
          c[(face + 2) % 3] = 255.0 * j / kFace;
          Lab l = SrgbLab(c[0], c[1], c[2]);
          l.L = MapLightness(l.L);
          source.push_back(l);
        }
    sourceCusps_.Build(source);
    for (Lab& l : source) l.L = ShiftToCusp(l.L, Chroma(l), Hue(l));
    sourceGamut_.Build(source);
  }

  // Saturated colours move in lightness towards the printer's cusp: by the
  // difference of the two cusps' lightness at that hue, weighted by the
  // colour's share of the source cusp chroma to the power kCuspShiftPower
  // (so the gray axis and pale colours do not move), and by how far the
  // colour lies past the knee on its way out to the source boundary (so
  // colours the printer reaches do not move either).
  double ShiftToCusp(double L, double C, double hue, double outward = 1) const {
    const double share = std::min(1.0, C / std::max(1e-6, sourceCusps_.CuspChroma(hue)));
    const double w = outward * outward * (3 - 2 * outward);
    return L + (printerGamut_.CuspL(hue) - sourceCusps_.CuspL(hue)) * std::pow(share, kCuspShiftPower) * w;
  }

  double MapLightness(double L) const { return CompressLightness(L, blackPointL_, lightKnee_); }

  // In-gamut colours keep their value (after the lightness mapping of the
  // dark end); a colour past kChromaKnee of the printer's boundary, on the
  // ray from the cusp lightness on the gray axis, is compressed smoothly so
  // that the source boundary lands on the printer's.
  Lab MapToGamut(const Lab& in) const {
    const double C = Chroma(in);
    const double h = Hue(in);
    const double L0 = MapLightness(in.L);
    if (C < 1e-6) return {L0, 0, 0};
    const double anchor = printerGamut_.CuspL(h);
    double outward = 0;
    {
      const double dL = L0 - anchor, d = std::hypot(dL, C);
      const double uL = dL / d, uC = C / d;
      const double reach = printerGamut_.RayDistance(anchor, uL, uC, h);
      if (d <= kChromaKnee * reach) return {L0, in.a, in.b};
      const double ts = std::max(sourceCusps_.RayDistance(anchor, uL, uC, h), d);
      outward = ts > reach ? std::clamp((d - reach) / (ts - reach), 0.0, 1.0) : 0;
    }
    const double L1 = ShiftToCusp(L0, C, h, outward);
    const double dL = L1 - anchor;
    const double d = std::hypot(dL, C);
    const double uL = dL / d, uC = C / d;
    const double tp = printerGamut_.RayDistance(anchor, uL, uC, h);
    const double ts = std::max(sourceGamut_.RayDistance(anchor, uL, uC, h), d);
    double dn = d;
    if (ts > tp) {
      const double knee = kChromaKnee * tp;
      if (d > knee) {
        dn = knee + SoftKnee(d - knee, ts - knee, tp - knee);
      }
    }
    const double Ln = anchor + uL * dn, Cn = uC * dn;
    return {Ln, Cn * std::cos(h * M_PI / 180), Cn * std::sin(h * M_PI / 180)};
  }

  const GamutBoundary& PrinterGamut() const { return printerGamut_; }
  double BlackPointL() const { return blackPointL_; }

 private:
  static bool Solve3(double M[3][3], const double* g, double* d) {
    const double det = M[0][0] * (M[1][1] * M[2][2] - M[1][2] * M[2][1]) -
                       M[0][1] * (M[1][0] * M[2][2] - M[1][2] * M[2][0]) +
                       M[0][2] * (M[1][0] * M[2][1] - M[1][1] * M[2][0]);
    if (std::fabs(det) < 1e-300) return false;
    for (int c = 0; c < 3; ++c) {
      double T[3][3];
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) T[i][j] = j == c ? g[i] : M[i][j];
      d[c] = (T[0][0] * (T[1][1] * T[2][2] - T[1][2] * T[2][1]) - T[0][1] * (T[1][0] * T[2][2] - T[1][2] * T[2][0]) +
              T[0][2] * (T[1][0] * T[2][1] - T[1][1] * T[2][0])) /
             det;
    }
    return true;
  }

  Params p_;
  ProfilePrinter printer_;
  GamutBoundary printerGamut_, sourceCusps_, sourceGamut_;
  std::vector<std::pair<double, double>> path_;  // (L*, black) down the gray axis
  double trueBlackL_ = 0;
  double blackPointL_ = 0;
  double lightKnee_ = 20;
};

// ---- Grid post-processing -----------------------------------------------------------
int Index(int r, int g, int b) { return r * 289 + g * 17 + b; }

// Pool-adjacent-violators: the closest non-decreasing sequence (weighted least
// squares; a node of very large weight keeps its value and its line follows it).
void Isotonic(std::vector<double>& v, const std::vector<double>& weight) {
  std::vector<double> mean, mass;
  std::vector<int> size;
  for (size_t i = 0; i < v.size(); ++i) {
    mean.push_back(v[i]);
    mass.push_back(weight[i]);
    size.push_back(1);
    while (mean.size() > 1 && mean[mean.size() - 2] > mean.back()) {
      const size_t a = mean.size() - 2, b = mean.size() - 1;
      const double w = mass[a] + mass[b];
      const double m = (mean[a] * mass[a] + mean[b] * mass[b]) / w;
      const int n = size[a] + size[b];
      mean.pop_back();
      mass.pop_back();
      size.pop_back();
      mean.back() = m;
      mass.back() = w;
      size.back() = n;
    }
  }
  size_t at = 0;
  for (size_t i = 0; i < mean.size(); ++i)
    for (int j = 0; j < size[i]; ++j) v[at++] = mean[i];
}

// Every ink must run one way along every grid line (no ripple or reversal):
// each line of 17 nodes is replaced by its closest monotonic sequence, rising
// or falling, whichever is closer; lines cross, so this repeats until no line
// changes.  An already monotonic grid is left as it is.  Pinned nodes (the
// gray axis, the designed highlight nodes) keep their value; their lines adapt
// to them.
void MakeMonotonic(std::vector<double>& v, const std::vector<bool>* pinned = nullptr) {
  constexpr int kPasses = 400;
  constexpr double kPinWeight = 1e9;
  for (int pass = 0; pass < kPasses; ++pass) {
    double change = 0;
    for (int axis = 0; axis < 3; ++axis)
      for (int p = 0; p < 17; ++p)
        for (int q = 0; q < 17; ++q) {
          int idx[17];
          for (int t = 0; t < 17; ++t)
            idx[t] = axis == 0 ? Index(t, p, q) : axis == 1 ? Index(p, t, q) : Index(p, q, t);
          std::vector<double> line(17), up(17), down(17), weight(17, 1.0);
          for (int t = 0; t < 17; ++t) {
            line[t] = v[idx[t]];
            if (pinned && (*pinned)[idx[t]]) weight[t] = kPinWeight;
          }
          up = line;
          Isotonic(up, weight);
          for (int t = 0; t < 17; ++t) down[t] = -line[t];
          Isotonic(down, weight);
          double eu = 0, ed = 0;
          for (int t = 0; t < 17; ++t) {
            eu += weight[t] * (up[t] - line[t]) * (up[t] - line[t]);
            ed += weight[t] * (-down[t] - line[t]) * (-down[t] - line[t]);
          }
          for (int t = 0; t < 17; ++t) {
            const double n = eu <= ed ? up[t] : -down[t];
            change = std::max(change, std::fabs(n - v[idx[t]]));
            v[idx[t]] = n;
          }
        }
    if (change < 1e-7) break;
  }
}

// Grid lines of one byte channel that change direction (a rise and a fall).
int Reversals(const Bytes& lut, int channel) {
  int count = 0;
  for (int axis = 0; axis < 3; ++axis)
    for (int p = 0; p < 17; ++p)
      for (int q = 0; q < 17; ++q) {
        bool rise = false, fall = false;
        for (int t = 0; t < 16; ++t) {
          const int a = axis == 0 ? Index(t, p, q) : axis == 1 ? Index(p, t, q) : Index(p, q, t);
          const int b = axis == 0 ? Index(t + 1, p, q) : axis == 1 ? Index(p, t + 1, q) : Index(p, q, t + 1);
          const int d = lut[4 * b + channel] - lut[4 * a + channel];
          rise |= d > 0;
          fall |= d < 0;
        }
        count += rise && fall;
      }
  return count;
}

uint8_t ToByte(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

// The library's interpolation: eight equally weighted samples chosen by the
// tetrahedral rule (bit 0 of each channel does not take part).
std::array<uint8_t, 4> Interpolate(const Bytes& lut, int R, int G, int B) {
  const int r = R >> 4, g = G >> 4, b = B >> 4;
  const int fr = (R >> 1) & 7, fg = (G >> 1) & 7, fb = (B >> 1) & 7;
  int sum[4] = {0, 0, 0, 0};
  for (int k = 0; k < 8; ++k) {
    const int n = 4 * Index(r + (k <= fr), g + (k <= fg), b + (k <= fb));
    for (int c = 0; c < 4; ++c) sum[c] += lut[n + c];
  }
  return {uint8_t(sum[0] / 8), uint8_t(sum[1] / 8), uint8_t(sum[2] / 8), uint8_t(sum[3] / 8)};
}

// ---- The light end ---------------------------------------------------------------------
// Between paper white and the first nodes (channel value 239) the converters
// take 1/8, 2/8, ... 8/8 of the node's ink (bits 1..3 of each channel, the
// sum of eight samples floored), and the scatter kernels do not print
// contone values below kMinPrintable (the spacing kernels and the six-dye
// kernel count 1 and 2 as white).  A 1 % tint (channel 252) therefore prints
// only the inks that hold at least 8 * kMinPrintable at the node.  The seven
// nodes next to white are designed for the ramp that runs to them from white:
// the inks minimise the mean colour difference of the eight printed tints
// (each ink as the converters interpolate it, values below kMinPrintable
// counted as white) against their gamut-mapped targets, with at least one ink
// large enough that the first tint prints.  The grid is then made monotonic
// again with those nodes held.
constexpr int kMinPrintable = 3;
constexpr int kTintSteps = 8;
constexpr int kFirstNode = 15;  // node of channel value 239

class LightEnd {
 public:
  explicit LightEnd(const Separation& sep) : sep_(sep) {}

  // Designs node (r, g, b) of the white cell (each index 15 or 16, not all
  // 16); ink holds its black and virtual cyan, magenta, yellow on entry.
  std::array<double, 4> Design(int r, int g, int b, std::array<double, 4> ink) const {
    SetTargets(r, g, b);
    // Black is never wanted this close to white.
    ink[0] = 0;
    for (int c = 1; c < 4; ++c) ink[c] = std::round(std::clamp(ink[c], 0.0, 1.0) * 255) / 255;
    std::array<double, 4> best = ink;
    double bestError = 1e30;
    // Each colour ink in turn is the one that carries the first tint.
    for (int lead = 1; lead < 4; ++lead) {
      std::array<double, 4> x = ink;
      const double floor = LeadFloor(x, lead);
      x[lead] = std::max(x[lead], floor);
      double e = RampError(x);
      // Coordinate descent in single byte steps.
      for (int round = 0; round < 200; ++round) {
        bool moved = false;
        for (int c = 1; c < 4; ++c)
          for (int dir : {-1, 1}) {
            std::array<double, 4> y = x;
            y[c] = std::clamp(y[c] + dir / 255.0, c == lead ? floor : 0.0, kHighlightInkMax);
            if (y[c] == x[c]) continue;
            const double ey = RampError(y);
            if (ey < e - 1e-9) {
              x = y;
              e = ey;
              moved = true;
            }
          }
        if (!moved) break;
      }
      if (e < bestError) best = x, bestError = e;
    }
    return best;
  }

  // Colour differences of the eight tints from white to node (r, g, b) as
  // they print with the node's ink bytes.
  std::array<double, kTintSteps> PrintedTints(int r, int g, int b, const std::array<int, kInks>& bytes) const {
    SetTargets(r, g, b);
    std::array<double, kTintSteps> e{};
    for (int j = 1; j <= kTintSteps; ++j) e[j - 1] = TintError(bytes, j);
    return e;
  }

 private:
  // Channel value of tint j (1..8) on a channel whose node index is 15:
  // 252 (1/8 of the node), 250, ..., 240, then the node's own 239.
  void SetTargets(int r, int g, int b) const {
    const int idx[3] = {r, g, b};
    for (int j = 1; j <= kTintSteps; ++j) {
      double rgb[3];
      for (int c = 0; c < 3; ++c)
        rgb[c] = idx[c] == 16 ? 255 : j == kTintSteps ? NodeValue(kFirstNode) : 254 - 2 * j;
      target_[j - 1] = sep_.MapToGamut(SrgbLab(rgb[0], rgb[1], rgb[2]));
    }
  }

  double TintError(const std::array<int, kInks>& bytes, int j) const {
    std::array<double, kInks> printed{};
    for (int i = 0; i < kInks; ++i) {
      const int v = bytes[i] * j / kTintSteps;
      printed[i] = v < kMinPrintable ? 0 : v / 255.0;
    }
    return DeltaE2000(sep_.Model().Predict(printed), target_[j - 1]);
  }

  double RampError(const std::array<double, 4>& ink) const {
    const auto bytes = Bytes6(ink);
    double sum = 0;
    for (int j = 1; j <= kTintSteps; ++j) sum += TintError(bytes, j);
    return sum / kTintSteps;
  }

  static constexpr double kHighlightInkMax = 80 / 255.0;

  std::array<int, kInks> Bytes6(const std::array<double, 4>& ink) const {
    const auto real = sep_.Inks(ink[0], ink[1], ink[2], ink[3]);
    std::array<int, kInks> b{};
    for (int i = 0; i < kInks; ++i) b[i] = std::lround(std::clamp(real[i], 0.0, 1.0) * 255);
    return b;
  }

  // The least virtual value of ink lead whose printed ink (for the six-dye
  // set the light ink, the larger of the two) prints at the first tint.
  double LeadFloor(std::array<double, 4> x, int lead) const {
    for (int v = 0; v <= 255; ++v) {
      x[lead] = v / 255.0;
      const auto bytes = Bytes6(x);
      const int printed = lead == 3 ? bytes[3] : std::max(bytes[lead], bytes[lead + 3]);
      if (printed / kTintSteps >= kMinPrintable) return v / 255.0;
    }
    return 1;
  }

  const Separation& sep_;
  mutable Lab target_[kTintSteps];
};

// Monotonic lines and the ink limit, in turn until both hold; monotonic lines
// win if they do not settle (the report gives the largest total).  Pinned
// nodes keep their value through the monotonic passes (black's own pins, when
// given, for the black channel).
void MonotonicWithinLimit(const Separation& sep, double inkLimit, std::vector<double> (&ch)[4],
                          const std::vector<bool>& pinned, const std::vector<bool>* blackPinned = nullptr,
                          int rounds = 12) {
  for (int round = 0; round < rounds; ++round) {
    for (int c = 0; c < 4; ++c) MakeMonotonic(ch[c], c == 0 && blackPinned ? blackPinned : &pinned);
    bool over = false;
    for (int n = 0; n < kNodeCount; ++n) over |= sep.Total(ch[0][n], ch[1][n], ch[2][n], ch[3][n]) > inkLimit + 1e-3;
    if (!over) break;
    if (round == rounds - 1) break;
    for (int n = 0; n < kNodeCount; ++n) sep.Limit(ch[0][n], ch[1][n], ch[2][n], ch[3][n]);
  }
}

// ---- The dark end ----------------------------------------------------------------------
// A channel value of 0 or 1 still takes one eighth of the node at 15 (bit 0
// does not take part, and the first of the eight samples comes from the next
// node up), so black at RGB 0, 0, 0 prints floor((7 * node(0,0,0) +
// node(1,1,1)) / 8): full only when both nodes carry full black.  The
// printer's black is darker than anything sRGB 15 asks for, so every node of
// the darkest cell (each index 0 or 1) prints full black, held while the grid
// is made monotonic and limited again.  The cell starts from one rich black:
// the colour inks of the darkest neutral they make with full black within the
// ink limit (from the gray axis' colour inks scaled into the limit: first the
// darkest colour, then the neutral of that lightness).  Its two gray-axis
// nodes keep those colour inks; on the other six the monotonic pass may move
// them, so that the colour inks of the dark colours next to the cell (dark
// blues, greens, violets) are not pulled down to the rich black's.  A table
// without black gives the cell the darkest neutral cyan, magenta and yellow
// make within the ink limit: darker than the gray axis reaches with rising
// inks, so that black lines and text print solid.
void DesignDarkEnd(const Separation& sep, double inkLimit, std::vector<double> (&ch)[4],
                   const std::vector<bool>& pinned, bool black) {
  std::vector<bool> blackPinned = pinned;
  const int axis = Index(1, 1, 1);
  const double k = black ? 1 : 0;
  std::array<double, 3> x = {ch[1][axis], ch[2][axis], ch[3][axis]};
  sep.Limit(k, x[0], x[1], x[2]);
  x = sep.Solve({0, 0, 0}, k, x, inkLimit);
  x = sep.Solve({sep.Predict(k, x[0], x[1], x[2]).L, 0, 0}, k, x, inkLimit);
  for (int r = 0; r <= 1; ++r)
    for (int g = 0; g <= 1; ++g)
      for (int b = 0; b <= 1; ++b) {
        const int n = Index(r, g, b);
        ch[0][n] = k;
        for (int c = 0; c < 3; ++c) ch[c + 1][n] = x[c];
        blackPinned[n] = true;
      }
  MonotonicWithinLimit(sep, inkLimit, ch, pinned, &blackPinned);
}

// ---- The ramps from white ------------------------------------------------------------
// The six ramps from white to the primaries and secondaries (one or two
// channels falling, the others at 255) end far outside the printer's gamut:
// the mapping lays their last nodes close together on the printer's boundary,
// so the inks saturate and the last sixteenths print alike, and where the
// printer's cusp is darker than sRGB's the lightness may rise again at the
// end.  From the first node (walking from white) whose step moves less than
// kRampStep or does not darken, to the ramp's end, the inks run along one
// straight path in ink space: from the last good node to the end node's inks,
// each raised to at least the good node's, so every ink rises on the way and
// the print darkens.  The path starts further back while it is too short for
// its steps; its nodes are spaced evenly by the colour difference along it.
// The light end's nodes are left as designed.
constexpr double kRampStep = 0.7;       // dE2000 a ramp step moves at least, as designed
constexpr double kRampPathShare = 1.0;  // the path's length per node, in kRampStep
constexpr int kRampSamples = 256;       // samples along a path
constexpr int kRampRounds = 2;          // ramp designs, each followed by that pass
constexpr int kLastRounds = 60;         // rounds of the last monotonic and limit pass
constexpr double kRampEndRaise = 0.1;   // the most the ramp's own inks rise at its end

// Node v (0..16) of ramp r: ramps 0..2 lower channel r, ramps 3..5 the two
// channels other than r - 3.
int RampNode(int r, int v) {
  int idx[3];
  for (int c = 0; c < 3; ++c) idx[c] = r < 3 ? (c == r ? v : 16) : (c == r - 3 ? 16 : v);
  return Index(idx[0], idx[1], idx[2]);
}

void DesignRamps(const Separation& sep, std::vector<double> (&ch)[4], std::vector<bool>& pinned) {
  using Ink = std::array<double, 4>;
  auto inks = [&](int n) { return Ink{ch[0][n], ch[1][n], ch[2][n], ch[3][n]}; };
  auto print = [&](const Ink& x) { return sep.Predict(x[0], x[1], x[2], x[3]); };
  auto along = [](const Ink& a, const Ink& b, double t) {
    Ink x;
    for (int i = 0; i < 4; ++i) x[i] = a[i] + t * (b[i] - a[i]);
    return x;
  };
  for (int r = 0; r < 6; ++r) {
    int from = -1;  // the last node kept as separated
    for (int v = 15; v >= 0 && from < 0; --v) {
      const Lab here = print(inks(RampNode(r, v))), before = print(inks(RampNode(r, v + 1)));
      if (DeltaE2000(here, before) < kRampStep || here.L >= before.L) from = v + 1;
    }
    if (from < 0) continue;
    const Ink last = inks(RampNode(r, 0));
    // Cumulative colour difference along the path from node `from`; empty
    // when the print does not darken all the way.
    auto path = [&](const Ink& a, const Ink& b) {
      std::vector<double> s(kRampSamples + 1, 0);
      Lab prev = print(a);
      for (int i = 1; i <= kRampSamples; ++i) {
        const Lab here = print(along(a, b, double(i) / kRampSamples));
        if (here.L > prev.L + 1e-6) return std::vector<double>{};
        s[i] = s[i - 1] + DeltaE2000(here, prev);
        prev = here;
      }
      return s;
    };
    // The path's end: the end node's inks, each at least the start's; where
    // that is too short, the ramp's own inks (cyan for the cyan ramp, magenta
    // and yellow for the red one) at full coverage, within the ink limit.
    auto end = [&](const Ink& a, bool full) {
      Ink b;
      for (int i = 0; i < 4; ++i) b[i] = std::max(a[i], last[i]);
      for (int c = 0; c < 3 && full; ++c)
        if (r < 3 ? c == r : c != r - 3) b[c + 1] = std::min(1.0, b[c + 1] + kRampEndRaise);
      sep.Limit(b[0], b[1], b[2], b[3]);
      return b;
    };
    // Nodes from - 1 .. 0 evenly by colour difference along the path a -> b.
    auto lay = [&](const Ink& a, const Ink& b, const std::vector<double>& s) {
      // Path position (0..1) at colour difference `want` from a.
      auto position = [&](double want) {
        const int i = static_cast<int>(std::lower_bound(s.begin(), s.end(), want) - s.begin());
        const double t0 = i > 0 ? s[i - 1] : 0, t1 = s[std::min(i, kRampSamples)];
        return std::clamp((std::max(i - 1, 0) + (t1 > t0 ? (want - t0) / (t1 - t0) : 0)) / kRampSamples, 0.0, 1.0);
      };
      const double step = s.back() / from;
      for (int v = from - 1; v >= 0; --v) {
        const int n = RampNode(r, v);
        // A channel value of 0 takes one eighth of node 1: an ink full there
        // and at the end stays full, so a full primary that printed solid
        // still does; node 1 then moves back along the path until its last
        // step is a full one again.
        std::array<bool, 4> full{};
        for (int c = 0; c < 4 && v == 1; ++c) full[c] = b[c] >= 1 && ch[c][n] >= 1;
        auto node = [&](double t) {
          Ink x = along(a, b, t);
          for (int c = 0; c < 4; ++c)
            if (full[c]) x[c] = 1;
          sep.Limit(x[0], x[1], x[2], x[3]);
          return x;
        };
        double t = position(step * (from - v));
        if (v == 1) {
          const Lab end = print(b);
          double lo = position(step * (from - 2)), hi = t;
          if (DeltaE2000(print(node(hi)), end) < step)
            for (int k = 0; k < 30; ++k) {
              const double mid = 0.5 * (lo + hi);
              (DeltaE2000(print(node(mid)), end) >= step ? lo : hi) = mid;
            }
          t = DeltaE2000(print(node(hi)), end) >= step ? hi : lo;
        }
        const Ink x = node(t);
        for (int c = 0; c < 4; ++c) ch[c][n] = x[c];
        pinned[n] = true;
      }
    };
    for (bool laid = false; !laid && from < kFirstNode; ++from) {
      const Ink a = inks(RampNode(r, from));
      for (const bool full : {false, true}) {
        const Ink b = end(a, full);
        const auto s = path(a, b);
        if (s.empty() || s.back() < from * kRampStep * kRampPathShare) continue;
        lay(a, b, s);
        laid = true;
        break;
      }
    }
  }
}

// ---- One table (or one product-12 pair) ------------------------------------------------
struct Figures {
  double meanInGamut = 0, p95InGamut = 0;  // predicted vs sRGB input, in-gamut grid
  int inGamutCount = 0, gridCount = 0;
  double meanToTarget = 0, p95ToTarget = 0;  // predicted vs mapped target, whole grid
  double neutralMaxA = 0, neutralMaxB = 0, neutralMeanAbs = 0;
  double maxTotalInk = 0;  // percent
  int monotonicViolations = 0;
  double blackPointL = 0;
  double tintMean = 0, tintWorst = 0;  // the eight tints from white to each node next to it
  int tintRampsPrinting = 0;           // of those seven ramps, the ones whose 1 % tint prints
  int darkerUpward = 0;       // neighbouring dark-end node pairs that print darker where a channel rises
  double darkestUpward = 0;   // ... and by how much L* at most
  double printedBlackL = 0;            // RGB 0, 0, 0 as the converters interpolate it
};

struct TableJob {
  int id = 0;
  int secondId = 0;  // product 12: the light-ink table
  Serving serving;
  Params params;
  Bytes lut, secondLut;
  Figures figures;
};

Params ParamsOf(const Serving& s) {
  Params p;
  const int row = s.row < 0 ? 6 : s.row;
  const MediaClass mc = ClassOfColumn(s.column);
  p.media = mc;
  p.limitPercent = kInkLimit[static_cast<int>(mc)][s.depth] * (row == 2 ? kLightInkLimitShare : 1);
  // Each byte rounds by half a code at most: the separation keeps that much
  // below the limit, so that the bytes stay within it.
  p.inkLimit = (p.limitPercent / 100.0) - (row == 2 ? 6 : 4) * 0.5 / 255;
  p.black = s.blackPlane;
  p.sixDye = row == 2;
  p.blackStartL = kBlackStart[s.depth] + (mc == MediaClass::kPlain ? kBlackStartPlain : 0);
  p.blackExponent = kBlackExponent[s.depth];
  return p;
}

double Percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * (v.size() - 1) + 0.5))];
}

void MakeTable(TableJob& job) {
  Separation sep(job.params);
  sep.Prepare();
  std::vector<double> ch[4];
  for (auto& c : ch) c.assign(kNodeCount, 0);
  std::array<double, 4> prev = {0, 0, 0, 0};
  for (int r = 0; r < kNodes; ++r)
    for (int g = 0; g < kNodes; ++g)
      for (int b = 0; b < kNodes; ++b) {
        const int R = NodeValue(r), G = NodeValue(g), B = NodeValue(b);
        const Lab target = sep.MapToGamut(SrgbLab(R, G, B));
        // Each node starts from the solution of the node before it on its line.
        const auto ink = sep.Separate(target, R, G, B, b > 0 ? &prev : nullptr);
        prev = ink;
        for (int c = 0; c < 4; ++c) ch[c][Index(r, g, b)] = ink[c];
      }
  // Monotonic lines and the ink limit, in turn until both hold; monotonic
  // lines win if they do not settle (the report gives the largest total).
  // The gray axis nodes are held: every grid line meets the axis at most once,
  // so its line can always follow it, and the lines next to the axis (where
  // black falls off with the largest channel and the colour inks make up for
  // it) would otherwise pull yellow and magenta of the dark grays up and cyan
  // down, a warm cast from 60 to 95 % gray.
  std::vector<bool> grayAxis(kNodeCount, false);
  for (int n = 0; n < kNodes; ++n) grayAxis[Index(n, n, n)] = true;
  MonotonicWithinLimit(sep, job.params.inkLimit, ch, grayAxis);
  // The light end: the nodes next to white carry the first tints, held while
  // the grid is made monotonic again.
  std::vector<bool> pinned = grayAxis;
  {
    const LightEnd light(sep);
    for (int r = kFirstNode; r <= 16; ++r)
      for (int g = kFirstNode; g <= 16; ++g)
        for (int b = kFirstNode; b <= 16; ++b) {
          const int n = Index(r, g, b);
          pinned[n] = true;
          if (r == 16 && g == 16 && b == 16) {
            for (auto& c : ch) c[n] = 0;
            continue;
          }
          const auto x = light.Design(r, g, b, {ch[0][n], ch[1][n], ch[2][n], ch[3][n]});
          for (int c = 0; c < 4; ++c) ch[c][n] = x[c];
        }
    for (auto& c : ch) MakeMonotonic(c, &pinned);
  }
  DesignDarkEnd(sep, job.params.inkLimit, ch, pinned, job.params.black);
  // A designed light node may disagree with a line the printer's colours
  // make run the other way (a light green with more cyan than the light
  // gray beside it): the last passes hold the gray axis and the ramps from
  // white only, and the lines settle on both.  The ramps' last nodes are laid
  // out before each pass (the ink limit and the lines may move them again).
  std::vector<bool> held = grayAxis;
  for (int i = 0; i < kRampRounds; ++i) {
    DesignRamps(sep, ch, held);
    MonotonicWithinLimit(sep, job.params.inkLimit, ch, held, nullptr, kLastRounds);
  }
  // Where two held ramp nodes disagree on a line the lines may not settle:
  // a pass holding the gray axis only (monotonic lines stay as they are).
  for (auto& c : ch) MakeMonotonic(c, &grayAxis);
  // Paper white prints nothing.
  for (auto& c : ch) c[Index(16, 16, 16)] = 0;

  job.lut.assign(kLutBytes, 0);
  if (job.params.sixDye) job.secondLut.assign(kLutBytes, 0);
  for (int n = 0; n < kNodeCount; ++n) {
    const auto inks = sep.Inks(ch[0][n], ch[1][n], ch[2][n], ch[3][n]);
    job.lut[4 * n + 0] = ToByte(inks[0]);
    job.lut[4 * n + 1] = ToByte(inks[1]);
    job.lut[4 * n + 2] = ToByte(inks[2]);
    job.lut[4 * n + 3] = ToByte(inks[3]);
    if (job.params.sixDye) {
      job.secondLut[4 * n + 0] = ToByte(inks[0]);
      job.secondLut[4 * n + 1] = ToByte(inks[4]);
      job.secondLut[4 * n + 2] = ToByte(inks[5]);
      job.secondLut[4 * n + 3] = ToByte(inks[3]);
    }
  }

  // ---- Figures ----
  Figures& f = job.figures;
  f.blackPointL = sep.BlackPointL();
  for (int n = 0; n < kNodeCount; ++n) {
    double total = 0;
    for (int c = 0; c < 4; ++c) total += job.lut[4 * n + c];
    if (job.params.sixDye) total += job.secondLut[4 * n + 1] + job.secondLut[4 * n + 2];
    f.maxTotalInk = std::max(f.maxTotalInk, total / 255.0 * 100);
  }
  for (int c = 0; c < 4; ++c) f.monotonicViolations += Reversals(job.lut, c);
  auto predict = [&](int R, int G, int B) {
    const auto p = Interpolate(job.lut, R, G, B);
    std::array<double, kInks> ink = {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, p[3] / 255.0, 0, 0};
    if (job.params.sixDye) {
      const auto q = Interpolate(job.secondLut, R, G, B);
      ink[4] = q[1] / 255.0;
      ink[5] = q[2] / 255.0;
    }
    return sep.Model().Predict(ink);
  };
  // Off-node grid (values between the nodes as well as on them).
  std::vector<double> inGamut, toTarget;
  constexpr int kGrid = 12;
  for (int i = 0; i < kGrid; ++i)
    for (int j = 0; j < kGrid; ++j)
      for (int k = 0; k < kGrid; ++k) {
        const int R = 255 * i / (kGrid - 1), G = 255 * j / (kGrid - 1), B = 255 * k / (kGrid - 1);
        const Lab src = SrgbLab(R, G, B);
        const Lab out = predict(R, G, B);
        toTarget.push_back(DeltaE2000(out, sep.MapToGamut(src)));
        if (sep.PrinterGamut().Inside(src, 1.0)) inGamut.push_back(DeltaE2000(out, src));
      }
  f.gridCount = static_cast<int>(toTarget.size());
  f.inGamutCount = static_cast<int>(inGamut.size());
  auto mean = [](const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return v.empty() ? 0 : s / v.size();
  };
  f.meanInGamut = mean(inGamut);
  f.p95InGamut = Percentile(inGamut, 0.95);
  f.meanToTarget = mean(toTarget);
  f.p95ToTarget = Percentile(toTarget, 0.95);
  double sumAbs = 0;
  int count = 0;
  for (int v = 0; v <= 255; v += 5) {
    const Lab out = predict(v, v, v);
    f.neutralMaxA = std::max(f.neutralMaxA, std::fabs(out.a));
    f.neutralMaxB = std::max(f.neutralMaxB, std::fabs(out.b));
    sumAbs += std::fabs(out.a) + std::fabs(out.b);
    count += 2;
  }
  f.neutralMeanAbs = sumAbs / count;
  f.printedBlackL = predict(0, 0, 0).L;
  {
    std::vector<double> nodeL(kNodeCount);
    for (int r = 0; r < kNodes; ++r)
      for (int g = 0; g < kNodes; ++g)
        for (int b = 0; b < kNodes; ++b) nodeL[Index(r, g, b)] = predict(NodeValue(r), NodeValue(g), NodeValue(b)).L;
    // The dark end: pairs of nodes up to index kDarkEnd (channel 63).
    constexpr int kDarkEnd = 4;
    constexpr double kDarkerBy = 0.05;  // L*, below the model's rounding of one ink byte
    for (int r = 0; r < kDarkEnd; ++r)
      for (int g = 0; g < kDarkEnd; ++g)
        for (int b = 0; b < kDarkEnd; ++b) {
          const double here = nodeL[Index(r, g, b)];
          for (const int up : {Index(r + 1, g, b), Index(r, g + 1, b), Index(r, g, b + 1)}) {
            f.darkerUpward += nodeL[up] < here - kDarkerBy;
            f.darkestUpward = std::max(f.darkestUpward, here - nodeL[up]);
          }
        }
  }

  // The light end as it prints: every tint j/8 of the seven ramps from white,
  // inks below kMinPrintable white.
  const LightEnd light(sep);
  double tintSum = 0;
  for (int r = kFirstNode; r <= 16; ++r)
    for (int g = kFirstNode; g <= 16; ++g)
      for (int b = kFirstNode; b <= 16; ++b) {
        if (r == 16 && g == 16 && b == 16) continue;
        const int n = 4 * Index(r, g, b);
        std::array<int, kInks> bytes = {job.lut[n], job.lut[n + 1], job.lut[n + 2], job.lut[n + 3], 0, 0};
        if (job.params.sixDye) bytes[4] = job.secondLut[n + 1], bytes[5] = job.secondLut[n + 2];
        const auto tints = light.PrintedTints(r, g, b, bytes);
        bool first = false;
        for (int i = 0; i < kInks; ++i) first |= bytes[i] / kTintSteps >= kMinPrintable;
        f.tintRampsPrinting += first;
        for (double e : tints) {
          tintSum += e;
          f.tintWorst = std::max(f.tintWorst, e);
        }
      }
  f.tintMean = tintSum / (7 * kTintSteps);
}

// Identifiers of every colour table, and those shipped without descriptor.
std::vector<int> ColorTableIds() {
  std::vector<int> ids = {201};
  auto range = [&](int a, int b) {
    for (int i = a; i <= b; ++i) ids.push_back(i);
  };
  range(210, 222);
  range(226, 229);
  ids.push_back(231);
  ids.push_back(238);
  range(240, 249);
  range(254, 265);
  range(270, 282);
  range(285, 298);
  range(300, 309);
  ids.push_back(320);
  range(330, 340);
  range(350, 366);
  return ids;
}

bool WithoutDescriptor(int id) { return id == 226 || id == 228 || id == 231; }

Bytes Descriptored(const Bytes& lut, int id, const Serving& s, const Params& p) {
  Bytes t = lut;
  if (WithoutDescriptor(id)) return t;
  const bool named = s.row >= 0;
  Append(t, Descriptor(Kind::kColorTable,
                       {named ? kRowProduct[s.row] : kNone, named ? kColumnMedia[s.column] : kNone,
                        named ? static_cast<uint16_t>(s.depth) : kNone, static_cast<uint16_t>(s.second),
                        static_cast<uint16_t>(std::lround(p.limitPercent)), static_cast<uint16_t>(id)}));
  return t;
}

template <typename Fn>
void ParallelFor(size_t count, Fn fn) {
  std::atomic<size_t> next{0};
  const unsigned n = std::max(1u, std::min(16u, std::thread::hardware_concurrency()));
  std::vector<std::thread> workers;
  for (unsigned w = 0; w < n; ++w)
    workers.emplace_back([&] {
      for (size_t i = next++; i < count; i = next++) fn(i);
    });
  for (auto& t : workers) t.join();
}

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

std::string FamilyName(const TableJob& j) {
  if (j.serving.row < 0) return "unnamed (glossy normal)";
  std::string name = std::string(ClassName(ClassOfColumn(j.serving.column))) + " " + QualityName(j.serving.depth);
  if (j.params.sixDye) name += " six-dye";
  else if (!j.params.black) name += " no-black";
  return name;
}

}  // namespace

void AddColorTables(TableSet& tables) {
  std::vector<TableJob> jobs;
  for (int id : ColorTableIds()) {
    const Serving s = ServingOf(id);
    if (s.second) continue;  // made with its pair's first table
    TableJob job;
    job.id = id;
    job.serving = s;
    job.params = ParamsOf(s);
    if (job.params.sixDye) job.secondId = id + 1;
    jobs.push_back(job);
  }
  // Tables for the same medium, quality and inks are the same table: make each
  // such set once.
  auto key = [](const TableJob& j) {
    return std::make_tuple(ClassOfColumn(j.serving.column), j.serving.depth, j.params.black, j.params.sixDye);
  };
  std::vector<size_t> unique, source(jobs.size());
  for (size_t i = 0; i < jobs.size(); ++i) {
    source[i] = i;
    for (size_t u : unique)
      if (key(jobs[u]) == key(jobs[i])) source[i] = u;
    if (source[i] == i) unique.push_back(i);
  }
  ParallelFor(unique.size(), [&](size_t i) { MakeTable(jobs[unique[i]]); });
  for (size_t i = 0; i < jobs.size(); ++i)
    if (source[i] != i) {
      jobs[i].lut = jobs[source[i]].lut;
      jobs[i].secondLut = jobs[source[i]].secondLut;
      jobs[i].figures = jobs[source[i]].figures;
    }

  Report& report = GlobalReport();
  report.lines.push_back("colour tables: id family | dE00 in-gamut mean p95 (n) | dE00 to mapped target mean p95 | "
                         "neutral max|a*| max|b*| | max ink % | monotonic violations | black point L* | "
                         "tints from white dE00 mean worst, ramps whose 1 % tint prints | dark-end node pairs darker upward, "
                         "worst L* | "
                         "RGB 0 prints L*");
  for (const TableJob& j : jobs) {
    tables[j.id] = Descriptored(j.lut, j.id, j.serving, j.params);
    Serving second = j.serving;
    second.second = true;
    if (j.secondId) tables[j.secondId] = Descriptored(j.secondLut, j.secondId, second, j.params);
    const Figures& f = j.figures;
    report.lines.push_back(Format(
        "colour %d%s %s | %.2f %.2f (%d/%d) | %.2f %.2f | %.2f %.2f | %.0f | %d | %.1f | %.2f %.2f %d/7 | %d %.2f | %.1f",
        j.id,
        j.secondId ? Format("+%d", j.secondId).c_str() : "", FamilyName(j).c_str(), f.meanInGamut, f.p95InGamut,
        f.inGamutCount, f.gridCount, f.meanToTarget, f.p95ToTarget, f.neutralMaxA, f.neutralMaxB, f.maxTotalInk,
        f.monotonicViolations, f.blackPointL, f.tintMean, f.tintWorst, f.tintRampsPrinting, f.darkerUpward,
        f.darkestUpward, f.printedBlackL));
  }
}

// ---- Gray black curves ---------------------------------------------------------------
// Curve n (table 650 + n) is the black amount for an inverted gray value v: the
// black coverage whose printed lightness (black alone, on the medium of the
// first selection record that names the curve) equals the sRGB gray 255 - v,
// after the same lightness compression onto the black point as the colour
// tables, except that the black point is reached at the gray of the first
// node (sRGB 15), not at 0: a gray value of 0 or 1 still takes one eighth of
// that node, so a black-only print of RGB 0 is full black only when the curve
// gives full black from v = 240 on, and the printer's black is darker than
// anything sRGB 15 asks for.  Curve 0 is the identity.
void AddGrayCurves(TableSet& tables) {
  Report& report = GlobalReport();
  for (int n = 0; n <= 15; ++n) {
    Bytes t(256);
    if (n == 0) {
      for (int v = 0; v < 256; ++v) t[v] = static_cast<uint8_t>(v);
      Append(t, Descriptor(Kind::kGrayCurve, {0, kNone, kNone, kNone}));
      tables[650] = t;
      continue;
    }
    Serving s;
    bool found = false;
    for (int row = 0; row < kRows && !found; ++row)
      for (int depth = 0; depth < kDepths && !found; ++depth)
        for (int column = 0; column < kColumns && !found; ++column) {
          const SelectionRecord& r = Selection(row, depth, column);
          if (r.bytes[0] != 0 && r.bytes[1] == n) {
            s = {row, depth, column, false, true};
            found = true;
          }
        }
    if (!found) s = {6, 1, 2, false, true};
    const MediaClass mc = ClassOfColumn(s.column);
    const ProfilePrinter printer(mc);
    auto lightness = [&](double k) { return printer.Predict({k, 0, 0, 0, 0, 0}).L; };
    const double blackL = lightness(1.0);
    const double knee = blackL + kLightKneeGap;
    const double floor = SrgbLab(NodeValue(1), NodeValue(1), NodeValue(1)).L;
    double worst = 0;
    for (int v = 0; v < 256; ++v) {
      const double L = SrgbLab(255 - v, 255 - v, 255 - v).L;
      const double target = CompressLightness(L, blackL, knee, floor);
      double lo = 0, hi = 1;
      for (int i = 0; i < 50; ++i) {
        const double mid = 0.5 * (lo + hi);
        (lightness(mid) > target ? lo : hi) = mid;
      }
      t[v] = ToByte(0.5 * (lo + hi));
      worst = std::max(worst, std::fabs(lightness(t[v] / 255.0) - target));
    }
    Append(t, Descriptor(Kind::kGrayCurve, {static_cast<uint16_t>(n), kRowProduct[s.row], kColumnMedia[s.column],
                                            static_cast<uint16_t>(s.depth)}));
    tables[650 + n] = t;
    report.lines.push_back(Format("gray curve %d: row %d %s %s, black point L* %.1f, worst L* error after rounding %.2f",
                                  650 + n, s.row, ClassName(mc), QualityName(s.depth), blackL, worst));
  }
}

}  // namespace tablegen
