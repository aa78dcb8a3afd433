// The products the printer application offers, and what each one may print:
// the media types, qualities, colour modes and resolutions that the library
// accepts for it.  Everything here is asked of the library through its public
// interface, so the offer can never disagree with what a job will be allowed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tarvisk.h"

namespace app {

// One product code with the name the driver list shows.
struct Product {
  int32_t code;
  const char* driverName;   // PAPPL driver name: "tarvisk_ivrel"
  const char* displayName;  // "Tarvisk Ivrel"
};

// One media code the application names, with its IPP media-type keyword.
struct MediaType {
  int32_t code;
  const char* keyword;  // "stationery", "photographic-glossy", ...
};

// IPP print-quality values (draft 3, normal 4, high 5) and the library's.
struct QualityChoice {
  int ipp;
  int32_t code;
};

extern const Product kProducts[];
extern const size_t kProductCount;
extern const MediaType kMediaTypes[];
extern const size_t kMediaTypeCount;
extern const QualityChoice kQualities[];
extern const size_t kQualityCount;
// Input resolutions a page may be rendered at (square), dpi.
extern const int kResolutions[];
extern const size_t kResolutionCount;

const Product* FindProduct(const std::string& driverName);
const MediaType* FindMediaType(const std::string& keyword);
int32_t QualityCode(int ippQuality);  // -1 when not one of draft, normal, high

// What a job for this product may choose, probed with the configuration a job
// would be given.
struct Capabilities {
  std::vector<const MediaType*> media;  // at least one quality prints on each
  std::vector<int> qualities;           // IPP values printable on some media
  std::vector<int> resolutions;         // input dpi accepted with the default media and quality
  bool color = false, monochrome = false;
  const MediaType* defaultMedia = nullptr;
  int defaultQuality = 0;  // IPP value
};
Capabilities ProbeCapabilities(const Product& product);

}  // namespace app
