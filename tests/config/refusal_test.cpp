// NxExplainConfiguration names the field and rule that refused a record,
// from the check that decided: one case per kind of rule, with the field a
// host would have to change.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "config_support.h"

namespace {

using configtest::Dyes;
using configtest::FourDyes;
using configtest::SixDyes;
using namespace tarvisk;

// A case changes the shared starting record through spoil, which gets both the record and its dye
// vector because some rules look at the record and others at one dye. The value member is the
// offending number as it stands in the record, widened to 32 bits.
struct Case {
  const char* name;
  std::function<void(Configuration&, std::vector<DyeDescriptor>&)> spoil;
  int32_t status;
  const char* field;
  int32_t value;
  const char* ruleHas;  // a phrase the rule must contain
};

// Each case starts from the same four-dye record and breaks it in one place, so the named field
// points back to that change.
TEST(Refusal, NamesTheFieldAndRuleThatRefused) {
  const Case cases[] = {
      {"three dyes", [](Configuration& c, auto&) { c.dyeCount = 3; }, NX_ERR_FAILED, "dyeCount", 3, "1, 4 or 6"},
      {"magenta at another x-resolution", [](Configuration&, auto& d) { d[2].xRes = 600; }, NX_ERR_FAILED,
       "dyes[2].xRes", 600, "one horizontal resolution"},
      {"black coarser than colour",
       [](Configuration&, auto& d) { d = FourDyes(2, 300, 300, 2, 600, 600); }, NX_ERR_FAILED, "dyes[0].xRes", 300,
       "must not be coarser than the colours (600 x 600)"},
      {"colour not a multiple of the input",
       [](Configuration& c, auto& d) {
         // 600 divided by 400 is 1.5, so the dyes cannot be reached by whole steps from the input.
         // Black and colour share one resolution here, which keeps the coarser-than-colour rule
         // out of the way.
         d = FourDyes(2, 600, 600, 2, 600, 600);
         c.inputXRes = c.inputYRes = 400;
       },
       NX_ERR_FAILED, "dyes[0].xRes", 600, "whole multiple of the input resolution 400 x 400"},
      {"black at a pair no head prints", [](Configuration&, auto& d) { d[0].yRes = 1200; d[0].xRes = 300; },
       NX_ERR_FAILED, "dyes[0].xRes", 300, "is not one of 300 x 300"},
      {"zero input resolution", [](Configuration& c, auto&) { c.inputYRes = 0; }, NX_ERR_EXCEPTION, "inputYRes", 0,
       "must not be 0"},
      {"no dye array", [](Configuration& c, auto&) { c.dyes = nullptr; }, NX_ERR_EXCEPTION, "dyes", 0, "missing"},
      {"media 1", [](Configuration& c, auto&) { c.mediaType = 1; }, NX_ERR_FAILED, "mediaType", 1,
       "media 1 is not supported"},
      {"product 16", [](Configuration& c, auto&) { c.productType = 16; }, NX_ERR_FAILED, "productType", 16,
       "product 16 is not supported"},
      {"quality 4", [](Configuration& c, auto&) { c.printQuality = 4; }, NX_ERR_FAILED, "printQuality", 4,
       "print quality 4"},
      {"unsupported media of a product", [](Configuration& c, auto&) { c.mediaType = 4; c.printQuality = 2; },
       NX_ERR_FAILED, "mediaType", 4, "does not print on media 4"},
      {"non-square dots on a square-dot product",
       [](Configuration& c, auto& d) {
         // Black stays square at 600 x 600, so the first dye to break the rule is dye 1, with 600
         // across and 300 down.
         c.productType = 8;
         d = FourDyes(2, 600, 600, 2, 600, 300);
       },
       NX_ERR_FAILED, "dyes[1].yRes", 300, "needs square dots"},
      {"four levels on a two-level product",
       [](Configuration& c, auto& d) {
         // Two dyes break the rule and the later one is spoiled first, yet the lower index is
         // expected: the dyes are checked in array order.
         c.productType = 7;
         d[3].levels = 4;
         d[1].levels = 4;
       },
       NX_ERR_FAILED, "dyes[1].levels", 4, "2 levels per dye only"},
      {"too wide",
       [](Configuration& c, auto& d) {
         // At 2 dots per pixel the row would need 40000 x 2 = 80000 dots, above the limit of
         // 65528.
         d = Dyes(4, 2, 600, 600);
         c.maxInputWidth = 40000;
       },
       NX_ERR_FAILED, "maxInputWidth", 40000, "40000 pixels at 2 dots per pixel exceed the widest row of 65528"},
      {"input format 7", [](Configuration& c, auto&) { c.inputFormat = 7; }, NX_ERR_FAILED, "inputFormat", 7,
       "input format 7"},
      {"three samples per pixel across",
       [](Configuration& c, auto& d) {
         // 600 / 200 = 3 is a whole multiple and so passes that rule; it is refused later because
         // 3 is not among the sample counts the converters write.
         d = FourDyes(2, 600, 600, 2, 600, 600);
         c.inputXRes = c.inputYRes = 200;
       },
       NX_ERR_FAILED, "dyes[0].xRes", 600, "is 3 samples per pixel; the converters write 1, 2 or 4"},
      {"four dyes listed yellow first", [](Configuration&, auto& d) { std::swap(d[0], d[3]); }, NX_ERR_FAILED,
       "dyes[0].kind", NX_DYE_Y_HIGH, "listed K High, C High, M High, Y High"},
      {"RGB 32 rows", [](Configuration& c, auto&) { c.inputFormat = NX_INPUT_RGB32; }, NX_ERR_FAILED, "inputFormat",
       1, "no row callback"},
      {"BGR 24 rows", [](Configuration& c, auto&) { c.inputFormat = NX_INPUT_BGR24; }, NX_ERR_FAILED, "inputFormat",
       4, "no row callback"},
      {"matrix method at 8 levels",
       [](Configuration& c, auto& d) {
         // The halftoning choice brings in the matrix method, and only then does its own limit on
         // levels apply.
         c.halftoning = NX_HALFTONING_PATTERN;
         for (auto& dye : d) dye.levels = 8;
       },
       NX_ERR_FAILED, "dyes[0].levels", 8, "prints 2, 3 or 4 levels"},
      {"multi-level black with doubled rows",
       [](Configuration&, auto& d) { d = FourDyes(4, 600, 600, 2, 300, 300); },
       NX_ERR_FAILED, "dyes[0].levels", 4, "two rows per colour row"},
      {"joint six-dye diffusion on doubled black",
       [](Configuration& c, auto& d) {
         // The record was built for four dyes, so the count has to be raised along with the new
         // array. Black at 600 rows over colour at 300 gives two black rows per colour row, which
         // a joint pass over all six dyes cannot serve.
         c.productType = 12;
         c.dyeCount = 6;
         d = SixDyes(600, 600, 600, 300);
       },
       NX_ERR_FAILED, "dyes[0].yRes", 600, "one pass per row"},
      {"six dyes with black coarser down",
       [](Configuration& c, auto& d) {
         // Black matches the colours across at 600 but has 300 rows against their 600, so the
         // refusal names yRes and not xRes.
         c.productType = 12;
         c.dyeCount = 6;
         d = SixDyes(600, 300, 600, 600);
       },
       NX_ERR_FAILED, "dyes[0].yRes", 300, "must not be coarser"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto dyes = Dyes(4, 2, 300, 300);
    Configuration config = configtest::Config(dyes, 13, 0, NX_QUALITY_NORMAL, NX_INPUT_RGB24);
    c.spoil(config, dyes);
    // A spoil function may assign a whole new vector, which can move its storage, so the pointer
    // is taken again. The test for null keeps the case without a dye array as it was spoiled.
    if (config.dyes) config.dyes = dyes.data();
    NxRefusal why;
    // Zeroing first means the checks below never read indeterminate memory, even if the call wrote
    // nothing.
    std::memset(&why, 0, sizeof why);
    EXPECT_EQ(NxExplainConfiguration(&config, &why), c.status);
    EXPECT_EQ(why.status, c.status);
    EXPECT_STREQ(why.field, c.field);
    EXPECT_EQ(why.value, c.value);
    // Only a phrase is matched, so the wording around it can change without touching the table;
    // the full rule is printed on failure.
    EXPECT_NE(std::string(why.rule).find(c.ruleHas), std::string::npos) << why.rule;
    // The configuration itself answers the same.
    configtest::ApiWorld w;
    // Configuring comes after explaining because it may rewrite fields of the caller's record,
    // such as productType.
    EXPECT_EQ(NxSetConfiguration(w.world, &config), c.status);
  }
}

TEST(Refusal, MissingTablesAreNamed) {
  auto dyes = Dyes(4, 2, 300, 300);
  Configuration config = configtest::Config(dyes, 7, 0, NX_QUALITY_NORMAL, NX_INPUT_RGB24);
  // Product 7, Normal, Plain: method 1 with tone table 701 and colour table 210.
  for (uint16_t id : {uint16_t{701}, uint16_t{kSelectionTableId}, uint16_t{121}}) {
    SCOPED_TRACE(id);
    // One table is gone at a time, so the name in the answer can only come from that one. It must
    // be restored before the next round, or two tables would be missing at once.
    testhooks::RemoveTable(id);
    NxRefusal why;
    EXPECT_EQ(NxExplainConfiguration(&config, &why), NX_ERR_SYSTEM);
    // A missing table is no field of the record, so the field text carries the id instead, for
    // example "table 701", and value repeats it as a number.
    EXPECT_EQ(std::string(why.field), "table " + std::to_string(id));
    EXPECT_EQ(why.value, id);
    EXPECT_NE(std::string(why.rule).find("missing"), std::string::npos) << why.rule;
    testhooks::RestoreTables();
  }
}

TEST(Refusal, AcceptedRecordsHaveNoReasonAndNothingChanges) {
  auto dyes = Dyes(4, 2, 300, 300);
  Configuration config = configtest::Config(dyes, 12, 0, NX_QUALITY_NORMAL, NX_INPUT_RGB24);
  // The copy holds the same dye pointer, so the later byte comparison covers the record itself and
  // not the dyes it points to.
  const Configuration before = config;
  const int64_t live = testhooks::LiveBlocks();
  // Reseeding with 7 makes the next draw equal to first again. If the explanation drew a number or
  // reseeded, the draw after it would differ.
  SeedRandom(7);
  const uint32_t first = NextRandom();
  SeedRandom(7);
  NxRefusal why;
  // The filler makes sure that the zeros and empty strings expected below were written by the call
  // and were not there before.
  std::memset(&why, 0x33, sizeof why);
  EXPECT_EQ(NxExplainConfiguration(&config, &why), 0);
  EXPECT_EQ(NextRandom(), first);
  EXPECT_EQ(why.status, 0);
  EXPECT_EQ(why.value, 0);
  EXPECT_STREQ(why.field, "");
  EXPECT_STREQ(why.rule, "");
  EXPECT_EQ(std::memcmp(&config, &before, sizeof config), 0);  // product 12 stays 12 in the caller's record
  EXPECT_EQ(testhooks::LiveBlocks(), live);
  // The reason is optional: without a place to put it the status still comes back. A null record,
  // in contrast, is refused and named like a field.
  EXPECT_EQ(NxExplainConfiguration(&config, nullptr), 0);
  EXPECT_EQ(NxExplainConfiguration(nullptr, &why), NX_ERR_EXCEPTION);
  EXPECT_STREQ(why.field, "config");
}

}  // namespace
