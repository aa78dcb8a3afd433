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

// Builds the whole table set in memory first, then writes it out in one loop. The Add calls fill
// one shared TableSet keyed by id, and that id becomes the file name. Exit status is 2 for bad
// arguments, 1 for a failed write, otherwise 0.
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

  // Taking ec keeps create_directories from throwing; a directory that could not be made shows up
  // below as a failed open.
  std::error_code ec;
  std::filesystem::create_directories(outDir, ec);
  for (const auto& [id, bytes] : tables) {
    char name[16];
    std::snprintf(name, sizeof name, "%03d.bin", id);
    const std::filesystem::path path = outDir / name;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Stream failure bits stick, so this one test also covers a failed open; files written earlier
    // stay in place.
    if (!file) {
      std::fprintf(stderr, "tarvisk_tablegen: cannot write %s\n", path.string().c_str());
      return 1;
    }
  }
  if (report)
    for (const auto& line : GlobalReport().lines) std::printf("%s\n", line.c_str());
  return 0;
}
