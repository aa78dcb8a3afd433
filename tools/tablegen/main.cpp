// tarvisk_tablegen OUTDIR [--report]
//
// Writes every data table of the library as OUTDIR/NNN.bin.  With --report it
// also prints the measured figures of the designed tables (docs/TABLES.md).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tablegen.h"

namespace tablegen {

Bytes Descriptor(Kind kind, const std::array<uint16_t, kDescriptorParams>& params) {
  Bytes d(kDescriptorSize, 0);
  PutU16(d, 4, static_cast<uint16_t>(kind));
  PutU16(d, 6, 1);
  for (size_t i = 0; i < kDescriptorParams; ++i) PutU16(d, 8 + 2 * i, params[i]);
  return d;
}

void Append(Bytes& payload, const Bytes& tail) { payload.insert(payload.end(), tail.begin(), tail.end()); }

void PutU16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void PutI16(Bytes& b, size_t at, int16_t v) { PutU16(b, at, static_cast<uint16_t>(v)); }

void PutI32(Bytes& b, size_t at, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(u >> (8 * i));
}

Report& GlobalReport() {
  static Report report;
  return report;
}

}  // namespace tablegen

int main(int argc, char** argv) {
  using namespace tablegen;
  if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "--report") != 0)) {
    std::fprintf(stderr, "usage: %s OUTDIR [--report]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path outDir = argv[1];
  const bool report = argc == 3;

  TableSet tables;
  AddRuleTables(tables);
  AddToneTables(tables);
  AddLevelCutTables(tables);
  AddGrayCurves(tables);
  AddDyeAmountTables(tables);
  AddNoiseTables(tables);
  AddThresholdMatrices(tables);
  AddColorTables(tables);

  std::error_code ec;
  std::filesystem::create_directories(outDir, ec);
  for (const auto& [id, bytes] : tables) {
    char name[16];
    std::snprintf(name, sizeof name, "%03d.bin", id);
    const std::filesystem::path path = outDir / name;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
      std::fprintf(stderr, "tarvisk_tablegen: cannot write %s\n", path.string().c_str());
      return 1;
    }
  }
  if (report)
    for (const auto& line : GlobalReport().lines) std::printf("%s\n", line.c_str());
  return 0;
}
