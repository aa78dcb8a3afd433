// The band lock, the error and distance rows that follow the span, the page
// start reset and NxSkipWhiteSpace, on hand-built Worlds.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "band_support.h"
#include "color/gray_rows.h"
#include "common/test_host.h"

namespace bandtest {
namespace {

// Both stale values have to differ from what the code under test writes (0 for errors, 9 or 72 for
// distances), since Cleared recognises a cleared entry only by its value.
constexpr int16_t kStale = 7;  // error entries left from earlier rows
constexpr uint8_t kStaleDistance = 200;

// A World of one method with its rows, all filled with stale values.
struct RowsWorld {
  HandWorld w;
  // The geometry and the method come before the rows are made, because they settle row lengths and
  // which distance rows exist: method 1 has none, method 3 has them for black and colour.
  RowsWorld(int32_t method, int32_t dyeSetKind, uint16_t width, uint16_t kXRatio = 1, uint16_t cXRatio = 1) {
    w.Geometry(dyeSetKind, width, kXRatio, cXRatio);
    w->halftoneMethod = method;
    w.RowBuffers();
    w.DiffusionRows();
    Stale();
  }
  // Groups without a row have a null handle and are skipped. The fill covers the whole block, so
  // the guards of an error row and the spare byte of a distance row are stale too and show whether
  // they were touched.
  void Stale() {
    for (int g = 0; g < kGroupCount; ++g) {
      if (w->errorRows[g]) FillBlock<int16_t>(w->errorRows[g], kStale);
      if (w->distanceRows[g]) FillBlock<uint8_t>(w->distanceRows[g], kStaleDistance);
    }
  }
  // Error row of a group with its guards: index 0 is the front guard.
  std::vector<int16_t> Errors(Group g) { return BlockContents<int16_t>(w->errorRows[g]); }
  std::vector<uint8_t> Distances(Group g) { return BlockContents<uint8_t>(w->distanceRows[g]); }
  // A failed ASSERT in here returns from this helper only; the calling test records the failure
  // but runs on.
  void Lock(const uint8_t** matrix) { ASSERT_EQ(BandLock(w.get(), &w->bandTables, matrix), 0); }
  void Unlock(const uint8_t** matrix) { ASSERT_EQ(BandUnlock(w.get(), &w->bandTables, matrix), 0); }
};

// Indices (of the row without its front guard) whose entries were cleared.
template <class T>
std::vector<int> Cleared(const std::vector<T>& row, int offset, T clearValue) {
  std::vector<int> out;
  // The offset turns a block index into a row index. Error rows pass 1 for their front guard, so
  // block entry 0 is reported as -1 and entry 41 as 40; distance rows have no front guard and pass
  // 0.
  for (size_t i = 0; i < row.size(); ++i)
    if (row[i] == clearValue) out.push_back(static_cast<int>(i) - offset);
  return out;
}

std::vector<int> Range(int from, int to) {  // inclusive
  std::vector<int> out;
  for (int i = from; i <= to; ++i) out.push_back(i);
  return out;
}

// ---- BandLock / BandUnlock ------------------------------------------------------

TEST(BandLock, PointsOnlyIntoWhatItLockedAndReleasesIt) {
  RowsWorld r(1, 0, 48);  // one dye, method 1: a black error row, no distance rows
  r.w.Matrix(102);
  const uint8_t* matrix = nullptr;
  r.Lock(&matrix);
  BandTables& t = r.w->bandTables;
  ASSERT_NE(matrix, nullptr);
  EXPECT_EQ(matrix[0], 127) << "the ThresholdMatrix header comes first";
  ASSERT_NE(r.w->colorantRows[0].buffer, nullptr);
  EXPECT_EQ(r.w->colorantRows[0].capacity, 48u);
  EXPECT_EQ(r.w->colorantRows[1].buffer, nullptr);
  ASSERT_NE(t.errorRowBases[GroupBlack], nullptr);
  EXPECT_EQ(t.errorRows[GroupBlack], t.errorRowBases[GroupBlack]);
  EXPECT_EQ(t.errorRowBases[GroupBlack][-1], kStale) << "the base is one entry past the front guard";
  for (int g = 0; g < kGroupCount; ++g) {
    EXPECT_EQ(t.distanceRowBases[g], nullptr);
    EXPECT_EQ(t.distanceRows[g], nullptr);
    if (g != GroupBlack) {
      EXPECT_EQ(t.errorRows[g], nullptr) << g;
    }
  }
  EXPECT_EQ(t.noiseTable, nullptr);
  EXPECT_EQ(t.primaryLut, nullptr);

  // Unlocking also nulls the caller's matrix pointer and the pointers in the tables, so nothing is
  // left pointing into a block that may move at its next lock.
  r.Unlock(&matrix);
  EXPECT_EQ(matrix, nullptr);
  EXPECT_EQ(r.w->colorantRows[0].buffer, nullptr);
  EXPECT_EQ(t.errorRowBases[GroupBlack], nullptr);
  EXPECT_EQ(t.errorRows[GroupBlack], nullptr);
}

// Every lock is undone: with blocks that move on their first lock, a block
// locked again after the band comes back at a new address.
TEST(BandLock, UnlockBalancesEveryLock) {
  RowsWorld r(4, 2, 32);
  testhooks::SetMoveOnLock(true);
  const uint8_t* matrix = nullptr;
  r.Lock(&matrix);
  const void* during = r.w->bandTables.errorRowBases[GroupCyan];
  const void* row = r.w->colorantRows[3].buffer;
  r.Unlock(&matrix);
  void* after = nullptr;
  ASSERT_EQ(LockBlock(r.w->errorRows[GroupCyan], &after), 0);
  // LockBlock gives the start of the block, which is the front guard, while the saved base lies
  // one entry further, hence the + 1. If BandUnlock had left a lock in place, this would not be a
  // first lock, the block would stay where it was and the addresses would match.
  EXPECT_NE(static_cast<int16_t*>(after) + 1, during);
  UnlockBlock(r.w->errorRows[GroupCyan]);
  ASSERT_EQ(LockBlock(r.w->rowBuffers[3], &after), 0);
  // Row buffers are compared directly, as the pointer in colorantRows is expected to be the block
  // start without a guard before it.
  EXPECT_NE(after, row);
  UnlockBlock(r.w->rowBuffers[3]);
  testhooks::SetMoveOnLock(false);
}

// ---- LineBufferStage ----------------------------------------------------------------

struct Stage {
  // The span is half open, [start, end), in samples, and a start of -1 stands for a blank row.
  // LineBufferStage takes these fields by address and updates them, so they carry over from one
  // row to the next; cleared stays 1 for as long as a blank run has already had its rows cleared.
  int32_t start, end, prevStart, prevEnd, cleared, byteOffset;
};

// The stage is taken by value and the updated copy returned, so a test can pass the result back in
// as the state for the following row.
Stage RunStage(World* w, Stage s, int32_t stride = 3) {
  EXPECT_EQ(LineBufferStage(w, &s.start, &s.end, &s.prevStart, &s.prevEnd, &s.cleared, &s.byteOffset, stride), 0);
  return s;
}

TEST(LineBufferStage, MovesOneGroupLeftAndClearsTheMargins) {
  RowsWorld r(1, 2, 64);
  const uint8_t* matrix = nullptr;
  r.Lock(&matrix);
  // Sample 16 at 3 bytes per sample is byte 48. The start moves 8 samples to 8 and the offset 24
  // bytes to 24. The previous span was the full 0 to 64, so both margins, below 8 and from 40 up,
  // fall out of use and must be cleared.
  const Stage s = RunStage(r.w.get(), {16, 40, 0, 64, 1, 48});
  EXPECT_EQ(s.start, 8);
  EXPECT_EQ(s.byteOffset, 48 - 8 * 3) << "the byte offset moves with the start";
  EXPECT_EQ(s.end, 40);
  // The previous span takes the start after the move, not the 16 passed in, so the next row is
  // compared with the entries really in use.
  EXPECT_EQ(s.prevStart, 8);
  EXPECT_EQ(s.prevEnd, 40);
  EXPECT_EQ(s.cleared, 0);
  for (int g = 0; g < 4; ++g) {
    EXPECT_EQ(r.w->bandTables.errorRows[g] - r.w->bandTables.errorRowBases[g], 8) << g;
  }
  r.Unlock(&matrix);
  // Left: entries -1 (the guard) .. 7; right: 40 .. 64 (the back guard included).
  std::vector<int> want = Range(-1, 7);
  for (int i : Range(40, 64)) want.push_back(i);
  for (Group g : {GroupBlack, GroupCyan, GroupMagenta, GroupYellow})
    EXPECT_EQ(Cleared<int16_t>(r.Errors(g), 1, 0), want) << g;
}

TEST(LineBufferStage, SpanAtZeroIsNotMovedAndNarrowingClearsOnTheRight) {
  RowsWorld r(1, 0, 64);
  const uint8_t* matrix = nullptr;
  r.Lock(&matrix);
  // The span shrinks from 48 to 24 on the right only. The cleared range includes entry 48, one
  // past the old end, just as the back guard is cleared for a full-width span. The front guard
  // stays stale because the start does not change.
  const Stage s = RunStage(r.w.get(), {0, 24, 0, 48, 0, 0});
  EXPECT_EQ(s.start, 0);
  EXPECT_EQ(s.byteOffset, 0);
  r.Unlock(&matrix);
  EXPECT_EQ(Cleared<int16_t>(r.Errors(GroupBlack), 1, 0), Range(24, 48));
}

TEST(LineBufferStage, BlankRunClearsOnceAtItsFirstRow) {
  RowsWorld r(3, 2, 32);
  const uint8_t* matrix = nullptr;
  r.Lock(&matrix);
  Stage s = RunStage(r.w.get(), {-1, 0, 0, 32, 0, 0});
  EXPECT_EQ(s.cleared, 1);
  r.Unlock(&matrix);
  for (Group g : {GroupBlack, GroupCyan, GroupMagenta, GroupYellow}) {
    const auto errors = r.Errors(g);
    EXPECT_TRUE(std::all_of(errors.begin(), errors.end(), [](int16_t e) { return e == 0; })) << g;
    const auto distances = r.Distances(g);
    // The last byte of the block is left out here and checked on its own below, since clearing
    // covers the 32 entries of the row and no more.
    EXPECT_TRUE(std::all_of(distances.begin(), distances.end() - 1, [](uint8_t d) { return d == 9; })) << g;
    EXPECT_EQ(distances.back(), kStaleDistance) << "the spare byte is not part of the row";
  }
  // The next blank row of the run clears nothing.
  r.Stale();
  r.Lock(&matrix);
  // The state from the first blank row goes back in with cleared at 1, which is what stops a
  // second clearing; the rows were made stale again so that any write would show.
  s = RunStage(r.w.get(), s);
  r.Unlock(&matrix);
  EXPECT_TRUE(Cleared<int16_t>(r.Errors(GroupBlack), 1, 0).empty());
  // A row with ink ends the run: the next blank row clears again.
  r.Lock(&matrix);
  // Ink in samples 8 to 15 resets cleared to 0. Without that, the blank row after it would be
  // taken for part of the old run and its rows would keep old errors.
  s.start = 8;
  s.end = 16;
  s = RunStage(r.w.get(), s);
  EXPECT_EQ(s.cleared, 0);
  s.start = -1;
  s = RunStage(r.w.get(), s);
  r.Unlock(&matrix);
  // 34 is the 32 entries of the row plus its two guards.
  EXPECT_EQ(Cleared<int16_t>(r.Errors(GroupBlack), 1, 0).size(), 34u);
}

TEST(LineBufferStage, DistanceRowsTakeTheMethodsClearValue) {
  struct Case {
    int32_t method, dyeSetKind;
    uint8_t black, color;  // clear value, 0 where the row does not exist
  } cases[] = {
      {3, 2, 9, 9}, {4, 2, 72, 72}, {5, 2, 72, 0}, {6, 2, 72, 0}, {6, 3, 9, 9},
  };
  // The clear value does not follow from the method alone. Method 6 with dyeSetKind 2 clears black
  // to 72 and has no colour distance rows, while with dyeSetKind 3 it clears black and colour to
  // 9.
  for (const Case& c : cases) {
    RowsWorld r(c.method, c.dyeSetKind, 32);
    const uint8_t* matrix = nullptr;
    r.Lock(&matrix);
    RunStage(r.w.get(), {16, 24, 0, 32, 0, 16}, 1);  // start moves to 8
    r.Unlock(&matrix);
    auto check = [&](Group g, uint8_t value) {
      if (value == 0) {
        EXPECT_EQ(r.w->distanceRows[g], nullptr);
        return;
      }
      // Distance rows have no guards to clear, so the left margin begins at 0 and the right one
      // ends at 31, where an error row of this width would run from -1 to 32.
      std::vector<int> want = Range(0, 7);
      for (int i : Range(24, 31)) want.push_back(i);
      EXPECT_EQ(Cleared<uint8_t>(r.Distances(g), 0, value), want) << "method " << c.method << " group " << g;
    };
    check(GroupBlack, c.black);
    check(GroupCyan, c.color);
    check(GroupYellow, c.color);
    if (c.dyeSetKind == 3) check(GroupLightMagenta, c.color);
  }
}

// A non-square black group keeps one entry per two samples.
TEST(LineBufferStage, NonSquareGroupPositionsAtHalfTheSampleIndex) {
  RowsWorld r(3, 2, 32, 2, 1);  // black 64 entries per row, colour 32
  r.w->kNonSquare = 1;
  const uint8_t* matrix = nullptr;
  r.Lock(&matrix);
  RunStage(r.w.get(), {24, 32, 0, 32, 0, 24}, 1);  // start 16 after the move
  const BandTables& t = r.w->bandTables;
  EXPECT_EQ(t.errorRows[GroupBlack] - t.errorRowBases[GroupBlack], 16);  // 2 x 16 / 2
  EXPECT_EQ(t.distanceRows[GroupBlack] - t.distanceRowBases[GroupBlack], 16);
  EXPECT_EQ(t.errorRows[GroupCyan] - t.errorRowBases[GroupCyan], 16);
  r.Unlock(&matrix);
  // Only the left margin is cleared: this span ends at 32 like the previous one, so there is
  // nothing to clear on the right, and black entries from 16 up keep their stale values.
  EXPECT_EQ(Cleared<int16_t>(r.Errors(GroupBlack), 1, 0), Range(-1, 15));
}

TEST(LineBufferStage, ThresholdMethodsLeaveTheRowsAlone) {
  for (int32_t method : {0, 2, 7, 8}) {
    // No rows are made and nothing is locked, so the stage must return before it uses a row
    // pointer. The span has ink, yet cleared stays 1, because for these methods the state is not
    // touched at all.
    HandWorld w;
    w.Geometry(2, 32, 1, 1);
    w->halftoneMethod = method;
    Stage s = RunStage(w.get(), {16, 24, 0, 32, 1, 16});
    EXPECT_EQ(s.start, 16) << method;
    EXPECT_EQ(s.byteOffset, 16) << method;
    EXPECT_EQ(s.cleared, 1) << method;
  }
}

// ---- PageStartReset ---------------------------------------------------------------

TEST(PageStartReset, ClearsWhatTheMethodKeeps) {
  struct Case {
    int32_t method, dyeSetKind;
    bool blackDistance, colorDistance;
    uint8_t d;
  } cases[] = {{1, 2, false, false, 0}, {3, 2, true, true, 9}, {5, 2, true, false, 72}, {6, 3, true, true, 9}};
  for (const Case& c : cases) {
    RowsWorld r(c.method, c.dyeSetKind, 16);
    r.w->bandRowCounter = 99;
    const uint8_t* matrix = nullptr;
    // The reset is called between lock and unlock, with the row pointers already set up. The
    // SkipWhiteSpace tests differ in this: they call it with nothing locked.
    r.Lock(&matrix);
    EXPECT_EQ(PageStartReset(r.w.get()), 0);
    r.Unlock(&matrix);
    EXPECT_EQ(r.w->bandRowCounter, 0u);
    for (Group g : {GroupBlack, GroupCyan, GroupYellow}) {
      // For a width of 16 this is 18 entries, both guards included. A guard left stale would carry
      // an error from the previous page into the first row.
      EXPECT_EQ(Cleared<int16_t>(r.Errors(g), 1, 0), Range(-1, 16)) << c.method << " group " << g;
      const bool distance = g == GroupBlack ? c.blackDistance : c.colorDistance;
      if (distance) {
        EXPECT_EQ(Cleared<uint8_t>(r.Distances(g), 0, c.d), Range(0, 15)) << c.method << " group " << g;
      } else if (r.w->distanceRows[g]) {
        EXPECT_TRUE(Cleared<uint8_t>(r.Distances(g), 0, c.d).empty());
      }
    }
  }
}

TEST(PageStartReset, ThresholdMethodsOnlyRestartTheRowSequence) {
  HandWorld w;
  w->halftoneMethod = 7;
  w->bandRowCounter = 12;
  EXPECT_EQ(PageStartReset(w.get()), 0);
  EXPECT_EQ(w->bandRowCounter, 0u);
}

// ---- NxSkipWhiteSpace -------------------------------------------------------------

TEST(SkipWhiteSpace, RefusedOutsideAPageAndChangesNothing) {
  RowsWorld r(1, 2, 16);
  r.w->bandRowCounter = 5;
  EXPECT_EQ(SkipWhiteSpace(r.w.get(), 3), NX_ERR_FAILED);
  EXPECT_EQ(r.w->bandRowCounter, 5u);
  EXPECT_TRUE(Cleared<int16_t>(r.Errors(GroupBlack), 1, 0).empty());
  // With a page open, a skip of zero rows succeeds but is still no skip: the counter stays at 5
  // and the error rows are not cleared, although method 1 keeps them.
  r.w->pageState = 2;
  EXPECT_EQ(SkipWhiteSpace(r.w.get(), 0), 0);
  EXPECT_EQ(r.w->bandRowCounter, 5u);
  EXPECT_TRUE(Cleared<int16_t>(r.Errors(GroupBlack), 1, 0).empty());
}

TEST(SkipWhiteSpace, ThresholdMethodsOnlyAdvanceTheRowSequence) {
  for (int32_t method : {0, 2, 7, 8}) {
    HandWorld w;
    w.Geometry(2, 16, 1, 1);
    w->pageState = 2;
    w->halftoneMethod = method;
    w->bandRowCounter = 4;
    // The two counters start at different values to show that a skip moves only bandRowCounter,
    // from 4 by 11 to 15.
    w->outputRowCounter = 9;
    EXPECT_EQ(SkipWhiteSpace(w.get(), 11), 0);
    EXPECT_EQ(w->bandRowCounter, 15u) << method;
    EXPECT_EQ(w->outputRowCounter, 9u) << method;
  }
}

TEST(SkipWhiteSpace, ClearsTheRowsOfTheMethod) {
  struct Case {
    int32_t method, dyeSetKind;
    bool blackDistance, colorDistance;
    uint8_t d;
  } cases[] = {
      {1, 2, false, false, 0}, {3, 2, true, true, 9},   {4, 2, true, true, 72},
      {5, 3, true, false, 72}, {6, 2, true, false, 72}, {6, 3, true, true, 9},
  };
  for (const Case& c : cases) {
    RowsWorld r(c.method, c.dyeSetKind, 24);
    r.w->pageState = 2;
    r.w->bandRowCounter = 1;
    // Any skip of at least one row clears the rows in full, whatever its length, since no error
    // may carry across the gap; the length counts only for the row counter, here 1 + 2 = 3.
    EXPECT_EQ(SkipWhiteSpace(r.w.get(), 2), 0);
    EXPECT_EQ(r.w->bandRowCounter, 3u);
    std::vector<Group> groups = {GroupBlack, GroupCyan, GroupMagenta, GroupYellow};
    if (c.dyeSetKind == 3) groups.insert(groups.end(), {GroupLightCyan, GroupLightMagenta});
    for (Group g : groups) {
      EXPECT_EQ(Cleared<int16_t>(r.Errors(g), 1, 0), Range(-1, 24)) << c.method << " group " << g;
      const bool distance = g == GroupBlack ? c.blackDistance : c.colorDistance;
      // Which distance rows exist depends on method and dye set, so a missing one is passed over
      // before its contents are read.
      if (!r.w->distanceRows[g]) continue;
      if (distance) {
        EXPECT_EQ(Cleared<uint8_t>(r.Distances(g), 0, c.d), Range(0, 23)) << c.method << " group " << g;
      } else {
        EXPECT_EQ(r.Distances(g)[0], kStaleDistance) << c.method << " group " << g;
      }
    }
  }
}

// ---- A host that hands every row over in one buffer ----------------------------

// The host's input callbacks, wrapped: each row's bytes are copied into one
// buffer per plane, the same for every row, and handed over from there.
struct OneBuffer {
  // The wrappers are plain function pointers and have no object to keep state in, so the wrapped
  // callbacks and the buffers are static. Each Wrap replaces them, which allows one wrapped host
  // at a time.
  static inline HTCB inner{};
  static inline std::array<std::vector<uint8_t>, 3> planes;

  static void Move(InputPlane* record, int count) {
    for (int k = 0; k < count; ++k) {
      InputPlane& p = record[k];
      // A plane without data stays null, so that it does not turn into a row holding the bytes of
      // an earlier one.
      if (!p.data) continue;
      const size_t bytes = size_t{p.width} * static_cast<size_t>(p.stride);
      EXPECT_LE(bytes, planes[k].size());
      // EXPECT_LE reports an oversized row but does not stop the function, so the copy is limited
      // to the buffer as well.
      std::memcpy(planes[k].data(), p.data, std::min(bytes, planes[k].size()));
      p.data = planes[k].data();
    }
  }
  static int32_t Rgb24(RGB24Input* r, void* c) {
    // The inner callback has to fill the record first; Move then copies the bytes and redirects
    // the data pointer. The host's status is passed on unchanged.
    const int32_t s = inner.GetRGB24Input(r, c);
    Move(r->planes, 1);
    return s;
  }
  static int32_t Chunky(RGBChunkyRowInput* r, void* c) {
    const int32_t s = inner.GetRGBChunkyRowInput(r, c);
    Move(r->planes, 3);
    return s;
  }
  static int32_t Index8(RGBIndex8Input* r, void* c) {
    const int32_t s = inner.GetRGBIndex8Input(r, c);
    Move(r->planes, 1);
    return s;
  }
  static HTCB Wrap(const HTCB& callbacks) {
    inner = callbacks;
    // The buffers get their size here and are not resized while rows are fetched, so every row of
    // a plane arrives at the same address.
    for (auto& plane : planes) plane.assign(4096, 0);
    HTCB wrapped = callbacks;
    wrapped.GetRGB24Input = Rgb24;
    wrapped.GetRGBChunkyRowInput = Chunky;
    wrapped.GetRGBIndex8Input = Index8;
    return wrapped;
  }
};

// Gray levels of the input rows, per row, as (from, to, level) runs over a
// row of kReuseWidth samples; rows 1 and 2 and rows 3 and 4 look alike over
// most of their width.
constexpr uint16_t kReuseWidth = 64;
// The run is half open: {20, 28, 40} sets samples 20 to 27 to level 40.
struct Run {
  int from, to;
  uint8_t level;
};
// Row 2 differs from row 1 in samples 20 to 27 only, row 4 repeats row 3 exactly, and row 5
// changes its right half. Partial and complete reuse of the previous row are thus both exercised,
// and a change wrongly missed alters the output.
const std::vector<std::vector<Run>> kReuseRows = {
    {{0, 64, 80}},
    {{0, 64, 160}},
    {{0, 20, 160}, {20, 28, 40}, {28, 64, 160}},
    {{0, 64, 230}},
    {{0, 64, 230}},
    {{0, 32, 230}, {32, 64, 80}},
};

std::vector<uint8_t> Levels(const std::vector<Run>& runs) {
  std::vector<uint8_t> out(kReuseWidth, 255);
  for (const Run& r : runs) std::fill(out.begin() + r.from, out.begin() + r.to, r.level);
  return out;
}

// Every output row of a one-page job over kReuseRows, as one string per row.
std::vector<std::string> PrintRows(int32_t format, testhost::JobSetup setup, bool oneBuffer) {
  testhost::Host host;
  colortest::GrayPalette(host);
  for (const auto& runs : kReuseRows) host.rows.push_back(colortest::GrayRow(format, Levels(runs)));
  testhost::Job job(host);
  // The wrapper is built in both cases but installed only on request; otherwise the job keeps the
  // callbacks of the host, whose rows each have their own address.
  HTCB wrapped = OneBuffer::Wrap(host.Callbacks());
  if (oneBuffer) {
    EXPECT_EQ(NxSetHTCB(job.world(), &wrapped), 0);
  }
  EXPECT_EQ(job.Configure(setup), 0);
  EXPECT_EQ(job.StartJob(), 0);
  EXPECT_EQ(job.StartPage(), 0);
  // All rows go through in a single band, so every row after the first has a predecessor in the
  // same call.
  EXPECT_EQ(job.Band(static_cast<uint32_t>(kReuseRows.size())), 0);
  EXPECT_EQ(job.EndPage(), 0);
  EXPECT_TRUE(host.problems.empty()) << host.problems.front();
  std::vector<std::string> rows;
  for (const testhost::CapturedRow& row : host.output) {
    std::string bits;
    // The bytes of all output buffers are joined in order, so comparing two strings compares every
    // dye of that row at once.
    for (const testhost::CapturedBuffer& b : row.buffers) bits.append(b.bytes.begin(), b.bytes.end());
    rows.push_back(bits);
  }
  return rows;
}

// A host that rewrites one input buffer for every row prints what a host
// that keeps each row at its own address prints: a new row at the previous
// row's address is converted whole, not compared with itself.
TEST(ReusedInputBuffer, PrintsLikeAHostThatKeepsEveryRow) {
  using testhost::Dye;
  auto four = [](uint16_t res) {
    return std::vector<DyeDescriptor>{Dye(NX_DYE_K_HIGH, 2, res, res), Dye(NX_DYE_C_HIGH, 2, res, res),
                                      Dye(NX_DYE_M_HIGH, 2, res, res), Dye(NX_DYE_Y_HIGH, 2, res, res)};
  };
  struct Case {
    const char* name;
    int32_t format;
    int32_t quality;  // product 7 on plain paper: Draft is a matrix method, Normal diffuses
    uint16_t dyeRes;  // from 300 dpi input; 600 doubles every row
  };
  const Case cases[] = {
      {"RGB 24, matrix", NX_INPUT_RGB24, NX_QUALITY_DRAFT, 300},
      {"RGB 24, matrix, rows doubled", NX_INPUT_RGB24, NX_QUALITY_DRAFT, 600},
      {"RGB 24, diffusion, rows doubled", NX_INPUT_RGB24, NX_QUALITY_NORMAL, 600},
      {"RGB Chunky Row, diffusion", NX_INPUT_RGB_CHUNKY_ROW, NX_QUALITY_NORMAL, 300},
      {"RGB Chunky Row, matrix, rows doubled", NX_INPUT_RGB_CHUNKY_ROW, NX_QUALITY_DRAFT, 600},
      {"RGB Index 8, matrix", NX_INPUT_RGB_INDEX8, NX_QUALITY_DRAFT, 300},
      {"RGB Index 8, diffusion, rows doubled", NX_INPUT_RGB_INDEX8, NX_QUALITY_NORMAL, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testhost::JobSetup setup = testhost::MakeSetup(7, 0, c.quality, c.format, 300, kReuseWidth, four(c.dyeRes));
    const std::vector<std::string> kept = PrintRows(c.format, setup, false);
    const std::vector<std::string> reused = PrintRows(c.format, setup, true);
    // At 600 dpi each input row yields 600 / 300 = 2 output rows, 12 for the six inputs; at 300
    // dpi it is one each. This makes kept[perInput] the first output row of the second input row,
    // level 160 against 80.
    const size_t perInput = c.dyeRes / 300;
    ASSERT_EQ(kept.size(), kReuseRows.size() * perInput);
    EXPECT_NE(kept[0], kept[perInput]) << "the rows differ, so a stale row shows";
    ASSERT_EQ(reused.size(), kept.size());
    // Comparing inside EXPECT_TRUE makes a mismatch report the row number rather than print both
    // binary strings.
    for (size_t i = 0; i < kept.size(); ++i) EXPECT_TRUE(reused[i] == kept[i]) << "output row " << i;
  }
}

}  // namespace
}  // namespace bandtest
