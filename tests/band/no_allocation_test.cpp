// A band allocates nothing: neither a platform block nor anything from the
// global operator new, which this test program replaces to count.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "common/test_host.h"
#include "platform/platform.h"

namespace {
// HeapAllocate counts only while this is set, so what the test allocates around the measured call
// stays out of gNews.
std::atomic<bool> gCounting{false};
std::atomic<uint64_t> gNews{0};
}  // namespace

void* HeapAllocate(std::size_t size) {
  if (gCounting.load(std::memory_order_relaxed)) gNews.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like exhaustion and throw, so a zero size asks for
  // one byte.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
#include "common/replaced_heap.h"

namespace {

using testhost::Dye;
using testhost::Host;

// Counts what one call allocates.
struct Allocations {
  uint64_t news, blocks;
};
template <class Call>
Allocations Count(Call call) {
  // The block counter is not reset here, so the result is the difference across the call, whereas
  // gNews restarts at zero.
  const uint64_t blocks = tarvisk::testhooks::BlockAllocations();
  gNews = 0;
  gCounting = true;
  call();
  gCounting = false;
  return {gNews.load(), tarvisk::testhooks::BlockAllocations() - blocks};
}

// Values wrap modulo 256: step 12 at i = 127 gives 1531, stored as 251. Step 0 gives a constant
// row of 7.
std::vector<uint8_t> Ramp(size_t n, int step) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * step + 7);
  return v;
}

TEST(NoAllocation, HalfToneBandAllocatesNothing) {
  struct Case {
    const char* what;
    int32_t product, quality, forceGrayPlain;
    uint16_t levels;
    int32_t release;
  } cases[] = {
      {"method 0, doubled black", 7, 2, 0, 2, 0},
      {"method 8, multi-level, release around every row", 8, 2, 1, 3, 1},
  };
  for (const Case& c : cases) {
    Host host;
    testhost::JobSetup setup =
        testhost::MakeSetup(c.product, 0, c.quality, NX_INPUT_KCMY, 300, 64,
                            {Dye(NX_DYE_K_HIGH, 2, 600, 600), Dye(NX_DYE_C_HIGH, c.levels, 300, 300),
                             Dye(NX_DYE_M_HIGH, c.levels, 300, 300), Dye(NX_DYE_Y_HIGH, c.levels, 300, 300)});
    setup.config.forceGrayPlain = c.forceGrayPlain;
    for (int r = 0; r < 12; ++r) {
      // Rows 2, 6 and 10 are blank, so the measured band meets both blank and inked rows.
      if (r % 4 == 2)
        host.rows.push_back(testhost::BlankKcmyRow(64, 128));
      else
        host.rows.push_back(testhost::KcmyRow(Ramp(128, r + 1), Ramp(64, r + 2), Ramp(64, 3), Ramp(64, r)));
    }
    host.releaseAnswer = c.release;
    testhost::Job job(host);
    ASSERT_EQ(job.Configure(setup), 0) << c.what;
    ASSERT_EQ(job.StartJob(), 0);
    ASSERT_EQ(job.StartPage(), 0);
    // Recording output happens inside the counted call, so room for the 11 rows must exist
    // beforehand or the host's own growth would be counted.
    host.Reserve(16);
    ASSERT_EQ(job.Band(1), 0);  // the host's first output row sizes its record

    int32_t status = -1;
    // The status is checked after Count returns, keeping the assertion's own allocations out of
    // the figures.
    const Allocations band = Count([&] { status = NxHalfToneBand(job.world(), 10, host.Context()); });
    EXPECT_EQ(status, 0) << c.what;
    EXPECT_EQ(band.news, 0u) << c.what;
    EXPECT_EQ(band.blocks, 0u) << c.what;
    const Allocations skip = Count([&] { status = NxSkipWhiteSpace(job.world(), 3); });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(skip.news + skip.blocks, 0u) << c.what;
    // One warm-up row plus ten measured rows; skipping three adds none.
    EXPECT_EQ(host.output.size(), 11u);
    EXPECT_TRUE(host.problems.empty()) << host.problems.front();
  }
}

// The counter itself sees allocations (so the zero above is not vacuous).
TEST(NoAllocation, CounterSeesAllocations) {
  // Compilers may drop a matching new and delete; storing the pointer in a volatile prevents that.
  // Being static, it needs no capture.
  static int* volatile sink = nullptr;
  const Allocations a = Count([] {
    sink = new int(3);
    delete sink;
  });
  EXPECT_EQ(a.news, 1u);
}

}  // namespace
