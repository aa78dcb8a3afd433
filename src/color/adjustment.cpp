// Colour adjustment of the table nodes: tone, then saturation in the
// hue-saturation-intensity model, then the white point through L*a*b*.
// Double precision throughout, with the constants of the original colour
// work (angles through 57.3, "divided by three" as the double nearest 1/3).
#include "color/adjustment.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace tarvisk {

namespace {

constexpr double kThird = 1.0 / 3.0;  // 0.3333333333333333
constexpr double kDegrees = 57.3;
constexpr double kSourceWhiteX = 0.9504;
constexpr double kSourceWhiteZ = 1.0889;

// ---- Curve tables ----------------------------------------------------------
// Every table maps 0 to 0 and 255 to 255 and never decreases (checked below).

constexpr CurveTable MakeIdentity() {
  CurveTable t{};
  for (int i = 0; i < 256; ++i) t[i] = i;
  return t;
}

// Saturation curves, d = 255 - i; the halves and quarters are exact, so the
// floors, ceilings and round-half-up of the rules are integer divisions:
//   -2: max(floor(0.5 i), 255 - floor(2.5 d))
//   -1: max(floor(0.75 i), 255 - round(1.75 d))
//   +1: min(floor(1.75 i), 255 - ceil(0.75 d))
//   +2: min(floor(2.5 i), 255 - ceil(0.5 d))
constexpr CurveTable MakeSaturation(int setting) {
  CurveTable t{};
  for (int i = 0; i < 256; ++i) {
    const int d = 255 - i;
    switch (setting) {
      case -2:
        t[i] = std::max(i / 2, 255 - (5 * d) / 2);
        break;
      case -1:
        t[i] = std::max((3 * i) / 4, 255 - (7 * d + 2) / 4);
        break;
      case 1:
        t[i] = std::min((7 * i) / 4, 255 - (3 * d + 3) / 4);
        break;
      case 2:
        t[i] = std::min((5 * i) / 2, 255 - (d + 1) / 2);
        break;
      default:
        t[i] = i;
        break;
    }
  }
  return t;
}

// Tone curves: t(0) = 0 and t(i) = t(i - 1) + d(i), the steps d(1)..d(255)
// given as digits in groups of fifteen.
constexpr std::string_view kToneSteps[4] = {
    // tone -2
    "010101010101010 110101011010110 110101101101101 101101101110111 011101110111011 110111101111101 "
    "111111011111111 011111111111111 111111111111111 111111111111111 211111111211111 112111112111121 "
    "111211121112111 211121112112112 112112112112121 121121211212121 121212121212122",
    // tone -1
    "011101110111011 110111011110111 110111101111101 111101111110111 111101111111011 111111101111111 "
    "111111011111111 111111111111111 111111111111111 111111111111111 111111111211111 111111112111111 "
    "111211111112111 111121111112111 112111112111121 111121111211121 111211121112112",
    // tone +1
    "432122121211211 121112111111211 111111211111111 111111111111111 111111111111111 111111111111111 "
    "111111110111111 111111111101111 111111111101111 111111101111111 111101111111111 011111111101111 "
    "111110111111110 111111111011111 111011111110111 111110111111101 111111011111111",
    // tone +2
    "843232222212212 121212112111211 121111211111112 111111111111111 111111111111111 111111111110111 "
    "111111110111111 110111111101111 111011111101111 101111101111101 111101111011111 011110111101111 "
    "011110111101110 111101111011101 111011101110111 101110111011101 110111011101111",
};

constexpr CurveTable MakeTone(std::string_view steps) {
  CurveTable t{};
  int i = 0;
  t[0] = 0;
  for (char c : steps) {
    if (c == ' ') continue;
    ++i;
    if (i > 255) break;
    t[i] = t[i - 1] + (c - '0');
  }
  return t;
}

constexpr int CountSteps(std::string_view steps) {
  int n = 0;
  for (char c : steps) n += c != ' ';
  return n;
}

constexpr bool IsCurve(const CurveTable& t) {
  if (t[0] != 0 || t[255] != 255) return false;
  for (int i = 1; i < 256; ++i)
    if (t[i] < t[i - 1]) return false;
  return true;
}

constexpr CurveTable kIdentity = MakeIdentity();
constexpr CurveTable kSaturation[4] = {MakeSaturation(-2), MakeSaturation(-1), MakeSaturation(1), MakeSaturation(2)};
constexpr CurveTable kTone[4] = {MakeTone(kToneSteps[0]), MakeTone(kToneSteps[1]), MakeTone(kToneSteps[2]),
                                 MakeTone(kToneSteps[3])};

static_assert(CountSteps(kToneSteps[0]) == 255 && CountSteps(kToneSteps[1]) == 255 &&
              CountSteps(kToneSteps[2]) == 255 && CountSteps(kToneSteps[3]) == 255);
static_assert(IsCurve(kIdentity));
static_assert(IsCurve(kSaturation[0]) && IsCurve(kSaturation[1]) && IsCurve(kSaturation[2]) && IsCurve(kSaturation[3]));
static_assert(IsCurve(kTone[0]) && IsCurve(kTone[1]) && IsCurve(kTone[2]) && IsCurve(kTone[3]));
static_assert(kTone[0][128] == 96 && kTone[3][128] == 154);
static_assert(kSaturation[3][128] == 191 && kSaturation[0][128] == 64);

// Table index of a setting -2, -1, 1, 2; -1 for 0 and out-of-range settings.
constexpr int CurveIndex(int32_t setting) {
  switch (setting) {
    case -2:
      return 0;
    case -1:
      return 1;
    case 1:
      return 2;
    case 2:
      return 3;
    default:
      return -1;
  }
}

// Target whites by colour temperature -2..2.
struct White {
  double x, z;
};
constexpr White kWhites[5] = {
    {0.9685, 1.3123}, {0.9495, 1.2261}, {kSourceWhiteX, kSourceWhiteZ}, {0.9568, 0.9217}, {0.9643, 0.8251}};

int32_t Clamp255(int32_t v) { return v > 255 ? 255 : (v < 0 ? 0 : v); }

// The white-point step's final conversion: clamp, else truncate toward zero.
int32_t ClampTruncate(double v) {
  if (v > 255) return 255;
  if (v < 0) return 0;
  return static_cast<int32_t>(v);
}

double CubeRoot(double v) { return std::pow(v, kThird); }

}  // namespace

namespace curves {
const CurveTable& Identity() { return kIdentity; }
const CurveTable& Saturation(int32_t setting) {
  const int i = CurveIndex(setting);
  return i < 0 ? kIdentity : kSaturation[i];
}
const CurveTable& Tone(int32_t setting) {
  const int i = CurveIndex(setting);
  return i < 0 ? kIdentity : kTone[i];
}
}  // namespace curves

ColorAdjustment::ColorAdjustment()
    : saturationCurve(kIdentity.data()),
      channelCurve(kIdentity.data()),
      saturationSetting(0),
      toneSetting(0),
      whiteX(kSourceWhiteX),
      whiteZ(kSourceWhiteZ) {}

void ColorAdjustment::SetupAdjustment(int32_t colorTemperature, int32_t tone, int32_t saturation) {
  toneSetting = tone;
  saturationSetting = saturation;
  if (colorTemperature >= -2 && colorTemperature <= 2) {
    whiteX = kWhites[colorTemperature + 2].x;
    whiteZ = kWhites[colorTemperature + 2].z;
  }
  saturationCurve = curves::Saturation(saturation).data();
  channelCurve = curves::Tone(tone).data();
}

void ColorAdjustment::ApplyAdjustment(uint8_t& r8, uint8_t& g8, uint8_t& b8) const {
  // Pure primaries, black and white (any channel at 0 or 255) pass through.
  if (r8 == 0 || r8 == 255 || g8 == 0 || g8 == 255 || b8 == 0 || b8 == 255) return;
  int32_t R = r8, G = g8, B = b8;

  if (toneSetting != 0) {
    R = channelCurve[R];
    G = channelCurve[G];
    B = channelCurve[B];
  }

  if (saturationSetting != 0) {
    const int32_t sum = R + G + B;
    const double intensity = sum * kThird;
    const double S = 1.0 - std::min({R, G, B}) / intensity;
    const double num = (2 * R - G - B) * 0.5;
    const int32_t radicand = (R - G) * (R - G) + (R - B) * (G - B);
    const double den = std::sqrt(static_cast<double>(radicand));
    double H = den == 0 ? 0.0 : std::acos(num / den) * kDegrees;
    if (B > G) H = 360.0 - H;
    const int index = std::clamp(static_cast<int>(std::floor(S * 255 + 0.5)), 0, 255);
    const double s = saturationCurve[index] / 255.0;
    auto k = [s](double h) { return (1.0 + s * std::cos(h / kDegrees) / std::cos((60.0 - h) / kDegrees)) * kThird; };
    double r, g, b;
    if (H <= 120) {
      b = (1.0 - s) * kThird;
      r = k(H);
      g = 1.0 - (b + r);
    } else if (H <= 240) {
      r = (1.0 - s) * kThird;
      g = k(H - 120);
      b = 1.0 - (r + g);
    } else {
      g = (1.0 - s) * kThird;
      b = k(H - 240);
      r = 1.0 - (g + b);
    }
    R = Clamp255(static_cast<int32_t>(std::trunc(sum * r + 0.5)));
    G = Clamp255(static_cast<int32_t>(std::trunc(sum * g + 0.5)));
    B = Clamp255(static_cast<int32_t>(std::trunc(sum * b + 0.5)));
  }

  if (whiteX != kSourceWhiteX) {
    // On the 0..255 channel values as they stand (not normalised).
    const double X = 0.4306 * R + 0.3415 * G + 0.1784 * B;
    const double Y = 0.222 * R + 0.7067 * G + 0.0713 * B;
    const double Z = 0.0202 * R + 0.1295 * G + 0.9394 * B;
    // Forward to L*a*b* against the source white.
    const double cbrtY = CubeRoot(Y);
    const double a = (CubeRoot(X / kSourceWhiteX) - cbrtY) * 500;
    const double bb = (cbrtY - CubeRoot(Z / kSourceWhiteZ)) * 200;
    const double fY = Y > 0.008856 ? cbrtY : 7.787 * Y + 0.13793103448275862;
    // Back against the target white; Y stays.
    const double fx = a / 500 + fY;
    const double fz = fY - bb / 200;
    auto inverse = [](double f) {
      return f > 0.2068927064827586 ? f * f * f : (f - 0.13793103448275862) * 0.1284191601386927;
    };
    const double X2 = inverse(fx) * whiteX;
    const double Z2 = inverse(fz) * whiteZ;
    R = ClampTruncate(3.0627 * X2 - 1.3928 * Y - 0.4759 * Z2);
    G = ClampTruncate(-0.9689 * X2 + 1.8756 * Y + 0.0417 * Z2);
    B = ClampTruncate(0.0585 * X2 - 0.2286 * Y + 1.069 * Z2);
  }

  r8 = static_cast<uint8_t>(R);
  g8 = static_cast<uint8_t>(G);
  b8 = static_cast<uint8_t>(B);
}

}  // namespace tarvisk
