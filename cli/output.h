// What `tarvisk print` writes: the dye planes, the preview and the report.
#pragma once

#include <string>

#include "job.h"

namespace cli {

// The input as read, before any fitting: its path ("-" for standard
// input), its size in the file and the page it was fitted to ("none").
struct PrintedInput {
  std::string path;
  int width = 0, height = 0;
  std::string fit = "none";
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

// Writes the plane files, preview.png and report.json into dir, each name
// begun with prefix ("page2-" for a page of several, or "").
bool WriteOutputs(const JobResult& result, const std::string& dir, const std::string& prefix, const PrintedInput& input,
                  std::string& error);

// The printed page simulated at about dpi dots per inch: every dot as its
// ink on white paper, inks mixed subtractively.  Returns RGB pixels.
std::vector<uint8_t> RenderPreview(const JobResult& result, int inputXRes, int inputYRes, double dpi, int& width,
                                   int& height);

}  // namespace cli
