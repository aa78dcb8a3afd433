// rastertotarvisk - the CUPS raster filter of the Tarvisk driver.
//
//   rastertotarvisk job user title copies options [file]
//
// Reads CUPS raster (v1, v2, v3) or PWG raster from the file or standard
// input, prints every page through the library and writes the halftoned
// pages to standard output through the device writer (a separated
// multi-page TIFF).  The product comes from the PPD (cupsModelNumber, found
// through $PPD) or the option tarvisk-product; the media, quality and
// colour mode from the page header, the PPD's marked choices and the job
// options (see driver/page_setup.h).  Copies are CUPS's to make (the PPDs
// say cupsManualCopies), so every page given is printed once.
//
// Messages follow the CUPS conventions on standard error (ERROR:, WARNING:,
// INFO:, DEBUG:, PAGE: for accounting, ATTR: for progress).  Exit status 0
// when every page printed, 1 otherwise; pages completed before a failure are
// in the output.  SIGTERM (a cancelled job) ends the current page cleanly:
// the rows not yet read print white, the page and the file are completed.
#include <cups/cups.h>
#include <cups/ppd.h>
#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "page_driver.h"
#include "page_setup.h"
#include "tiff_writer.h"

// Builds with the leak checker: libcups 2.4's cupsParseOptions loses the
// first block cupsAddOption allocates when a string holds several options.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:cupsAddOption\n";
}

namespace {

volatile std::sig_atomic_t gCancelled = 0;

// The raster input as libcups reads it, with what is needed to tell the end
// of the stream from a page header libcups refuses.
struct Input {
  int fd = 0;
  bool ended = false;  // a read found the end of the input
  uint64_t bytes = 0;  // bytes handed to libcups
};

ssize_t ReadInput(void* context, unsigned char* buffer, size_t length) {
  auto* in = static_cast<Input*>(context);
  ssize_t n;
  do n = read(in->fd, buffer, length);
  while (n < 0 && errno == EINTR);
  if (n == 0) in->ended = true;
  if (n > 0) in->bytes += uint64_t(n);
  return n;
}

void OnTerm(int) { gCancelled = 1; }

void Message(const char* prefix, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Message(const char* prefix, const char* format, ...) {
  std::fputs(prefix, stderr);
  std::fputs(": ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

// The job options as the PPD marks them: its defaults, then argv[5].
// Fills the product and the PPD's quality, media and colour choices where
// the command line leaves them.
bool ReadPpd(int optionCount, cups_option_t* options, tarvisk_driver::JobOptions& job) {
  const char* path = std::getenv("PPD");
  if (!path || !*path) return true;
  ppd_file_t* ppd = ppdOpenFile(path);
  if (!ppd) {
    Message("WARNING", "Cannot read the PPD %s; using the job options alone", path);
    return true;
  }
  ppdMarkDefaults(ppd);
  cupsMarkOptions(ppd, optionCount, options);
  if (job.product < 0 && ppd->model_number > 0) job.product = ppd->model_number;
  if (ppd_choice_t* q = ppdFindMarkedChoice(ppd, "cupsPrintQuality"); q && job.qualityName.empty() && !job.printQuality)
    job.qualityName = q->choice;
  if (ppd_choice_t* m = ppdFindMarkedChoice(ppd, "MediaType"); m && job.mediaType.empty()) job.mediaType = m->choice;
  if (ppd_choice_t* l = ppdFindMarkedChoice(ppd, "TarviskLevels"); l && !job.levels && std::strcmp(l->choice, "Auto"))
    job.levels = std::atoi(l->choice);
  ppdClose(ppd);
  return true;
}

// Ink coverage of a page, for the log: the mean level per dot of each dye.
class CoverageWriter : public tarvisk_driver::DeviceWriter {
 public:
  explicit CoverageWriter(tarvisk_driver::DeviceWriter& next) : next_(next) {}
  bool StartJob() override { return next_.StartJob(); }
  bool StartPage(const tarvisk_driver::PageLayout& layout) override {
    layout_ = layout;
    dots_.assign(layout.dyes.size(), 0);
    return next_.StartPage(layout);
  }
  bool Row(int dye, unsigned y, const uint8_t* const* planes) override {
    const auto& plane = layout_.dyes[dye];
    for (int b = 0; b < plane.bitPlanes; ++b) {
      uint64_t n = 0;
      size_t i = 0;
      for (uint64_t word; i + 8 <= plane.rowBytes; i += 8) {
        std::memcpy(&word, planes[b] + i, 8);
        n += uint64_t(__builtin_popcountll(word));
      }
      for (; i < plane.rowBytes; ++i) n += uint64_t(__builtin_popcount(planes[b][i]));
      dots_[dye] += n << b;
    }
    return next_.Row(dye, y, planes);
  }
  bool EndPage() override { return next_.EndPage(); }
  bool EndJob() override { return next_.EndJob(); }
  std::string Error() const override { return next_.Error(); }
  std::string Report() const {
    static const char* const kNames[] = {"K", "k", "C", "c", "M", "m", "Y", "y"};
    std::string text;
    for (size_t d = 0; d < dots_.size(); ++d) {
      const auto& p = layout_.dyes[d];
      const double positions = double(p.dots) * p.rows * (p.dye.levels > 2 ? p.dye.levels - 1 : 1);
      char part[64];
      std::snprintf(part, sizeof part, "%s%s %.2f%%", d ? ", " : "", kNames[p.dye.kind & 7],
                    positions > 0 ? 100.0 * double(dots_[d]) / positions : 0.0);
      text += part;
    }
    return text;
  }

 private:
  tarvisk_driver::DeviceWriter& next_;
  tarvisk_driver::PageLayout layout_;
  std::vector<uint64_t> dots_;
};

}  // namespace

int main(int argc, char** argv) {
  std::setbuf(stderr, nullptr);
  if (argc < 6 || argc > 7) {
    std::fprintf(stderr, "Usage: %s job-id user title copies options [file]\n", argv[0]);
    return 1;
  }
  struct sigaction action {};
  action.sa_handler = OnTerm;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  Input input;
  if (argc == 7 && (input.fd = open(argv[6], O_RDONLY)) < 0) {
    Message("ERROR", "Unable to open raster file %s: %s", argv[6], std::strerror(errno));
    return 1;
  }
  cups_option_t* options = nullptr;
  const int optionCount = cupsParseOptions(argv[5], 0, &options);
  tarvisk_driver::JobOptions job;
  std::string error;
  if (!tarvisk_driver::ReadJobOptions(optionCount, options, job, error)) {
    Message("ERROR", "%s", error.c_str());
    cupsFreeOptions(optionCount, options);
    return 1;
  }
  ReadPpd(optionCount, options, job);
  cupsFreeOptions(optionCount, options);

  cups_raster_t* raster = cupsRasterOpenIO(ReadInput, &input, CUPS_RASTER_READ);
  if (!raster) {
    Message("ERROR", "The input is not a CUPS or PWG raster stream");
    return 1;
  }
  tarvisk_driver::TiffWriter tiff(1);
  CoverageWriter writer(tiff);
  tarvisk_driver::PageDriver page(writer);
  bool ok = writer.StartJob();
  if (!ok) Message("ERROR", "%s", writer.Error().c_str());
  unsigned pages = 0;
  uint64_t pageEnd = input.bytes;  // input read when the last page was complete
  cups_page_header2_t header;
  std::vector<uint8_t> row;
  while (ok && !gCancelled) {
    if (!cupsRasterReadHeader2(raster, &header)) {
      // The end of the stream, or bytes that are not a page header.
      const char* why = cupsRasterErrorString();
      if (!input.ended || input.bytes > pageEnd || (why && *why)) {
        Message("ERROR", "The raster stream holds no valid page header after page %u%s%s", pages,
                why && *why ? ": " : "", why && *why ? why : "");
        ok = false;
      }
      break;
    }
    ++pages;
    tarvisk_driver::PageSetup setup;
    if (!tarvisk_driver::MapPage(header, job, setup, error)) {
      Message("ERROR", "Page %u: %s", pages, error.c_str());
      ok = false;
      break;
    }
    Message("INFO",
            "Printing page %u (%u x %u pixels at %u x %u dpi, colour space %u, %d dyes of %u levels, product %d, "
            "media %d, quality %d)",
            pages, setup.width, setup.height, header.HWResolution[0], header.HWResolution[1],
            unsigned(header.cupsColorSpace), int(setup.dyes.size()), unsigned(setup.dyes[0].levels),
            int(setup.config.productType), int(setup.config.mediaType), int(setup.config.printQuality));
    const auto started = std::chrono::steady_clock::now();
    if (!page.Start(setup, pages)) {
      Message("ERROR", "Page %u: %s", pages, page.Error().c_str());
      ok = false;
      break;
    }
    row.assign(setup.bytesPerLine, 0);
    unsigned y = 0;
    for (; y < setup.height && !gCancelled; ++y) {
      if (cupsRasterReadPixels(raster, row.data(), setup.bytesPerLine) != setup.bytesPerLine) break;
      if (!page.PutRow(row.data())) break;
      if (y % 256 == 255)
        Message("ATTR", "job-impressions-completed=%u job-media-progress=%u", pages - 1, y * 100 / setup.height);
    }
    if (!page.Error().empty()) {
      Message("ERROR", "Page %u: %s", pages, page.Error().c_str());
      page.Abort();
      ok = false;
      break;
    }
    if (y < setup.height && !gCancelled) {
      Message("ERROR", "Page %u: the raster ends after %u of its %u rows", pages, y, setup.height);
      page.Abort();
      ok = false;
      break;
    }
    if (gCancelled && y < setup.height) Message("INFO", "Job cancelled: page %u ends after %u of its rows", pages, y);
    if (!page.Finish()) {
      Message("ERROR", "Page %u: %s", pages, page.Error().c_str());
      ok = false;
      break;
    }
    pageEnd = input.bytes;
    Message("DEBUG", "Page %u took %.4f s, %.4f s of them in the library's bands", pages,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), page.LibrarySeconds());
    Message("PAGE", "%u 1", pages);
    Message("INFO", "Page %u printed: ink %s", pages, writer.Report().c_str());
    Message("ATTR", "job-impressions-completed=%u", pages);
  }
  cupsRasterClose(raster);
  if (input.fd) close(input.fd);
  if (!writer.EndJob()) {
    Message("ERROR", "%s", writer.Error().c_str());
    ok = false;
  }
  if (ok && pages == 0 && !gCancelled) {
    Message("ERROR", "No pages found in the raster stream");
    ok = false;
  }
  if (ok) Message("INFO", "Ready to print (%u page%s)", pages, pages == 1 ? "" : "s");
  return ok ? 0 : 1;
}
