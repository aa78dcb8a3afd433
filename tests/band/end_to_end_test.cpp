// KCMY pages through the exports and the shared test host, checked bit for
// bit against a model of the threshold methods written from their rules:
// which matrix row every output row takes, which samples a row's span lets
// through, and what each plane prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/world.h"
#include "common/test_host.h"
#include "reference.h"

namespace bandtest {
namespace {

using testhost::Dye;
using testhost::Host;
using testhost::InputRow;
using testhost::JobSetup;
using testhost::Page;
using testhost::PlaneRow;
using testhost::Step;

constexpr int32_t kPlain = 0, kDraft = 2, kNormal = 1;
constexpr uint16_t kInputRes = 300;

// ---- Input rows -----------------------------------------------------------------

// Deterministic, varied contone bytes.
class Samples {
 public:
  explicit Samples(uint32_t seed) : state_(seed) {}
  uint8_t Next() {
    state_ = state_ * 1103515245u + 12345u;
    return static_cast<uint8_t>(state_ >> 16);
  }
  uint32_t Below(uint32_t n) { return (static_cast<uint32_t>(Next()) << 8 | Next()) % n; }

 private:
  uint32_t state_;
};

// A plane of `width` samples declaring [first, first + count); ink inside,
// and, when `spill`, ink outside too that only the row's span may let through.
PlaneRow Plane(Samples& s, uint16_t width, uint16_t first, uint16_t count, bool spill) {
  PlaneRow p;
  p.width = width;
  p.first = first;
  p.count = count;
  p.bytes.assign(width, 0);
  for (uint32_t x = 0; x < width; ++x) {
    const bool inside = x >= first && x < uint32_t{first} + count;
    if (inside || spill) p.bytes[x] = s.Next();
  }
  for (uint32_t x = first; x < uint32_t{first} + count && x < width; x += 5) p.bytes[x] = 0;  // zeros inside too
  return p;
}

// A KCMY row whose planes declare spans that start and end in different
// places; every `blankEvery`-th row declares nothing.
InputRow VariedRow(Samples& s, uint16_t width, uint16_t kRatio, uint32_t index, bool spill) {
  InputRow row;
  if (index % 5 == 3) {
    // Declares nothing, though the data is not white: a blank row.
    for (int k = 0; k < 4; ++k) {
      PlaneRow p = Plane(s, k == 0 ? width * kRatio : width, 0, 0, true);
      p.count = 0;
      row.planes.push_back(p);
    }
    return row;
  }
  for (int k = 0; k < 4; ++k) {
    const uint16_t w = k == 0 ? width * kRatio : width;
    const uint16_t first = static_cast<uint16_t>(s.Below(w / 2));
    const uint16_t count = static_cast<uint16_t>(1 + s.Below(w - first));
    row.planes.push_back(Plane(s, w, first, count, spill));
  }
  return row;
}

// ---- The model ------------------------------------------------------------------

struct Model {
  const Configuration* config;
  MatrixRef matrix;
  uint16_t kXRatio = 1, kYRatio = 1, cYRatio = 1;
  uint16_t rowResolution = 0;
  uint16_t maxWidth = 0;
  std::vector<std::vector<uint8_t>> tones;  // per dye, for more than two levels
  mutable uint64_t maskedInk = 0;           // nonzero samples outside a row's span

  // The span of a KCMY row, in colour samples: start -1 when blank.
  void Span(const InputRow& row, int32_t* start, int32_t* end) const {
    std::vector<PlaneRow> p = row.planes;
    for (size_t k = 0; k < p.size(); ++k) {  // what the library cuts a host row to
      const uint32_t limit = k == 0 ? uint32_t{maxWidth} * kXRatio : maxWidth;
      p[k].width = static_cast<uint16_t>(std::min<uint32_t>(p[k].width, limit));
      p[k].first = std::min(p[k].first, p[k].width);
      p[k].count = static_cast<uint16_t>(std::min<uint32_t>(p[k].count, p[k].width - p[k].first));
    }
    if (p[0].count + p[1].count + p[2].count + p[3].count == 0) {
      *start = -1;
      return;
    }
    int32_t f = p[0].first / kXRatio, l = (p[0].first + p[0].count) / kXRatio + 1;
    for (int k = 1; k < 4; ++k) {
      f = std::min<int32_t>(f, p[k].first);
      l = std::max<int32_t>(l, p[k].first + p[k].count);
    }
    *start = f & ~7;
    *end = std::min<int32_t>((l + 7) & ~7, p[1].width);
  }

  // Expected buffers of one output row whose band row is n.
  std::vector<std::vector<uint8_t>> Row(const InputRow& row, uint32_t n, const std::vector<uint32_t>& sizes) const {
    std::vector<std::vector<uint8_t>> out;
    for (uint32_t size : sizes) out.emplace_back(size, 0);
    int32_t start = -1, end = 0;
    Span(row, &start, &end);
    size_t buffer = 0;
    for (uint16_t i = 0; i < config->dyeCount; ++i) {
      const DyeDescriptor& dye = config->dyes[i];
      const bool doubled = dye.yRes > rowResolution;
      const size_t first = buffer;
      buffer += 1 + (dye.levels > 2 || doubled);
      if (start < 0) continue;
      const bool black = dye.kind == 0;
      const int plane = black ? 0 : dye.kind == 2 ? 1 : dye.kind == 4 ? 2 : 3;
      const uint32_t f = black ? kXRatio : 1;
      std::vector<uint8_t> contone(row.planes[plane].bytes);
      contone.resize(std::min<size_t>(contone.size(), size_t{maxWidth} * f), 0);
      for (size_t x = 0; x < contone.size(); ++x) {
        if (x >= size_t(start) * f && x < size_t(end) * f) continue;
        maskedInk += contone[x] != 0;
        contone[x] = 0;
      }
      const bool scaled = config->dyeCount == 4 && kYRatio > cYRatio;
      uint32_t rowIndex, phase;
      if (black) {
        rowIndex = (scaled ? kYRatio * n : n) + matrix.phaseK;
        phase = matrix.phaseK;
      } else if (dye.kind == 2 || dye.kind == 3) {
        rowIndex = n + matrix.phaseC;
        phase = matrix.phaseC;
      } else {
        rowIndex = n + matrix.phaseM;
        phase = matrix.phaseM;
      }
      const bool square = dye.xRes == dye.yRes;
      if (dye.levels > 2) {
        ToneRowBits(contone, tones[i], matrix, rowIndex, phase, 0, contone.size(), &out[first], &out[first + 1]);
      } else {
        out[first] = BinaryRowBits(contone, matrix, rowIndex, phase, square, sizes[first]);
        if (doubled)
          out[first + 1] = BinaryRowBits(contone, matrix, kYRatio * n + matrix.phaseK + 1, phase, square, sizes[first]);
      }
    }
    return out;
  }
};

// Runs pages of bands and skips over the host's rows and checks every output
// row against the model.
struct PageRun {
  JobSetup setup;
  std::vector<Page> pages;
  uint16_t matrixId;
  uint16_t kXRatio = 1, kYRatio = 1, cYRatio = 1;
  int32_t release = 0;
  bool moveOnLock = false;
  std::vector<uint16_t> toneIds;  // per dye, 0 for two levels
  bool spill = false;             // rows carry ink outside what they declare

  Host host;
  int32_t status = 0;
  int32_t method = -1;

  void Execute() {
    tarvisk::testhooks::SetMoveOnLock(moveOnLock);
    host.releaseAnswer = release;
    testhost::Job job(host);
    ASSERT_EQ(job.Configure(setup), 0);
    method = job.world()->halftoneMethod;
    ASSERT_EQ(job.StartJob(), 0);
    for (const Page& page : pages) {
      ASSERT_EQ(job.StartPage(), 0);
      for (const Step& step : page) {
        status = step.kind == Step::Band ? job.Band(step.rows) : job.Skip(step.rows);
        ASSERT_EQ(status, 0);
      }
      ASSERT_EQ(job.EndPage(), 0);
    }
    ASSERT_EQ(job.EndJob(), 0);
    tarvisk::testhooks::SetMoveOnLock(false);
  }

  void Check() {
    Model model;
    model.config = setup.Record();
    model.matrix = LoadMatrix(matrixId);
    model.kXRatio = kXRatio;
    model.kYRatio = kYRatio;
    model.cYRatio = cYRatio;
    model.maxWidth = setup.config.maxInputWidth;
    model.rowResolution = host.layout.rowResolution;
    for (uint16_t id : toneIds) model.tones.push_back(id ? LoadTableBytes(id) : std::vector<uint8_t>());
    const uint32_t outRows = setup.config.dyeCount == 1 ? kYRatio : cYRatio;
    size_t input = 0, output = 0;
    for (const Page& page : pages) {
      uint32_t n = 0;
      for (const Step& step : page) {
        if (step.kind == Step::Skip) {
          n += step.rows;
          continue;
        }
        for (uint32_t r = 0; r < step.rows; ++r, ++input) {
          for (uint32_t o = 0; o < outRows; ++o, ++n, ++output) {
            ASSERT_LT(output, host.output.size());
            const auto want = model.Row(host.rows[input], n, host.layout.bufferBytes);
            const auto& got = host.output[output].buffers;
            for (size_t b = 0; b < want.size(); ++b)
              ASSERT_EQ(got[b].bytes, want[b]) << "output row " << output << " (band row " << n << ") buffer " << b;
          }
        }
      }
    }
    EXPECT_EQ(output, host.output.size());
    EXPECT_TRUE(host.problems.empty()) << host.problems.front();
    // The comparison means something: ink was printed, and where the rows
    // carry ink outside their spans, the spans kept it out.
    uint64_t inked = 0, bytes = 0;
    for (const auto& row : host.output)
      for (const auto& b : row.buffers) {
        bytes += b.bytes.size();
        inked += std::count_if(b.bytes.begin(), b.bytes.end(), [](uint8_t v) { return v != 0; });
      }
    EXPECT_GT(inked, bytes / 8) << "too little ink for the comparison to mean much";
    if (spill) {
      EXPECT_GT(model.maskedInk, 0u);
    }
  }
};

// Pages of varied rows, in bands of different sizes with a skip between two.
void AddPages(PageRun& run, uint32_t seed, bool spill) {
  Samples s(seed);
  run.spill = spill;
  const uint16_t width = run.setup.config.maxInputWidth;
  run.pages = {{{Step::Band, 4}, {Step::Band, 7}, {Step::Skip, 3}, {Step::Band, 5}}, {{Step::Band, 9}}};
  uint32_t index = 0;
  for (const Page& page : run.pages)
    for (const Step& step : page)
      if (step.kind == Step::Band)
        for (uint32_t r = 0; r < step.rows; ++r)
          run.host.rows.push_back(VariedRow(s, width, run.kXRatio, index++, spill));
}

std::vector<DyeDescriptor> FourDyes(uint16_t levels, DyeDescriptor black) {
  return {black, Dye(NX_DYE_C_HIGH, levels, 300, 300), Dye(NX_DYE_M_HIGH, levels, 300, 300),
          Dye(NX_DYE_Y_HIGH, levels, 300, 300)};
}

// ---- Threshold methods ------------------------------------------------------------

TEST(EndToEnd, Method0FourDyes) {
  PageRun run;
  run.setup = testhost::MakeSetup(7, kPlain, kDraft, NX_INPUT_KCMY, kInputRes, 128,
                                  FourDyes(2, Dye(NX_DYE_K_HIGH, 2, 300, 300)));
  run.matrixId = 100;
  AddPages(run, 1, true);
  run.Execute();
  EXPECT_EQ(run.method, 0);
  run.Check();
}

TEST(EndToEnd, Method0OneDye) {
  PageRun run;
  run.setup = testhost::MakeSetup(7, kPlain, kDraft, NX_INPUT_KCMY, kInputRes, 96, {Dye(NX_DYE_K_HIGH, 2, 300, 300)});
  run.matrixId = 100;
  AddPages(run, 2, true);
  run.Execute();
  EXPECT_EQ(run.setup.config.grayscale, 1) << "one dye prints gray";
  run.Check();
}

// K 600 x 600 over C 300 x 300: each input row yields one output row whose
// black plane is halftoned twice, from matrix rows 2n + pK and 2n + pK + 1.
TEST(EndToEnd, DoubledBlackRows) {
  PageRun run;
  run.setup = testhost::MakeSetup(7, kPlain, kDraft, NX_INPUT_KCMY, kInputRes, 64,
                                  FourDyes(2, Dye(NX_DYE_K_HIGH, 2, 600, 600)));
  run.matrixId = 100;
  run.kXRatio = 2;
  run.kYRatio = 2;
  AddPages(run, 3, false);
  run.Execute();
  ASSERT_EQ(run.host.layout.bufferBytes.size(), 5u) << "two black buffers";
  run.Check();
}

// K 600 x 300 (product 7 allows non-square dyes): one threshold per two samples.
TEST(EndToEnd, NonSquareBlack) {
  PageRun run;
  run.setup = testhost::MakeSetup(7, kPlain, kDraft, NX_INPUT_KCMY, kInputRes, 64,
                                  FourDyes(2, Dye(NX_DYE_K_HIGH, 2, 600, 300)));
  run.matrixId = 100;
  run.kXRatio = 2;
  AddPages(run, 4, true);
  run.Execute();
  run.Check();
}

// Product 18 with Pattern halftoning: method 7, the 40 x 40 matrix and its phases.
TEST(EndToEnd, Method7) {
  PageRun run;
  run.setup = testhost::MakeSetup(18, kPlain, kNormal, NX_INPUT_KCMY, kInputRes, 160,
                                  FourDyes(2, Dye(NX_DYE_K_HIGH, 2, 300, 300)));
  run.setup.config.halftoning = NX_HALFTONING_PATTERN;
  run.matrixId = 103;
  AddPages(run, 5, true);
  run.Execute();
  EXPECT_EQ(run.method, 7);
  run.Check();
}

// forceGrayPlain on Plain media: method 8, two levels.
TEST(EndToEnd, Method8TwoLevels) {
  PageRun run;
  run.setup = testhost::MakeSetup(7, kPlain, kNormal, NX_INPUT_KCMY, kInputRes, 80,
                                  FourDyes(2, Dye(NX_DYE_K_HIGH, 2, 300, 300)));
  run.setup.config.forceGrayPlain = 1;
  run.matrixId = 105;
  AddPages(run, 6, true);
  run.Execute();
  EXPECT_EQ(run.method, 8);
  run.Check();
}

// Method 8 with multi-level dyes: black at 4 levels (tone table 800), colour
// at 3 (802), each into two bit planes.
TEST(EndToEnd, Method8MultiLevel) {
  PageRun run;
  run.setup = testhost::MakeSetup(8, kPlain, kDraft, NX_INPUT_KCMY, kInputRes, 96,
                                  FourDyes(3, Dye(NX_DYE_K_HIGH, 4, 300, 300)));
  run.setup.config.forceGrayPlain = 1;
  run.matrixId = 105;
  run.toneIds = {800, 802, 802, 802};
  AddPages(run, 7, true);
  run.Execute();
  EXPECT_EQ(run.method, 8);
  ASSERT_EQ(run.host.layout.bufferBytes.size(), 8u);
  // A zero sample prints nothing with these tables, so the model may run over
  // the whole row.
  for (uint16_t id : {800, 802}) {
    const std::vector<uint8_t> tone = LoadTableBytes(id);
    EXPECT_EQ(tone[0], 0) << id;
    EXPECT_EQ(tone[1], 0) << id;
  }
  run.Check();
  // Both bit planes of both level counts are used.
  bool upper[2] = {false, false};
  for (const auto& row : run.host.output)
    for (int dye = 0; dye < 2; ++dye)
      for (uint8_t b : row.buffers[2 * dye + 1].bytes) upper[dye] = upper[dye] || b != 0;
  EXPECT_TRUE(upper[0] && upper[1]);
}

// QueryRelease answering nonzero, with blocks that move on every relock,
// gives exactly the bits of answering zero.
TEST(EndToEnd, ReleaseAroundEveryRowChangesNoBit) {
  auto run = [](int32_t release) {
    auto r = std::make_unique<PageRun>();
    r->setup = testhost::MakeSetup(8, kPlain, kDraft, NX_INPUT_KCMY, kInputRes, 64,
                                   FourDyes(3, Dye(NX_DYE_K_HIGH, 2, 600, 600)));
    r->setup.config.forceGrayPlain = 1;
    r->matrixId = 105;
    r->kXRatio = 2;
    r->kYRatio = 2;
    r->release = release;
    r->moveOnLock = true;
    AddPages(*r, 8, true);
    r->Execute();
    return r;
  };
  auto held = run(0);
  auto released = run(1);
  ASSERT_EQ(held->host.output.size(), released->host.output.size());
  ASSERT_GT(held->host.output.size(), 0u);
  for (size_t i = 0; i < held->host.output.size(); ++i) {
    const auto& a = held->host.output[i].buffers;
    const auto& b = released->host.output[i].buffers;
    for (size_t k = 0; k < a.size(); ++k) {
      EXPECT_EQ(a[k].bytes, b[k].bytes) << "row " << i << " buffer " << k;
      EXPECT_EQ(a[k].offset, b[k].offset) << "row " << i << " buffer " << k;
      EXPECT_EQ(a[k].count, b[k].count) << "row " << i << " buffer " << k;
    }
  }
  EXPECT_EQ(released->host.Calls(testhost::Slot::QueryRelease), released->host.output.size());
}

// The byte ranges reported for a row: the converter trims to the inked part.
TEST(EndToEnd, ReportedRangesFollowTheInk) {
  Host host;
  JobSetup setup = testhost::MakeSetup(7, kPlain, kDraft, NX_INPUT_KCMY, kInputRes, 64,
                                       FourDyes(2, Dye(NX_DYE_K_HIGH, 2, 600, 600)));
  std::vector<uint8_t> k(128, 0), c(64, 0), m(64, 0), y(64, 0);
  for (int x = 52; x < 70; ++x) k[x] = 255;  // black samples 52..69: bytes 6..8
  for (int x = 24; x < 33; ++x) c[x] = 255;  // cyan 24..32: bytes 3..4
  InputRow row = testhost::KcmyRow(k, c, m, y);
  host.rows = {row, testhost::BlankKcmyRow(64, 128)};
  const int32_t status = testhost::RunJob(host, setup, {{{Step::Band, 2}}});
  ASSERT_EQ(status, 0);
  ASSERT_EQ(host.output.size(), 2u);
  struct Want {
    uint16_t offset, count;
  } want[] = {{6, 3}, {6, 3}, {3, 2}, {0, 0}, {0, 0}};
  for (size_t b = 0; b < 5; ++b) {
    EXPECT_EQ(host.output[0].buffers[b].offset, want[b].offset) << b;
    EXPECT_EQ(host.output[0].buffers[b].count, want[b].count) << b;
    EXPECT_EQ(host.output[1].buffers[b].offset, testhost::kUntouched) << "blank row, buffer " << b;
  }
  EXPECT_TRUE(host.problems.empty()) << host.problems.front();
}

// ---- Untrusted host rows ------------------------------------------------------------

// Rows wider than the configured maximum, and first/count past the width:
// nothing is read or written outside the library's buffers and the host's
// (the host checks its buffers' guard bytes), and what prints is the row cut
// to the maximum width.
TEST(EndToEnd, OversizedHostRowsAreCut) {
  PageRun run;
  run.setup = testhost::MakeSetup(7, kPlain, kDraft, NX_INPUT_KCMY, kInputRes, 48,
                                  FourDyes(2, Dye(NX_DYE_K_HIGH, 2, 600, 600)));
  run.matrixId = 100;
  run.kXRatio = 2;
  run.kYRatio = 2;
  Samples s(9);
  run.pages = {{{Step::Band, 6}}};
  for (int r = 0; r < 6; ++r) {
    InputRow row;
    for (int k = 0; k < 4; ++k) {
      const uint16_t width = static_cast<uint16_t>((k == 0 ? 2 : 1) * (48 + 40 * r));
      const uint16_t first = static_cast<uint16_t>(r * 9);
      row.planes.push_back(Plane(s, width, first, static_cast<uint16_t>(width + 100), true));
    }
    run.spill = true;
    run.host.rows.push_back(row);
  }
  run.Execute();
  run.Check();
}

// ---- RGB input -------------------------------------------------------------------------

// Every RGB format the band driver takes runs through the exports: white rows
// come back untouched, coloured rows inked, palette input fetches its palette
// once per page.
TEST(EndToEnd, RgbInputFormats) {
  for (int32_t format : {int32_t{NX_INPUT_RGB_CHUNKY_ROW}, int32_t{NX_INPUT_RGB_INDEX8}, int32_t{NX_INPUT_RGB24}}) {
    Host host;
    JobSetup setup =
        testhost::MakeSetup(7, kPlain, kDraft, format, kInputRes, 64, FourDyes(2, Dye(NX_DYE_K_HIGH, 2, 300, 300)));
    for (int i = 0; i < 256; ++i) {
      const uint32_t r = i, g = 255 - i, b = (i * 3) & 0xFF;
      host.palette[i] = static_cast<int32_t>(i == 255 ? 0xFFFFFF00u : (r << 8) | (g << 16) | (b << 24));
    }
    for (int row = 0; row < 6; ++row) {
      const bool white = row % 3 == 1;
      std::vector<uint8_t> red(64), green(64), blue(64), rgb(64 * 3), indices(64);
      for (int x = 0; x < 64; ++x) {
        red[x] = white ? 255 : static_cast<uint8_t>(x * 4);
        green[x] = white ? 255 : static_cast<uint8_t>(255 - x * 2);
        blue[x] = white ? 255 : static_cast<uint8_t>(row * 40);
        rgb[3 * x] = red[x];
        rgb[3 * x + 1] = green[x];
        rgb[3 * x + 2] = blue[x];
        indices[x] = white ? 255 : static_cast<uint8_t>(x * 3 + row);
      }
      if (format == NX_INPUT_RGB24) host.rows.push_back(testhost::Rgb24Row(rgb, 0, 64));
      if (format == NX_INPUT_RGB_CHUNKY_ROW) host.rows.push_back(testhost::ChunkyRow(red, green, blue, 0, 64));
      if (format == NX_INPUT_RGB_INDEX8) host.rows.push_back(testhost::Index8Row(indices, 0, 64));
    }
    ASSERT_EQ(testhost::RunJob(host, setup, {{{Step::Band, 4}}, {{Step::Band, 2}}}), 0) << format;
    ASSERT_EQ(host.output.size(), 6u) << format;
    EXPECT_TRUE(host.problems.empty()) << format << ": " << host.problems.front();
    for (size_t row = 0; row < 6; ++row) {
      bool inked = false;
      for (const auto& b : host.output[row].buffers)
        inked = inked || std::any_of(b.bytes.begin(), b.bytes.end(), [](uint8_t v) { return v != 0; });
      if (row % 3 != 1) {
        EXPECT_TRUE(inked) << format << " row " << row;
      }
      if (row % 3 == 1 && format != NX_INPUT_RGB_INDEX8) {
        EXPECT_EQ(host.output[row].buffers[0].offset, testhost::kUntouched) << format << " row " << row;
      }
    }
    if (format == NX_INPUT_RGB_INDEX8) {
      EXPECT_EQ(host.Calls(testhost::Slot::GetPaletteEntry), 512u);
    }
  }
}

// ---- Failures through the exports ----------------------------------------------------

TEST(EndToEnd, HostFailureStatusIsReturned) {
  Host host;
  JobSetup setup = testhost::MakeSetup(7, kPlain, kDraft, NX_INPUT_KCMY, kInputRes, 32,
                                       FourDyes(2, Dye(NX_DYE_K_HIGH, 2, 300, 300)));
  Samples s(11);
  for (uint32_t r = 0; r < 6; ++r) host.rows.push_back(VariedRow(s, 32, 1, r, false));
  host.FailAt(testhost::Slot::GetKCMYInput, 4, -321);
  testhost::Job job(host);
  ASSERT_EQ(job.Configure(setup), 0);
  ASSERT_EQ(job.StartJob(), 0);
  EXPECT_EQ(job.Skip(2), NX_ERR_FAILED) << "no page open";
  ASSERT_EQ(job.StartPage(), 0);
  EXPECT_EQ(job.Band(6), -321);
  EXPECT_EQ(host.output.size(), 3u);
  // The page goes on after a failed band.
  EXPECT_EQ(job.Band(2), 0);
  EXPECT_EQ(host.output.size(), 5u);
  EXPECT_TRUE(host.problems.empty()) << host.problems.front();
}

}  // namespace
}  // namespace bandtest
