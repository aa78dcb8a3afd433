/*
 * Carries a PAPPL raster job from its first callback to its last. StartJob claims the job and
 * hangs a PrintJob on it, which the later callbacks fetch back. For each page, StartPage maps the
 * options and header to a setup, WriteLine feeds rows to the page driver, and EndPage finishes the
 * page, counts its dots and saves the preview. EndJob lets the writer finish and frees the
 * PrintJob. A false result means failure, and pageOpen tells whether rows may come.
 */
#include "raster.h"

#include <pthread.h>

#include <cstdlib>
#include <string>

#include "drivers.h"
#include "job_writer.h"
#include "page_driver.h"
#include "preview.h"
#include "products.h"
#include "scheduler.h"

namespace app {

namespace {

struct PrintJob {
  // writer must stay declared above page: members are built in that order, and page is handed
  // writer when it is built.
  explicit PrintJob(pappl_device_t* device) : writer(device), page(writer) {}
  JobWriter writer;
  tarvisk_driver::PageDriver page;
  tarvisk_driver::PageSetup setup;
  bool pageOpen = false;
};

PrintJob* JobOf(pappl_job_t* job) { return static_cast<PrintJob*>(papplJobGetData(job)); }

// Ends the job with a reason a person can read; PAPPL aborts it.
bool Abort(pappl_job_t* job, const std::string& why) {
  // Passed through "%s" since the text may hold a percent sign, for example from a media-type.
  papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", why.c_str());
  papplJobSetMessage(job, "%s", why.c_str());
  papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR, PAPPL_JREASON_NONE);
  return false;
}

const Product* ProductOf(pappl_job_t* job) {
  pappl_pr_driver_data_t data;
  if (!papplPrinterGetDriverData(papplJobGetPrinter(job), &data)) return nullptr;
  return static_cast<const Product*>(data.extension);
}

// The job's choices from its options.
bool ReadChoice(pappl_job_t* job, const pappl_pr_options_t* options, JobChoice& choice, std::string& why) {
  const Product* product = ProductOf(job);
  // The comma sets why and then yields false as the result.
  if (!product) return why = "the printer has no product", false;
  choice.product = product->code;
  // An empty type means the first table entry, "stationery".
  const char* type = options->media.type[0] ? options->media.type : kMediaTypes[0].keyword;
  const MediaType* media = FindMediaType(type);
  if (!media) return why = std::string("media-type '") + type + "' is not one this printer knows", false;
  choice.media = media->code;
  choice.quality = options->print_quality ? int(options->print_quality) : IPP_QUALITY_NORMAL;
  // Every other colour mode, automatic included, counts as colour.
  choice.monochrome = options->print_color_mode == PAPPL_COLOR_MODE_MONOCHROME;
  // Parsed into a separate record, from which just halftoning and intensity are taken; product,
  // media and quality stay as set above.
  tarvisk_driver::JobOptions parsed;
  if (!tarvisk_driver::ReadJobOptions(options->num_vendor, options->vendor, parsed, why)) return false;
  choice.halftoning = parsed.halftoning;
  choice.intensity = parsed.intensity;
  return true;
}

}  // namespace

bool StartJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
  (void)options;
  if (!ClaimJob(job)) {
    // A second thread on a job already printing: it leaves without touching
    // the job, its device or its state.
    papplLogJob(job, PAPPL_LOGLEVEL_WARN, "The job was started twice; the second start is dropped.");
    // Does not return, so PAPPL gets no false here that would abort the job the first thread is
    // printing.
    pthread_exit(nullptr);
  }
  PrintJob* pj = new PrintJob(device);
  // EndJob is the one place that deletes pj.
  papplJobSetData(job, pj);
  if (!pj->writer.StartJob()) return Abort(job, "cannot start the job: " + pj->writer.Error());
  return true;
}

bool StartPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned page) {
  (void)device;
  PrintJob* pj = JobOf(job);
  if (!pj) return Abort(job, "a page arrived outside a job");
  JobChoice choice;
  std::string why;
  if (!ReadChoice(job, options, choice, why)) return Abort(job, why);
  if (!tarvisk_driver::MapPage(options->header, OptionsFor(choice), pj->setup, why))
    return Abort(job, "page " + std::to_string(page) + ": " + why);
  if (!pj->page.Start(pj->setup, page)) return Abort(job, "page " + std::to_string(page) + ": " + pj->page.Error());
  // Set only after Start succeeds, so a refused page takes no rows.
  pj->pageOpen = true;
  papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Page %u: %ux%u pixels at %ux%u dpi, media %s, print-quality %d, %u dyes.",
              page, options->header.cupsWidth, options->header.cupsHeight, options->header.HWResolution[0],
              options->header.HWResolution[1], options->media.type, int(options->print_quality),
              unsigned(pj->setup.dyes.size()));
  return true;
}

bool WriteLine(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned y,
               const unsigned char* line) {
  (void)options, (void)device, (void)y;
  PrintJob* pj = JobOf(job);
  if (!pj || !pj->pageOpen) return false;
  if (!pj->page.PutRow(line)) {
    pj->pageOpen = false;
    return Abort(job, pj->page.Error());
  }
  return true;
}

bool EndPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned page) {
  (void)options, (void)device;
  PrintJob* pj = JobOf(job);
  if (!pj || !pj->pageOpen) return false;
  // Cleared before Finish, so EndJob does not abort a page whose Finish failed.
  pj->pageOpen = false;
  if (!pj->page.Finish()) return Abort(job, "page " + std::to_string(page) + ": " + pj->page.Error());
  uint64_t dots = 0;
  const PageDots& last = pj->writer.LastPage();
  for (const auto& bits : last.bits)
    for (uint8_t b : bits) dots += unsigned(__builtin_popcount(b));
  papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Page %u: %llu dots.", page, static_cast<unsigned long long>(dots));
  SavePreview(papplJobGetPrinter(job), last);
  return true;
}

bool EndJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
  (void)options, (void)device;
  PrintJob* pj = JobOf(job);
  if (!pj) return false;
  if (pj->pageOpen) pj->page.Abort();
  // Every page completed so far goes out, also after a failure.
  const bool ok = pj->writer.EndJob();
  // Copied before the delete, since the writer goes with pj.
  const std::string why = pj->writer.Error();
  delete pj;
  // From here JobOf gives null and a late callback is turned away.
  papplJobSetData(job, nullptr);
  if (!ok) return Abort(job, "the job's output could not be written: " + why);
  return true;
}

}  // namespace app
