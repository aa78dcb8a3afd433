// Hand-made planes for the joint and split-resolution kernels: contone rows,
// error rows with their guard entries, distance rows, output rows with canary
// bytes around them, and noise and tone tables built here.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "kernels/kernels.h"

namespace kjtest {

using tarvisk::DyeRoles;
using tarvisk::HalftonePlane;

constexpr int16_t kGuard = 7777;     // guard entries: may be read, never written
constexpr uint8_t kCanary = 0xA5;    // bytes around distance rows
constexpr int kOutSlack = 4;         // canary bytes before and after each output row
constexpr int16_t kHighNoise = 30000;  // a threshold nothing reaches

// One dye's buffers.
struct PlaneRig {
  int count = 0;
  std::vector<uint8_t> input;
  std::vector<int16_t> error;     // guard, count entries, guard
  std::vector<uint8_t> distance;  // canary, count entries, spare, canary
  std::array<std::vector<uint8_t>, 3> out;

  void Resize(int samples, int outBytes) {
    count = samples;
    input.assign(samples, 0);
    error.assign(samples + 2, 0);
    error.front() = kGuard;
    error.back() = kGuard;
    distance.assign(samples + 3, 0);
    distance.front() = kCanary;
    distance[samples + 1] = kCanary;  // spare byte after the row
    distance.back() = kCanary;
    for (auto& o : out) o.assign(outBytes + 2 * kOutSlack, 0);
  }
  int16_t* Err() { return error.data() + 1; }
  uint8_t* Dist() { return distance.data() + 1; }
  uint8_t* Out(int p) { return out[p].data() + kOutSlack; }
  const uint8_t* Out(int p) const { return out[p].data() + kOutSlack; }
  int OutBytes() const { return static_cast<int>(out[0].size()) - 2 * kOutSlack; }
  std::vector<int16_t> Errors() const { return {error.begin() + 1, error.end() - 1}; }
  std::vector<uint8_t> Distances() const { return {distance.begin() + 1, distance.begin() + 1 + count}; }
  std::vector<uint8_t> OutRow(int p) const {
    return {out[p].begin() + kOutSlack, out[p].end() - kOutSlack};
  }
  void SetErrors(int16_t v) {
    for (int i = 0; i < count; ++i) Err()[i] = v;
  }
  void SetDistances(uint8_t v) {
    for (int i = 0; i < count; ++i) Dist()[i] = v;
  }

  // Nothing outside the row was written.
  void ExpectUntouchedOutside(const char* what) const {
    EXPECT_EQ(error.front(), kGuard) << what << ": front guard written";
    EXPECT_EQ(error.back(), kGuard) << what << ": back guard written";
    EXPECT_EQ(distance.front(), kCanary) << what << ": byte before the distance row written";
    EXPECT_EQ(distance[count + 1], kCanary) << what << ": spare distance byte written";
    for (int p = 0; p < 3; ++p) {
      for (int i = 0; i < kOutSlack; ++i) {
        EXPECT_EQ(out[p][i], 0) << what << ": byte before output " << p;
        EXPECT_EQ(out[p][out[p].size() - 1 - i], 0) << what << ": byte after output " << p;
      }
    }
  }
};

// 768 noise values; tests overwrite the entries they need.
inline std::vector<int16_t> Noise(int16_t fill = kHighNoise) { return std::vector<int16_t>(768, fill); }

// Noise values 5..68 from a fixed generator, like the shipped sequence.
inline std::vector<int16_t> RandomNoise(uint32_t seed, int scale = 1) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> d(5, 68);
  std::vector<int16_t> n(768);
  for (auto& v : n) v = static_cast<int16_t>(d(gen) * scale);
  return n;
}

// ToneTable, 256 entries of {base, fraction A, step, fraction B}.
using Tone = std::vector<uint8_t>;
template <class F>
Tone MakeTone(F entry) {
  Tone t(1024);
  for (int s = 0; s < 256; ++s) {
    const std::array<int, 4> e = entry(s);
    for (int b = 0; b < 4; ++b) t[4 * s + b] = static_cast<uint8_t>(e[b]);
  }
  return t;
}
// Two levels: base 0, both fractions s, step 255.
inline Tone TwoLevelTone() {
  return MakeTone([](int s) { return std::array<int, 4>{0, s, 255, s}; });
}
// Four levels in steps of 85: bases 0, 1, 2, fraction above the band's edge.
inline Tone FourLevelTone() {
  return MakeTone([](int s) {
    const int base = s < 85 ? 0 : s < 170 ? 1 : 2;
    const int fraction = std::min(s - 85 * base, 84);
    return std::array<int, 4>{base, fraction, 85, fraction};
  });
}

// Bit of sample x in a one-bit-per-sample row.
inline int Bit(const std::vector<uint8_t>& row, int x) { return (row[x / 8] >> (7 - x % 8)) & 1; }
// Two-bit code of sample x in a two-bits-per-sample row (left half high).
inline int Pair(const std::vector<uint8_t>& row, int x) { return (row[x / 4] >> (6 - 2 * (x % 4))) & 3; }

// A row of contone values with white stretches, light and dark runs.
inline std::vector<uint8_t> VariedRow(std::mt19937& gen, int count) {
  std::vector<uint8_t> row(count);
  std::uniform_int_distribution<int> kind(0, 5);
  std::uniform_int_distribution<int> run(1, 24);
  std::uniform_int_distribution<int> any(0, 255);
  std::uniform_int_distribution<int> light(1, 40);
  for (int x = 0; x < count;) {
    const int k = kind(gen);
    const int len = run(gen);
    for (int i = 0; i < len && x < count; ++i, ++x) {
      row[x] = k == 0 ? 0 : k == 1 ? static_cast<uint8_t>(light(gen)) : k == 2 ? 3 - (x % 4) : static_cast<uint8_t>(any(gen));
    }
  }
  return row;
}

template <class T>
std::vector<T> Reversed(std::vector<T> v) {
  return {v.rbegin(), v.rend()};
}

}  // namespace kjtest
