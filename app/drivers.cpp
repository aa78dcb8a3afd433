/*
 * Turns each product into a PAPPL driver. DriverList gives the main loop the names, and
 * DriverCallback later looks a chosen name up again, probes what the library accepts for that
 * product and fills the printer's driver data from the answer. The raster callbacks it installs do
 * the printing, and the product pointer travels to them in the extension field. The two vendor
 * settings are announced both in the driver data and as IPP attributes, so the two places must
 * agree on their names.
 */
#include "drivers.h"

#include <cstdio>
#include <cstring>

#include "products.h"
#include "raster.h"

namespace app {

const char* const kHalftoningAttr = "tarvisk-halftoning";
const char* const kIntensityAttr = "tarvisk-intensity";
const char* const kDriverFormat = "application/vnd.tarvisk-planes";

// Returning false fails the job; the message and reason are set first so that the client learns
// why.
bool RefuseRawFile(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
  (void)options, (void)device;
  papplJobSetMessage(job, "%s documents are written by the printer, not printed.", kDriverFormat);
  papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR, PAPPL_JREASON_NONE);
  return false;
}

namespace {

// Page sizes offered to every product, with a quarter-inch margin on each side.
const char* const kMediaSizes[] = {"na_letter_8.5x11in", "iso_a4_210x297mm", "na_index-4x6_4x6in"};
// A quarter of an inch in PAPPL's unit: 2540 / 4 = 635.
constexpr int kMarginHundredthsMm = 635;

const char* const kHalftoningKeywords[] = {"auto", "scatter", "pattern"};

}  // namespace

// Built once, on the first call. The entries borrow the products' strings through c_str(), so the
// product table must stay unchanged for as long as the list is used.
std::vector<pappl_pr_driver_t>& DriverList() {
  static std::vector<pappl_pr_driver_t> list = [] {
    std::vector<pappl_pr_driver_t> drivers;
    for (const Product& p : Products()) drivers.push_back({p.driverName.c_str(), p.displayName.c_str(), nullptr, nullptr});
    return drivers;
  }();
  return list;
}

bool DriverCallback(pappl_system_t* system, const char* driverName, const char* deviceUri, const char* deviceId,
                    pappl_pr_driver_data_t* data, ipp_t** attrs, void* context) {
  (void)deviceUri, (void)deviceId, (void)context;
  const Product* product = driverName ? FindProduct(driverName) : nullptr;
  if (!product) {
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "Unknown driver '%s'.", driverName ? driverName : "(null)");
    return false;
  }
  const Capabilities caps = ProbeCapabilities(*product);
  // This guard must stay ahead of the code below, which takes the first resolution and
  // dereferences the default media.
  if (caps.media.empty() || caps.qualities.empty() || caps.resolutions.empty()) {
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "The library accepts no set-up for %s.", product->displayName.c_str());
    return false;
  }

  // Borrowed, not copied: the product has to outlive the printer. The cast only fits the field's
  // non-const pointer type.
  data->extension = const_cast<Product*>(product);
  data->rstartjob_cb = StartJob;
  data->rstartpage_cb = StartPage;
  data->rwriteline_cb = WriteLine;
  data->rendpage_cb = EndPage;
  data->rendjob_cb = EndJob;
  data->format = kDriverFormat;
  data->printfile_cb = RefuseRawFile;
  std::snprintf(data->make_and_model, sizeof data->make_and_model, "%s", product->displayName.c_str());
  data->ppm = 5;
  // Zero tells PAPPL that the printer has no colour speed, that is, no colour.
  data->ppm_color = caps.color ? 4 : 0;
  data->kind = PAPPL_KIND_DOCUMENT | PAPPL_KIND_PHOTO;
  data->color_supported = (caps.color ? PAPPL_COLOR_MODE_COLOR | PAPPL_COLOR_MODE_AUTO : 0) |
                          (caps.monochrome ? PAPPL_COLOR_MODE_MONOCHROME : 0);
  data->color_default = caps.color ? PAPPL_COLOR_MODE_AUTO : PAPPL_COLOR_MODE_MONOCHROME;
  data->content_default = PAPPL_CONTENT_AUTO;
  data->quality_default = static_cast<ipp_quality_t>(caps.defaultQuality);
  data->scaling_default = PAPPL_SCALING_AUTO;
  data->raster_types = PAPPL_PWG_RASTER_TYPE_SRGB_8 | PAPPL_PWG_RASTER_TYPE_SGRAY_8;
  // Gray pages are asked for as sRGB too, so the line callback has one pixel layout to deal with.
  data->force_raster_type = PAPPL_PWG_RASTER_TYPE_SRGB_8;
  data->duplex = PAPPL_DUPLEX_NONE;
  data->sides_supported = PAPPL_SIDES_ONE_SIDED;
  data->sides_default = PAPPL_SIDES_ONE_SIDED;

  data->num_resolution = 0;
  for (int dpi : caps.resolutions) {
    // The array in the driver data has a fixed size; resolutions beyond it are dropped. The
    // default below is the first one, which is never among the dropped.
    if (data->num_resolution == PAPPL_MAX_RESOLUTION) break;
    data->x_resolution[data->num_resolution] = dpi;
    data->y_resolution[data->num_resolution] = dpi;
    ++data->num_resolution;
  }
  data->x_default = data->y_default = caps.resolutions.front();

  data->left_right = data->bottom_top = kMarginHundredthsMm;
  data->num_media = 0;
  for (const char* size : kMediaSizes) data->media[data->num_media++] = size;
  data->num_source = 1;
  data->source[0] = "main";
  data->num_type = 0;
  for (const MediaType* m : caps.media) {
    if (data->num_type == PAPPL_MAX_TYPE) break;
    data->type[data->num_type++] = m->keyword;
  }
  // The default media is letter from the main source with the product's default type, and it is
  // also what the printer reports as loaded.
  pappl_media_col_t& media = data->media_default;
  std::memset(&media, 0, sizeof media);
  pwg_media_t* letter = pwgMediaForPWG(kMediaSizes[0]);
  std::snprintf(media.size_name, sizeof media.size_name, "%s", kMediaSizes[0]);
  // The fallback is letter in hundredths of a millimetre: 8.5 x 2540 = 21590 and 11 x 2540 =
  // 27940.
  media.size_width = letter ? letter->width : 21590;
  media.size_length = letter ? letter->length : 27940;
  media.left_margin = media.right_margin = media.top_margin = media.bottom_margin = kMarginHundredthsMm;
  std::snprintf(media.source, sizeof media.source, "main");
  std::snprintf(media.type, sizeof media.type, "%s", caps.defaultMedia->keyword);
  data->media_ready[0] = media;

  data->num_vendor = 2;
  data->vendor[0] = kHalftoningAttr;
  data->vendor[1] = kIntensityAttr;
  // Attributes the caller already has are kept and added to. libcups copies each name, so one
  // buffer serves all four.
  if (!*attrs) *attrs = ippNew();
  char name[64];
  std::snprintf(name, sizeof name, "%s-supported", kHalftoningAttr);
  // The count must match the entries of kHalftoningKeywords.
  ippAddStrings(*attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, name, 3, nullptr, kHalftoningKeywords);
  std::snprintf(name, sizeof name, "%s-default", kHalftoningAttr);
  ippAddString(*attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, name, nullptr, kHalftoningKeywords[0]);
  std::snprintf(name, sizeof name, "%s-supported", kIntensityAttr);
  ippAddRange(*attrs, IPP_TAG_PRINTER, name, -2, 2);
  std::snprintf(name, sizeof name, "%s-default", kIntensityAttr);
  ippAddInteger(*attrs, IPP_TAG_PRINTER, IPP_TAG_INTEGER, name, 0);
  return true;
}

}  // namespace app
