/*
 * Collects the halftoned rows of each page in one zeroed buffer per dye, then hands the finished
 * buffers to libtiff, which writes into a growing byte vector through the Mem callbacks. StartPage
 * checks the layout and sizes the buffers, Row fills them, EndPage turns them into a TIFF
 * directory, and EndJob copies the vector to the descriptor. Row and EndPage work only between a
 * successful StartPage and the next EndPage. Failures return false and leave their reason in
 * error_.
 */
#include "tiff_writer.h"

#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tarvisk_driver {

namespace {

using MemoryFile = TiffWriter::MemoryFile;

tmsize_t MemRead(thandle_t h, void* data, tmsize_t size) {
  auto* f = static_cast<MemoryFile*>(h);
  // A position at or past the end reads nothing, which also keeps the subtraction from wrapping.
  // With 100 bytes and position 90, a request for 20 returns 10.
  const uint64_t n = f->position >= f->bytes.size() ? 0 : std::min<uint64_t>(size, f->bytes.size() - f->position);
  std::memcpy(data, f->bytes.data() + f->position, n);
  f->position += n;
  return tmsize_t(n);
}

tmsize_t MemWrite(thandle_t h, void* data, tmsize_t size) {
  auto* f = static_cast<MemoryFile*>(h);
  // Grows only when the write passes the end, so after a seek back libtiff overwrites earlier
  // bytes, such as directory offsets, in place. A gap left by a seek past the end is filled with
  // zeros.
  if (f->position + size > f->bytes.size()) f->bytes.resize(f->position + size);
  std::memcpy(f->bytes.data() + f->position, data, size);
  f->position += size;
  return size;
}

toff_t MemSeek(thandle_t h, toff_t offset, int whence) {
  auto* f = static_cast<MemoryFile*>(h);
  const uint64_t base = whence == SEEK_CUR ? f->position : whence == SEEK_END ? f->bytes.size() : 0;
  f->position = base + offset;
  return f->position;
}

int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return static_cast<MemoryFile*>(h)->bytes.size(); }
// Returning 0 tells libtiff that no mapping exists, so it goes through the read callback instead.
int MemMap(thandle_t, void**, toff_t*) { return 0; }
void MemUnmap(thandle_t, void*, toff_t) {}

// TIFF's order of the inks: cyan, magenta, yellow, black, then the light inks.
int InkRank(int32_t kind) {
  switch (kind) {
    case NX_DYE_C_HIGH:
      return 0;
    case NX_DYE_M_HIGH:
      return 1;
    case NX_DYE_Y_HIGH:
      return 2;
    case NX_DYE_K_HIGH:
      return 3;
    case NX_DYE_C_LOW:
      return 4;
    case NX_DYE_M_LOW:
      return 5;
    default:
      return 6;
  }
}

const char* InkName(int32_t kind) {
  // Indexed by InkRank, so both must change together; kinds without a rank of their own share the
  // last name.
  static const char* const kNames[] = {"Cyan", "Magenta", "Yellow", "Black", "Light Cyan", "Light Magenta", "Ink"};
  return kNames[InkRank(kind)];
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size) {
    const ssize_t n = ::write(fd, data, size);
    // A signal may interrupt the write before any byte went out, so it is retried; a short write
    // just advances data and loops.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

}  // namespace

std::vector<int> TiffWriter::SampleOrder(const std::vector<DyePlane>& dyes) {
  std::vector<int> order(dyes.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
  // Dyes given as K, C, M, Y have ranks 3, 0, 1, 2, so the result is {1, 2, 3, 0}: sample 0 is dye
  // 1. The stable sort keeps dyes of equal rank in page order.
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return InkRank(dyes[a].dye.kind) < InkRank(dyes[b].dye.kind); });
  return order;
}

TiffWriter::TiffWriter(int fd) : fd_(fd) {}

TiffWriter::~TiffWriter() {
  // Reached with an open handle only if EndJob did not run; nothing is written to fd_ then.
  if (tiff_) TIFFCleanup(tiff_);
}

bool TiffWriter::Fail(std::string why) {
  // Keeps the first reason, since later failures are often consequences of it. Returns false so
  // that callers can fail in one statement.
  if (error_.empty()) error_ = std::move(why);
  return false;
}

bool TiffWriter::StartJob() {
  // "m": no memory mapping of a file being written.
  tiff_ = TIFFClientOpen("output", "wm", &file_, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap);
  return tiff_ || Fail("libtiff cannot start the output file");
}

bool TiffWriter::StartPage(const PageLayout& layout) {
  // Opens the file if the caller skipped StartJob or it failed before.
  if (!tiff_ && !StartJob()) return false;
  layout_ = layout;
  const auto& dyes = layout.dyes;
  if (dyes.empty()) return Fail("a page without dyes");
  for (const auto& d : dyes) {
    if (d.dots != dyes[0].dots || d.rows != dyes[0].rows || d.bitPlanes != dyes[0].bitPlanes)
      return Fail("the TIFF output needs every dye of a page at one resolution and level count");
    if (d.bitPlanes > 2)
      return Fail("the TIFF output takes 2, 3 or 4 levels per dot, not " + std::to_string(d.dye.levels));
  }
  if (dyes.size() != 1 && dyes.size() != 4 && dyes.size() != 6)
    return Fail("the TIFF output takes 1, 4 or 6 dyes, not " + std::to_string(dyes.size()));
  order_ = SampleOrder(dyes);
  bits_ = dyes[0].bitPlanes;
  // Rounded up to whole bytes: 10 dots at 2 bits are 20 bits, so (20 + 7) / 8 = 3 bytes.
  sampleRowBytes_ = (size_t(dyes[0].dots) * bits_ + 7) / 8;
  // The zeros matter: a row that never arrives stays without ink, and the two-bit path in Row ORs
  // into them.
  planes_.assign(dyes.size(), std::vector<uint8_t>(sampleRowBytes_ * dyes[0].rows, 0));
  inPage_ = true;
  return true;
}

bool TiffWriter::Row(int dye, unsigned y, const uint8_t* const* planes) {
  if (!inPage_ || dye < 0 || size_t(dye) >= planes_.size() || y >= layout_.dyes[dye].rows)
    return Fail("a row outside the page");
  uint8_t* out = planes_[dye].data() + size_t(y) * sampleRowBytes_;
  const DyePlane& plane = layout_.dyes[dye];
  if (bits_ == 1) {
    std::memcpy(out, planes[0], plane.rowBytes);
    return true;
  }
  // Two bits per dot: the level, capped at the dye's top level.
  const unsigned top = plane.dye.levels - 1u;
  for (unsigned x = 0; x < plane.dots; ++x) {
    const unsigned bit = 7 - x % 8;
    // planes[0] holds the low bit of the level and planes[1] the high bit, leftmost dot in the top
    // bit of each byte.
    unsigned level = ((planes[0][x / 8] >> bit) & 1) | ((planes[1][x / 8] >> bit) & 1) << 1;
    // With three levels top is 2, so a dot with both bits set (3) is stored as 2.
    level = std::min(level, top);
    // Four dots share a byte, the first in the top bits: x = 5 goes to byte 1, shifted left by 4.
    out[x / 4] |= uint8_t(level << (6 - 2 * (x % 4)));
  }
  return true;
}

bool TiffWriter::EndPage() {
  if (!inPage_) return Fail("no page to end");
  // Cleared first, so a page that fails below cannot take more rows or be ended again.
  inPage_ = false;
  const DyePlane& first = layout_.dyes[0];
  const uint16_t samples = uint16_t(layout_.dyes.size());
  TIFFSetField(tiff_, TIFFTAG_IMAGEWIDTH, uint32_t(first.dots));
  TIFFSetField(tiff_, TIFFTAG_IMAGELENGTH, uint32_t(first.rows));
  TIFFSetField(tiff_, TIFFTAG_BITSPERSAMPLE, uint16_t(bits_));
  TIFFSetField(tiff_, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tiff_, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE);
  TIFFSetField(tiff_, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
  // One strip spans the whole page, so with separate planes the strip number used below equals the
  // sample number.
  TIFFSetField(tiff_, TIFFTAG_ROWSPERSTRIP, uint32_t(first.rows));
  TIFFSetField(tiff_, TIFFTAG_MAXSAMPLEVALUE, uint16_t(first.dye.levels - 1));
  TIFFSetField(tiff_, TIFFTAG_XRESOLUTION, float(first.dye.xRes));
  TIFFSetField(tiff_, TIFFTAG_YRESOLUTION, float(first.dye.yRes));
  TIFFSetField(tiff_, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(tiff_, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
  // TIFF counts pages from 0; a total of 0 means that the page count is unknown.
  TIFFSetField(tiff_, TIFFTAG_PAGENUMBER, uint16_t(layout_.number ? layout_.number - 1 : 0), uint16_t(0));
  TIFFSetField(tiff_, TIFFTAG_SOFTWARE, "rastertotarvisk");
  if (samples == 1) {
    TIFFSetField(tiff_, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  } else {
    TIFFSetField(tiff_, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
    TIFFSetField(tiff_, TIFFTAG_INKSET, uint16_t(samples == 4 ? INKSET_CMYK : INKSET_MULTIINK));
    TIFFSetField(tiff_, TIFFTAG_NUMBEROFINKS, samples);
    std::string names;
    // Each name carries its own NUL and the names follow order_, matching the samples. For four
    // inks the list is 5 + 8 + 7 + 6 = 26 bytes.
    for (int d : order_) names += std::string(InkName(layout_.dyes[d].dye.kind)) + '\0';
    TIFFSetField(tiff_, TIFFTAG_INKNAMES, int(names.size()), names.data());
  }
  for (uint16_t s = 0; s < samples; ++s) {
    auto& data = planes_[order_[s]];
    if (TIFFWriteEncodedStrip(tiff_, s, data.data(), tmsize_t(data.size())) < 0)
      return Fail("libtiff cannot write page " + std::to_string(layout_.number));
  }
  if (!TIFFWriteDirectory(tiff_)) return Fail("libtiff cannot finish page " + std::to_string(layout_.number));
  planes_.clear();
  // Counted only once the directory is complete; EndJob writes nothing while this is 0.
  ++pages_;
  return true;
}

bool TiffWriter::EndJob() {
  // Without an open file this succeeds only if no page was written, so a second call after a job
  // with pages fails.
  if (!tiff_) return pages_ == 0 || Fail("no output file");
  // A page never ended is left out: its fields were never set, and the
  // directories written are complete, so the file is dropped without a flush.
  TIFFCleanup(tiff_);
  tiff_ = nullptr;
  if (!pages_) return true;
  if (!WriteAll(fd_, file_.bytes.data(), file_.bytes.size()))
    return Fail(std::string("cannot write the output: ") + std::strerror(errno));
  return true;
}

}  // namespace tarvisk_driver
