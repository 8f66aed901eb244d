#include "tools/probe/RenderCommand.h"
#include "tools/probe/ErrorText.h"

#include <png.h>
#include <sys/resource.h>
#include <sys/uio.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "color/ColorContext.h"
#include "paint/PageRenderer.h"
#include "paint/ReflowPainter.h"
#include "content/DocumentFontSource.h"
#include "pdf/Document.h"
#include "pdf/PageTree.h"
#include "raster/HostRowWriter.h"
#include "runtime/memory/ArenaAllocator.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/memory/LibraryContext.h"
#include "paint/Type3Painting.h"

namespace probe {

namespace {

enum class OutputFormat { kRgb565, kRgb24, kRgb32 };

struct RenderOptions {
  std::string page;
  double dpi = 72.0;
  OutputFormat format = OutputFormat::kRgb24;
  bool stats = false;
  // Times the page range is drawn in the one process, as a viewer draws
  // pages again (a redraw, a page scrolled back into view).
  int passes = 1;
  std::string output;
};

RenderOptions gRender;

// Where the rows go: binary PNM (P6) for a name ending in .ppm or .pnm and
// for standard output ("-", where several pages follow one another as
// netpbm's tools read them), PNG for any other name, and nowhere for
// /dev/null, which spares the encoding where only the rendering matters.
enum class ImageFile { kNone, kPng, kPnm };

ImageFile ImageFileFor(const std::string& path) {
  if (path == "/dev/null") return ImageFile::kNone;
  if (path == "-") return ImageFile::kPnm;
  auto endsWith = [&](const char* suffix) {
    const size_t length = std::strlen(suffix);
    return path.size() >= length && path.compare(path.size() - length, length, suffix) == 0;
  };
  return endsWith(".ppm") || endsWith(".pnm") ? ImageFile::kPnm : ImageFile::kPng;
}

#if defined(__x86_64__)
// Device pixels (B, G, R, unused) to R, G, B four at a time with one byte
// shuffle, on processors that have it (nearly all x86-64 ones); answers the
// pixels done. Each 16-byte store writes 4 bytes past the 12 it means,
// which the next step overwrites; the loop stops while two pixels remain,
// so that no store passes the row's end.
__attribute__((target("ssse3"))) int32_t ReorderToRgbByShuffle(const uint8_t* source, uint8_t* out,
                                                               int32_t width) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  int32_t x = 0;
  for (; x + 6 <= width; x += 4, source += 16, out += 12) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(pixels, order));
  }
  return x;
}

// The same sixteen pixels at a time with one byte permutation across the
// register, on processors that have it; the masked store writes exactly
// the 48 bytes meant, so it may run to the row's end.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int32_t ReorderToRgbByPermutation(const uint8_t* source,
                                                                                        uint8_t* out, int32_t width) {
  alignas(64) static constexpr uint8_t kOrder[64] = {
      2,  1,  0,  6,  5,  4,  10, 9,  8,  14, 13, 12, 18, 17, 16, 22, 21, 20, 26, 25, 24, 30,
      29, 28, 34, 33, 32, 38, 37, 36, 42, 41, 40, 46, 45, 44, 50, 49, 48, 54, 53, 52, 58, 57,
      56, 62, 61, 60, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0};
  const __m512i order = _mm512_load_si512(kOrder);
  constexpr __mmask64 kRgbBytes = (__mmask64{1} << 48) - 1;
  int32_t x = 0;
  for (; x + 16 <= width; x += 16, source += 64, out += 48) {
    const __m512i pixels = _mm512_loadu_si512(source);
    _mm512_mask_storeu_epi8(out, kRgbBytes, _mm512_maskz_permutexvar_epi8(kRgbBytes, order, pixels));
  }
  return x;
}
#endif

// What the page device wrote to each row while it painted: the colour the
// whole row was last filled with (the paper, when a band starts) and the
// columns written since. The rest of such a row is known without reading
// the band, which on a text page is most of it: the margins and the gaps
// between lines.
class WrittenColumns final : public raster::DeviceRowOutput {
 public:
  struct Row {
    int32_t x0 = 0;
    int32_t x1 = 0;
    bool filled = false;
    uint8_t bgr[3] = {};
  };

  void Begin(int32_t width, int32_t height) {
    width_ = width;
    rows_.assign(static_cast<size_t>(height), Row{});
  }
  // Row y as recorded (null for a row outside the page).
  const Row* At(int32_t y) const {
    return y >= 0 && static_cast<size_t>(y) < rows_.size() ? &rows_[static_cast<size_t>(y)] : nullptr;
  }

  void RowWritten(int32_t y, int32_t x0, int32_t x1, const uint8_t*) override { Widen(y, x0, x1); }
  void RowFilled(int32_t y, int32_t x0, int32_t x1, const uint8_t* pixel) override {
    Row* row = Find(y);
    if (row == nullptr) return;
    if (x0 <= 0 && x1 >= width_) {
      // The whole row is one colour now, whatever was written before.
      row->filled = true;
      row->x0 = row->x1 = 0;
      std::memcpy(row->bgr, pixel, 3);
      return;
    }
    Widen(y, x0, x1);
  }
  void RowRuns(int32_t y, const raster::RowRun* runs, uint32_t count) override {
    if (count == 0) return;
    // The runs come left to right and apart: only a single run can fill
    // the whole row, and together they span from the first to the last.
    if (count == 1 && runs[0].filled) {
      RowFilled(y, runs[0].x0, runs[0].x1, runs[0].pixels);
      return;
    }
    Widen(y, runs[0].x0, runs[count - 1].x1);
  }

 private:
  Row* Find(int32_t y) {
    return y >= 0 && static_cast<size_t>(y) < rows_.size() ? &rows_[static_cast<size_t>(y)] : nullptr;
  }
  void Widen(int32_t y, int32_t x0, int32_t x1) {
    Row* row = Find(y);
    if (row == nullptr || x1 <= x0) return;
    if (row->x1 <= row->x0) {
      row->x0 = x0;
      row->x1 = x1;
      return;
    }
    row->x0 = std::min(row->x0, x0);
    row->x1 = std::max(row->x1, x1);
  }

  int32_t width_ = 0;
  std::vector<Row> rows_;
};

// Writes the rows it is given as an 8-bit RGB image, or nowhere.
class PngRowSink final : public paint::PageRowSink {
 public:
  static constexpr size_t kFileBufferBytes = size_t{64} << 10;

  PngRowSink(runtime::LibraryContext* context, const std::string& path, OutputFormat format)
      : format_(format), kind_(ImageFileFor(path)), arena_(context, 4096, 1024), to565_(arena_, runtime::kHostRgb565) {
    if (kind_ == ImageFile::kNone) return;
    if (path == "-") {
      file_ = stdout;
      return;
    }
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
      std::fprintf(stderr, "probe: cannot write %s\n", path.c_str());
      failed_ = true;
      return;
    }
    // Rows arrive a few kilobytes at a time; with the default buffer a
    // page became hundreds of write calls, a measurable part of a short
    // run. A larger buffer saves few calls more but costs fresh pages.
    // (Standard output keeps its own: lines may have gone to it.) The
    // buffer is a member, so it outlives the fclose in the destructor, and
    // is left unfilled, since the stream writes it before it reads it.
    fileBuffer_ = std::make_unique_for_overwrite<char[]>(kFileBufferBytes);
    std::setvbuf(file_, fileBuffer_.get(), _IOFBF, kFileBufferBytes);
  }
  ~PngRowSink() {
    if (png_ != nullptr) {
      if (!failed_ && setjmp(png_jmpbuf(png_)) == 0) png_write_end(png_, info_);
      png_destroy_write_struct(&png_, &info_);
    }
    if (file_ != nullptr) {
      if (!failed_) WritePending();
      if (failed_ || std::fflush(file_) != 0) std::fprintf(stderr, "probe: cannot write the image\n");
      if (file_ != stdout) std::fclose(file_);
    }
  }
  PngRowSink(const PngRowSink&) = delete;
  PngRowSink& operator=(const PngRowSink&) = delete;

  void Begin(int32_t width, int32_t height) override {
    if (file_ == nullptr || failed_) return;
    rowBytes_ = static_cast<size_t>(width) * 3;
    words_.resize(static_cast<size_t>(width));
    if (kind_ == ImageFile::kPnm) {
      if (format_ == OutputFormat::kRgb24) written_.Begin(width, height);
      // Rows are converted into a block of many rows, written at once: a
      // write per row was most of the time a long render spent outside
      // drawing.
      pendingBytes_ = std::max(kPendingBytes, rowBytes_);
      pending_ = std::make_unique_for_overwrite<uint8_t[]>(pendingBytes_);
      pieces_.reserve(kMostPieces);
      if (std::fprintf(file_, "P6\n%d %d\n255\n", width, height) < 0) failed_ = true;
      return;
    }
    row_.resize(rowBytes_);
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    info_ = png_ != nullptr ? png_create_info_struct(png_) : nullptr;
    if (info_ == nullptr || setjmp(png_jmpbuf(png_)) != 0) {
      failed_ = true;
      return;
    }
    png_init_io(png_, file_);
    png_set_IHDR(png_, info_, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png_, 1);
    png_write_info(png_, info_);
  }

  void Rows(int32_t y0, int32_t count, int32_t width, const uint8_t* first, int64_t rowStep) override {
    if (failed_ || (png_ == nullptr && !(kind_ == ImageFile::kPnm && file_ != nullptr))) return;
    if (png_ != nullptr && setjmp(png_jmpbuf(png_)) != 0) {
      failed_ = true;
      return;
    }
    for (int32_t k = 0; k < count; ++k) {
      const uint8_t* source = first + k * rowStep;
      const int32_t y = y0 + k;
      if (png_ != nullptr) {
        ConvertRow(y, source, rowStep, width, row_.data());
        png_write_row(png_, row_.data());
        continue;
      }
      // A row filled whole and written in part goes out as its fill's
      // bytes around the columns written: only those are read and copied.
      const WrittenColumns::Row* row = format_ == OutputFormat::kRgb24 ? written_.At(y) : nullptr;
      const int32_t x0 = row != nullptr ? std::clamp(row->x0, 0, width) : 0;
      const int32_t x1 = row != nullptr ? std::clamp(row->x1, x0, width) : width;
      const bool partial = row != nullptr && row->filled && x1 - x0 < width;
      const uint8_t* fill = partial ? FillRow(row->bgr) : nullptr;
      if ((pendingCount_ + rowBytes_ > pendingBytes_ || pieces_.size() + 3 > kMostPieces) && !WritePending()) return;
      uint8_t* out = pending_.get() + pendingCount_;
      if (!partial) {
        ConvertRow(y, source, rowStep, width, out);
        Append(out, rowBytes_);
        pendingCount_ += rowBytes_;
        continue;
      }
      const size_t written = static_cast<size_t>(x1 - x0) * 3;
      Append(fill, static_cast<size_t>(x0) * 3);
      if (written != 0) ReorderToRgb(source + static_cast<size_t>(x0) * 4, x1 - x0, out);
      Append(out, written);
      pendingCount_ += written;
      Append(fill, static_cast<size_t>(width - x1) * 3);
    }
  }

  // Only PNM rows are written in parts; the PNG encoder takes whole rows.
  raster::DeviceRowOutput* LiveRows() override { return WritesInParts() ? &written_ : nullptr; }
  // A PNM row takes only the columns written since its last whole fill
  // from the band (Rows).
  bool ReadsOnlyWrittenPixels() const override { return WritesInParts(); }

  bool Failed() const { return failed_; }

 private:
  bool WritesInParts() const { return kind_ == ImageFile::kPnm && file_ != nullptr && format_ == OutputFormat::kRgb24; }
  // Row y of the device (at `source`) as 8-bit R, G, B at `out`.
  void ConvertRow(int32_t y, const uint8_t* source, int64_t rowStep, int32_t width, uint8_t* out) {
    if (format_ == OutputFormat::kRgb565) {
      // The device's 16-bit output, dithered as the viewer's bitmaps are,
      // widened back to 8 bits.
      runtime::HostPixelLayout layout;
      layout.kind = runtime::kHostRgb565;
      layout.width = width;
      layout.height = 1;
      layout.firstRow = reinterpret_cast<uint8_t*>(words_.data());
      layout.rowStride = int64_t{width} * 2;
      to565_.Write(layout, 0, 0, width, 1, source, rowStep, 0, y);
      Widen565(width, out);
      return;
    }
    ReorderToRgb(source, width, out);
  }
  // Bytes of one colour (blue, green, red) as R, G, B, at least a row's
  // worth: the pieces that point at them are written first when the
  // colour changes.
  const uint8_t* FillRow(const uint8_t (&bgr)[3]) {
    const size_t bytes = std::max(kFillBytes, rowBytes_);
    if (fillRow_.size() != bytes || std::memcmp(fillColour_, bgr, 3) != 0) {
      if (!pieces_.empty()) WritePending();
      fillRow_.resize(bytes);
      for (size_t i = 0; i < bytes; i += 3) {
        fillRow_[i] = bgr[2];
        fillRow_[i + 1] = bgr[1];
        fillRow_[i + 2] = bgr[0];
      }
      std::memcpy(fillColour_, bgr, 3);
    }
    return fillRow_.data();
  }
  // Adds `length` bytes at `bytes` to what the next write sends: onto the
  // last piece when they follow it in memory, or when both are of the fill
  // and together still within it (a blank row after a blank row).
  void Append(const uint8_t* bytes, size_t length) {
    if (length == 0) return;
    if (!pieces_.empty()) {
      iovec& last = pieces_.back();
      const auto* lastBytes = static_cast<const uint8_t*>(last.iov_base);
      if (lastBytes + last.iov_len == bytes ||
          (bytes == fillRow_.data() && lastBytes == bytes && last.iov_len + length <= fillRow_.size())) {
        last.iov_len += length;
        return;
      }
    }
    pieces_.push_back({const_cast<uint8_t*>(bytes), length});
  }

  // Device pixels (B, G, R, unused) to the image's R, G, B. Kept apart from
  // the 16-bit case so that the compiler sees one plain loop; with the test
  // inside it, this conversion was a fifth of a short run's instructions.
  void ReorderToRgb(const uint8_t* source, int32_t width, uint8_t* out) {
    int32_t x = 0;
#if defined(__x86_64__)
    static const bool canPermute = __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw");
    static const bool canShuffle = __builtin_cpu_supports("ssse3");
    if (canPermute) {
      x = ReorderToRgbByPermutation(source, out, width);
      source += size_t(x) * 4;
      out += size_t(x) * 3;
    }
    if (canShuffle) {
      const int32_t done = ReorderToRgbByShuffle(source, out, width - x);
      x += done;
      source += size_t(done) * 4;
      out += size_t(done) * 3;
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
      // A pixel read as one word and written as one word, its fourth byte
      // overwritten by the next pixel; the last pixel goes byte by byte,
      // so nothing is written past the row.
      for (; x + 1 < width; ++x, source += 4, out += 3) {
        uint32_t pixel;
        std::memcpy(&pixel, source, 4);
        pixel = __builtin_bswap32(pixel) >> 8;
        std::memcpy(out, &pixel, 4);
      }
    }
    for (; x < width; ++x, source += 4, out += 3) {
      out[0] = source[2];
      out[1] = source[1];
      out[2] = source[0];
    }
  }
  void Widen565(int32_t width, uint8_t* out) {
    for (int32_t x = 0; x < width; ++x, out += 3) {
      const uint16_t word = words_[static_cast<size_t>(x)];
      const int r = word >> 11, g = (word >> 5) & 63, b = word & 31;
      out[0] = static_cast<uint8_t>((r << 3) | (r >> 2));
      out[1] = static_cast<uint8_t>((g << 2) | (g >> 4));
      out[2] = static_cast<uint8_t>((b << 3) | (b >> 2));
    }
  }

  OutputFormat format_;
  ImageFile kind_;
  std::FILE* file_ = nullptr;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  // Writes the pieces held in one gathering call after what the stream
  // holds (the page's header); false (and failed) when that fails.
  bool WritePending() {
    if (!pieces_.empty() && !failed_) {
      if (std::fflush(file_) != 0) failed_ = true;
      iovec* piece = pieces_.data();
      size_t left = pieces_.size();
      while (!failed_ && left != 0) {
        const ssize_t done = ::writev(fileno(file_), piece, static_cast<int>(left));
        if (done < 0) {
          if (errno != EINTR) failed_ = true;
          continue;
        }
        // A short write: skip what went out and send the rest.
        auto sent = static_cast<size_t>(done);
        while (left != 0 && sent >= piece->iov_len) {
          sent -= piece->iov_len;
          ++piece;
          --left;
        }
        if (left != 0) {
          piece->iov_base = static_cast<uint8_t*>(piece->iov_base) + sent;
          piece->iov_len -= sent;
        }
      }
    }
    pieces_.clear();
    pendingCount_ = 0;
    return !failed_;
  }

  // Small enough to stay in the processor's own cache between writes: in
  // a block of 1 MiB every converted row was fetched from memory and
  // written back, on top of the band read in the same pass, which cost 3%
  // of a text page at 96 dpi and 7% at 150 dpi. At 128 KiB a page is still
  // only a few dozen writes.
  static constexpr size_t kPendingBytes = size_t{128} << 10;
  // Pieces a write gathers at most (well under the system's limit).
  static constexpr size_t kMostPieces = 512;
  // The fill's bytes: whole pixels, enough for the blank rows of a page's
  // margins to go out as a few pieces.
  static constexpr size_t kFillBytes = size_t{3} << 14;

  bool failed_ = false;
  std::unique_ptr<char[]> fileBuffer_;
  size_t rowBytes_ = 0;
  // PNG: one row for the encoder. PNM: the rows converted and not yet written.
  std::vector<uint8_t> row_;
  std::unique_ptr<uint8_t[]> pending_;
  size_t pendingBytes_ = 0;
  size_t pendingCount_ = 0;
  std::vector<uint16_t> words_;
  WrittenColumns written_;
  std::vector<uint8_t> fillRow_;
  std::vector<iovec> pieces_;
  uint8_t fillColour_[3] = {};
  runtime::ArenaAllocator arena_;
  raster::HostRowWriter to565_;
};

// Tells each kind of unpainted content once per page.
class ReportingTarget final : public paint::PaintTarget {
 public:
  explicit ReportingTarget(int32_t page) : page_(page) {}
  void Notify(paint::PaintNotice notice) override {
    const uint32_t kind = static_cast<uint32_t>(notice);
    if (told_[kind]) return;
    told_[kind] = true;
    static const char* const kWhat[paint::kPaintNoticeKinds] = {
        "",
        "image not painted",
        "text in a font that cannot be drawn",
        "pattern not painted",
        "soft mask not applied",
        "text drawn in a substitute for a font program that cannot be read"};
    static_assert(static_cast<uint32_t>(paint::PaintNotice::kImageNotPainted) == 1 &&
                  static_cast<uint32_t>(paint::PaintNotice::kSoftMaskNotApplied) == 4);
    const paint::PaintNoticeNote note = paint::NoteOf(notice);
    std::fprintf(stderr, "probe: page %d: %s (%u, %u, %u)\n", page_ + 1, kWhat[kind], note.flag, note.kind, note.variant);
  }

 private:
  int32_t page_;
  bool told_[paint::kPaintNoticeKinds] = {};
};

// The wall clock and the process's processor time, in milliseconds.
struct PageClock {
  double wallMs;
  double cpuMs;
  // Page faults so far: memory touched for the first time is cleared by
  // the kernel, a cost that falls on whichever page grows the heap.
  long faults;
  static PageClock Now() {
    timespec wall{}, cpu{};
    clock_gettime(CLOCK_MONOTONIC, &wall);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return {wall.tv_sec * 1e3 + wall.tv_nsec / 1e6, cpu.tv_sec * 1e3 + cpu.tv_nsec / 1e6,
            usage.ru_minflt + usage.ru_majflt};
  }
};

// PAGE or FIRST-LAST (numbers from 1, LAST not before FIRST, both pages
// of the document) as the indexes [first, end).
bool PageRange(const std::string& text, int32_t count, int32_t& first, int32_t& end) {
  const char* at = text.c_str();
  char* stop = nullptr;
  const long from = std::strtol(at, &stop, 10);
  if (stop == at || from < 1 || from > count) return false;
  long to = from;
  if (*stop == '-') {
    at = stop + 1;
    to = std::strtol(at, &stop, 10);
    if (stop == at || to < from || to > count) return false;
  }
  if (*stop != '\0') return false;
  first = static_cast<int32_t>(from - 1);
  end = static_cast<int32_t>(to);
  return true;
}

// Whether the picture written lacks what more memory would have drawn: a
// script that goes on the exit status must not take it for the page. A
// page whose own data stop it is as whole as the file lets it be.
bool CutShortByMemory(int32_t index, const paint::PageRenderer::Result& result) {
  const bool cut = (result.failed && result.error.IsRuntime(runtime::kOutOfMemory)) || result.skipped.outOfMemory;
  if (cut) std::fprintf(stderr, "probe: page %d is incomplete: it ran out of memory\n", index + 1);
  return cut;
}

}  // namespace

bool ParseRenderOptions(int argc, char** argv) {
  gRender = RenderOptions{};
  if (argc < 4) return false;
  gRender.page = argv[3];
  for (int i = 4; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--stats") {
      gRender.stats = true;
    } else if (option == "--passes" && i + 1 < argc) {
      gRender.passes = std::atoi(argv[++i]);
      if (gRender.passes < 1 || gRender.passes > 100) return false;
    } else if (option == "--dpi" && i + 1 < argc) {
      gRender.dpi = std::atof(argv[++i]);
      if (!(gRender.dpi >= 1.0 && gRender.dpi <= 2400.0)) return false;
    } else if (option == "--format" && i + 1 < argc) {
      const std::string format = argv[++i];
      if (format == "rgb565") {
        gRender.format = OutputFormat::kRgb565;
      } else if (format == "rgb24") {
        gRender.format = OutputFormat::kRgb24;
      } else if (format == "rgb32") {
        gRender.format = OutputFormat::kRgb32;
      } else {
        return false;
      }
    } else if (option == "-o" && i + 1 < argc) {
      gRender.output = argv[++i];
    } else {
      return false;
    }
  }
  return !gRender.output.empty();
}

int RenderReflowed(pdf::Document& document, int32_t index, const text::ReflowModel& model, double dpi,
                   const std::string& path) {
  runtime::LibraryContext* context = document.Context();
  color::ColorContext colors(context, &document);
  content::DocumentFontSource fonts(document, &paint::Type3GlyphPainter());
  paint::ReflowPainter painter(document, colors, &fonts);
  PngRowSink sink(context, path, OutputFormat::kRgb24);
  ReportingTarget target(index);
  const paint::PageRenderer::Result result = painter.Render(index, model, dpi, sink, &target);
  if (result.failed) std::fprintf(stderr, "probe: page %d: %s\n", index + 1, ErrorText(result.error).c_str());
  if (path != "-") std::fprintf(stderr, "wrote %s (%dx%d)\n", path.c_str(), result.width, result.height);
  return sink.Failed() || CutShortByMemory(index, result) ? 1 : 0;
}

int RenderPages(pdf::Document& document, const char* file) {
  runtime::LibraryContext* context = document.Context();
  const int32_t count = pdf::PageTree::CountPages(document);
  int32_t first = 0, end = count;
  if (gRender.page != "all" && !PageRange(gRender.page, count, first, end)) {
    std::fprintf(stderr, "probe: no page %s (the document has %d)\n", gRender.page.c_str(), count);
    return 1;
  }
  color::ColorContext colors(context, &document);
  content::DocumentFontSource fonts(document, &paint::Type3GlyphPainter());
  paint::PageRenderer renderer(document, colors, &fonts);
  int status = 0;
  // Standard output may hold the pictures.
  std::FILE* statsOut = gRender.output == "-" ? stderr : stdout;
  for (int32_t step = 0; step < (end - first) * gRender.passes; ++step) {
    const int32_t index = first + step % (end - first);
    const PageClock started = PageClock::Now();
    const runtime::CacheManager& caches = context->cacheManager;
    const uint64_t purgesBefore = caches.purgeCount, evictedBefore = caches.evictedEntries;
    const uint64_t evictedBytesBefore = caches.evictedBytes, addedBefore = caches.addedEntries;
    // Into a folder, each page is named after the file and its number.
    std::string path = gRender.output;
    if (path != "-" && std::filesystem::is_directory(path))
      path += "/" + std::filesystem::path(file).stem().string() + "-" + std::to_string(index + 1) + ".png";
    PngRowSink sink(context, path, gRender.format);
    ReportingTarget target(index);
    runtime::CatchAllExceptCancel(
        context,
        [&] {
          const paint::PageRenderer::Result result = renderer.Render(index, gRender.dpi, sink, &target);
          if (result.failed)
            std::fprintf(stderr, "probe: page %d: %s\n", index + 1, ErrorText(result.error).c_str());
          if (result.skipped.count != 0) {
            std::fprintf(stderr, "probe: page %d: %u parts left out, the first for %s\n", index + 1,
                         result.skipped.count, ErrorText(result.skipped.first).c_str());
          }
          if (path != "-") std::printf("wrote %s (%dx%d)\n", path.c_str(), result.width, result.height);
          if (CutShortByMemory(index, result)) status = 1;
        },
        [&](const runtime::ErrorRecord& failure) {
          std::fprintf(stderr, "probe: page %d: %s\n", index + 1, ErrorText(failure).c_str());
          status = 1;
        });
    if (sink.Failed()) status = 1;
    if (gRender.stats) {
      // Once the sink has written the page: its time is the page's too.
      const PageClock ended = PageClock::Now();
      std::fprintf(statsOut, "page %d: %.3f ms, %.3f ms processor, %ld page faults; %llu cache entries added; %llu purges evicted %llu entries, %llu bytes\n",
                   index + 1, ended.wallMs - started.wallMs, ended.cpuMs - started.cpuMs, ended.faults - started.faults,
                   static_cast<unsigned long long>(caches.addedEntries - addedBefore),
                   static_cast<unsigned long long>(caches.purgeCount - purgesBefore),
                   static_cast<unsigned long long>(caches.evictedEntries - evictedBefore),
                   static_cast<unsigned long long>(caches.evictedBytes - evictedBytesBefore));
    }
  }
  if (gRender.stats) {
    std::fprintf(statsOut, "peak memory: %llu bytes\n", static_cast<unsigned long long>(context->memory.peakBytes));
  }
  return status;
}

}  // namespace probe
