// Texture figures of a flat halftone patch, from its periodogram: coverage,
// tone error, low-frequency energy against white noise, anisotropy, and the
// share of dots whose lower neighbour is a dot too.  A patch is a row-major
// array of values 0..1 (ink per dot position).
#pragma once

#include <cstddef>
#include <vector>

namespace htsearch {

struct Patch {
  int rows = 0, cols = 0;
  std::vector<double> v;  // rows x cols, 0 = paper, 1 = full ink
  double at(int y, int x) const { return v[std::size_t(y) * cols + x]; }
};

struct Figures {
  double coverage = 0;
  double toneError = 0;     // |coverage - level / 255|
  double lf = -1;           // mean normalised power below half the ideal principal frequency; -1: none
  double anisotropy = -99;  // dB, energy-weighted over the annuli; -99: no spectrum
  double verticalPairs = 0; // share of dots (value > 0) whose lower neighbour is a dot
};

// levels: levels per dot of the pattern (2 for one bit); the ideal principal
// frequency is taken from the minority share between the two nearest levels,
// which print the ink of `density` (level 0 first; empty: equal steps).
Figures Measure(const Patch& patch, int level, int levels = 2, const std::vector<double>& density = {});

// The values of two patches of one size, averaged: two inks seen together.
Patch Combined(const Patch& a, const Patch& b);

}  // namespace htsearch
