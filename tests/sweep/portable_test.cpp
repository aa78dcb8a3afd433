// Every packed-instruction variant against its portable form, through whole
// prints: the chart printed on set-ups of every halftone method, dye set,
// level count and input format gives the same planes with the SIMD
// dispatcher's packed forms and with every portable form forced.
#include <gtest/gtest.h>

#include "chart.h"
#include "core/simd.h"
#include "print.h"

namespace {

using namespace sweep;

// Forces the portable forms on or off (whatever TARVISK_PORTABLE says) for as
// long as it lives.
class Forms {
 public:
  explicit Forms(bool portable) : before_(tarvisk::simd::PortableForced()) { tarvisk::simd::ForcePortable(portable); }
  ~Forms() { tarvisk::simd::ForcePortable(before_); }

 private:
  bool before_;
};

Print PrintWith(bool portable, const PrintSetUp& s, const Chart& chart) {
  Forms forms(portable);
  return PrintChart(s, chart);
}

constexpr int32_t kProducts[] = {7, 8, 9, 10, 11, 12, 13, 17, 18, 19, 20, 21, 22};
constexpr int32_t kFormats[] = {NX_INPUT_RGB_CHUNKY_ROW, NX_INPUT_RGB_INDEX8, NX_INPUT_RGB24, NX_INPUT_KCMY};
constexpr DyeShape kShapes[] = {
    {1, 2, 2, {600, 600}, {600, 600}}, {4, 2, 2, {600, 600}, {600, 600}},  {4, 4, 4, {600, 600}, {600, 600}},
    {4, 8, 3, {600, 300}, {600, 300}}, {4, 2, 4, {600, 600}, {300, 300}},  {6, 2, 2, {600, 300}, {600, 300}},
    {6, 2, 2, {600, 600}, {600, 600}}, {4, 2, 2, {1200, 600}, {600, 600}}, {1, 4, 4, {1200, 1200}, {1200, 1200}},
    {4, 3, 3, {300, 300}, {300, 300}},
};

TEST(PortableForms, PrintTheSamePlanesAsThePackedForms) {
  const Chart chart(99);
  int compared = 0;
  unsigned draw = 0;
  for (int32_t product : kProducts)
    for (int32_t media = 0; media <= 18; ++media)
      for (int32_t quality = 0; quality <= 2; ++quality)
        for (int32_t halftoning : {NX_HALFTONING_AUTO, NX_HALFTONING_PATTERN}) {
          ++draw;
          const PrintSetUp s{product,
                             media,
                             quality,
                             halftoning,
                             int32_t(draw % 7 == 0),
                             kFormats[draw % 4],
                             300,
                             kShapes[(draw * 7) % std::size(kShapes)]};
          const Print packed = PrintWith(false, s, chart);
          if (packed.configStatus != 0) continue;
          const Print portable = PrintWith(true, s, chart);
          SCOPED_TRACE(Describe(s));
          ASSERT_EQ(portable.jobStatus, packed.jobStatus);
          ASSERT_EQ(portable.planes.size(), packed.planes.size());
          for (size_t d = 0; d < packed.planes.size(); ++d)
            ASSERT_EQ(portable.planes[d].level, packed.planes[d].level) << "dye " << d;
          ++compared;
        }
  EXPECT_GT(compared, 400);
}

}  // namespace
