// The diagnostics block: switches, base path, which files each switch opens,
// the timing summary, and the shipped default of everything off.
#include <regex>

#include "core/world.h"
#include "diag_support.h"

using namespace tarvisk;
using namespace diagtest;

namespace {

class DiagnosticsInitTest : public DiagTest {};

TEST_F(DiagnosticsInitTest, ShippedTablesReadOnlyTheSwitchWordAndCreateNothing) {
  // The shipped switch word exists and is 0.
  TableHandle table = nullptr;
  ASSERT_EQ(FindTable(kTableType, kDiagSwitchTable, &table), 0);
  const void* bytes = nullptr;
  ASSERT_EQ(LockTable(table, &bytes), 0);
  ASSERT_EQ(TableSize(table), 2u);
  EXPECT_EQ(static_cast<const uint8_t*>(bytes)[0] | static_cast<const uint8_t*>(bytes)[1], 0);
  testhooks::ResetTableLoads();

  // Through the lifecycle, as a host sees it.
  WorldHandle handle = nullptr;
  World* world = nullptr;
  ASSERT_EQ(NxInitWorld(&handle, &world), 0);
  DiagnosticsBlock* diag = world->diagnostics;
  ASSERT_NE(diag, nullptr);
  EXPECT_EQ(diag->timingOn, 0);
  EXPECT_EQ(diag->configDumpOn, 0);
  EXPECT_EQ(diag->rasterCaptureOn, 0);
  EXPECT_EQ(diag->storeOn, 0);
  EXPECT_EQ(diag->timingFile, 0);
  EXPECT_EQ(diag->dumpFile, 0);
  EXPECT_EQ(diag->captureFile, 0);
  EXPECT_EQ(diag->pixelTimer, nullptr);
  EXPECT_EQ(diag->store, nullptr);
  EXPECT_EQ(testhooks::TableLoads(kDiagSwitchTable), 1u);
  EXPECT_EQ(testhooks::TableLoads(kDiagPathTable), 0u);
  ASSERT_EQ(NxStartJob(world), 0);
  EXPECT_EQ(NxEndJob(world), 0);
  EXPECT_EQ(NxDeinitWorld(&handle), 0);
  for (uint16_t id = 0; id < 1000; ++id) {
    if (id == kDiagSwitchTable) continue;
    EXPECT_EQ(testhooks::TableLoads(id), 0u) << "table " << id;
  }
  EXPECT_TRUE(Listing().empty());
}

// Each switch opens its own output and nothing else; the image file is
// written only at the end of a job that stored rows.
TEST_F(DiagnosticsInitTest, EachSwitchOpensItsOwnFile) {
  struct Case {
    uint16_t word;
    std::set<std::string> files;
    int32_t timing, dump, capture, store;
  };
  const Case cases[] = {
      {kDiagTiming, {"job.tmg"}, 1, 0, 0, 0},
      {kDiagConfigDump, {"job.cfg"}, 0, 1, 0, 0},
      {kDiagRasterCapture, {"job.inp"}, 0, 0, 1, 0},
      {kDiagContoneStore, {}, 0, 0, 0, 1},
      {kDiagTiming | kDiagContoneStore, {"job.tmg"}, 1, 0, 0, 1},
      {0x0F, {"job.tmg", "job.cfg", "job.inp"}, 1, 1, 1, 1},
      {0xFFF0, {}, 0, 0, 0, 0},  // bits without an output
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    for (const auto& name : Listing()) fs::remove(dir_ / name);
    testhooks::ResetTableLoads();
    auto diag = Init(c.word, Base());
    EXPECT_EQ(testhooks::TableLoads(kDiagPathTable), 1u);
    EXPECT_EQ(Listing(), c.files);
    EXPECT_EQ(diag->timingOn, c.timing);
    EXPECT_EQ(diag->configDumpOn, c.dump);
    EXPECT_EQ(diag->rasterCaptureOn, c.capture);
    EXPECT_EQ(diag->storeOn, c.store);
    EXPECT_EQ(diag->timingFile != 0, c.timing == 1);
    EXPECT_EQ(diag->pixelTimer != nullptr && diag->halftoneTimer != nullptr, c.timing == 1);
    EXPECT_EQ(diag->dumpFile != 0, c.dump == 1);
    EXPECT_EQ(diag->captureFile != 0, c.capture == 1);
    EXPECT_EQ(diag->basePath, Base());
    EXPECT_EQ(diag->basePathLength, Base().size());
    if (c.store) {
      EXPECT_EQ(std::string(diag->storePath), Base() + ".ipp");
    }
    DiagnosticsClose(diag.get());
    EXPECT_EQ(diag->timingFile, 0);
    EXPECT_EQ(diag->dumpFile, 0);
    EXPECT_EQ(diag->captureFile, 0);
    EXPECT_EQ(Listing(), c.files);  // no rows were stored: no image
  }
}

TEST_F(DiagnosticsInitTest, TimingAndDumpAppendWhileCaptureStartsEmpty) {
  WriteFile(dir_ / "job.tmg", "earlier timing\n");
  WriteFile(dir_ / "job.cfg", "earlier dump\n");
  WriteFile(dir_ / "job.inp", "earlier capture");
  auto diag = Init(kDiagTiming | kDiagConfigDump | kDiagRasterCapture, Base());
  DiagnosticsClose(diag.get());
  EXPECT_EQ(ReadText(dir_ / "job.tmg"), "earlier timing\nPixel Gen Elapsed Time: 0\n   Dither Elapsed Time: 0\n");
  EXPECT_EQ(ReadText(dir_ / "job.cfg"), "earlier dump\n");
  EXPECT_EQ(ReadText(dir_ / "job.inp"), "");
}

// The base path must leave room for an extension in the 255-character path
// buffers; otherwise every output is off and nothing is created.
TEST_F(DiagnosticsInitTest, BasePathTooLongForItsExtensionSwitchesEverythingOff) {
  const std::string prefix = Base("");
  struct Case {
    size_t length;  // of the whole base path
    bool on;
  };
  const Case cases[] = {{kDiagPathMax - 5, true}, {kDiagPathMax - 4, true},  {kDiagPathMax - 3, false},
                        {kDiagPathMax, false},    {kDiagPathMax + 1, false}, {400, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    for (const auto& name : Listing()) fs::remove(dir_ / name);
    const std::string base = prefix + std::string(c.length - prefix.size(), 'p');
    auto diag = Init(0x0F, base);
    EXPECT_EQ(diag->timingOn, c.on);
    EXPECT_EQ(diag->configDumpOn, c.on);
    EXPECT_EQ(diag->rasterCaptureOn, c.on);
    EXPECT_EQ(diag->storeOn, c.on);
    EXPECT_EQ(diag->pixelTimer != nullptr, c.on);
    if (c.on) {
      EXPECT_EQ(std::string(diag->storePath), base + ".ipp");
      EXPECT_EQ(Listing().size(), 3u);
      EXPECT_TRUE(fs::exists(base + ".tmg"));
    } else {
      EXPECT_EQ(diag->basePath[0], '\0');
      EXPECT_TRUE(Listing().empty());
    }
    DiagnosticsClose(diag.get());
  }
}

TEST_F(DiagnosticsInitTest, UnreadableOrUnterminatedPathTableSwitchesEverythingOff) {
  auto expectAllOff = [&](const DiagnosticsBlock& diag) {
    EXPECT_EQ(diag.timingOn | diag.configDumpOn | diag.rasterCaptureOn | diag.storeOn, 0);
    EXPECT_EQ(diag.pixelTimer, nullptr);
    EXPECT_TRUE(Listing().empty());
  };
  {
    SCOPED_TRACE("path table missing");
    SwitchOn(0x0F, Base());
    testhooks::RemoveTable(kDiagPathTable);
    DiagnosticsBlock diag;
    DiagnosticsInit(&diag);
    expectAllOff(diag);
    DiagnosticsClose(&diag);
  }
  {
    SCOPED_TRACE("no terminator");
    SwitchOn(0x0F, Base());
    std::string table = "\x05" + Base();  // no zero byte: the path never ends
    testhooks::ReplaceTable(kDiagPathTable, table.data(), static_cast<uint32_t>(table.size()));
    DiagnosticsBlock diag;
    DiagnosticsInit(&diag);
    expectAllOff(diag);
    DiagnosticsClose(&diag);
  }
  {
    SCOPED_TRACE("switch table missing");
    SwitchOn(0x0F, Base());
    testhooks::RemoveTable(kDiagSwitchTable);
    testhooks::ResetTableLoads();
    DiagnosticsBlock diag;
    DiagnosticsInit(&diag);
    expectAllOff(diag);
    EXPECT_EQ(testhooks::TableLoads(kDiagPathTable), 0u);
  }
}

// The length byte of the path table is not used: the path runs to its zero.
TEST_F(DiagnosticsInitTest, PathRunsToItsTerminatorWhateverTheLengthByte) {
  SwitchOn(kDiagConfigDump, Base());
  std::string table = std::string(1, '\x03') + Base("other") + std::string(1, '\0') + "trailing";
  testhooks::ReplaceTable(kDiagPathTable, table.data(), static_cast<uint32_t>(table.size()));
  DiagnosticsBlock diag;
  DiagnosticsInit(&diag);
  EXPECT_EQ(std::string(diag.basePath), Base("other"));
  EXPECT_EQ(diag.basePathLength, Base("other").size());
  DiagnosticsClose(&diag);
  EXPECT_EQ(Listing(), std::set<std::string>{"other.cfg"});
}

TEST_F(DiagnosticsInitTest, OutputsThatCannotBeOpenedAreOff) {
  auto diag = Init(0x0F, Base("missing-directory/job"));
  EXPECT_EQ(diag->timingOn, 0);
  EXPECT_EQ(diag->configDumpOn, 0);
  EXPECT_EQ(diag->rasterCaptureOn, 0);
  EXPECT_EQ(diag->pixelTimer, nullptr);  // the timers went with the timing log
  EXPECT_EQ(diag->storeOn, 1);           // the image file is opened only when saved
  DiagnosticsClose(diag.get());
  EXPECT_TRUE(Listing().empty());
}

// A timer that cannot be allocated switches timing and every later output
// off; nothing allocated so far is kept.
TEST_F(DiagnosticsInitTest, TimerAllocationFailureStopsTheRemainingSwitches) {
  for (int64_t failAfter : {0, 1}) {
    SCOPED_TRACE(failAfter);
    SwitchOn(0x0F, Base());
    testhooks::FailAllocationAfter(failAfter);
    DiagnosticsBlock diag;
    DiagnosticsInit(&diag);
    testhooks::FailAllocationAfter(-1);
    EXPECT_EQ(diag.timingOn | diag.configDumpOn | diag.rasterCaptureOn | diag.storeOn, 0);
    EXPECT_EQ(diag.pixelTimerHandle, nullptr);
    EXPECT_EQ(diag.halftoneTimerHandle, nullptr);
    EXPECT_EQ(testhooks::LiveBlocks(), liveBefore_);
    DiagnosticsClose(&diag);
    EXPECT_TRUE(Listing().empty());
  }
}

TEST_F(DiagnosticsInitTest, TimingSummaryGivesMicrosecondsPerJobAndAppends) {
  // Totals count units of 100 ticks of the 10 MHz counter: 10 us each.
  const struct { uint32_t pixelUnits, halftoneUnits; } jobs[] = {{12345, 7}, {0, 300001}};
  std::string expected;
  for (const auto& job : jobs) {
    auto diag = Init(kDiagTiming, Base());
    ASSERT_EQ(diag->timingOn, 1);
    // Timers run around real work as the band driver runs them; their totals
    // are then set so that the summary is known exactly.
    TimerStart(diag->pixelTimer);
    TimerStop(diag->pixelTimer);
    diag->pixelTimer->total = job.pixelUnits;
    diag->halftoneTimer->total = job.halftoneUnits;
    DiagnosticsClose(diag.get());
    EXPECT_EQ(diag->pixelTimer, nullptr);
    EXPECT_EQ(diag->pixelTimerHandle, nullptr);
    expected += "Pixel Gen Elapsed Time: " + std::to_string(job.pixelUnits * 10) + "\n";
    expected += "   Dither Elapsed Time: " + std::to_string(job.halftoneUnits * 10) + "\n";
  }
  EXPECT_EQ(ReadText(dir_ / "job.tmg"), expected);
}

TEST_F(DiagnosticsInitTest, TimingLinesOfARunningJobAreWholeNumbers) {
  auto diag = Init(kDiagTiming, Base());
  for (int row = 0; row < 50; ++row) {
    TimerStart(diag->pixelTimer);
    volatile uint32_t sink = 0;
    for (int i = 0; i < 2000; ++i) sink = sink + static_cast<uint32_t>(i * row);
    TimerStop(diag->pixelTimer);
    TimerStart(diag->halftoneTimer);
    TimerStop(diag->halftoneTimer);
  }
  DiagnosticsClose(diag.get());
  const std::string text = ReadText(dir_ / "job.tmg");
  EXPECT_TRUE(std::regex_match(text, std::regex("Pixel Gen Elapsed Time: [0-9]+\n   Dither Elapsed Time: [0-9]+\n")))
      << text;
}

// A write that fails (a full device) switches its output off without a word.
TEST_F(DiagnosticsInitTest, FailedWriteSwitchesTheOutputOff) {
  fs::create_symlink("/dev/full", dir_ / "job.tmg");
  auto diag = Init(kDiagTiming, Base());
  ASSERT_EQ(diag->timingOn, 1);
  DiagnosticsClose(diag.get());
  EXPECT_EQ(diag->timingOn, 0);
  EXPECT_EQ(diag->timingFile, 0);
  EXPECT_EQ(diag->pixelTimerHandle, nullptr);
}

}  // namespace
