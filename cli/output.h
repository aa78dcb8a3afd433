// What `tarvisk print` writes: the dye planes, the preview and the report.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "job.h"
#include "page_fit.h"

namespace cli {

// The report's schema: raised whenever a field changes its meaning or goes.
constexpr int kReportSchemaVersion = 2;

// One page of the input as read, before any fitting: its path ("-" for
// standard input), its number, its size in the file, what became of its
// colours and resolution, and how it was laid on a page (PageFit::page is
// "none" when it was not).
struct PrintedInput {
  std::string path;
  int page = 1;
  int width = 0, height = 0;
  std::string colorNote, resolutionNote;
  PageFit fit;
};

// Creates dir and its parents as needed; the message carries errno's text.
bool CreateOutputDirectory(const std::string& dir, std::string& error);

// Makes dir ready to receive the results: created when missing; one that
// holds anything is refused unless force, and then only the files the
// program writes there (dyeN-*.pbm/.pgm, preview.png, report.json, each
// with or without a pageN- before it, and their temporary names) are removed.  A symbolic link among them is refused.
// extra names more files of the caller's own (the demo's chart.png).
bool PrepareOutputDirectory(const std::string& dir, bool force, std::string& error,
                            const std::vector<std::string>& extra = {});

// The planes of a page on standard output, one image after another in dye
// order, each as its plane file would hold it: a netpbm stream for a pipe.
bool WritePlaneStream(const JobResult& result, std::string& error);

// Writes the plane files and preview.png of a page into dir, each name
// begun with prefix ("page2-" for a page of several, or ""), and makes the
// page's entry of the report (with the seconds the preview and the writing
// took).  The path of every file it completes is added to written.
bool WriteOutputs(const JobResult& result, const std::string& dir, const std::string& prefix, const PrintedInput& input,
                  nlohmann::json& entry, std::vector<std::string>& written, std::string& error);

// The report as text: two spaces an indent, bytes that are not UTF-8 (a
// file name's) shown as U+FFFD.
std::string ReportText(const nlohmann::json& report);

// Writes report.json into dir.
bool WriteReport(const std::string& dir, const nlohmann::json& report, std::string& error);

// The printed page simulated at about dpi dots per inch: every dot as its
// ink on white paper, inks mixed subtractively.  Returns RGB pixels.
std::vector<uint8_t> RenderPreview(const JobResult& result, int inputXRes, int inputYRes, double dpi, int& width,
                                   int& height);

}  // namespace cli
