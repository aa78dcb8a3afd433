/*
 * Turns a flat printed patch into figures: ink share and dot pairs straight from the dots, then
 * texture from a 2-D Fourier transform of the patch less its mean. The power of the bins feeds a
 * low-frequency average and a set of rings by distance from zero frequency, whose inner spread
 * becomes the anisotropy. A patch without variation stops before the transform, so the defaults
 * that mark a missing spectrum survive.
 */
#include "figures.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>

namespace htsearch {

namespace {

// Signed frequency of FFT bin i of n, in cycles per dot position.
double Frequency(int i, int n) { return double(i <= (n - 1) / 2 ? i : i - n) / n; }

}  // namespace

Figures Measure(const Patch& patch, int level, int levels, const std::vector<double>& density) {
  Figures f;
  const int h = patch.rows, w = patch.cols;
  const size_t n = size_t(h) * w;
  double sum = 0;
  for (double x : patch.v) sum += x;
  f.coverage = sum / double(n);
  f.toneError = std::fabs(f.coverage - level / 255.0);
  // Dots in the last row have no lower neighbour and enter neither count.
  size_t dots = 0, pairs = 0;
  for (int y = 0; y + 1 < h; ++y)
    for (int x = 0; x < w; ++x)
      if (patch.at(y, x) > 0) {
        ++dots;
        pairs += patch.at(y + 1, x) > 0;
      }
  f.verticalPairs = dots ? double(pairs) / double(dots) : 0;

  double var = 0;
  for (double x : patch.v) var += (x - f.coverage) * (x - f.coverage);
  var /= double(n);
  if (var <= 1e-12) return f;

  // Periodogram scaled so that white noise of the same variance has mean 1.
  std::vector<std::complex<double>> buffer(n);
  for (size_t i = 0; i < n; ++i) buffer[i] = patch.v[i] - f.coverage;
  auto* data = reinterpret_cast<fftw_complex*>(buffer.data());
  // FFTW_ESTIMATE plans without overwriting the array, so the in-place buffer may be filled
  // beforehand.
  fftw_plan plan = fftw_plan_dft_2d(h, w, data, data, FFTW_FORWARD, FFTW_ESTIMATE);
  fftw_execute(plan);
  fftw_destroy_plan(plan);

  double q = 0;
  if (density.size() >= 2) {
    // With densities {0, 0.3, 1}, coverage 0.65 lands in the second step: q = 0.35 / 0.7 = 0.5.
    size_t k = 0;
    while (k + 2 < density.size() && f.coverage >= density[k + 1]) ++k;
    q = std::clamp((f.coverage - density[k]) / (density[k + 1] - density[k]), 0.0, 1.0);
  } else {
    const double u = f.coverage * (levels - 1);
    q = u - std::floor(u);
  }
  const double minority = levels > 2 ? std::min(q, 1 - q) : std::min(f.coverage, 1 - f.coverage);
  // One-bit coverage 0.25 has principal frequency sqrt(0.25) = 0.5, hence cutoff 0.25.
  const double cutoff = minority > 0 ? 0.5 * std::sqrt(minority) : 0;
  const double df = 1.0 / std::min(h, w);
  std::vector<double> count, s1, s2;
  double lowSum = 0;
  size_t lowCount = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double fy = Frequency(y, h), fx = Frequency(x, w);
      const double radius = std::sqrt(fy * fy + fx * fx);
      const double power = std::norm(buffer[size_t(y) * w + x]) / double(n) / var;
      // In a 256 x 256 patch, bin (3, 4) has radius 5/256 and joins ring 5.
      const size_t ring = size_t(std::lround(radius / df));
      if (ring >= count.size()) {
        count.resize(ring + 1, 0);
        s1.resize(ring + 1, 0);
        s2.resize(ring + 1, 0);
      }
      count[ring] += 1;
      s1[ring] += power;
      s2[ring] += power * power;
      if (radius > 0 && radius < cutoff) {
        lowSum += power;
        ++lowCount;
      }
    }
  if (lowCount) f.lf = lowSum / double(lowCount);
  // Anisotropy: the spread of the periodogram within each annulus relative
  // to its mean, weighted by the annulus's energy.
  double weighted = 0, weights = 0;
  for (size_t k = 1; k < count.size(); ++k) {
    if (count[k] < 8 || s1[k] <= 0) continue;
    const double mean = s1[k] / count[k];
    const double spread = (s2[k] / count[k] - mean * mean) / (mean * mean);
    weighted += spread * s1[k];
    weights += s1[k];
  }
  // A spread equal to the squared mean reads 0 dB; the floor keeps the logarithm finite, at -60
  // dB.
  if (weights > 0) f.anisotropy = 10 * std::log10(std::max(weighted / weights, 1e-6));
  return f;
}

// Takes its shape from a, so b needs at least as many values.
Patch Combined(const Patch& a, const Patch& b) {
  Patch c = a;
  for (size_t i = 0; i < c.v.size(); ++i) c.v[i] = 0.5 * (a.v[i] + b.v[i]);
  return c;
}

}  // namespace htsearch
