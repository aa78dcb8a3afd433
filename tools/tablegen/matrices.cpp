// Threshold matrices: 100 (Bayer), 104 and 105 (given patterns), and the
// dispersed-dot matrices 102 and 103 made by void-and-cluster on a torus.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tablegen.h"

namespace tablegen {
namespace {

constexpr uint8_t kPattern105[8][8] = {
    {109, 93, 101, 125, 149, 165, 157, 133}, {37, 29, 21, 77, 221, 229, 237, 181},
    {45, 5, 13, 85, 213, 253, 245, 173},     {69, 53, 61, 117, 189, 205, 197, 141},
    {145, 161, 153, 129, 105, 89, 97, 121},  {217, 225, 233, 177, 33, 25, 17, 73},
    {209, 249, 241, 169, 41, 1, 9, 81},      {185, 201, 193, 137, 65, 49, 57, 113},
};

constexpr uint8_t kPattern104[8][8] = {
    {3, 45, 13, 56, 5, 48, 16, 58},   {80, 24, 66, 35, 77, 27, 69, 37}, {21, 64, 8, 50, 19, 61, 11, 53},
    {74, 43, 85, 29, 72, 40, 82, 32}, {4, 46, 15, 57, 1, 44, 12, 54},   {76, 25, 68, 36, 78, 23, 65, 33},
    {17, 60, 9, 52, 20, 62, 7, 49},   {70, 39, 81, 31, 73, 41, 84, 28},
};

// Header and rows of a matrix table: period - 1, stride (unless omitted), the
// black, cyan and magenta phases, then period rows of stride bytes each, the
// period's thresholds repeated across the stride.
Bytes MatrixTable(const std::vector<uint8_t>& m, int period, int stride, bool strideByte,
                  std::array<uint8_t, 3> phases) {
  Bytes t;
  t.push_back(static_cast<uint8_t>(period - 1));
  if (strideByte) t.push_back(static_cast<uint8_t>(stride));
  t.insert(t.end(), phases.begin(), phases.end());
  for (int r = 0; r < period; ++r)
    for (int c = 0; c < stride; ++c) t.push_back(m[r * period + c % period]);
  const auto [lo, hi] = std::minmax_element(m.begin(), m.end());
  Append(t, Descriptor(Kind::kThresholdMatrix, {static_cast<uint16_t>(period), static_cast<uint16_t>(stride), *lo, *hi}));
  return t;
}

// Recursive Bayer index matrix of size n (a power of two), values 0..n*n-1.
std::vector<int> Bayer(int n) {
  if (n == 1) return {0};
  const int h = n / 2;
  const std::vector<int> b = Bayer(h);
  std::vector<int> out(n * n);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < h; ++c) {
      const int v = 4 * b[r * h + c];
      out[r * n + c] = v;
      out[r * n + c + h] = v + 2;
      out[(r + h) * n + c] = v + 3;
      out[(r + h) * n + c + h] = v + 1;
    }
  return out;
}

// ---- Void and cluster --------------------------------------------------------
// Energy of a position: the sum over the set pixels of a Gaussian of their
// toroidal distance.  Energies are fixed-point integers so the result does not
// depend on floating-point evaluation order.  The tightest cluster is the set
// pixel of highest energy, the largest void the empty pixel of lowest energy;
// ties go to the lowest index.
class VoidAndCluster {
 public:
  VoidAndCluster(int size, double sigma) : n_(size), energy_(size * size, 0), set_(size * size, 0) {
    radius_ = std::min(size / 2 - 1, static_cast<int>(std::ceil(4.5 * sigma)));
    const int w = 2 * radius_ + 1;
    kernel_.resize(w * w);
    for (int dy = -radius_; dy <= radius_; ++dy)
      for (int dx = -radius_; dx <= radius_; ++dx)
        kernel_[(dy + radius_) * w + dx + radius_] =
            static_cast<int64_t>(std::llround(std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma)) * (1 << 24)));
  }

  // Ranks 0..n*n-1 of every position (rank r is the (r+1)-th dot placed).
  std::vector<int> Ranks(uint32_t seed) {
    const int total = n_ * n_;
    // Initial pattern: a tenth of the positions, scattered by a fixed generator.
    const int initial = total / 10;
    uint32_t state = seed;
    int placed = 0;
    while (placed < initial) {
      state = state * 1664525u + 1013904223u;
      const int p = static_cast<int>((state >> 8) % static_cast<uint32_t>(total));
      if (!set_[p]) {
        Set(p, true);
        ++placed;
      }
    }
    // Relax: move the tightest cluster into the largest void until they coincide.
    for (int guard = 0; guard < 50 * total; ++guard) {
      const int cluster = TightestCluster();
      Set(cluster, false);
      const int hole = LargestVoid();
      Set(hole, true);
      if (hole == cluster) break;
    }
    const std::vector<uint8_t> start = set_;
    const std::vector<int64_t> startEnergy = energy_;
    std::vector<int> rank(total, -1);
    // Phase 1: take the initial dots away, tightest first; they get the ranks below.
    for (int r = initial - 1; r >= 0; --r) {
      const int cluster = TightestCluster();
      Set(cluster, false);
      rank[cluster] = r;
    }
    // Phases 2 and 3: from the initial pattern fill the largest void each time
    // (past half coverage this is also the tightest cluster of the empty pixels,
    // since the energy of the empty set is a constant minus this energy).
    set_ = start;
    energy_ = startEnergy;
    for (int r = initial; r < total; ++r) {
      const int hole = LargestVoid();
      Set(hole, true);
      rank[hole] = r;
    }
    return rank;
  }

 private:
  void Set(int p, bool on) {
    set_[p] = on;
    const int px = p % n_, py = p / n_;
    const int w = 2 * radius_ + 1;
    for (int dy = -radius_; dy <= radius_; ++dy) {
      const int y = (py + dy + n_) % n_;
      for (int dx = -radius_; dx <= radius_; ++dx) {
        const int x = (px + dx + n_) % n_;
        const int64_t k = kernel_[(dy + radius_) * w + dx + radius_];
        energy_[y * n_ + x] += on ? k : -k;
      }
    }
  }
  int TightestCluster() const {
    int best = -1;
    for (int p = 0; p < n_ * n_; ++p)
      if (set_[p] && (best < 0 || energy_[p] > energy_[best])) best = p;
    return best;
  }
  int LargestVoid() const {
    int best = -1;
    for (int p = 0; p < n_ * n_; ++p)
      if (!set_[p] && (best < 0 || energy_[p] < energy_[best])) best = p;
    return best;
  }

  int n_;
  int radius_;
  std::vector<int64_t> kernel_;
  std::vector<int64_t> energy_;
  std::vector<uint8_t> set_;
};

// Thresholds lo..hi from ranks, every value used as evenly as the size allows:
// value = lo + floor(rank * count / total).
std::vector<uint8_t> Thresholds(const std::vector<int>& rank, int lo, int hi) {
  const int64_t total = static_cast<int64_t>(rank.size());
  const int64_t count = hi - lo + 1;
  std::vector<uint8_t> m(rank.size());
  for (size_t i = 0; i < rank.size(); ++i) m[i] = static_cast<uint8_t>(lo + rank[i] * count / total);
  return m;
}

constexpr double kSigma = 1.5;
constexpr uint32_t kSeed102 = 0x7A5F102u;
constexpr uint32_t kSeed103 = 0x7A5F103u;

}  // namespace

void AddThresholdMatrices(TableSet& tables) {
  {
    const std::vector<int> b = Bayer(8);
    std::vector<uint8_t> m(64);
    for (int i = 0; i < 64; ++i) m[i] = static_cast<uint8_t>(4 * b[i] + 2);
    tables[100] = MatrixTable(m, 8, 64, true, {0, 0, 0});
  }
  {
    std::vector<uint8_t> m(64);
    for (int i = 0; i < 64; ++i) m[i] = kPattern105[i / 8][i % 8];
    tables[105] = MatrixTable(m, 8, 64, true, {0, 0, 0});
  }
  {
    std::vector<uint8_t> m(64);
    for (int i = 0; i < 64; ++i) m[i] = kPattern104[i / 8][i % 8];
    tables[104] = MatrixTable(m, 8, 8, false, {0, 16, 40});
  }
  {
    VoidAndCluster vac(128, kSigma);
    tables[102] = MatrixTable(Thresholds(vac.Ranks(kSeed102), 1, 255), 128, 128, true, {32, 0, 64});
  }
  {
    VoidAndCluster vac(40, kSigma);
    tables[103] = MatrixTable(Thresholds(vac.Ranks(kSeed103), 1, 255), 40, 120, true, {16, 0, 24});
  }
}

}  // namespace tablegen
