/*
 * Answers colour queries through lcms2 and an embedded printer profile. Six coverages are folded
 * into four inks by Cmyk and leave through one of two transforms made in the constructor, as Lab
 * or as sRGB bytes, so both answers describe the same print. Two further transforms between sRGB
 * and Lab are built on first use and shared by the whole process. A failed set-up ends the
 * program, so a constructed object holds both its transforms.
 */
#include "printer_profile.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tablegen {
namespace {

// Transforms are shared between threads: no cache (the cache is the one
// thing a transform changes when it runs).
constexpr cmsUInt32Number kFlags = cmsFLAGS_NOCACHE;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "printer profile: %s\n", what.c_str());
  std::exit(3);
}

struct SrgbTransforms {
  cmsHTRANSFORM toLab, fromLab;
  SrgbTransforms() {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    toLab = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, kFlags);
    fromLab = cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, kFlags);
    // A finished transform no longer needs its profiles, so they are closed at once, before the
    // check, whether or not creation succeeded.
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);
    if (!toLab || !fromLab) Fail("lcms2 cannot make the sRGB transforms");
  }
};
// The local static is built once even if several threads arrive together, and its transforms live
// until the process ends.
const SrgbTransforms& Srgb() {
  static const SrgbTransforms t;
  return t;
}

}  // namespace

const char* ProfileFamily(MediaClass c) {
  switch (c) {
    case MediaClass::kPlain: return "plain";
    case MediaClass::kCoated: return "coated";
    case MediaClass::kGlossy: return "glossy";
    case MediaClass::kPhoto: return "photo";
    default: return "film";
  }
}

ProfilePrinter::ProfilePrinter(MediaClass c) : family_(ProfileFamily(c)) {
  const ProfileBytes bytes = EmbeddedProfile(family_);
  if (!bytes.data) Fail("no profile for " + family_ + " (data/profiles/" + family_ + ".icc)");
  cmsHPROFILE printer = cmsOpenProfileFromMem(bytes.data, static_cast<cmsUInt32Number>(bytes.size));
  if (!printer) Fail("lcms2 cannot read data/profiles/" + family_ + ".icc");
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  // The two transforms differ only in destination; source and intent must stay alike for Predict
  // and ToSrgb to agree.
  toLab_ = cmsCreateTransform(printer, TYPE_CMYK_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, kFlags);
  toSrgb_ = cmsCreateTransform(printer, TYPE_CMYK_DBL, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, kFlags);
  cmsCloseProfile(printer);
  cmsCloseProfile(lab);
  cmsCloseProfile(srgb);
  if (!toLab_ || !toSrgb_) Fail("lcms2 cannot make the transforms of data/profiles/" + family_ + ".icc");
}

// Copying is deleted in the class, so each handle has one owner and is released once.
ProfilePrinter::~ProfilePrinter() {
  if (toLab_) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(toLab_));
  if (toSrgb_) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(toSrgb_));
}

// lcms2's CMYK in doubles runs 0..100 per ink.
std::array<double, 4> ProfilePrinter::Cmyk(const std::array<double, kInks>& ink) const {
  auto clamp = [](double v) { return std::clamp(v, 0.0, 1.0); };
  const double c = clamp(ink[1]), m = clamp(ink[2]);
  // The light ink acts only on the area the dark ink leaves: dark 0.5 with light 1 gives 0.5 + 0.5
  // * 0.3 = 0.65, and the result cannot pass 1.
  const double cEff = c + (1 - c) * kLightInkShare * clamp(ink[4]);
  const double mEff = m + (1 - m) * kLightInkShare * clamp(ink[5]);
  // The order changes here: black comes first in the input but last in lcms2's CMYK.
  return {100 * cEff, 100 * mEff, 100 * clamp(ink[3]), 100 * clamp(ink[0])};
}

Lab ProfilePrinter::Predict(const std::array<double, kInks>& ink) const {
  const auto in = Cmyk(ink);
  double out[3];
  cmsDoTransform(static_cast<cmsHTRANSFORM>(toLab_), in.data(), out, 1);
  return {out[0], out[1], out[2]};
}

void ProfilePrinter::ToSrgb(const std::array<double, kInks>& ink, uint8_t rgb[3]) const {
  const auto in = Cmyk(ink);
  cmsDoTransform(static_cast<cmsHTRANSFORM>(toSrgb_), in.data(), rgb, 1);
}

Lab SrgbLab(double r, double g, double b) {
  // lcms2 takes RGB in doubles as 0..1, unlike its CMYK, hence the division.
  const double in[3] = {r / 255.0, g / 255.0, b / 255.0};
  double out[3];
  cmsDoTransform(Srgb().toLab, in, out, 1);
  return {out[0], out[1], out[2]};
}

void LabSrgb(const Lab& lab, double rgb[3]) {
  const double in[3] = {lab.L, lab.a, lab.b};
  double out[3];
  cmsDoTransform(Srgb().fromLab, in, out, 1);
  // A Lab colour outside sRGB can come back beyond 0..1 in doubles, so it is clipped before
  // scaling; the result is not rounded.
  for (int i = 0; i < 3; ++i) rgb[i] = 255 * std::clamp(out[i], 0.0, 1.0);
}

}  // namespace tablegen
