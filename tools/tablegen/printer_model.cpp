/*
 * Turns ink coverages into Lab through analytic spectra, and carries the colour arithmetic around
 * that. The constructor does what depends on the medium alone: it samples paper and inks per band,
 * keeps their square roots and integrates bare paper into the white. Predict then multiplies and
 * sums per band and divides by that white, so zero coverage comes out at L 100 with a and b about
 * 0. The conversions and the colour difference are free functions that keep no state between
 * calls.
 */
#include "printer_model.h"

#include <cmath>

namespace tablegen {
namespace {

constexpr double kFirstBand = 400, kBandStep = 10;

// A Gaussian lobe with different widths below and above its centre.
double Lobe(double x, double mu, double below, double above) {
  // At x == mu either width gives t = 0, so the two halves meet at 1 without a step.
  const double t = (x - mu) / (x < mu ? below : above);
  return std::exp(-0.5 * t * t);
}

// CIE 1931 2-degree colour matching functions, multi-lobe analytic fit
// (Wyman, Sloan and Shirley, 2013).
void Observer(double l, double& x, double& y, double& z) {
  x = 1.056 * Lobe(l, 599.8, 37.9, 31.0) + 0.362 * Lobe(l, 442.0, 16.0, 26.7) - 0.065 * Lobe(l, 501.1, 20.4, 26.2);
  y = 0.821 * Lobe(l, 568.8, 46.9, 40.5) + 0.286 * Lobe(l, 530.9, 16.3, 31.1);
  z = 1.217 * Lobe(l, 437.0, 11.8, 36.0) + 0.681 * Lobe(l, 459.0, 26.0, 13.8);
}

// Optical density of each ink at full coverage on a strong medium.  The
// colour dyes have the unwanted side absorptions of real dyes (cyan in the
// green and blue, magenta in the blue); the light inks are their dark inks
// diluted to three tenths.
constexpr double kLightDilution = 0.3;
double InkDensity(int ink, double l) {
  switch (ink) {
    case 0: return 1.85 + 0.10 * Lobe(l, 400, 60, 60);
    case 1:
    case 4: {
      const double d = 1.85 * Lobe(l, 625, 48, 75) + 0.10 * Lobe(l, 470, 45, 45);
      return ink == 1 ? d : kLightDilution * d;
    }
    case 2:
    case 5: {
      const double d = 1.70 * Lobe(l, 540, 38, 30) + 0.34 * Lobe(l, 435, 35, 35) + 0.04;
      return ink == 2 ? d : kLightDilution * d;
    }
    default: return 1.35 * Lobe(l, 440, 60, 33) + 0.04 * Lobe(l, 530, 30, 30);
  }
}

struct Xyz {
  double x, y, z;
};

// The cube root and the straight line meet at t = 216/24389: there k * t is 8, and (8 + 16) / 116
// = 6/29 is also the cube root.
double LabF(double t) {
  constexpr double e = 216.0 / 24389.0, k = 24389.0 / 27.0;
  return t > e ? std::cbrt(t) : (k * t + 16) / 116;
}

Lab XyzToLab(const Xyz& c, const double* white) {
  const double fx = LabF(c.x / white[0]), fy = LabF(c.y / white[1]), fz = LabF(c.z / white[2]);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

struct ObserverTable {
  double x[kBands], y[kBands], z[kBands];
  ObserverTable() {
    double sum = 0;
    for (int b = 0; b < kBands; ++b) {
      Observer(kFirstBand + kBandStep * b, x[b], y[b], z[b]);
      sum += y[b];
    }
    // Dividing by the sum of y gives a perfect reflector Y = 1; x and z take the same divisor to
    // keep their ratios. The sum must be complete first, hence the second loop.
    for (int b = 0; b < kBands; ++b) x[b] /= sum, y[b] /= sum, z[b] /= sum;
  }
};
const ObserverTable& Cmf() {
  static const ObserverTable t;
  return t;
}

}  // namespace

Printer::Printer(const MediaModel& media, double inkStrength) : surface_(media.surface), dotGain_(media.dotGain) {
  double paper[kBands];
  for (int b = 0; b < kBands; ++b) {
    const double l = kFirstBand + kBandStep * b;
    paper[b] = media.paper + media.brightener * Lobe(l, 445, 18, 28);
    sqrtPaper_[b] = std::sqrt(paper[b]);
    // Both strengths scale the density, so they act in the exponent: 0.62 * 0.92 turns a density
    // of 1.85 into about 1.06, a transmittance near 0.09.
    for (int i = 0; i < kInks; ++i)
      sqrtTrans_[i][b] = std::sqrt(std::pow(10.0, -media.strength * inkStrength * InkDensity(i, l)));
  }
  const ObserverTable& o = Cmf();
  // The white includes the surface reflection exactly as Predict adds it. If the two formulas
  // diverge, unprinted paper no longer lands on L 100.
  white_[0] = white_[1] = white_[2] = 0;
  for (int b = 0; b < kBands; ++b) {
    const double r = surface_ + (1 - surface_) * paper[b];
    white_[0] += r * o.x[b];
    white_[1] += r * o.y[b];
    white_[2] += r * o.z[b];
  }
}

Lab Printer::Predict(const std::array<double, kInks>& ink) const {
  double area[kInks];
  for (int i = 0; i < kInks; ++i) {
    const double a = ink[i] < 0 ? 0 : ink[i] > 1 ? 1 : ink[i];
    // The gain is a parabola, zero at both ends and dotGain_ in the middle: with 0.20, a coverage
    // of 0.5 prints as 0.70. Above 0.25 it would pass 1 shortly before full coverage.
    area[i] = a + dotGain_ * 4 * a * (1 - a);
  }
  const ObserverTable& o = Cmf();
  Xyz c{0, 0, 0};
  for (int b = 0; b < kBands; ++b) {
    // The product runs in square roots of reflectance and is squared only after the last ink. An
    // ink without area would contribute a factor of 1, so skipping it changes nothing.
    double q = sqrtPaper_[b];
    for (int i = 0; i < kInks; ++i)
      if (area[i] > 0) q *= 1 - area[i] + area[i] * sqrtTrans_[i][b];
    const double r = surface_ + (1 - surface_) * q * q;
    c.x += r * o.x[b];
    c.y += r * o.y[b];
    c.z += r * o.z[b];
  }
  return XyzToLab(c, white_);
}

MediaClass ClassOfColumn(int column) {
  switch (column) {
    case 0: return MediaClass::kPlain;
    case 1: return MediaClass::kCoated;
    case 2: return MediaClass::kGlossy;
    case 3:
    case 4:
    case 5: return MediaClass::kPhoto;
    default: return MediaClass::kFilm;
  }
}

// The values fill paper, brightener, surface, strength and dotGain in that order. The column
// matters for photo media only, where one other than 3 or 4 gets the third set.
MediaModel MediaOf(MediaClass c, int column) {
  switch (c) {
    case MediaClass::kPlain: return {0.85, 0.06, 0.035, 0.62, 0.20};
    case MediaClass::kCoated: return {0.88, 0.04, 0.020, 0.80, 0.16};
    case MediaClass::kGlossy: return {0.90, 0.05, 0.006, 1.00, 0.13};
    case MediaClass::kPhoto:
      // Three photo media columns, slightly different surfaces.
      if (column == 3) return {0.90, 0.04, 0.008, 0.95, 0.14};
      if (column == 4) return {0.89, 0.03, 0.010, 0.90, 0.15};
      return {0.91, 0.05, 0.007, 1.00, 0.12};
    default: return {0.92, 0.00, 0.012, 0.85, 0.10};
  }
}

// A row outside the table, negative ones included, prints at full strength 1.0.
double RowInkStrength(int row) {
  constexpr double kStrength[] = {0.92, 0.92, 1.0, 0.96, 0.96, 0.96, 1.0, 1.0, 1.0, 1.0, 1.0};
  return row >= 0 && row < int(sizeof kStrength / sizeof kStrength[0]) ? kStrength[row] : 1.0;
}

void LabToSrgb(const Lab& lab, double rgb[3]) {
  static const double white[3] = {0.95047, 1.0, 1.08883};
  const double fy = (lab.L + 16) / 116, fx = fy + lab.a / 500, fz = fy - lab.b / 200;
  // Undoes LabF: the switch sits at 6/29, the value LabF has at its own threshold, and the line's
  // slope makes both branches agree there.
  auto inverse = [](double f) { return f > 6.0 / 29 ? f * f * f : 3 * (6.0 / 29) * (6.0 / 29) * (f - 4.0 / 29); };
  const double X = white[0] * inverse(fx), Y = white[1] * inverse(fy), Z = white[2] * inverse(fz);
  const double linear[3] = {3.2404542 * X - 1.5371385 * Y - 0.4985314 * Z, -0.9692660 * X + 1.8760108 * Y + 0.0415560 * Z,
                            0.0556434 * X - 0.2040259 * Y + 1.0572252 * Z};
  for (int i = 0; i < 3; ++i) {
    // Each channel is clipped by itself in linear light, so a colour outside the gamut can change
    // hue as well as chroma.
    const double v = linear[i] < 0 ? 0 : linear[i] > 1 ? 1 : linear[i];
    rgb[i] = 255 * (v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055);
  }
}

Lab SrgbToLab(double r, double g, double b) {
  auto lin = [](double v) {
    v /= 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  const double R = lin(r), G = lin(g), B = lin(b);
  // Each matrix row adds up to the matching white component, so 255, 255, 255 gives L 100 with a
  // and b about 0. LabToSrgb must keep the same white for a round trip to hold.
  const Xyz c{0.4124564 * R + 0.3575761 * G + 0.1804375 * B, 0.2126729 * R + 0.7151522 * G + 0.0721750 * B,
              0.0193339 * R + 0.1191920 * G + 0.9503041 * B};
  static const double white[3] = {0.95047, 1.0, 1.08883};
  return XyzToLab(c, white);
}

double Chroma(const Lab& c) { return std::hypot(c.a, c.b); }

double Hue(const Lab& c) {
  double h = std::atan2(c.b, c.a) * 180 / M_PI;
  return h < 0 ? h + 360 : h;
}

double DeltaE2000(const Lab& x, const Lab& y) {
  const double deg = M_PI / 180;
  const double c1 = Chroma(x), c2 = Chroma(y), cm = (c1 + c2) / 2;
  const double cm7 = std::pow(cm, 7);
  // Stretches a by up to 1.5 near the gray axis; the factor falls towards 1 as the mean chroma
  // grows past 25.
  const double g = 0.5 * (1 - std::sqrt(cm7 / (cm7 + std::pow(25.0, 7))));
  const double a1 = (1 + g) * x.a, a2 = (1 + g) * y.a;
  const double c1p = std::hypot(a1, x.b), c2p = std::hypot(a2, y.b);
  auto hue = [](double b, double a) {
    if (a == 0 && b == 0) return 0.0;
    double h = std::atan2(b, a) * 180 / M_PI;
    return h < 0 ? h + 360 : h;
  };
  const double h1 = hue(x.b, a1), h2 = hue(y.b, a2);
  const double dL = y.L - x.L, dC = c2p - c1p;
  double dh = 0;
  if (c1p * c2p != 0) {
    dh = h2 - h1;
    // Takes the short way round the circle: from 350 to 10 degrees the raw -340 becomes 20.
    if (dh > 180) dh -= 360;
    if (dh < -180) dh += 360;
  }
  const double dH = 2 * std::sqrt(c1p * c2p) * std::sin(dh / 2 * deg);
  const double Lm = (x.L + y.L) / 2, Cm = (c1p + c2p) / 2;
  double hm = h1 + h2;
  // The mean hue must lie on the short arc too: 350 and 10 sum to 360, drop to 0 and give 0, not
  // 180. If one colour is gray its hue is 0, so the sum is already the other's hue and is not
  // halved.
  if (c1p * c2p != 0) {
    if (std::fabs(h1 - h2) > 180) hm += hm < 360 ? 360 : -360;
    hm /= 2;
  }
  const double t = 1 - 0.17 * std::cos((hm - 30) * deg) + 0.24 * std::cos(2 * hm * deg) +
                   0.32 * std::cos((3 * hm + 6) * deg) - 0.20 * std::cos((4 * hm - 63) * deg);
  const double sl = 1 + 0.015 * (Lm - 50) * (Lm - 50) / std::sqrt(20 + (Lm - 50) * (Lm - 50));
  const double sc = 1 + 0.045 * Cm, sh = 1 + 0.015 * Cm * t;
  const double cm7p = std::pow(Cm, 7);
  // Couples chroma and hue differences around hue 275, in the blues. The product c * h below needs
  // their signs, which is why dC and dH stay signed.
  const double rt = -2 * std::sqrt(cm7p / (cm7p + std::pow(25.0, 7))) *
                    std::sin(60 * std::exp(-((hm - 275) / 25) * ((hm - 275) / 25)) * deg);
  const double l = dL / sl, c = dC / sc, h = dH / sh;
  return std::sqrt(l * l + c * c + h * h + rt * c * h);
}

}  // namespace tablegen
