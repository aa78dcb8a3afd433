// The printer as measured: a printer profile per media family (data/profiles,
// built from measured printing conditions by make_profiles.sh) read through
// lcms2.  The colour tables are made for it, and the preview shows a print
// through it, so both aim at one and the same printer.
//
// Colours are Lab relative to the paper's white (media-relative colorimetry,
// D50), the way lcms2 takes an sRGB colour relative to its white.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "printer_model.h"

namespace tablegen {

// The family whose profile a media class prints through, and its profile's
// bytes (embedded at build time).
const char* ProfileFamily(MediaClass c);
struct ProfileBytes {
  const uint8_t* data = nullptr;
  size_t size = 0;
};
ProfileBytes EmbeddedProfile(const std::string& family);

class ProfilePrinter {
 public:
  explicit ProfilePrinter(MediaClass c);
  ~ProfilePrinter();
  ProfilePrinter(const ProfilePrinter&) = delete;
  ProfilePrinter& operator=(const ProfilePrinter&) = delete;

  // Coverages 0..1 in the order K, C, M, Y, light C, light M.  The profile
  // knows four inks: a light ink counts as a share of its dark ink's
  // coverage (kLightInkShare of the area it has left).
  Lab Predict(const std::array<double, kInks>& ink) const;
  // The same colour as sRGB (0..255, relative colorimetric, clipped).
  void ToSrgb(const std::array<double, kInks>& ink, uint8_t rgb[3]) const;
  const std::string& Family() const { return family_; }

  static constexpr double kLightInkShare = 0.3;

 private:
  std::array<double, 4> Cmyk(const std::array<double, kInks>& ink) const;
  std::string family_;
  void* toLab_ = nullptr;
  void* toSrgb_ = nullptr;
};

// sRGB (0..255 per channel) to Lab relative to the sRGB white, through lcms2
// (D50, Bradford-adapted), and back (clipped to 0..255).
Lab SrgbLab(double r, double g, double b);
void LabSrgb(const Lab& lab, double rgb[3]);

}  // namespace tablegen
