// The folder layout's include rules, read from the sources: only the exports
// reach into src/api; the program includes nothing of src/; the kernels
// include only the core and their own helpers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Include {
  std::string file, target;
};

// Every quoted include of the sources under a folder of the tree.
std::vector<Include> IncludesUnder(const std::string& folder) {
  std::vector<Include> found;
  const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(TARVISK_SOURCE_DIR) / folder)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cpp") continue;
    std::ifstream in(entry.path());
    std::string line;
    std::smatch m;
    while (std::getline(in, line))
      if (std::regex_search(line, m, include))
        found.push_back({entry.path().lexically_relative(TARVISK_SOURCE_DIR), m[1]});
  }
  return found;
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

TEST(IncludeGraph, OnlyTheExportsIncludeApi) {
  for (const char* folder : {"src", "cli", "tests", "bench", "fuzz", "tools"})
    for (const Include& i : IncludesUnder(folder)) {
      if (StartsWith(i.file, "src/api/")) continue;
      EXPECT_FALSE(StartsWith(i.target, "api/")) << i.file << " includes " << i.target;
    }
}

TEST(IncludeGraph, TheProgramIncludesOnlyThePublicHeaderAndItsOwn) {
  std::vector<std::string> src;
  for (const auto& entry : fs::directory_iterator(fs::path(TARVISK_SOURCE_DIR) / "src"))
    src.push_back(entry.path().filename().string() + "/");
  for (const Include& i : IncludesUnder("cli"))
    for (const std::string& folder : src)
      EXPECT_FALSE(StartsWith(i.target, folder)) << i.file << " includes " << i.target;
}

TEST(IncludeGraph, KernelsIncludeOnlyTheCoreAndTheirOwnHelpers) {
  for (const Include& i : IncludesUnder("src/kernels"))
    EXPECT_TRUE(StartsWith(i.target, "core/") || StartsWith(i.target, "kernels/"))
        << i.file << " includes " << i.target;
}

}  // namespace
