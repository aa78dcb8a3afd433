// Fuzzes the tarvisk program's image reader (PNG, JPEG, TIFF, PNM, PAM).
#include <cstdio>
#include <string>
#include <vector>

#include "image_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!f) return 0;
  std::vector<cli::Image> pages;
  std::string error;
  cli::LoadSettings settings;
  settings.renderDocuments = false;  // no Ghostscript run per input
  if (cli::LoadPagesStream(f, "fuzz", settings, pages, error))
    for (const cli::Image& image : pages) {
      const size_t expected = size_t(image.width) * image.height * image.channels;
      if (image.pixels.size() != expected) __builtin_trap();
    }
  std::fclose(f);
  return 0;
}
