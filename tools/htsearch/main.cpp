// tarvisk_htsearch: searches the noise table (121) for the error-diffusion
// textures the kernels can make.  Every candidate table is installed in
// place of the built-in one and flat patches are printed through the
// library's exports, exactly as the tarvisk program prints them; each set-up
// is scored against its goals (see setups.cpp).  Deterministic: the
// candidates come from a fixed seed and the library's own noise starts.
//
//   tarvisk_htsearch measure [--setups a,b] [--design FILE]   figures of the built-in (or a) table
//   tarvisk_htsearch search [--setups a,b] [--candidates N] [--seed S] [--full] [--design FILE]
//   tarvisk_htsearch edges [--setups a,b]                   start-up rows and left columns
//   tarvisk_htsearch dump DIR [--setups a,b]                patches as gNNN[_bK].pbm per set-up and dye
//   tarvisk_htsearch picture FILE.png [--setups a,b]        crops of some levels, a row per set-up and dye
//   tarvisk_htsearch refine FILE.bin [--setups a,b] [--candidates N] [--seed S] [--full]
//                                                           swaps in the threshold order, best table to FILE
//   --table FILE installs a table file of 121 instead of a design (say, an earlier one);
//   --pair-spread S makes the pair tone tables 707 and 711 with fractions S of a step apart.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "image_io.h"
#include "noise_design.h"
#include "platform/platform.h"
#include "setups.h"

namespace {

using namespace htsearch;
using tablegen::NoiseDesign;

// Shared by the calls to Judge and PrintPatches, so measure, search and refine score under the
// same sizes. Picture cuts its 96-dot crops from these patches, so kSize must not fall below that.
constexpr int kSize = 256, kLead = 32;

// Gives the 31 levels 8, 16, ... 248, without bare paper and full ink. The dump command calls it
// again to name its files, so the order here must match the order in which the patches were
// printed.
std::vector<int> EveryEighth() {
  std::vector<int> levels;
  for (int g = 8; g < 256; g += 8) levels.push_back(g);
  return levels;
}
// The coarser run the search scores candidates on.
std::vector<int> Coarse() { return {8, 24, 40, 64, 88, 112, 128, 144, 168, 192, 216, 240}; }

// The replacement acts on the library's global state: prints that follow use this design until
// another table is installed or the tables are restored.
void Install(const NoiseDesign& design) {
  const tablegen::Bytes t = tablegen::NoiseTable121(design);
  tarvisk::testhooks::ReplaceTable(121, t.data(), uint32_t(t.size()));
}

// For people to read: the gains are rounded to whole numbers here, so a design cannot be recovered
// from this text. The "design file" line at the end of Search keeps the decimals that ReadDesign
// takes back.
std::string Describe(const NoiseDesign& d) {
  char text[256];
  std::snprintf(text, sizeof text,
                "thresholds %d..%d shape %.4f sigma %.4f mix %.4f seed %#x; partner %d; spacing share %.4f gains %.0f/%.0f/%.0f",
                d.thresholds.low, d.thresholds.high, d.thresholds.shape, d.thresholds.sigma, d.thresholds.mix, d.thresholds.seed,
                d.partnerSum, d.spacing.metricShare, d.spacing.gainHighlight, d.spacing.gainMidtone,
                d.spacing.gainShadow);
  return text;
}

// An unknown name ends the program with status 2, so callers get no null pointers. The pointers
// refer into the list behind JudgedSetUps, which must therefore stay in place while they are used.
std::vector<const JudgedSetUp*> Selected(const std::string& names) {
  std::vector<const JudgedSetUp*> out;
  if (names.empty()) {
    for (const auto& s : JudgedSetUps()) out.push_back(&s);
    return out;
  }
  size_t at = 0;
  // For "a,b" the first comma is at 1 and gives "a"; then at = 2, find returns npos, min turns
  // that into the length 3, and "b" is taken. at becomes 4, past the length, and the loop ends.
  while (at <= names.size()) {
    const size_t comma = std::min(names.find(',', at), names.size());
    const std::string name = names.substr(at, comma - at);
    const JudgedSetUp* s = FindSetUp(name);
    if (!s) {
      std::fprintf(stderr, "tarvisk_htsearch: no set-up %s\n", name.c_str());
      std::exit(2);
    }
    out.push_back(s);
    at = comma + 1;
  }
  return out;
}

bool gVerbose = false;

// A positive jointLf takes the place of the median lf goal in the heading. The per-level figures
// appear under --verbose, and the C+M line is left out while combinedAnisExcess holds -99, its
// mark for no value.
void PrintSummary(const JudgedSetUp& j, const SetUpSummary& s) {
  std::printf("%-7s %s  (goals lf %.2f%s, anisotropy %.1f / %.1f dB)  score %.3f\n", j.setUp.name.c_str(),
              j.what.c_str(), j.goals.jointLf > 0 ? j.goals.jointLf : j.goals.lf,
              j.goals.jointLf > 0 ? " every level" : " median", j.goals.anisMean, j.goals.anisMax, s.score);
  for (const auto& d : s.dyes)
    std::printf("   %c  lf median %.3f max %.3f   anisotropy mean %.2f max %.2f dB   tone error max %.4f   "
                "vertical pairs at 50%% %.2f   %s\n",
                d.dye, d.lfMedian, d.lfMax, d.anisMean, d.anisMax, d.toneErrorMax, d.verticalPairs, d.kernel.c_str());
  if (gVerbose)
    for (const auto& d : s.dyes) {
      std::printf("   %c  lf/anisotropy per level:", d.dye);
      for (size_t i = 0; i < d.lf.size() && i < d.anis.size(); ++i) std::printf(" %.2f/%.1f", d.lf[i], d.anis[i]);
      std::printf("\n");
    }
  if (s.combinedAnisExcess > -99)
    std::printf("   C+M anisotropy mean %.2f dB, worst level %.2f dB above the quieter plane\n", s.combinedAnisMean,
                s.combinedAnisExcess);
}

// Expects eleven numbers separated by white space, in the order of the "design file" line printed
// by Search. A short or malformed file returns false after the leading fields have already been
// stored in d, so the caller must not go on to use the design; main quits in that case.
bool ReadDesign(const char* path, NoiseDesign& d) {
  FILE* f = std::fopen(path, "r");
  if (!f) return false;
  unsigned seed = 0;
  const int n = std::fscanf(f, "%d %d %lf %lf %lf %x %d %lf %lf %lf %lf", &d.thresholds.low, &d.thresholds.high,
                            &d.thresholds.shape, &d.thresholds.sigma, &d.thresholds.mix, &seed, &d.partnerSum, &d.spacing.metricShare,
                            &d.spacing.gainHighlight, &d.spacing.gainMidtone, &d.spacing.gainShadow);
  std::fclose(f);
  // %x needs an unsigned int to write to, hence the detour through a local; it accepts the 0x
  // prefix that Search prints.
  d.thresholds.seed = seed;
  return n == 11;
}

// A candidate design drawn around the shipped one.
struct Lcg {
  uint32_t state;
  // Drops the low 8 bits, the weakest of a generator that wraps at a power of two, and scales the
  // other 24 into [0, 1). The value 1 cannot occur, which keeps Int within its range.
  double Next() {
    state = state * 1664525u + 1013904223u;
    return double(state >> 8) / double(1u << 24);
  }
  // Both ends can be drawn: Int(0, 3) with Next() at 0.75 gives int(3.0) = 3. The span is also a
  // divisor, so hi must be at least lo.
  int Int(int lo, int hi) { return lo + int(Next() * (hi - lo + 1)) % (hi - lo + 1); }
};

// A local proposal nudges the thresholds of `around` and sometimes its spacing; a wide one draws
// the thresholds afresh but keeps the spacing and partner sum of `around`. The draws come from one
// sequence, so adding, removing or reordering a call to r changes all later candidates for the
// same seed.
NoiseDesign Propose(Lcg& r, const NoiseDesign& around, bool local) {
  NoiseDesign d = around;
  auto& t = d.thresholds;
  if (local) {
    t.low = std::clamp(around.thresholds.low + r.Int(-6, 6), tablegen::kNoiseLow, 60);
    // The lower limit uses the new t.low, so at least 4 steps remain between the two. As t.low can
    // reach 60, kNoiseHigh must be 64 or more for the clamp to be valid.
    t.high = std::clamp(around.thresholds.high + r.Int(-6, 6), t.low + 4, tablegen::kNoiseHigh);
    // Scales by a factor between exp(-0.2) = 0.82 and exp(0.2) = 1.22, so that small and large
    // shapes move by the same proportion.
    t.shape = std::clamp(around.thresholds.shape * std::exp(0.4 * (r.Next() - 0.5)), 0.2, 4.0);
    // Zero is tried on purpose in about 15 of 100 draws, because the other branch cannot reach it:
    // from sigma 0 the nudge gives at most 0.3, which the clamp lifts to 0.5.
    t.sigma = r.Next() < 0.15 ? 0 : std::clamp(around.thresholds.sigma + 0.6 * (r.Next() - 0.5), 0.5, 3.0);
    t.mix = std::clamp(around.thresholds.mix + 0.3 * (r.Next() - 0.5), 0.0, 1.0);
    // The spacing moves in about three of ten local proposals, so the rest compare thresholds
    // under unchanged gains. partnerSum changes in tens, by at most 30.
    if (r.Next() < 0.3) {
      auto& s = d.spacing;
      s.metricShare = std::clamp(s.metricShare + 0.2 * (r.Next() - 0.5), 0.6, 1.2);
      s.gainHighlight = std::clamp(s.gainHighlight + r.Int(-8, 8), 4.0, 60.0);
      s.gainMidtone = std::clamp(s.gainMidtone + r.Int(-3, 3), 0.0, 24.0);
      s.gainShadow = std::clamp(s.gainShadow + r.Int(-2, 2), 0.0, 12.0);
      d.partnerSum = std::clamp(d.partnerSum + 10 * r.Int(-3, 3), 60, 240);
    }
  } else {
    t.low = r.Int(tablegen::kNoiseLow, 40);
    // Keeps the range at least 8 wide and its top at 36 or more: low 10 draws from 36 up, low 40
    // from 48 up.
    t.high = r.Int(std::max(t.low + 8, 36), tablegen::kNoiseHigh);
    // Uniform in the logarithm between 0.25 and 3, so a draw of 0.5 gives the geometric mean,
    // 0.87, rather than 1.63.
    t.shape = std::exp(std::log(0.25) + r.Next() * (std::log(3.0) - std::log(0.25)));
    t.sigma = r.Next() < 0.25 ? 0 : 0.6 + 2.4 * r.Next();
    t.mix = r.Next() < 0.3 ? 0 : r.Next();
  }
  // Drawn for local proposals too: one of 16 seeds, 0x121 to 0x130, so even a small nudge usually
  // comes with another threshold sequence.
  t.seed = 0x121u + uint32_t(r.Int(0, 15));
  return d;
}

bool gFull = false;  // score the search on every 8th level, not the coarser run

// Scores the built-in table, then `start`, then proposals until `candidates` designs have been
// tried; `start` is scored even if that number is zero. Lower scores are better. The built-in
// score is printed for comparison but does not enter `tried`, so the final "best" is the best of
// the candidates alone.
int Search(const std::vector<const JudgedSetUp*>& setUps, int candidates, uint32_t seed, const NoiseDesign& start) {
  struct Tried {
    NoiseDesign design;
    double score = 0;
    std::vector<SetUpSummary> summaries;
  };
  std::vector<Tried> tried;
  const std::vector<int> levels = gFull ? EveryEighth() : Coarse();
  auto evaluate = [&](const NoiseDesign& d) {
    Install(d);
    Tried t{d, 0, {}};
    for (const JudgedSetUp* j : setUps) {
      SetUpSummary s;
      std::string error;
      if (!Judge(*j, levels, kSize, kLead, s, error)) {
        std::fprintf(stderr, "tarvisk_htsearch: %s\n", error.c_str());
        std::exit(1);
      }
      // Set-ups count equally in the sum. Their summaries are stored in the order of setUps, and
      // the trade-off listing below relies on that when it indexes both with i.
      t.score += s.score;
      t.summaries.push_back(std::move(s));
    }
    // The size before the push is this candidate's index, the same number the trade-off and the
    // final line show after "#".
    std::printf("%3zu score %7.3f |", tried.size(), t.score);
    for (size_t i = 0; i < setUps.size(); ++i) {
      const auto& d0 = t.summaries[i].dyes.front();
      std::printf(" %s %.3f/%.2f/%.2f", setUps[i]->setUp.name.c_str(), d0.lfMedian, d0.anisMean, d0.anisMax);
    }
    std::printf(" | %s\n", Describe(d).c_str());
    // A run can be long; flushing shows progress when the output goes to a pipe or file.
    std::fflush(stdout);
    tried.push_back(std::move(t));
  };
  // main may already have installed a design given on the command line, so the tables are put back
  // before the first scoring.
  tarvisk::testhooks::RestoreTables();
  std::printf("the built-in table:\n");
  {
    // The built-in table is scored first, as the point to beat.
    Tried t{tablegen::ShippedNoiseDesign(), 0, {}};
    for (const JudgedSetUp* j : setUps) {
      SetUpSummary s;
      std::string error;
      if (!Judge(*j, levels, kSize, kLead, s, error)) return 1;
      t.score += s.score;
      PrintSummary(*j, s);
    }
    std::printf("built-in score %.3f\n", t.score);
  }
  Lcg r{seed};
  evaluate(start);
  for (int i = 1; i < candidates; ++i) {
    // Half the candidates explore the whole space, half refine the best so far.
    const auto best = std::min_element(tried.begin(), tried.end(), [](const Tried& a, const Tried& b) { return a.score < b.score; });
    // Odd rounds explore and even rounds refine. Propose returns its design by value before
    // evaluate appends to `tried`; that append may move the elements and leave `best` dangling, so
    // `best` must not be used after this call.
    evaluate(Propose(r, best->design, i % 2 == 0));
  }
  // The trade-off per set-up: the candidates no other beats on both lf and
  // anisotropy of the first judged dye.
  for (size_t i = 0; i < setUps.size(); ++i) {
    std::printf("\ntrade-off, %s (%s), lf median against anisotropy mean:\n", setUps[i]->setUp.name.c_str(),
                setUps[i]->what.c_str());
    std::vector<size_t> front;
    for (size_t a = 0; a < tried.size(); ++a) {
      const auto& da = tried[a].summaries[i].dyes.front();
      bool beaten = false;
      // A candidate is beaten when another is no worse on both figures and better on one: (0.30,
      // 2.0) beats (0.30, 2.5). Two candidates with equal figures do not beat each other, so both
      // are listed.
      for (size_t b = 0; b < tried.size() && !beaten; ++b) {
        const auto& db = tried[b].summaries[i].dyes.front();
        beaten = b != a && db.lfMedian <= da.lfMedian && db.anisMean <= da.anisMean &&
                 (db.lfMedian < da.lfMedian || db.anisMean < da.anisMean);
      }
      if (!beaten) front.push_back(a);
    }
    // Among unbeaten candidates a rising lf comes with an anisotropy that falls or stays level, so
    // the list reads from one extreme to the other.
    std::sort(front.begin(), front.end(), [&](size_t a, size_t b) {
      return tried[a].summaries[i].dyes.front().lfMedian < tried[b].summaries[i].dyes.front().lfMedian;
    });
    for (size_t a : front) {
      const auto& d = tried[a].summaries[i].dyes.front();
      std::printf("   #%-3zu lf %.3f  anisotropy %.2f / %.2f dB   %s\n", a, d.lfMedian, d.anisMean, d.anisMax,
                  Describe(tried[a].design).c_str());
    }
  }
  const auto best = std::min_element(tried.begin(), tried.end(), [](const Tried& a, const Tried& b) { return a.score < b.score; });
  std::printf("\nbest #%zu score %.3f: %s\n", size_t(best - tried.begin()), best->score, Describe(best->design).c_str());
  const auto& t = best->design.thresholds;
  // The eleven values must keep the order and number that ReadDesign scans. Four decimals are
  // kept, so a design read back can differ slightly from the one scored here.
  std::printf("design file: %d %d %.4f %.4f %.4f %#x %d %.4f %.4f %.4f %.4f\n", t.low, t.high, t.shape, t.sigma, t.mix, t.seed,
              best->design.partnerSum, best->design.spacing.metricShare, best->design.spacing.gainHighlight,
              best->design.spacing.gainMidtone, best->design.spacing.gainShadow);
  return 0;
}

// Writes one bit plane of the dot levels as a binary PBM, where a set bit is black, so ink prints
// dark. With 4 levels a value of 2/3 is level 2, binary 10: set in plane 1 and clear in plane 0.
bool WritePbm(const std::string& path, const Patch& p, int bit, int levels) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P4\n%d %d\n", p.cols, p.rows);
  // PBM rows are padded to whole bytes, first dot in the highest bit: 10 columns take 2 bytes.
  std::vector<uint8_t> row(size_t(p.cols + 7) / 8);
  for (int y = 0; y < p.rows; ++y) {
    std::fill(row.begin(), row.end(), 0);
    for (int x = 0; x < p.cols; ++x) {
      const int level = int(std::lround(p.at(y, x) * (levels - 1)));
      if ((level >> bit) & 1) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    }
    std::fwrite(row.data(), 1, row.size(), f);
  }
  return std::fclose(f) == 0;
}

// Refines the threshold sequence itself: swaps of two entries (the
// distribution stays, the order changes), kept when the set-ups' score falls.
// Writes the best table to `path`.
int Refine(const std::vector<const JudgedSetUp*>& setUps, int candidates, uint32_t seed, const NoiseDesign& start,
           const std::string& path) {
  // The start is built from the design, whatever table is installed at the time, and score then
  // replaces table 121 on each call.
  tablegen::Bytes best = tablegen::NoiseTable121(start);
  auto score = [&](const tablegen::Bytes& t) {
    tarvisk::testhooks::ReplaceTable(121, t.data(), uint32_t(t.size()));
    double total = 0;
    for (const JudgedSetUp* j : setUps) {
      SetUpSummary s;
      std::string error;
      if (!Judge(*j, gFull ? EveryEighth() : Coarse(), kSize, kLead, s, error)) std::exit(1);
      total += s.score;
    }
    return total;
  };
  double bestScore = score(best);
  std::printf("start score %.4f\n", bestScore);
  Lcg r{seed};
  for (int i = 0; i < candidates; ++i) {
    // Proposals start from the best table, not from the last one tried, so a rejected swap leaves
    // no trace.
    tablegen::Bytes t = best;
    const int swaps = 1 + r.Int(0, 3);
    for (int k = 0; k < swaps; ++k) {
      const int a = r.Int(0, 255), b = r.Int(0, 255);
      // An entry is two bytes, and both move together so that its value stays whole. Indices run
      // to 255, so the table needs at least 512 bytes. Drawing a == b changes nothing.
      std::swap(t[size_t(2 * a)], t[size_t(2 * b)]);
      std::swap(t[size_t(2 * a + 1)], t[size_t(2 * b + 1)]);
    }
    const double s = score(t);
    // Ties are refused, so the table changes on a real gain and the printed scores fall strictly.
    if (s < bestScore) {
      best = t;
      bestScore = s;
      std::printf("%4d score %.4f\n", i, s);
      std::fflush(stdout);
    }
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  // Buffered bytes may fail to reach the disk until the close, so its result counts as well. The
  // file alone holds the best table; the library is left with the last one tried.
  if (!f || std::fwrite(best.data(), 1, best.size(), f) != best.size() || std::fclose(f) != 0) return 1;
  std::printf("best score %.4f written to %s\n", bestScore, path.c_str());
  return 0;
}

// Crops of a few levels side by side, one strip per set-up and judged dye,
// every dot shown as 2 x 2 pixels (ink black on white).
int Picture(const std::vector<const JudgedSetUp*>& setUps, const std::string& path) {
  const std::vector<int> levels = {16, 64, 88, 128, 168, 192, 240};
  constexpr int kCrop = 96, kZoom = 2, kGap = 4;
  std::vector<std::vector<const Patch*>> strips;
  // Sized up front because strips keeps pointers to patches inside these pages; growing the vector
  // later could move them.
  std::vector<PrintedPage> pages(setUps.size());
  for (size_t i = 0; i < setUps.size(); ++i) {
    std::string error;
    if (!PrintPatches(setUps[i]->setUp, levels, kSize, kLead, pages[i], error)) return 1;
    for (char dye : setUps[i]->dyes) {
      const DyePatches* d = pages[i].Find(dye);
      // M gets no strip, and neither does a judged dye the page lacks, so the number of strips can
      // be smaller than the number of judged dyes.
      if (!d || dye == 'M') continue;
      std::vector<const Patch*> strip;
      for (const Patch& p : d->patches) strip.push_back(&p);
      strips.push_back(strip);
    }
  }
  // A cell is 96 * 2 + 4 = 196 pixels. Seven levels give 7 * 196 - 4 = 1368 across, as the last
  // cell needs no gap after it.
  const int cell = kCrop * kZoom + kGap;
  const int width = int(levels.size()) * cell - kGap, height = int(strips.size()) * cell - kGap;
  // The gaps are not painted later, so this mid grey stays visible as the separator between crops.
  std::vector<uint8_t> rgb(size_t(width) * height * 3, 160);
  for (size_t s = 0; s < strips.size(); ++s)
    for (size_t l = 0; l < strips[s].size(); ++l)
      for (int y = 0; y < kCrop * kZoom; ++y)
        for (int x = 0; x < kCrop * kZoom; ++x) {
          // Integer division shows one dot on 2 x 2 pixels: x = 6 and x = 7 both read column 3.
          const double ink = strips[s][l]->at(y / kZoom, x / kZoom);
          const uint8_t grey = uint8_t(std::lround(255 * (1 - ink)));
          // The top left pixel of strip 1, level 2 lies at row 196, column 392, which is byte (196
          // * 1368 + 392) * 3.
          uint8_t* px = &rgb[(size_t(int(s) * cell + y) * width + size_t(int(l) * cell + x)) * 3];
          px[0] = px[1] = px[2] = grey;
        }
  std::string error;
  if (!cli::WritePng(path, width, height, 3, rgb.data(), error)) {
    std::fprintf(stderr, "tarvisk_htsearch: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

// Returns 2 for bad arguments and 1 when printing, judging or writing fails. Options take effect
// while they are read, except that a design is installed after the loop.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tarvisk_htsearch measure|search|edges|dump [DIR] [--setups a,b] [--candidates N] "
                         "[--seed S] [--design FILE]\n");
    return 2;
  }
  const std::string command = argv[1];
  std::string names, dir;
  int candidates = 80;
  uint32_t seed = 20;
  NoiseDesign design = tablegen::ShippedNoiseDesign();
  bool designGiven = false;
  // The first word without a leading dash becomes dir, which picture and refine take as a file
  // name; a second such word is refused. An option that lacks its value at the end of the line
  // also falls through to the refusal.
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--setups" && i + 1 < argc) names = argv[++i];
    else if (a == "--verbose") gVerbose = true;
    else if (a == "--full") gFull = true;
    else if (a == "--candidates" && i + 1 < argc) candidates = std::atoi(argv[++i]);
    else if (a == "--seed" && i + 1 < argc) seed = uint32_t(std::strtoul(argv[++i], nullptr, 0));
    else if (a == "--design" && i + 1 < argc) {
      if (!ReadDesign(argv[++i], design)) {
        std::fprintf(stderr, "tarvisk_htsearch: cannot read a design from %s\n", argv[i]);
        return 2;
      }
      designGiven = true;
    } else if (a == "--table" && i + 1 < argc) {
      FILE* f = std::fopen(argv[++i], "rb");
      // Reads up to 4096 bytes and passes on the number actually read; an empty file is treated
      // like one that cannot be opened.
      std::vector<uint8_t> bytes(4096);
      const size_t n = f ? std::fread(bytes.data(), 1, bytes.size(), f) : 0;
      if (f) std::fclose(f);
      if (n == 0) {
        std::fprintf(stderr, "tarvisk_htsearch: cannot read %s\n", argv[i]);
        return 2;
      }
      tarvisk::testhooks::ReplaceTable(121, bytes.data(), uint32_t(n));
    } else if (a == "--pair-spread" && i + 1 < argc) {
      // The pair tone tables with their fractions moved apart by this share.
      const double spread = std::atof(argv[++i]);
      for (int id : {707, 711}) {
        const tablegen::Bytes t = tablegen::ToneTableWithSpread(id, spread);
        tarvisk::testhooks::ReplaceTable(uint16_t(id), t.data(), uint32_t(t.size()));
      }
    } else if (dir.empty() && a[0] != '-') dir = a;
    else {
      std::fprintf(stderr, "tarvisk_htsearch: unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  const auto setUps = Selected(names);
  // Comes after the loop, so --design wins over --table wherever the two stand on the command
  // line.
  if (designGiven) Install(design);
  if (command == "search") return Search(setUps, candidates, seed, design);
  if (command == "measure") {
    double total = 0;
    for (const JudgedSetUp* j : setUps) {
      SetUpSummary s;
      std::string error;
      // Uses the full run of levels whatever --full says, so the total compares with a search made
      // with --full, not with a coarse one.
      if (!Judge(*j, EveryEighth(), kSize, kLead, s, error)) {
        std::fprintf(stderr, "tarvisk_htsearch: %s\n", error.c_str());
        return 1;
      }
      PrintSummary(*j, s);
      total += s.score;
    }
    std::printf("total score %.3f\n", total);
    return 0;
  }
  if (command == "edges") {
    for (const JudgedSetUp* j : setUps) {
      std::printf("%-7s start-up rows 0..7 and columns 0..3 against the rest, in percentage points of ink:\n",
                  j->setUp.name.c_str());
      for (int level : {16, 64, 128, 192, 240}) {
        std::vector<EdgeInk> edges;
        std::string error;
        // The 8 and 4 are the start-up rows and left columns named in the heading; change them
        // together.
        if (!PrintEdges(j->setUp, level, kSize, 8, 4, edges, error)) return 1;
        // Top and left are shown against the body, and the body against the requested tone: at
        // level 64, 25.1 % ink, a body of 0.26 prints as +0.90.
        std::printf("   %3d:", level);
        for (const auto& e : edges)
          std::printf("  %c top %+5.2f left %+5.2f body %+5.2f", e.dye, 100 * (e.top - e.body), 100 * (e.left - e.body),
                      100 * (e.body - level / 255.0));
        std::printf("\n");
      }
    }
    return 0;
  }
  if (command == "dump" && !dir.empty()) {
    for (const JudgedSetUp* j : setUps) {
      PrintedPage page;
      std::string error;
      if (!PrintPatches(j->setUp, EveryEighth(), kSize, kLead, page, error)) return 1;
      for (const auto& d : page.dyes) {
        const std::string out = dir + "/" + j->setUp.name + "-" + d.dye;
        std::filesystem::create_directories(out);
        // Enough planes for the highest level: 2 levels need 1 bit, 3 or 4 need 2, and more get 3,
        // which covers up to 8.
        const int bits = d.levels <= 2 ? 1 : d.levels <= 4 ? 2 : 3;
        for (size_t i = 0; i < d.patches.size(); ++i)
          for (int b = 0; b < bits; ++b) {
            // Patches with several planes get the bit number in the name, as in g064_b1.pbm, so
            // the planes do not overwrite one another.
            char name[32];
            if (bits == 1) std::snprintf(name, sizeof name, "/g%03d.pbm", EveryEighth()[i]);
            else std::snprintf(name, sizeof name, "/g%03d_b%d.pbm", EveryEighth()[i], b);
            if (!WritePbm(out + name, d.patches[i], b, d.levels)) return 1;
          }
      }
    }
    return 0;
  }
  if (command == "picture" && !dir.empty()) return Picture(setUps, dir);
  if (command == "refine" && !dir.empty()) return Refine(setUps, candidates, seed, design, dir);
  std::fprintf(stderr, "tarvisk_htsearch: unknown command %s\n", command.c_str());
  return 2;
}
