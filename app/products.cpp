/*
 * Turns the driver layer's product codes into a named list and finds out by trial what each
 * product can print. A choice becomes job options, is paired with a made-up 64 by 64 page and goes
 * through MapPage, whose answer is the result. ProbeCapabilities repeats this over the media,
 * quality and resolution tables and collects what passes. The list and tables are fixed once
 * built, so pointers into them stay good while the server runs.
 */
#include "products.h"

#include <cctype>
#include <cstring>

namespace app {

const std::vector<Product>& Products() {
  // Built on the first call, and once even when threads race for it.
  static const std::vector<Product> list = [] {
    std::vector<Product> products;
    for (int code : tarvisk_driver::ProductCodes()) {
      const std::string name = tarvisk_driver::ProductName(code);
      std::string id = "tarvisk_";
      // Letters and digits go to lower case and other characters to '_', so "Arvel 21" gives
      // "tarvisk_arvel_21". The cast keeps isalnum from getting a negative value, which is
      // undefined.
      for (char ch : name) id += std::isalnum(static_cast<unsigned char>(ch)) ? char(std::tolower(ch)) : '_';
      products.push_back({code, id, "Tarvisk " + name});
    }
    return products;
  }();
  return list;
}

const Product* FindProduct(const std::string& driverName) {
  for (const Product& p : Products())
    if (driverName == p.driverName) return &p;
  return nullptr;
}

// The named media codes.  Plain, transparency and glossy have registered
// keywords; the makers' own media go by their names.  Media 1 is refused by
// the library and codes 12..18 have no name, so neither is offered.
const MediaType kMediaTypes[] = {
    {0, "stationery"},  {2, "wendal"},      {3, "transparency"}, {4, "photographic-glossy"},
    {5, "vessin"},      {6, "ulmett"},      {7, "tolvar"},       {8, "kodak-media"},
    {9, "sarn-media"},  {10, "ravik-media"}, {11, "quelt-media"},
};
const size_t kMediaTypeCount = sizeof kMediaTypes / sizeof kMediaTypes[0];

const MediaType* FindMediaType(const std::string& keyword) {
  for (const MediaType& m : kMediaTypes)
    if (keyword == m.keyword) return &m;
  return nullptr;
}

const int kQualities[] = {3, 4, 5};
const size_t kQualityCount = sizeof kQualities / sizeof kQualities[0];

const int kResolutions[] = {300, 600};
const size_t kResolutionCount = sizeof kResolutions / sizeof kResolutions[0];

tarvisk_driver::JobOptions OptionsFor(const JobChoice& choice) {
  tarvisk_driver::JobOptions job;
  job.product = choice.product;
  // The driver layer knows every media code by this form of its name.
  job.mediaType = "tarvisk-" + std::to_string(choice.media);
  job.printQuality = choice.quality;
  job.colorMode = choice.monochrome ? "monochrome" : "color";
  job.halftoning = choice.halftoning;
  job.intensity = choice.intensity;
  return job;
}

bool Accepted(const JobChoice& choice, int dpi, std::string* why) {
  cups_page_header2_t header{};
  header.cupsColorSpace = CUPS_CSPACE_SRGB;
  header.cupsColorOrder = CUPS_ORDER_CHUNKED;
  header.cupsBitsPerColor = 8;
  header.cupsBitsPerPixel = 24;
  header.cupsWidth = header.cupsHeight = 64;
  header.cupsBytesPerLine = 64 * 3;
  header.HWResolution[0] = header.HWResolution[1] = unsigned(dpi);
  tarvisk_driver::PageSetup setup;
  std::string error;
  const bool ok = tarvisk_driver::MapPage(header, OptionsFor(choice), setup, error);
  // Written on success too, so text the caller had in why is lost.
  if (why) *why = error;
  return ok;
}

Capabilities ProbeCapabilities(const Product& product) {
  Capabilities caps;
  JobChoice choice;
  choice.product = product.code;
  const int dpi = kResolutions[0];
  bool qualityUsed[sizeof kQualities / sizeof kQualities[0]] = {};
  for (size_t m = 0; m < kMediaTypeCount; ++m) {
    bool any = false;
    for (size_t q = 0; q < kQualityCount; ++q) {
      choice.media = kMediaTypes[m].code;
      choice.quality = kQualities[q];
      // A quality counts as used once one media takes it, so a pair picked from the two lists need
      // not print together.
      if (Accepted(choice, dpi, nullptr)) any = qualityUsed[q] = true;
    }
    if (any) caps.media.push_back(&kMediaTypes[m]);
  }
  for (size_t q = 0; q < kQualityCount; ++q)
    if (qualityUsed[q]) caps.qualities.push_back(kQualities[q]);
  // Leaves before front() is called on an empty list; the caller gets a null defaultMedia and
  // quality 0.
  if (caps.media.empty()) return caps;

  // Defaults: the first media that prints (plain paper where it does), normal
  // quality when it prints there.
  caps.defaultMedia = caps.media.front();
  choice.media = caps.defaultMedia->code;
  // Media that takes 3 and 5 but not 4 gets 5.
  for (int q : {4, 5, 3}) {
    choice.quality = q;
    if (Accepted(choice, dpi, nullptr)) {
      caps.defaultQuality = q;
      break;
    }
  }
  choice.quality = caps.defaultQuality;
  for (size_t r = 0; r < kResolutionCount; ++r)
    if (Accepted(choice, kResolutions[r], nullptr)) caps.resolutions.push_back(kResolutions[r]);
  const int probeDpi = caps.resolutions.empty() ? dpi : caps.resolutions.front();
  // Colour is asked first, while monochrome still has its false default.
  caps.color = Accepted(choice, probeDpi, nullptr);
  choice.monochrome = true;
  caps.monochrome = Accepted(choice, probeDpi, nullptr);
  return caps;
}

}  // namespace app
