// The platform layer: blocks, tables, files, text, timers, random numbers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"

using namespace tarvisk;
namespace fs = std::filesystem;

namespace {

// A directory of its own for each test that declares one, so that fixed file names cannot meet
// those of another run. The destructor also removes it when a failed ASSERT returns early from the
// test.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/tarvisk-platform-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array and
    // not a string literal.
    path_ = mkdtemp(pattern);
  }
  ~TempDir() { fs::remove_all(path_); }
  std::string File(const char* name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Reads through stdio rather than the layer under test. The text for a file that cannot be opened
// keeps that case apart from an empty file, which gives "".
std::string ReadAll(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return "<missing>";
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);
  return text;
}

TEST(Random, SequenceAfterSeedOne) {
  SeedRandom(1);
  EXPECT_EQ(NextRandom(), 41u);
  EXPECT_EQ(NextRandom(), 18467u);
  EXPECT_EQ(NextRandom(), 6334u);
  EXPECT_EQ(NextRandom(), 26500u);
  SeedRandom(1);
  EXPECT_EQ(NextRandom(), 41u);  // reseeding restarts the sequence
}

TEST(Blocks, LockedAddressHoldsContentAndCountsLive) {
  // Checks compare with the count at the start, not with zero, so blocks that are already live do
  // not disturb them.
  const int64_t live = testhooks::LiveBlocks();
  BlockHandle handle = nullptr;
  ASSERT_EQ(AllocBlock(64, &handle), 0);
  EXPECT_EQ(testhooks::LiveBlocks(), live + 1);
  void* p = nullptr;
  ASSERT_EQ(LockBlock(handle, &p), 0);
  std::memset(p, 0xAB, 64);
  EXPECT_EQ(UnlockBlock(handle), 0);

  // The second lock may answer another address, so the content is read through q; p must not be
  // used after this point.
  testhooks::SetMoveOnLock(true);
  void* q = nullptr;
  ASSERT_EQ(LockBlock(handle, &q), 0);
  testhooks::SetMoveOnLock(false);
  EXPECT_EQ(static_cast<uint8_t*>(q)[63], 0xAB) << "a moved block keeps its bytes";
  EXPECT_EQ(FreeBlock(handle), 0) << "a block may be freed while locked";
  EXPECT_EQ(testhooks::LiveBlocks(), live);
}

TEST(Blocks, InjectedFailureLeavesHandleUnwritten) {
  // A non-null marker that is never dereferenced: it shows that a failed AllocBlock leaves the
  // handle alone, where a null start could not tell that from a handle set to null.
  BlockHandle handle = reinterpret_cast<BlockHandle>(0x1);
  // With 0 the very next allocation fails, and the AllocZeroed below shows that later ones fail as
  // well until the hook is reset.
  testhooks::FailAllocationAfter(0);
  EXPECT_EQ(AllocBlock(16, &handle), NX_ERR_MEMORY);
  EXPECT_EQ(handle, reinterpret_cast<BlockHandle>(0x1));
  EXPECT_EQ(AllocZeroed(16), nullptr);
  testhooks::FailAllocationAfter(-1);
}

TEST(Blocks, ReallocZeroedKeepsContentAndZeroesGrowth) {
  const int64_t live = testhooks::LiveBlocks();
  auto* p = static_cast<uint8_t*>(AllocZeroed(4));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(p[i], 0);
  std::memcpy(p, "abcd", 4);
  // On success q takes the place of p, so only q is freed, and the live count must then be back at
  // its start.
  auto* q = static_cast<uint8_t*>(ReallocZeroed(p, 4096));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(std::memcmp(q, "abcd", 4), 0);
  // ASSERT stops at the first wrong byte instead of reporting up to 4092 of them.
  for (int i = 4; i < 4096; ++i) ASSERT_EQ(q[i], 0) << i;
  FreeByPointer(q);
  EXPECT_EQ(testhooks::LiveBlocks(), live);
}

TEST(Tables, MissingTableGivesSystemErrorAndNullHandle) {
  // Unlike AllocBlock, a failed FindTable does write its output: the marker must become null. The
  // null handle then goes into LockTable, which must fail and clear its pointer in the same way.
  TableHandle handle = reinterpret_cast<TableHandle>(0x1);
  EXPECT_EQ(FindTable(kTableType, 101, &handle), NX_ERR_SYSTEM);
  EXPECT_EQ(handle, nullptr);
  const void* p = reinterpret_cast<const void*>(0x1);
  EXPECT_EQ(LockTable(handle, &p), NX_ERR_SYSTEM);
  EXPECT_EQ(p, nullptr);
}

TEST(Tables, HookReplacesRemovesAndRestores) {
  const uint8_t bytes[3] = {7, 8, 9};
  testhooks::ReplaceTable(4000, bytes, 3);
  TableHandle handle = nullptr;
  ASSERT_EQ(FindTable(kTableType, 4000, &handle), 0);
  const void* p = nullptr;
  ASSERT_EQ(LockTable(handle, &p), 0);
  EXPECT_EQ(TableSize(handle), 3u);
  EXPECT_EQ(static_cast<const uint8_t*>(p)[2], 9);
  EXPECT_EQ(UnlockTable(handle), 0);
  EXPECT_EQ(FreeTable(handle), 0);
  testhooks::RemoveTable(4000);
  EXPECT_EQ(FindTable(kTableType, 4000, &handle), NX_ERR_SYSTEM);
  testhooks::RestoreTables();
  // Restoring brings back the state before any hook, not the replaced bytes, so number 4000, which
  // has no table of its own, stays missing.
  EXPECT_EQ(FindTable(kTableType, 4000, &handle), NX_ERR_SYSTEM);
}

TEST(Files, OpenCreatesAppendsAndTruncates) {
  TempDir dir;
  const std::string path = dir.File("log.txt");
  // The last argument asks for truncation: 0 keeps what the file holds, 1 empties it. A returned
  // handle of 0 means failure.
  FileHandle f = FileOpen(path.c_str(), kFileReadWrite, 0);  // missing: created
  ASSERT_NE(f, 0);
  EXPECT_EQ(FileWrite(f, "one", 3), 3);
  EXPECT_EQ(FileClose(f), 0);

  f = FileOpen(path.c_str(), kFileReadWrite, 0);  // existing: writes land at the end
  ASSERT_NE(f, 0);
  EXPECT_EQ(FileWrite(f, "two", 3), 3);
  FileClose(f);
  EXPECT_EQ(ReadAll(path), "onetwo");

  f = FileOpen(path.c_str(), kFileReadWrite, 1);  // truncate: empty again
  ASSERT_NE(f, 0);
  FileClose(f);
  EXPECT_EQ(ReadAll(path), "");

  f = FileOpen(path.c_str(), kFileRead, 0);
  ASSERT_NE(f, 0);
  char c;
  EXPECT_EQ(FileRead(f, &c, 1), 0) << "end of file reads nothing";
  FileClose(f);
}

TEST(Files, CountsAreSixteenBitAndFailuresReadZero) {
  TempDir dir;
  const std::string path = dir.File("big.bin");
  std::vector<uint8_t> data(70000, 0x5A);
  FileHandle f = FileOpen(path.c_str(), kFileReadWrite, 1);
  ASSERT_NE(f, 0);
  // 70000 - 65536 = 4464 bytes are written. The file size checked below proves that the rest is
  // really left out and not just missing from the returned count.
  EXPECT_EQ(FileWrite(f, data.data(), 70000), 70000 & 0xFFFF) << "the count is taken as 16 bits";
  // The write left the position at the end of the file, so without this seek the read would find
  // nothing.
  ASSERT_EQ(FileSeek(f, kSeekStart, 0), 0);
  EXPECT_EQ(FileRead(f, data.data(), 100), 100);
  // 9 is no seek origin, and the call must report that as an error.
  EXPECT_EQ(FileSeek(f, 9, 0), NX_ERR_SYSTEM);
  FileClose(f);
  EXPECT_EQ(fs::file_size(path), 70000u & 0xFFFF);

  char buffer[8];
  EXPECT_EQ(FileRead(12345, buffer, 8), 0) << "an unreadable handle reads 0, never a large count";
  EXPECT_EQ(FileWrite(0, buffer, 8), 0);
}

TEST(Files, ExclusiveCreateRefusesExistingNamesAndLinks) {
  TempDir dir;
  const std::string path = dir.File("IPP00000.tmp");
  FileHandle f = FileCreateExclusive(path.c_str());
  ASSERT_NE(f, 0);
  FileClose(f);
  EXPECT_EQ(FileCreateExclusive(path.c_str()), 0) << "an existing file is never opened";
  const std::string link = dir.File("link.tmp");
  // The link's target does not exist, so a create that followed the link would make that file; the
  // check that it is still absent catches this.
  fs::create_symlink(dir.File("target"), link);
  EXPECT_EQ(FileCreateExclusive(link.c_str()), 0) << "a symbolic link is never followed";
  EXPECT_FALSE(fs::exists(dir.File("target")));
  // PathExists answers for the link itself, whereas fs::exists follows it and would say false
  // here.
  EXPECT_TRUE(PathExists(link.c_str()));
  EXPECT_EQ(RemoveFile(path.c_str()), 0);
  EXPECT_FALSE(PathExists(path.c_str()));
}

TEST(Text, FormattingAndCopiesStayInsideTheirBuffers) {
  char buffer[12];
  std::memset(buffer, '#', sizeof buffer);
  // The whole text "abcdef-00042" has 12 characters; size 8 leaves room for 7 and the terminator.
  // The result is the count stored, not the length needed as snprintf would return.
  EXPECT_EQ(FormatText(buffer, 8, "%s-%05d", "abcdef", 42), 7);
  EXPECT_STREQ(buffer, "abcdef-");
  EXPECT_EQ(buffer[8], '#') << "nothing beyond the stated size";

  char line[kLineBufferSize];
  EXPECT_EQ(FormatText(line, sizeof line, " Max Input Raster Width:      %5d\n", 100), 36);
  EXPECT_STREQ(line, " Max Input Raster Width:        100\n");

  char path[8];
  EXPECT_TRUE(TextCopy(path, sizeof path, "abc"));
  // "abc.cfg" and its terminator fill the 8 bytes exactly, so the next append of a single
  // character has no room and must leave the text unchanged.
  EXPECT_TRUE(TextAppend(path, sizeof path, ".cfg"));
  EXPECT_FALSE(TextAppend(path, sizeof path, "x")) << "a truncated append reports it";
  EXPECT_STREQ(path, "abc.cfg");
  EXPECT_EQ(TextLength(path), 7u);
}

TEST(Timers, ResetIsZeroAndIntervalsAccumulate) {
  Timer timer;
  TimerReset(&timer);
  EXPECT_EQ(TimerMicroseconds(&timer), 0u);
  EXPECT_EQ(timer.state, 0u);

  // Start 12345 units of 100 ticks in the past; the unsigned difference
  // gives the interval even when the low 32 bits wrapped in between.
  TimerStart(&timer);
  EXPECT_EQ(timer.state, 1u);
  // Moving the start back makes the interval at least 12345 units without sleeping. At 10
  // microseconds a unit that is 123450 microseconds.
  timer.start -= 12345u * 100u;
  TimerStop(&timer);
  EXPECT_EQ(timer.state, 2u);
  EXPECT_GE(timer.total, 12345u);
  // The 100000 extra units allow one second for a slow machine between start and stop.
  EXPECT_LT(timer.total, 12345u + 100000u);
  EXPECT_EQ(TimerMicroseconds(&timer), timer.total * 10u) << "one unit is 100 ticks of 100 ns";

}

}  // namespace
