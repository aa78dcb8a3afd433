// Worlds, jobs and pages through the exports: states, statuses, the guard's
// null checks, save/restore and the version text.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "core/world.h"
#include "platform/platform.h"
#include "tarvisk.h"

// Drives the Nx exports directly and checks both the status they return and the fields they leave
// in the World. The fixture opens a World before a test and, after it, ends its job before giving
// up the handle; tests that need a failed or missing World make their own calls. Block counts and
// the allocation failure switch are shared by the whole process, so a test compares against a
// count taken at its start and disarms the switch before it ends.
extern "C" size_t tarvisk_c_record_size(int which);

namespace {

// Scans kWorldSize bytes, the size SaveWorld is handed, not sizeof(World), so bytes beyond the
// last field must be zero too.
bool AllZero(const World* world) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(world);
  for (size_t i = 0; i < tarvisk::kWorldSize; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

struct Fixture : ::testing::Test {
  WorldHandle handle = nullptr;
  World* world = nullptr;
  int64_t liveBefore = 0;
  void SetUp() override {
    // Counted before NxInitWorld, so the World's own blocks show up as a difference from this
    // number.
    liveBefore = tarvisk::testhooks::LiveBlocks();
    ASSERT_EQ(NxInitWorld(&handle, &world), 0);
  }
  void TearDown() override {
    // Must come before NxDeinitWorld, since Release still reads and changes the World.
    Release(world);
    EXPECT_EQ(NxDeinitWorld(&handle), 0);
  }
  // Only NxEndJob frees what a World holds (its diagnostics block too).
  static void Release(World* w) {
    // TearDown also runs when the assertion in SetUp fails, and world may then still be null.
    if (!w) return;
    // NxEndJob refuses a World with no open job, so one is started first. This also covers a World
    // that a test has already ended, which is all zero again.
    if (w->jobState != kStateOpen) NxStartJob(w);
    NxEndJob(w);
  }
};

// The position in the array is the number passed to the C switch, so both lists must keep the same
// order. The two offsets catch a field that moved while the total size stayed equal.
TEST(Records, CAndCxxAgreeOnEveryRecord) {
  const size_t cxx[] = {sizeof(Configuration), sizeof(DyeDescriptor), sizeof(HTCB),        sizeof(InputPlane),
                        sizeof(RGBChunkyRowInput), sizeof(KCMYInput), sizeof(OutputRaster), sizeof(OutputBuffer),
                        offsetof(Configuration, forceGrayPlain), offsetof(OutputBuffer, count)};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(tarvisk_c_record_size(i), cxx[i]) << "record " << i;
  EXPECT_EQ(sizeof(DyeDescriptor), 16u);
  // With 8-byte pointers this is 8 + 2 * 8 = 24.
  EXPECT_EQ(sizeof(InputPlane), 8u + 2 * sizeof(void*));
}

TEST_F(Fixture, FreshWorldIsZeroWithDiagnostics) {
  EXPECT_EQ(world->jobState, 0);
  EXPECT_EQ(world->pageState, 0);
  EXPECT_EQ(world->paletteState, 0);
  EXPECT_EQ(world->firstBandPending, 0);
  EXPECT_EQ(world->configured, 0);
  const HTCB none{};
  EXPECT_EQ(std::memcmp(&world->htcb, &none, sizeof none), 0);
  EXPECT_NE(world->diagnostics, nullptr);
}

// Each row: a sequence of calls from a fresh World, the status of the last
// one, and the job/page states it must leave.
struct StateCase {
  const char* name;
  // Each of these steps must itself return 0; the row's status is for the final call alone.
  std::vector<int32_t (*)(World*)> before;
  int32_t (*call)(World*);
  int32_t status;
  int32_t jobState, pageState;
};

TEST_F(Fixture, StateMachineRefusesCallsOutOfOrder) {
  const StateCase cases[] = {
      {"job twice", {NxStartJob}, NxStartJob, NX_ERR_FAILED, 2, 0},
      {"page before job", {}, NxStartPage, NX_ERR_FAILED, 0, 0},
      {"page twice", {NxStartJob, NxStartPage}, NxStartPage, NX_ERR_FAILED, 2, 2},
      {"end page without page", {NxStartJob}, NxEndPage, NX_ERR_FAILED, 2, 0},
      {"end page without job", {}, NxEndPage, NX_ERR_FAILED, 0, 0},
      {"end job without job", {}, NxEndJob, NX_ERR_FAILED, 0, 0},
      {"page cycle", {NxStartJob, NxStartPage}, NxEndPage, 0, 2, 0},
      {"second page", {NxStartJob, NxStartPage, NxEndPage}, NxStartPage, 0, 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    World* w = nullptr;
    WorldHandle h = nullptr;
    ASSERT_EQ(NxInitWorld(&h, &w), 0);
    for (auto step : c.before) ASSERT_EQ(step(w), 0);
    // Taken after the preparing steps, so a later difference can come from the tested call alone.
    std::vector<uint8_t> image(reinterpret_cast<uint8_t*>(w), reinterpret_cast<uint8_t*>(w) + sizeof(World));
    EXPECT_EQ(c.call(w), c.status);
    EXPECT_EQ(w->jobState, c.jobState);
    EXPECT_EQ(w->pageState, c.pageState);
    if (c.status == NX_ERR_FAILED) {
      EXPECT_EQ(std::memcmp(image.data(), w, sizeof(World)), 0) << "a refused call changes nothing";
    }
    // Some rows leave the job open and others never start one; Release copes with both.
    Release(w);
    NxDeinitWorld(&h);
  }
}

TEST_F(Fixture, StartPageArmsTheFirstBand) {
  ASSERT_EQ(NxStartJob(world), 0);
  // A fresh World already has 0 here, so a nonzero value is planted to make the reset by
  // NxStartPage visible.
  world->paletteState = 2;
  ASSERT_EQ(NxStartPage(world), 0);
  EXPECT_EQ(world->firstBandPending, 1);
  EXPECT_EQ(world->paletteState, 0);
}

TEST_F(Fixture, EndJobWithOpenPageZeroesWorldAndFreesDiagnostics) {
  ASSERT_EQ(NxStartJob(world), 0);
  ASSERT_EQ(NxStartPage(world), 0);
  EXPECT_EQ(NxEndJob(world), 0);
  EXPECT_TRUE(AllZero(world));
  EXPECT_EQ(NxEndJob(world), NX_ERR_FAILED) << "the second end of a job fails";
  EXPECT_EQ(tarvisk::testhooks::LiveBlocks(), liveBefore + 1) << "only the World's own block is left";
  Configuration config{};
  // The World's block outlives its job until NxDeinitWorld, so it can still be passed to a call
  // here.
  EXPECT_EQ(NxSetConfiguration(world, &config), NX_ERR_EXCEPTION) << "no diagnostics block any more";
}

TEST_F(Fixture, SetHtcbKeepsOnlyTheLastBlock) {
  HTCB first{}, second{};
  first.QueryRelease = [](void*) -> int32_t { return 1; };
  second.QueryRelease = [](void*) -> int32_t { return 2; };
  ASSERT_EQ(NxSetHTCB(world, &first), 0);
  ASSERT_EQ(NxSetHTCB(world, &second), 0);
  EXPECT_EQ(world->htcb.QueryRelease(nullptr), 2);
}

// A global because the callback slot takes a plain function pointer, which cannot carry a counter.
int gSaves = 0;
// Serves both slots. The context must point to a uint32_t, which receives the size, and the
// nonzero 77 shows that the host's result comes back unchanged.
int32_t CountingSave(World*, uint32_t size, void* context) {
  ++gSaves;
  *static_cast<uint32_t*>(context) = size;
  return 77;
}

TEST_F(Fixture, SaveAndRestoreNeedAPageAndPassTheHostResult) {
  HTCB callbacks{};
  callbacks.SaveWorld = CountingSave;
  callbacks.RestoreWorld = CountingSave;
  ASSERT_EQ(NxSetHTCB(world, &callbacks), 0);
  uint32_t size = 0;
  gSaves = 0;
  EXPECT_EQ(NxSaveState(world, &size), NX_ERR_FAILED);
  EXPECT_EQ(NxRestoreState(world, &size), NX_ERR_FAILED);
  EXPECT_EQ(gSaves, 0) << "the host is not called outside a page";
  ASSERT_EQ(NxStartJob(world), 0);
  ASSERT_EQ(NxStartPage(world), 0);
  EXPECT_EQ(NxSaveState(world, &size), 77);
  EXPECT_EQ(size, tarvisk::kWorldSize);
  EXPECT_EQ(NxRestoreState(world, &size), 77);
  EXPECT_EQ(gSaves, 2);
}

TEST(Exports, NullPointersAreAnsweredWithTheGuardCode) {
  WorldHandle handle = nullptr;
  World* world = nullptr;
  HTCB callbacks{};
  uint32_t bytes = 0;
  Configuration config{};
  EXPECT_EQ(NxInitWorld(nullptr, &world), NX_ERR_EXCEPTION);
  EXPECT_EQ(NxInitWorld(&handle, nullptr), NX_ERR_EXCEPTION);
  EXPECT_EQ(NxSetHTCB(nullptr, &callbacks), NX_ERR_EXCEPTION);
  EXPECT_EQ(NxDeinitWorld(nullptr), NX_ERR_EXCEPTION);
  EXPECT_EQ(NxDeinitWorld(&handle), 0) << "a null handle is accepted";
  // These four share one signature, so a single loop can call them all.
  for (auto call : {NxStartJob, NxStartPage, NxEndPage, NxEndJob}) EXPECT_EQ(call(nullptr), NX_ERR_EXCEPTION);
  EXPECT_EQ(NxSaveState(nullptr, nullptr), NX_ERR_EXCEPTION);
  EXPECT_EQ(NxRestoreState(nullptr, nullptr), NX_ERR_EXCEPTION);
  EXPECT_EQ(NxSetConfiguration(nullptr, &config), NX_ERR_EXCEPTION);
  EXPECT_EQ(NxMemoryReq(nullptr, &config), NX_ERR_EXCEPTION);
  EXPECT_EQ(NxMemoryReq(&bytes, nullptr), NX_ERR_EXCEPTION);
  EXPECT_EQ(NxHalfToneBand(nullptr, 1, nullptr), NX_ERR_EXCEPTION);
  EXPECT_EQ(NxSkipWhiteSpace(nullptr, 1), NX_ERR_EXCEPTION);
  EXPECT_EQ(NxVersion(nullptr), NX_ERR_EXCEPTION);
}

// NxSetHTCB is not called, so the slots are still null. The job and page are opened first because
// otherwise the state check would answer NX_ERR_FAILED.
TEST_F(Fixture, NullCallbackSlotsAreAnsweredWithTheGuardCode) {
  ASSERT_EQ(NxStartJob(world), 0);
  ASSERT_EQ(NxStartPage(world), 0);
  EXPECT_EQ(NxSaveState(world, nullptr), NX_ERR_EXCEPTION);
  EXPECT_EQ(NxRestoreState(world, nullptr), NX_ERR_EXCEPTION);
}

TEST(Exports, VersionWritesTwelveBytes) {
  char buffer[16];
  // The filler makes a write past the twelfth byte visible: ten characters and two zeros end at
  // index 11, so index 12 must still hold '#'.
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(NxVersion(buffer), 0);
  EXPECT_EQ(std::memcmp(buffer, "A.00.05.00\0\0", 12), 0);
  EXPECT_EQ(buffer[12], '#');
}

TEST(Exports, FlushRastersAlwaysSucceeds) {
  EXPECT_EQ(NxFlushRasters(), 0);
  WorldHandle handle = nullptr;
  World* world = nullptr;
  ASSERT_EQ(NxInitWorld(&handle, &world), 0);
  ASSERT_EQ(NxStartJob(world), 0);
  ASSERT_EQ(NxEndJob(world), 0);
  EXPECT_EQ(NxFlushRasters(), 0);
  NxDeinitWorld(&handle);
}

TEST(Exports, AllocationFailureInInitWorld) {
  WorldHandle handle = nullptr;
  World* world = nullptr;
  const int64_t live = tarvisk::testhooks::LiveBlocks();
  // 0 makes the very next allocation fail, so no World exists and there is nothing to release.
  tarvisk::testhooks::FailAllocationAfter(0);
  EXPECT_EQ(NxInitWorld(&handle, &world), NX_ERR_MEMORY);
  EXPECT_EQ(handle, nullptr) << "out-parameters untouched";
  tarvisk::testhooks::FailAllocationAfter(1);  // the World, then not the diagnostics block
  EXPECT_EQ(NxInitWorld(&handle, &world), NX_ERR_MEMORY);
  // Disarmed before the assertion, which could leave the test early and let the failure reach
  // later tests.
  tarvisk::testhooks::FailAllocationAfter(-1);
  ASSERT_NE(world, nullptr) << "the host holds a zeroed World it must release";
  EXPECT_EQ(world->diagnostics, nullptr);
  EXPECT_EQ(NxDeinitWorld(&handle), 0);
  EXPECT_EQ(tarvisk::testhooks::LiveBlocks(), live);
}

}  // namespace
