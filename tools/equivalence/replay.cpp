// Runs a fuzz target once on every file named on the command line and prints
// each file's name with the hash trace.h folded while it ran.
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "trace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::ifstream file(argv[i], std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    trace::State() = 1469598103934665603ull;
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    std::printf("%s %016" PRIx64 "\n", argv[i], trace::State());
  }
  return 0;
}
