// The products the printer application offers, and what each one may print:
// the media types, qualities, colour modes and resolutions that the library
// accepts for it.  Every answer comes from the driver layer's page mapping
// (and through it from the library), so the offer never disagrees with what a
// job is allowed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "page_setup.h"

namespace app {

// One product: its code, PAPPL driver name and the name the driver list shows.
struct Product {
  int32_t code;
  std::string driverName;   // "tarvisk_ivrel", "tarvisk_arvel_21"
  std::string displayName;  // "Tarvisk Ivrel"
};
const std::vector<Product>& Products();
const Product* FindProduct(const std::string& driverName);

// One media code the application offers, with its IPP media-type keyword.
struct MediaType {
  int32_t code;
  const char* keyword;  // "stationery", "photographic-glossy", "wendal", ...
};
extern const MediaType kMediaTypes[];
extern const size_t kMediaTypeCount;
const MediaType* FindMediaType(const std::string& keyword);

// IPP print-quality values offered: draft, normal, high.
extern const int kQualities[];
extern const size_t kQualityCount;
// Resolutions a page may be rendered at (square), dpi.
extern const int kResolutions[];
extern const size_t kResolutionCount;

// The job's choices besides the page header.
struct JobChoice {
  int32_t product = 8;
  int32_t media = 0;
  int quality = 4;  // IPP print-quality
  bool monochrome = false;
  int halftoning = 0;  // NxHalftoning
  int intensity = 0;
};
tarvisk_driver::JobOptions OptionsFor(const JobChoice& choice);

// The page mapping for a small sRGB page of the choice at dpi; the reason in
// why (may be null) when it is refused.
bool Accepted(const JobChoice& choice, int dpi, std::string* why);

// What a job for this product may choose.
struct Capabilities {
  std::vector<const MediaType*> media;  // at least one quality prints on each
  std::vector<int> qualities;           // IPP values printable on some media
  std::vector<int> resolutions;         // dpi accepted with the default media and quality
  bool color = false, monochrome = false;
  const MediaType* defaultMedia = nullptr;
  int defaultQuality = 0;  // IPP value
};
Capabilities ProbeCapabilities(const Product& product);

}  // namespace app
