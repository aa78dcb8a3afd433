#include "products.h"

#include <cstring>

#include "setup.h"

namespace app {

// Every product code the library has selection records for.  Codes 19 and 20
// carry no name of their own, and 21 and 22 share one; the driver name keeps
// them apart.
const Product kProducts[] = {
    {7, "tarvisk_two_pc_jostrel", "Tarvisk Two PC Jostrel"},
    {8, "tarvisk_ivrel", "Tarvisk Ivrel"},
    {9, "tarvisk_halvik", "Tarvisk Halvik"},
    {10, "tarvisk_fennick", "Tarvisk Fennick"},
    {11, "tarvisk_eskel", "Tarvisk Eskel"},
    {12, "tarvisk_dovrin", "Tarvisk Dovrin"},
    {13, "tarvisk_gorvath", "Tarvisk Gorvath"},
    {17, "tarvisk_cadmor_plus", "Tarvisk Cadmor Plus"},
    {18, "tarvisk_bresk", "Tarvisk Bresk"},
    {19, "tarvisk_product_19", "Tarvisk product 19"},
    {20, "tarvisk_product_20", "Tarvisk product 20"},
    {21, "tarvisk_arvel_21", "Tarvisk Arvel (21)"},
    {22, "tarvisk_arvel_22", "Tarvisk Arvel (22)"},
};
const size_t kProductCount = sizeof kProducts / sizeof kProducts[0];

// The named media codes.  Plain, transparency and glossy have registered
// keywords; the makers' own media go by their names.  Media 1 is refused by
// the library and codes 12..18 have no name, so neither is offered.
const MediaType kMediaTypes[] = {
    {0, "stationery"},   {2, "wendal"},      {3, "transparency"}, {4, "photographic-glossy"},
    {5, "vessin"},       {6, "ulmett"},      {7, "tolvar"},       {8, "kodak-media"},
    {9, "sarn-media"},   {10, "ravik-media"}, {11, "quelt-media"},
};
const size_t kMediaTypeCount = sizeof kMediaTypes / sizeof kMediaTypes[0];

const QualityChoice kQualities[] = {{3, NX_QUALITY_DRAFT}, {4, NX_QUALITY_NORMAL}, {5, NX_QUALITY_BEST}};
const size_t kQualityCount = sizeof kQualities / sizeof kQualities[0];

const int kResolutions[] = {300, 600};
const size_t kResolutionCount = sizeof kResolutions / sizeof kResolutions[0];

const Product* FindProduct(const std::string& driverName) {
  for (const Product& p : kProducts)
    if (driverName == p.driverName) return &p;
  return nullptr;
}

const MediaType* FindMediaType(const std::string& keyword) {
  for (const MediaType& m : kMediaTypes)
    if (keyword == m.keyword) return &m;
  return nullptr;
}

int32_t QualityCode(int ippQuality) {
  for (const QualityChoice& q : kQualities)
    if (q.ipp == ippQuality) return q.code;
  return -1;
}

namespace {

bool Accepted(const JobChoice& choice) {
  JobConfiguration job;
  if (!BuildConfiguration(choice, 1, job, nullptr)) return false;
  return NxExplainConfiguration(&job.config, nullptr) == NX_OK;
}

}  // namespace

Capabilities ProbeCapabilities(const Product& product) {
  Capabilities caps;
  JobChoice choice;
  choice.product = product.code;
  bool qualityUsed[kQualityCount] = {};
  for (const MediaType& m : kMediaTypes) {
    bool any = false;
    for (size_t q = 0; q < kQualityCount; ++q) {
      choice.media = m.code;
      choice.quality = kQualities[q].code;
      if (Accepted(choice)) any = qualityUsed[q] = true;
    }
    if (any) caps.media.push_back(&m);
  }
  for (size_t q = 0; q < kQualityCount; ++q)
    if (qualityUsed[q]) caps.qualities.push_back(kQualities[q].ipp);
  if (caps.media.empty()) return caps;

  // Defaults: plain paper when it prints, normal quality when it prints there.
  caps.defaultMedia = caps.media.front();
  choice.media = caps.defaultMedia->code;
  caps.defaultQuality = 0;
  for (int ipp : {4, 5, 3}) {
    choice.quality = QualityCode(ipp);
    if (Accepted(choice)) {
      caps.defaultQuality = ipp;
      break;
    }
  }
  choice.quality = QualityCode(caps.defaultQuality);
  for (int dpi : kResolutions) {
    choice.resolution = dpi;
    if (Accepted(choice)) caps.resolutions.push_back(dpi);
  }
  choice.resolution = caps.resolutions.empty() ? kResolutions[0] : caps.resolutions.front();
  choice.monochrome = false;
  caps.color = Accepted(choice);
  choice.monochrome = true;
  caps.monochrome = Accepted(choice);
  return caps;
}

}  // namespace app
