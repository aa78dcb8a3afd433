// Running out of memory, and ending a World without NxEndJob: every path
// answers a status (NX_ERR_MEMORY for memory) and NxDeinitWorld leaves no
// block behind, whatever the World still held.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <vector>

#include "core/world.h"
#include "common/test_host.h"
#include "platform/platform.h"
#include "tarvisk.h"

// The C++ heap of this test program can run out on request: the n-th
// allocation from now on throws, as operator new does when memory is gone.
namespace {
std::atomic<int64_t> gHeapFailAfter{-1};
std::atomic<uint64_t> gHeapAllocations{0};

bool HeapAllows() {
  gHeapAllocations.fetch_add(1, std::memory_order_relaxed);
  int64_t left = gHeapFailAfter.load(std::memory_order_relaxed);
  while (left >= 0) {
    if (left == 0) return false;
    if (gHeapFailAfter.compare_exchange_weak(left, left - 1)) break;
  }
  return true;
}
}  // namespace

void* HeapAllocate(std::size_t size) {
  if (!HeapAllows()) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
#include "common/replaced_heap.h"

namespace {

using tarvisk::testhooks::FailAllocationAfter;
using tarvisk::testhooks::LiveBlocks;

// One way of running out: the library's block allocator, or the C++ heap.
struct Shortage {
  const char* name;
  void (*arm)(int64_t n);        // the n-th allocation from now on fails
  uint64_t (*allocations)();     // allocations tried so far
};
const Shortage kHeapShortage = {"C++ heap", [](int64_t n) { gHeapFailAfter.store(n); },
                                [] { return gHeapAllocations.load(); }};
const Shortage kBlockShortage = {"memory blocks", [](int64_t n) { FailAllocationAfter(n); },
                                 [] { return tarvisk::testhooks::BlockAllocations(); }};
// The heap first: a run of this test alone is then the first use of the library.
const Shortage kShortages[] = {kHeapShortage, kBlockShortage};
void Disarm() {
  FailAllocationAfter(-1);
  gHeapFailAfter.store(-1);
}

// One armed run: it ran out when it tried more than n allocations.
struct Armed {
  const Shortage* shortage;
  int64_t n;
  uint64_t before;
  bool RanOut() const { return shortage->allocations() - before > static_cast<uint64_t>(n); }
};
Armed Arm(const Shortage& shortage, int64_t n) {
  const Armed armed{&shortage, n, shortage.allocations()};
  shortage.arm(n);
  return armed;
}

// Runs `run(n)` with the n-th allocation of the call under test failing, for
// n = 0, 1, ... until a run needs no more.  `run` arms the shortage with
// Arm(shortage, n) just before that call, disarms it right after, and
// answers whether the call ran out.
template <class Run>
void EveryShortfall(int64_t limit, Run run) {
  for (int64_t n = 0;; ++n) {
    SCOPED_TRACE(n);
    ASSERT_LT(n, limit) << "the call never succeeded";
    if (!run(n)) break;
  }
}

// Out of memory at every allocation NxInitWorld makes, in turn, until one
// run needs no more: each answers NX_ERR_MEMORY, and whatever the host was
// handed goes with NxDeinitWorld.  (Run as the program's first use of the
// library, this also covers what the first use sets up.)
TEST(MemoryPaths, InitWorldOutOfMemoryAnswersMemoryAndLeavesNothing) {
  for (const Shortage& shortage : kShortages) {
    SCOPED_TRACE(shortage.name);
    const int64_t live = LiveBlocks();
    EveryShortfall(64, [&](int64_t n) {
      WorldHandle handle = nullptr;
      World* world = nullptr;
      const Armed armed = Arm(shortage, n);
      const int32_t status = NxInitWorld(&handle, &world);
      const bool ranOut = armed.RanOut();
      Disarm();
      EXPECT_EQ(status, ranOut ? NX_ERR_MEMORY : 0);
      if (handle) {
        EXPECT_NE(world, nullptr);
        // A World handed over after a failure has no diagnostics block.
        if (world) {
          EXPECT_EQ(world->diagnostics == nullptr, ranOut);
        }
      }
      EXPECT_EQ(NxDeinitWorld(&handle), 0);
      EXPECT_EQ(LiveBlocks(), live) << "blocks left after NxDeinitWorld";
      return ranOut;
    });
  }
}

// What a host may have done with a World before it releases it with
// NxDeinitWorld alone.
struct EndCase {
  const char* name;
  // Runs against a fresh World; returns the status of the step that matters.
  std::function<int32_t(World*, testhost::Host&)> before;
  int32_t status;
};

testhost::JobSetup PlainSetup() {
  return testhost::MakeSetup(7, 0, NX_QUALITY_NORMAL, NX_INPUT_RGB24, 300, 64,
                             {testhost::Dye(NX_DYE_K_HIGH, 2, 300, 300), testhost::Dye(NX_DYE_C_HIGH, 2, 300, 300),
                              testhost::Dye(NX_DYE_M_HIGH, 2, 300, 300), testhost::Dye(NX_DYE_Y_HIGH, 2, 300, 300)});
}

int32_t Configure(World* world) {
  testhost::JobSetup setup = PlainSetup();
  return NxSetConfiguration(world, setup.Record());
}

TEST(MemoryPaths, DeinitWorldFreesWhateverTheWorldStillHolds) {
  const EndCase cases[] = {
      {"nothing done", [](World*, testhost::Host&) { return 0; }, 0},
      {"refused configuration, no job",
       [](World* w, testhost::Host&) {
         testhost::JobSetup setup = PlainSetup();
         setup.dyes.resize(3);
         return NxSetConfiguration(w, setup.Record());
       },
       NX_ERR_FAILED},
      {"accepted configuration, no job", [](World* w, testhost::Host&) { return Configure(w); }, 0},
      {"band printed, job left open",
       [](World* w, testhost::Host& host) {
         int32_t status = Configure(w);
         if (status == 0) status = NxStartJob(w);
         if (status == 0) status = NxStartPage(w);
         testhost::JobSetup setup = PlainSetup();
         host.layout = testhost::LayoutFor(*setup.Record());
         host.rows.push_back(testhost::Rgb24Row(std::vector<uint8_t>(64 * 3, 90), 0, 64));
         if (status == 0) status = NxHalfToneBand(w, 1, host.Context());
         return status;
       },
       0},
      {"job ended", [](World* w, testhost::Host&) {
         int32_t status = Configure(w);
         if (status == 0) status = NxStartJob(w);
         if (status == 0) status = NxEndJob(w);
         return status;
       },
       0},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t live = LiveBlocks();
    testhost::Host host;
    WorldHandle handle = nullptr;
    World* world = nullptr;
    ASSERT_EQ(NxInitWorld(&handle, &world), 0);
    ASSERT_EQ(NxSetHTCB(world, &host.Callbacks()), 0);
    EXPECT_EQ(c.before(world, host), c.status);
    EXPECT_EQ(NxDeinitWorld(&handle), 0);
    EXPECT_EQ(LiveBlocks(), live);
  }
}

// Out of memory at every allocation a configuration makes, in turn: the
// configuration answers NX_ERR_MEMORY, and NxDeinitWorld alone (the job was
// never started) leaves nothing.
TEST(MemoryPaths, ConfigurationOutOfMemoryThenDeinitLeavesNothing) {
  const int64_t live = LiveBlocks();
  EveryShortfall(256, [&](int64_t n) {
    WorldHandle handle = nullptr;
    World* world = nullptr;
    EXPECT_EQ(NxInitWorld(&handle, &world), 0);
    const Armed armed = Arm(kBlockShortage, n);
    const int32_t status = Configure(world);
    const bool ranOut = armed.RanOut();
    Disarm();
    EXPECT_EQ(status, ranOut ? NX_ERR_MEMORY : 0);
    EXPECT_EQ(world->configured, status == 0 ? 1 : 0);
    EXPECT_EQ(NxDeinitWorld(&handle), 0);
    EXPECT_EQ(LiveBlocks(), live);
    return ranOut;
  });
}

// A host written for the device interface copies 2604 bytes in SaveWorld
// and RestoreWorld: the size it is handed is never less, and the World's
// block really holds every byte of it, zeroed.
TEST(MemoryPaths, WorldSizeCoversTheDeviceWorld) {
  const uint32_t expected = sizeof(World) > 2604u ? static_cast<uint32_t>(sizeof(World)) : 2604u;
  WorldHandle handle = nullptr;
  World* world = nullptr;
  ASSERT_EQ(NxInitWorld(&handle, &world), 0);
  EXPECT_GE(tarvisk::BlockSize(static_cast<tarvisk::BlockHandle>(handle)), expected);
  const auto* bytes = reinterpret_cast<const uint8_t*>(world);
  bool zero = true;
  for (uint32_t i = sizeof(World); i < expected; ++i) zero = zero && bytes[i] == 0;
  EXPECT_TRUE(zero) << "a fresh World is zero beyond its fields too";

  HTCB callbacks{};
  callbacks.SaveWorld = [](World* w, uint32_t size, void* context) -> int32_t {
    auto* image = static_cast<std::vector<uint8_t>*>(context);
    const auto* from = reinterpret_cast<const uint8_t*>(w);
    image->assign(from, from + size);
    return 0;
  };
  ASSERT_EQ(NxSetHTCB(world, &callbacks), 0);
  ASSERT_EQ(NxStartJob(world), 0);
  ASSERT_EQ(NxStartPage(world), 0);
  std::vector<uint8_t> image;
  EXPECT_EQ(NxSaveState(world, &image), 0);
  EXPECT_EQ(image.size(), expected);
  EXPECT_EQ(NxEndJob(world), 0);
  zero = true;
  for (uint32_t i = 0; i < expected; ++i) zero = zero && bytes[i] == 0;
  EXPECT_TRUE(zero) << "NxEndJob zeroes the whole World";
  EXPECT_EQ(NxDeinitWorld(&handle), 0);
}

}  // namespace
