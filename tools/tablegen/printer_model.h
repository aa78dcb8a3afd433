// A colorimetric model of the printer, used to make the colour tables and the
// gray black curves.
//
// Inks are transparent dyes on a diffusely reflecting paper.  Each ink has an
// optical density spectrum at full coverage; a coverage a prints, after dot
// gain, an effective area a'; light travels through the ink twice, and the
// halftone mixes in the Yule-Nielsen way (n = 2), so that with dyes that
// multiply each other's transmittance the spectral Neugebauer sum factorises:
//
//   sqrt(R_body(l)) = sqrt(P(l)) * prod_i (1 - a'_i + a'_i * sqrt(T_i(l)))
//   R(l) = s + (1 - s) * R_body(l)
//
// with P the paper reflectance, T_i = 10^-(k D_i) the ink's two-way
// transmittance (k the ink strength the media allows), and s the surface
// reflection that limits the darkest black.  Spectra are integrated with the
// CIE 1931 observer (an analytic fit of its colour matching functions) under an
// equal-energy illuminant, and Lab is taken relative to the paper's own white
// (media-relative colorimetry), the way an sRGB colour is taken relative to
// its white.
#pragma once

#include <array>

namespace tablegen {

constexpr int kBands = 31;  // 400..700 nm in 10 nm steps
constexpr int kInks = 6;    // K, C, M, Y, light C, light M

struct Lab {
  double L = 0, a = 0, b = 0;
};

struct MediaModel {
  double paper = 0.88;        // paper reflectance (flat part)
  double brightener = 0.0;    // optical brightener: extra blue reflectance
  double surface = 0.01;      // surface reflection
  double strength = 1.0;      // ink strength (absorption that stays at the surface)
  double dotGain = 0.12;      // effective-area gain at 50 % coverage
};

class Printer {
 public:
  Printer(const MediaModel& media, double inkStrength);
  // Coverages 0..1 in the order K, C, M, Y, light C, light M.
  Lab Predict(const std::array<double, kInks>& ink) const;

 private:
  std::array<double, kBands> sqrtPaper_;
  std::array<std::array<double, kBands>, kInks> sqrtTrans_;
  double surface_, dotGain_;
  double white_[3];
};

// The media a selection-table column prints on, and the strength of a
// product row's inks (older products print weaker dyes).
enum class MediaClass { kPlain, kCoated, kGlossy, kPhoto, kFilm };
MediaClass ClassOfColumn(int column);
MediaModel MediaOf(MediaClass c, int column);
double RowInkStrength(int row);

// sRGB (0..255 per channel) to Lab relative to the sRGB white, and back
// (clipped to 0..255).
Lab SrgbToLab(double r, double g, double b);
void LabToSrgb(const Lab& lab, double rgb[3]);
double DeltaE2000(const Lab& x, const Lab& y);
double Chroma(const Lab& c);
double Hue(const Lab& c);  // degrees 0..360

}  // namespace tablegen
