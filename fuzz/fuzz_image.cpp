// Fuzzes the tarvisk program's image reader (PNG, JPEG, PNM, PAM).
#include <cstdio>
#include <string>

#include "image_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!f) return 0;
  cli::Image image;
  std::string error;
  if (cli::LoadImageStream(f, "fuzz", image, error)) {
    const size_t expected = size_t(image.width) * image.height * image.channels;
    if (image.pixels.size() != expected) __builtin_trap();
  }
  std::fclose(f);
  return 0;
}
