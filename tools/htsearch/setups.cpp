/*
 * Keeps the table of judged set-ups and scores how far a printed set-up misses its goals. Judge
 * prints the patches, measures each judged dye at each level, and folds the figures into medians,
 * means and maxima. Every miss is added to one score as a fraction of its goal, so figures in
 * different units can be summed. Set-ups with a joint goal get a further pass that measures cyan
 * and magenta laid over each other.
 */
#include "setups.h"

#include <algorithm>
#include <cmath>

namespace htsearch {

namespace {

// Tone table 704's levels print the values their bands start at.
const std::vector<double> kTone704Density = {0, 160 / 255.0, 240 / 255.0, 1.0};

// Values follow the field order of Goals. A zero switches that goal off in Excess, and a zero
// jointLf also turns off the joint pass.
constexpr Goals kScatterGoals{0.13, 1.0, 2.5, 0.002, 0, 0};
constexpr Goals kSpacedGoals{0.09, 1.5, 4.0, 0, 0, 0};
constexpr Goals kJointGoals{0.13, 1.0, 2.5, 0.002, 0.2, 1.0};

// A value of 0.195 against a goal of 0.13 gives 0.5. Doing better than the goal gives 0, so it
// cannot offset a miss elsewhere.
double Excess(double value, double goal) { return goal > 0 ? std::max(0.0, value - goal) / goal : 0; }

// Takes a copy because sorting would disturb the caller's per-level order. An even count averages
// the middle two: {1, 2, 3, 10} gives 2.5.
double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

}  // namespace

const std::vector<JudgedSetUp>& JudgedSetUps() {
  // Built on the first call and kept, so pointers from FindSetUp stay valid. It copies
  // kTone704Density, so that first call must not run before this file's globals are initialised.
  static const std::vector<JudgedSetUp> setUps = {
      {{"m1", {"--product", "7", "--media", "plain", "--quality", "normal", "--levels", "2"}, {}},
       "method 1, two-level (product 7 Normal)", "KC", kScatterGoals},
      {{"m1-ml", {"--product", "8", "--media", "plain", "--quality", "normal"}, {}},
       "method 1, 3/4-level (product 8 Normal)", "KC", kScatterGoals},
      {{"m4", {"--product", "8", "--media", "plain", "--quality", "best", "--levels", "2"}, {}},
       "method 4, two-level (product 8 Best)", "KC", kSpacedGoals},
      {{"m4-ml", {"--product", "8", "--media", "glossy", "--quality", "best"}, {}},
       "method 4, glossy Best default colour (multi-level spaced)", "C", kSpacedGoals},
      {{"m5", {"--product", "17", "--media", "plain", "--quality", "normal"}, {}},
       "method 5, 4-level (product 17)", "KCM", kJointGoals},
      {{"m5-2", {"--product", "22", "--media", "plain", "--quality", "normal", "--levels", "2"}, {}},
       "method 5, two-level joint (product 22)", "CM", kJointGoals},
      {{"m6-704", {"--product", "21", "--media", "plain", "--quality", "best"}, kTone704Density},
       "method 6 with tone 704 (product 21 Best)", "CM", kJointGoals},
      {{"m6-707", {"--product", "21", "--media", "11", "--quality", "best"}, kTone704Density},
       "method 6 with tone 707 (product 21 Best, media 11)", "CM", kJointGoals},
  };
  return setUps;
}

const JudgedSetUp* FindSetUp(const std::string& name) {
  for (const auto& s : JudgedSetUps())
    if (s.setUp.name == name) return &s;
  return nullptr;
}

bool Judge(const JudgedSetUp& judged, const std::vector<int>& levels, int size, int lead, SetUpSummary& summary,
           std::string& error, PrintedPage* keep) {
  PrintedPage page;
  if (!PrintPatches(judged.setUp, levels, size, lead, page, error)) return false;
  // Reset here because the code below adds to score and the means; a reused summary would
  // otherwise carry over old sums.
  summary = SetUpSummary{};
  const Goals& g = judged.goals;
  const bool joint = g.jointLf > 0;
  for (char dye : judged.dyes) {
    const DyePatches* d = page.Find(dye);
    if (!d) {
      error = std::string("set-up ") + judged.setUp.name + " prints no " + dye + " plane at 300 dpi";
      return false;
    }
    DyeSummary s;
    s.dye = dye;
    s.kernel = d->kernel;
    double nearest = 1e9;
    for (size_t i = 0; i < levels.size(); ++i) {
      const Figures f = Measure(d->patches[i], levels[i], d->levels, d->density);
      s.toneErrorMax = std::max(s.toneErrorMax, f.toneError);
      // Blank and full-ink patches count for tone error only, not for the texture figures.
      if (levels[i] <= 0 || levels[i] >= 255) continue;
      if (f.lf >= 0) s.lf.push_back(f.lf);
      if (f.anisotropy > -99) s.anis.push_back(f.anisotropy);
      // The strict comparison keeps the first of two equally near levels: with 120 before 136, the
      // figure comes from 120.
      if (std::abs(levels[i] - 128) < nearest) {
        nearest = std::abs(levels[i] - 128);
        s.verticalPairs = f.verticalPairs;
      }
    }
    s.lfMedian = Median(s.lf);
    s.lfMax = s.lf.empty() ? 0 : *std::max_element(s.lf.begin(), s.lf.end());
    // With no usable level the loop does not run, so there is no division by zero and the mean
    // stays 0.
    for (double a : s.anis) s.anisMean += a / double(s.anis.size());
    s.anisMax = s.anis.empty() ? 0 : *std::max_element(s.anis.begin(), s.anis.end());
    // Joint planes are judged on each level's lf; the single-dye goals stand
    // for the planes the joint kernel does not cover.
    const bool jointPlane = joint && (dye == 'C' || dye == 'M');
    // For a joint plane only the worst lf counts here: 0.25 against 0.2 adds 0.25. Other planes
    // add three terms, with the median in place of the worst lf.
    summary.score += jointPlane ? Excess(s.lfMax, g.jointLf) : Excess(s.lfMedian, g.lf) + Excess(s.anisMean, g.anisMean) + Excess(s.anisMax, g.anisMax);
    summary.score += Excess(s.toneErrorMax, g.toneError);
    summary.dyes.push_back(std::move(s));
  }
  if (joint) {
    const DyePatches *c = page.Find('C'), *m = page.Find('M');
    if (c && m) {
      std::vector<double> combined;
      for (size_t i = 0; i < levels.size(); ++i) {
        if (levels[i] <= 0 || levels[i] >= 255) continue;
        const Figures fc = Measure(c->patches[i], levels[i], c->levels, c->density);
        const Figures fm = Measure(m->patches[i], levels[i], m->levels, m->density);
        // The level count is that of a sum: two planes with values 0 to L - 1 add up to 0 to 2L -
        // 2, which is 2L - 1 values, so 4 levels give 7.
        const Figures both = Measure(Combined(c->patches[i], m->patches[i]), levels[i], 2 * c->levels - 1);
        if (both.anisotropy <= -99 || fc.anisotropy <= -99 || fm.anisotropy <= -99) continue;
        combined.push_back(both.anisotropy);
        // Compared with the lower of the two planes. Combined -1 dB against -3 and -2 gives an
        // excess of 2 dB; a goal of 1 then adds 1.0 to the score.
        summary.combinedAnisExcess = std::max(summary.combinedAnisExcess, both.anisotropy - std::min(fc.anisotropy, fm.anisotropy));
      }
      for (double a : combined) summary.combinedAnisMean += a / double(combined.size());
      summary.score += Excess(summary.combinedAnisExcess, g.jointAnis);
    }
  }
  // Moved last, since c, m and d point into page. A failed call leaves keep untouched.
  if (keep) *keep = std::move(page);
  return true;
}

}  // namespace htsearch
