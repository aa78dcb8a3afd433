// NxDescribeSetUp and NxDescribeTable: what a host learns of a configured
// World and of the data tables, against what the library does with them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "color/color.h"
#include "common/test_host.h"
#include "core/world.h"
#include "kernels/registry.h"
#include "platform/platform.h"

namespace {

using namespace testhost;

// Checks the two describe calls against the library's own state: set-ups against the World's
// fields and the kernel registry, tables against what FindTable and LockTable give. Set-up cases
// are described once after configuring and again after a printed band, because kernel names appear
// only with printing. Refusal cases first fill the result with a byte pattern, so that a zero or
// null found afterwards must have been written by the call.
TEST(DescribeSetUp, RefusesNullsAndAnUnconfiguredWorld) {
  NxSetUpDescription d;
  EXPECT_EQ(NxDescribeSetUp(nullptr, &d), NX_ERR_EXCEPTION);
  Host host;
  Job job(host);
  EXPECT_EQ(NxDescribeSetUp(job.world(), nullptr), NX_ERR_EXCEPTION);
  std::memset(&d, 0x5a, sizeof d);
  EXPECT_EQ(NxDescribeSetUp(job.world(), &d), NX_ERR_FAILED);
  EXPECT_EQ(d.planeCount, 0);
}

// Set-ups of several methods, ratios and dye sets: the description gives the
// World's own values, and after a band every printed plane names the kernel
// it ran, as the registry names it.
struct SetUpCase {
  const char* what;
  int32_t product, media, quality, format;
  uint16_t inputRes;
  int dyes;
  uint16_t kLevels, kX, kY, cLevels, cX, cY;
};
// The cases vary dye count, levels, input format and resolution; two have unequal horizontal and
// vertical resolutions or separate black and colour ones, so a swapped pair of ratios can show up.
constexpr SetUpCase kSetUps[] = {
    {"one dye, draft", 7, 0, NX_QUALITY_DRAFT, NX_INPUT_RGB24, 300, 1, 2, 600, 600, 2, 600, 600},
    {"four dyes, four levels", 8, 0, NX_QUALITY_NORMAL, NX_INPUT_RGB_CHUNKY_ROW, 300, 4, 4, 600, 600, 4, 600, 600},
    {"six dyes, wide", 12, 0, NX_QUALITY_NORMAL, NX_INPUT_RGB24, 300, 6, 2, 600, 300, 2, 600, 300},
    {"split resolution", 20, 0, NX_QUALITY_NORMAL, NX_INPUT_KCMY, 300, 4, 2, 600, 600, 4, 300, 300},
};

TEST(DescribeSetUp, GivesTheWorldsMethodRatiosAndKernels) {
  for (const SetUpCase& c : kSetUps) {
    SCOPED_TRACE(c.what);
    Host host;
    JobSetup setup = MakeSetup(c.product, c.media, c.quality, c.format, c.inputRes, 64,
                               DyeSet(c.dyes, c.kLevels, c.kX, c.kY, c.cLevels, c.cX, c.cY));
    Job job(host);
    ASSERT_EQ(job.Configure(setup), 0);
    // The same World is read before and after the band, so the later comparison sees the kernels
    // that printing left in its planes.
    const World* w = job.world();
    NxSetUpDescription d;
    ASSERT_EQ(NxDescribeSetUp(w, &d), 0);
    EXPECT_EQ(d.halftoneMethod, w->halftoneMethod);
    EXPECT_EQ(d.splitResolution, w->splitResolutionMode);
    EXPECT_EQ(d.processorCode, w->processorCode);
    EXPECT_EQ(d.kXRatio, w->kXRatio);
    EXPECT_EQ(d.cXRatio, w->cXRatio);
    EXPECT_EQ(d.kYRatio, w->kYRatio);
    EXPECT_EQ(d.cYRatio, w->cYRatio);
    EXPECT_EQ(d.kXFactor, w->kXFactor);
    EXPECT_EQ(d.cXFactor, w->cXFactor);
    ASSERT_EQ(d.planeCount, c.dyes);
    for (int p = 0; p < c.dyes; ++p) {
      EXPECT_EQ(d.planes[p].kind, setup.dyes[p].kind);
      EXPECT_EQ(d.planes[p].levels, setup.dyes[p].levels);
      EXPECT_STREQ(d.planes[p].kernel, "") << "no row printed yet";
    }

    // One band of full ink.
    std::vector<uint8_t> ink(64, 200);
    const size_t rows = 4;
    for (size_t r = 0; r < rows; ++r) {
      // The row has to match the configured input format. For KCMY the black row is kXRatio times
      // as long as the others: a ratio of 2 would mean 128 black samples beside 64 of each colour.
      if (c.format == NX_INPUT_KCMY)
        host.rows.push_back(KcmyRow(std::vector<uint8_t>(64u * w->kXRatio, 200), ink, ink, ink));
      else if (c.format == NX_INPUT_RGB24)
        host.rows.push_back(Rgb24Row(std::vector<uint8_t>(3 * 64, 40), 0, 64));
      else
        host.rows.push_back(ChunkyRow(std::vector<uint8_t>(64, 40), std::vector<uint8_t>(64, 90), ink, 0, 64));
    }
    ASSERT_EQ(job.StartJob(), 0);
    ASSERT_EQ(job.StartPage(), 0);
    ASSERT_EQ(job.Band(rows), 0);
    ASSERT_EQ(NxDescribeSetUp(w, &d), 0);
    for (int p = 0; p < c.dyes; ++p)
      EXPECT_STREQ(d.planes[p].kernel, tarvisk::KernelNameOf(w->planes[p].kernel)) << "plane " << p;
    // Two empty names would also compare equal above, so this makes sure that a kernel was really
    // recorded for black.
    EXPECT_STRNE(d.planes[0].kernel, "") << "black printed";
  }
}

TEST(DescribeTable, GivesTheEmbeddedBytesAndRefusesAnAbsentTable) {
  NxTableDescription t;
  EXPECT_EQ(NxDescribeTable(900, 0, nullptr), NX_ERR_EXCEPTION);
  // The pattern makes both fields nonzero beforehand, so the checks below prove that a failed call
  // clears them.
  std::memset(&t, 0x5a, sizeof t);
  EXPECT_EQ(NxDescribeTable(101, 0, &t), NX_ERR_SYSTEM);  // the one identifier never shipped
  EXPECT_EQ(t.bytes, nullptr);
  EXPECT_EQ(t.size, 0u);
  for (uint16_t id : {100, 122, 210, 701, 900}) {
    SCOPED_TRACE(id);
    ASSERT_EQ(NxDescribeTable(id, 0, &t), 0);
    tarvisk::TableHandle handle = nullptr;
    const void* data = nullptr;
    ASSERT_EQ(tarvisk::FindTable(tarvisk::kTableType, id, &handle), 0);
    ASSERT_EQ(tarvisk::LockTable(handle, &data), 0);
    EXPECT_EQ(t.size, tarvisk::TableSize(handle));
    // Contents are compared, not addresses, so the test does not depend on the description sharing
    // the table's storage. The size was checked just before, which keeps the comparison within
    // both tables.
    EXPECT_EQ(0, std::memcmp(t.bytes, data, t.size));
    tarvisk::FreeTable(handle);
  }
}

// The level count a tone table is made for, only where the tone-table
// kernels print that many levels.
TEST(DescribeTable, ToneLevelsAreThoseTheToneKernelsPrint) {
  struct Case {
    uint16_t id, levels;
  };
  // Levels do not simply follow the identifier: 703 gives 4 but 705 gives 8. Tables with no such
  // level count must give 0.
  constexpr Case kCases[] = {{701, 2}, {702, 3}, {703, 4}, {705, 8}, {711, 0}, {712, 0}, {802, 3}, {100, 0}, {900, 0}};
  for (const Case& c : kCases) {
    NxTableDescription t;
    // The status is not checked here; the level count alone decides each case.
    NxDescribeTable(c.id, 0, &t);
    EXPECT_EQ(t.toneLevels, c.levels) << "table " << c.id;
  }
}

// A colour is interpolated through the table asked for with the library's
// own offsets; any other table gives no colorants.
TEST(DescribeTable, ColourTablesInterpolateTheColourAskedFor) {
  // Table 122 supplies the offsets and table 210 the colour values; both stay locked while the
  // loop interpolates through them directly to get the expected result.
  tarvisk::TableHandle offsets = nullptr, lut = nullptr;
  const void *o = nullptr, *l = nullptr;
  ASSERT_EQ(tarvisk::FindTable(tarvisk::kTableType, 122, &offsets), 0);
  ASSERT_EQ(tarvisk::LockTable(offsets, &o), 0);
  ASSERT_EQ(tarvisk::FindTable(tarvisk::kTableType, 210, &lut), 0);
  ASSERT_EQ(tarvisk::LockTable(lut, &l), 0);
  bool anyInk = false;
  // White, grey and black have equal channels; 0x12AB34 has three different ones, so mixing up the
  // channels can change the result.
  for (uint32_t rgb : {0xFFFFFFu, 0x808080u, 0x000000u, 0xFF0000u, 0x12AB34u}) {
    NxTableDescription t;
    ASSERT_EQ(NxDescribeTable(210, rgb, &t), 0);
    const uint32_t expected =
        tarvisk::LutInterpolate(rgb, static_cast<const uint16_t*>(o), static_cast<const uint8_t*>(l));
    EXPECT_EQ(t.colorants, expected) << std::hex << rgb;
    // If each colour gave 0, the comparisons would pass without showing anything, so at least one
    // must yield ink.
    anyInk = anyInk || expected != 0;
    // t still holds the colorants from table 210, so wherever those were nonzero the 0 expected
    // next shows that the call resets them.
    ASSERT_EQ(NxDescribeTable(701, rgb, &t), 0);
    EXPECT_EQ(t.colorants, 0u);
  }
  EXPECT_TRUE(anyInk);
  tarvisk::FreeTable(offsets);
  tarvisk::FreeTable(lut);
}

}  // namespace
