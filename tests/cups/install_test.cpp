// `cmake --install` puts the filter and the PPDs where CUPS looks, below
// any prefix, and the installed filter runs from there.
#include <gtest/gtest.h>

#include "cups_fixture.h"

namespace cups_test {
namespace {

TEST(Install, FilterAndPpdsGoWhereCupsLooksAndTheFilterRuns) {
  TempDir prefix("install");
  const fs::path log = prefix / "log";
  ASSERT_EQ(Shell("cmake --install " + Quote(kBinaryDir) + " --prefix " + Quote(prefix.path().string()) + " > " +
                  Quote(log.string()) + " 2>&1"),
            0)
      << Slurp(log);
  // CUPS's server directory is lib/cups (cups-config --serverbin under the prefix), its PPDs under share/ppd.
  const fs::path filter = prefix / "lib/cups/filter/rastertotarvisk";
  ASSERT_TRUE(fs::exists(filter));
  EXPECT_NE(fs::status(filter).permissions() & fs::perms::others_exec, fs::perms::none);
  int ppds = 0;
  for (const auto& e : fs::directory_iterator(prefix / "share/ppd/tarvisk")) ppds += e.path().extension() == ".ppd";
  EXPECT_EQ(ppds, 13);

  // The installed filter finds the installed library by itself.
  TempDir dir("install-run");
  ASSERT_TRUE(Render(kCupsTestPage, dir / "page.ras", "cups", 300, 1, 1, 1));
  const fs::path out = dir / "out.tif";
  ASSERT_EQ(Shell("env -u LD_LIBRARY_PATH " + Quote(filter.string()) + " 1 u t 1 tarvisk-product=9 < " +
                  Quote((dir / "page.ras").string()) + " > " + Quote(out.string()) + " 2> " + Quote(log.string())),
            0)
      << Slurp(log);
  std::vector<TiffPage> pages;
  std::string error;
  ASSERT_TRUE(ReadTiff(out, pages, error)) << error;
  EXPECT_EQ(pages.size(), 1u);
}

}  // namespace
}  // namespace cups_test
