// A World's own pseudo-random sequence: Worlds that have one print the same
// bits whatever runs beside them, on one thread or on six; Worlds on the
// shared seed draw from one sequence, so a World beside another prints
// otherwise than alone.  Built under ThreadSanitizer in CI (.ci/tsan).
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <thread>
#include <vector>

#include "common/test_host.h"

namespace {

using testhost::Host;
using testhost::Job;

constexpr int kWorlds = 6;
constexpr uint16_t kWidth = 96;
constexpr int kBands = 6;
constexpr uint32_t kRowsPerBand = 4;

// Every output byte of a job, in the order the rows came back.
using Bits = std::vector<uint8_t>;

// Product 7 on plain media at best quality: dot-spacing diffusion, which
// draws a noise start for every plane of every output row.
testhost::JobSetup DiffusionSetup() {
  return testhost::MakeSetup(7, 0, 0, NX_INPUT_RGB24, 300, kWidth, testhost::DyeSet(4, 2, 300, 300, 2, 300, 300));
}

void FillRows(Host& host) {
  for (uint32_t r = 0; r < kBands * kRowsPerBand; ++r) {
    std::vector<uint8_t> rgb(size_t{kWidth} * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(40 + (i * 7 + r * 13) % 180);
    host.rows.push_back(testhost::Rgb24Row(std::move(rgb), 0, kWidth));
  }
  host.Reserve(kBands * kRowsPerBand);
}

Bits Collect(const Host& host) {
  Bits bits;
  for (const auto& row : host.output)
    for (const auto& buffer : row.buffers) bits.insert(bits.end(), buffer.bytes.begin(), buffer.bytes.end());
  return bits;
}

// One World's job, stepped a band at a time so that jobs can interleave.
class SeededJob {
 public:
  explicit SeededJob(std::optional<uint32_t> seed) : job_(host_) {
    FillRows(host_);
    if (seed) {
      EXPECT_EQ(NxSetWorldSeed(job_.world(), *seed), 0);
    }
    EXPECT_EQ(job_.Configure(setup_), 0);
    EXPECT_EQ(job_.StartJob(), 0);
    EXPECT_EQ(job_.StartPage(), 0);
  }
  void Band() { EXPECT_EQ(job_.Band(kRowsPerBand), 0); }
  Bits Finish() {
    EXPECT_EQ(job_.EndPage(), 0);
    EXPECT_EQ(job_.EndJob(), 0);
    EXPECT_TRUE(host_.problems.empty()) << host_.problems.front();
    return Collect(host_);
  }

 private:
  Host host_;
  testhost::JobSetup setup_ = DiffusionSetup();
  Job job_;
};

Bits PrintAlone(std::optional<uint32_t> seed) {
  SeededJob job(seed);
  for (int b = 0; b < kBands; ++b) job.Band();
  return job.Finish();
}

TEST(WorldSeed, SixWorldsOnSixThreadsGiveTheBitsOfOneAfterAnother) {
  std::array<Bits, kWorlds> alone, threaded;
  for (int w = 0; w < kWorlds; ++w) alone[w] = PrintAlone(100u + w);
  std::vector<std::thread> threads;
  for (int w = 0; w < kWorlds; ++w) threads.emplace_back([w, &threaded] { threaded[w] = PrintAlone(100u + w); });
  for (auto& t : threads) t.join();
  for (int w = 0; w < kWorlds; ++w) {
    ASSERT_FALSE(alone[w].empty());
    EXPECT_EQ(threaded[w], alone[w]) << "World " << w;
  }
  // The seed is what sets a World's bits apart.
  EXPECT_NE(alone[0], alone[1]);
}

TEST(WorldSeed, SeedOneGivesTheBitsOfALoneWorldOnTheSharedSeed) {
  const Bits shared = PrintAlone(std::nullopt);
  ASSERT_FALSE(shared.empty());
  EXPECT_EQ(PrintAlone(1), shared);
}

// Two Worlds whose bands alternate on one thread: on the shared seed each
// takes noise starts the other would have drawn; with their own sequences
// each prints as it does alone, and leaves the shared seed to the others.
TEST(WorldSeed, InterleavedWorldsPrintAsAloneOnlyWithTheirOwnSequence) {
  struct Case {
    std::optional<uint32_t> first, second;
    bool asAlone;
  };
  const Case cases[] = {{std::nullopt, std::nullopt, false}, {1u, 1u, true}, {1u, std::nullopt, true}};
  const Bits lone = PrintAlone(std::nullopt);
  for (const Case& c : cases) {
    SeededJob a(c.first), b(c.second);
    for (int band = 0; band < kBands; ++band) {
      a.Band();
      b.Band();
    }
    const Bits bitsA = a.Finish(), bitsB = b.Finish();
    EXPECT_EQ(bitsA == lone, c.asAlone) << "first World, own sequence " << c.first.has_value();
    EXPECT_EQ(bitsB == lone, c.asAlone) << "second World, own sequence " << c.second.has_value();
  }
}

TEST(WorldSeed, ANullWorldIsRefused) { EXPECT_EQ(NxSetWorldSeed(nullptr, 1), NX_ERR_EXCEPTION); }

}  // namespace
