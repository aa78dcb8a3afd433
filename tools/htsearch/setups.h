// The printing set-ups whose texture the search and the quality test judge,
// with the goals each must meet.
#pragma once

#include <string>
#include <vector>

#include "patch_page.h"

namespace htsearch {

struct Goals {
  double lf;           // lf median at most
  double anisMean;     // anisotropy mean at most (dB)
  double anisMax;      // anisotropy of the worst level at most (dB)
  double toneError;    // at every level at most; 0: not a goal
  double jointLf;      // cyan and magenta diffused together: each plane's lf at every level; 0: not joint
  double jointAnis;    // the combined C+M anisotropy at most each plane's plus this (dB)
};

struct JudgedSetUp {
  SetUp setUp;
  std::string what;      // as the table names it
  std::string dyes;      // the dyes judged ("KC", "C", ...)
  Goals goals;
};

// Every judged set-up, in the order of the table.
const std::vector<JudgedSetUp>& JudgedSetUps();
const JudgedSetUp* FindSetUp(const std::string& name);

// The figures of one dye over a run of levels.
struct DyeSummary {
  char dye = '?';
  std::string kernel;
  double lfMedian = 0, anisMean = 0, anisMax = 0, toneErrorMax = 0;
  double lfMax = 0;          // worst level's lf
  double verticalPairs = 0;  // at the level nearest 128
  std::vector<double> lf, anis;  // per level
};

struct SetUpSummary {
  std::vector<DyeSummary> dyes;
  double combinedAnisMean = 0, combinedAnisExcess = -99;  // C+M: mean, and the worst level's excess over the planes
  double score = 0;  // sum of the relative excesses over the goals; 0 meets them all
};

bool Judge(const JudgedSetUp& judged, const std::vector<int>& levels, int size, int lead, SetUpSummary& summary,
           std::string& error, PrintedPage* keep = nullptr);

}  // namespace htsearch
