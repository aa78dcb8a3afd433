// Helpers of the diagnostics tests: a scratch directory, switching the
// outputs on through the test table hook, reading files back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "diag/diagnostics.h"
#include "platform/platform.h"

namespace diagtest {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

inline Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string ReadText(const fs::path& path) {
  const Bytes bytes = ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

inline void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < text.size()) {
    const size_t end = text.find('\n', from);
    if (end == std::string::npos) {
      lines.push_back(text.substr(from));
      break;
    }
    lines.push_back(text.substr(from, end - from + 1));
    from = end + 1;
  }
  return lines;
}

inline uint32_t U32At(const Bytes& bytes, size_t offset) {
  return bytes[offset] | (bytes[offset + 1] << 8) | (bytes[offset + 2] << 16) | (uint32_t{bytes[offset + 3]} << 24);
}
inline uint16_t U16At(const Bytes& bytes, size_t offset) {
  return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

// Installs the switch word (table 995) and a base path (table 996).
inline void SwitchOn(uint16_t word, const std::string& basePath) {
  const uint8_t switches[2] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)};
  tarvisk::testhooks::ReplaceTable(tarvisk::kDiagSwitchTable, switches, sizeof switches);
  std::vector<uint8_t> path;
  path.push_back(static_cast<uint8_t>(basePath.size()));
  path.insert(path.end(), basePath.begin(), basePath.end());
  path.push_back(0);
  tarvisk::testhooks::ReplaceTable(tarvisk::kDiagPathTable, path.data(), static_cast<uint32_t>(path.size()));
}

// Every test runs in a fresh scratch directory (also the current directory,
// so that a file created beside it would be seen) and leaves no table
// replaced and no memory block behind.
class DiagTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tarvisk-diag-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    previous_ = fs::current_path();
    fs::current_path(dir_);
    tarvisk::testhooks::RestoreTables();
    tarvisk::testhooks::ResetTableLoads();
    tarvisk::testhooks::FailAllocationAfter(-1);
    liveBefore_ = tarvisk::testhooks::LiveBlocks();
  }

  void TearDown() override {
    tarvisk::testhooks::FailAllocationAfter(-1);
    tarvisk::testhooks::RestoreTables();
    EXPECT_EQ(tarvisk::testhooks::LiveBlocks(), liveBefore_) << "memory blocks left behind";
    fs::current_path(previous_);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::string Base(const std::string& name = "job") const { return (dir_ / name).string(); }

  // Names in the scratch directory.
  std::set<std::string> Listing() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename().string());
    return names;
  }

  std::unique_ptr<tarvisk::DiagnosticsBlock> Init(uint16_t word, const std::string& basePath) {
    SwitchOn(word, basePath);
    auto diag = std::make_unique<tarvisk::DiagnosticsBlock>();
    tarvisk::DiagnosticsInit(diag.get());
    return diag;
  }

  fs::path dir_;
  fs::path previous_;
  int64_t liveBefore_ = 0;
};

}  // namespace diagtest
