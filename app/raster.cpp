#include "raster.h"

#include <cstring>
#include <string>
#include <vector>

#include "device_writer.h"
#include "drivers.h"
#include "page_host.h"
#include "preview.h"
#include "products.h"

namespace app {

namespace {

// How the rows of the document's raster are laid out.
enum class RowKind { Rgb, Gray, Black };

struct PrintJob {
  PageHost host;
  RowKind kind = RowKind::Rgb;
  std::vector<uint8_t> rgb;
  unsigned pages = 0;
};

PrintJob* JobOf(pappl_job_t* job) { return static_cast<PrintJob*>(papplJobGetData(job)); }

bool Abort(pappl_job_t* job, const std::string& why) {
  papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", why.c_str());
  papplJobSetMessage(job, "%s", why.c_str());
  papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
  return false;
}

const Product* ProductOf(pappl_job_t* job) {
  pappl_pr_driver_data_t data;
  if (!papplPrinterGetDriverData(papplJobGetPrinter(job), &data)) return nullptr;
  return static_cast<const Product*>(data.extension);
}

// The job's choices from its options and the page header.
bool ReadChoice(pappl_job_t* job, const pappl_pr_options_t* options, JobChoice& choice, std::string& why) {
  const Product* product = ProductOf(job);
  if (!product) return why = "the printer has no product", false;
  choice.product = product->code;
  const char* type = options->media.type[0] ? options->media.type : "stationery";
  const MediaType* media = FindMediaType(type);
  if (!media) return why = std::string("media-type '") + type + "' is not one this printer knows", false;
  choice.media = media->code;
  choice.quality = QualityCode(options->print_quality ? options->print_quality : IPP_QUALITY_NORMAL);
  if (choice.quality < 0) return why = "print-quality " + std::to_string(options->print_quality) + " is unknown", false;
  const cups_page_header2_t& h = options->header;
  if (h.HWResolution[0] != h.HWResolution[1])
    return why = "resolution " + std::to_string(h.HWResolution[0]) + "x" + std::to_string(h.HWResolution[1]) +
                 " dpi is not square",
           false;
  choice.resolution = static_cast<int>(h.HWResolution[0]);
  choice.monochrome = options->print_color_mode == PAPPL_COLOR_MODE_MONOCHROME;
  if (const char* v = cupsGetOption(kHalftoningAttr, options->num_vendor, options->vendor)) {
    const std::string s = v;
    choice.halftoning = s == "pattern" ? NX_HALFTONING_PATTERN : s == "scatter" ? NX_HALFTONING_SCATTER
                                                                                : NX_HALFTONING_AUTO;
  }
  if (const char* v = cupsGetOption(kIntensityAttr, options->num_vendor, options->vendor)) {
    const int n = std::atoi(v);
    choice.intensity = n < -2 ? -2 : n > 2 ? 2 : n;
  }
  return true;
}

}  // namespace

bool StartJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
  (void)options, (void)device;
  papplJobSetData(job, new PrintJob);
  return true;
}

bool StartPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned page) {
  (void)device;
  PrintJob* pj = JobOf(job);
  if (!pj) return Abort(job, "page without a job");
  const cups_page_header2_t& h = options->header;
  if (h.cupsBitsPerColor != 8) return Abort(job, "raster of " + std::to_string(h.cupsBitsPerColor) + " bits per colour is not printed");
  switch (h.cupsColorSpace) {
    case CUPS_CSPACE_RGB: case CUPS_CSPACE_SRGB: case CUPS_CSPACE_ADOBERGB:
      pj->kind = RowKind::Rgb;
      if (h.cupsBitsPerPixel != 24) return Abort(job, "RGB raster must have 24 bits per pixel");
      break;
    case CUPS_CSPACE_W: case CUPS_CSPACE_SW:
      pj->kind = RowKind::Gray;
      if (h.cupsBitsPerPixel != 8) return Abort(job, "gray raster must have 8 bits per pixel");
      break;
    case CUPS_CSPACE_K:
      pj->kind = RowKind::Black;
      if (h.cupsBitsPerPixel != 8) return Abort(job, "black raster must have 8 bits per pixel");
      break;
    default:
      return Abort(job, "raster colour space " + std::to_string(h.cupsColorSpace) + " is not printed");
  }
  JobChoice choice;
  std::string why;
  if (!ReadChoice(job, options, choice, why)) return Abort(job, why);
  if (pj->kind != RowKind::Rgb) choice.monochrome = true;
  if (!pj->host.Begin(choice, static_cast<int>(h.cupsWidth), static_cast<int>(h.cupsHeight)))
    return Abort(job, "page " + std::to_string(page) + ": " + pj->host.error());
  pj->rgb.assign(size_t(h.cupsWidth) * 3, 255);
  papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Page %u: %ux%u pixels at %u dpi, media %s, quality %d.", page,
              h.cupsWidth, h.cupsHeight, h.HWResolution[0], options->media.type, options->print_quality);
  return true;
}

bool WriteLine(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned y,
               const unsigned char* line) {
  (void)device, (void)y;
  PrintJob* pj = JobOf(job);
  if (!pj) return false;
  const unsigned width = options->header.cupsWidth;
  const uint8_t* rgb = line;
  if (pj->kind != RowKind::Rgb) {
    const bool ink = pj->kind == RowKind::Black;
    for (unsigned x = 0; x < width; ++x) {
      const uint8_t v = ink ? uint8_t(255 - line[x]) : line[x];
      pj->rgb[x * 3] = pj->rgb[x * 3 + 1] = pj->rgb[x * 3 + 2] = v;
    }
    rgb = pj->rgb.data();
  }
  if (!pj->host.Row(rgb)) return Abort(job, pj->host.error());
  return true;
}

bool EndPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned page) {
  (void)options;
  PrintJob* pj = JobOf(job);
  if (!pj) return false;
  if (!pj->host.End()) return Abort(job, "page " + std::to_string(page) + ": " + pj->host.error());
  if (!WritePage(device, page, pj->host.planes())) return Abort(job, "the device did not take the page");
  ++pj->pages;
  uint64_t dots = 0;
  for (const DyePlane& p : pj->host.planes()) dots += p.Dots();
  papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Page %u: %llu dots.", page, static_cast<unsigned long long>(dots));
  SavePreview(papplJobGetPrinter(job), pj->host.planes());
  return true;
}

bool EndJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
  (void)options, (void)device;
  delete JobOf(job);
  papplJobSetData(job, nullptr);
  return true;
}

}  // namespace app
