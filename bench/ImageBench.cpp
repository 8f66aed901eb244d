// Painting images: a 2000 x 3000 RGB DCT image and a 5000 x 7000 1-bit
// CCITT image drawn at 50% and 200% on a 1024 x 1024 device, from opening
// the one-page PDF to the composited device, beside pdftoppm rendering the
// same PDF at the same size (its whole process, in the same run).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/Document.h"
#include "pdf/StreamObject.h"
#include "platform/Files.h"
#include "raster/ConstantSources.h"
#include "raster/ImagePainter.h"
#include "raster/PixelRegion.h"
#include "raster/PlaneSource.h"
#include "raster/RasterDevice.h"
#include "runtime/memory/ArenaAllocator.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/errors/ErrorTrap.h"
#include "streams/FileStream.h"
#include "streams/ImageRowReader.h"
#include "tests/raster/TestColorSpace.h"
#include "tests/support/JpegEncoder.h"
#include "tests/support/SmallPdfFile.h"

namespace {

constexpr int kDevice = 1024;

// Runs `command` through the shell and returns all of its standard output; if popen fails the
// result is empty, which callers treat as failure.
std::string Run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// Writes a one-page PDF with one `width` x `height` image carrying `entries` and encoded `data`,
// drawn at `scale`; the stream is closed at the end of the statement.
void WritePdf(const std::string& path, int width, int height, const std::string& entries, const std::string& data,
              double scale) {
  std::ofstream(path, std::ios::binary) << testsupport::OneImagePagePdf(kDevice, width, height, entries, data, scale);
}

// Paths of the four generated PDFs in a fresh temporary folder; `ok` is set only after every file
// is made.
struct Fixtures {
  std::string folder;
  std::string dct50, dct200, ccitt50, ccitt200;
  bool ok = false;
};

// G4 data of a 5000 x 7000 page of text-like strokes, through libtiff's
// tools: PBM, then a G4 TIFF, then tiff2pdf, whose image stream is read back.
bool MakeCcitt(const std::string& folder, std::string& entries, std::string& data) {
  const int w = 5000, h = 7000;
  std::string pbm = "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
  // PBM P4 packs each row into whole bytes, so 5000 pixels need (5000 + 7) / 8 = 625 bytes.
  const int rowBytes = (w + 7) / 8;
  // Starts all white, because in PBM a 0 bit is white and a 1 bit is black.
  std::string bits(static_cast<size_t>(rowBytes) * h, '\0');
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Ink lies in rows 20 to 43 of each 60-row band, broken into runs by the two modular tests;
      // y = 25, x = 0 gives 25, (0 + 0) % 9 = 0 and 25 % 17 = 8, so that pixel is inked.
      const bool line = (y % 60) >= 20 && (y % 60) < 44 && ((x / 7 + y / 60) % 9) < 6 && ((x * 13 + y) % 17) < 9;
      // Bits are filled most significant first: x = 9 sets mask 0x40 in byte 1 of the row.
      if (line) bits[size_t(y) * rowBytes + x / 8] = static_cast<char>(bits[size_t(y) * rowBytes + x / 8] | (0x80 >> (x % 8)));
    }
  std::ofstream(folder + "/page.pbm", std::ios::binary) << pbm << bits;
  // Converts the PBM to TIFF, recompresses it as CCITT Group 4 and wraps it in a PDF; every path
  // is quoted for the shell.
  const std::string tools = "ppm2tiff '" + folder + "/page.pbm' '" + folder + "/page.tif' && tiffcp -c g4 '" + folder +
                            "/page.tif' '" + folder + "/g4.tif' && tiff2pdf -o '" + folder + "/g4.pdf' '" + folder +
                            "/g4.tif'";
  // Any failing tool, including one that is not installed, makes the CCITT fixtures unavailable.
  if (std::system((tools + " >/dev/null 2>&1").c_str()) != 0) return false;
  // The third output line of pdfimages' list is its first image row, which follows the two header
  // lines.
  const std::string list = Run("pdfimages -list '" + folder + "/g4.pdf' 2>/dev/null | sed -n 3p");
  std::istringstream fields(list);
  std::string skip, object;
  // Skips ten columns; the eleventh is taken as the image's object number.
  for (int i = 0; i < 10; ++i) fields >> skip;
  fields >> object;
  if (object.empty()) return false;
  // The raw stream data is the still-encoded G4 bytes, which become the new PDF's image stream
  // unchanged.
  data = Run("qpdf --show-object=" + object + " --raw-stream-data '" + folder + "/g4.pdf'");
  const std::string dict = Run("qpdf --show-object=" + object + " '" + folder + "/g4.pdf'");
  const size_t parms = dict.find("/DecodeParms");
  if (parms == std::string::npos || data.empty()) return false;
  // Copies the parameter dictionary from the first `<<` after /DecodeParms to the first `>>` after
  // it, so decoding uses the parameters tiff2pdf wrote.
  const size_t open = dict.find("<<", parms), close = dict.find(">>", parms);
  entries = "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode /DecodeParms " +
            dict.substr(open, close + 2 - open);
  return true;
}

const Fixtures& Generated() {
  // Built once on first use and shared by every benchmark; if mkdtemp fails, `ok` stays false and
  // every benchmark skips.
  static const Fixtures fixtures = [] {
    Fixtures f;
    char pattern[] = "/tmp/folvane-image-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return f;
    f.folder = pattern;
    const std::string jpeg = testsupport::EncodeJpeg(2000, 3000, 3, false);
    const std::string dct = "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode";
    f.dct50 = f.folder + "/dct50.pdf";
    f.dct200 = f.folder + "/dct200.pdf";
    // Both DCT fixtures share one 2000 x 3000 three-component JPEG and differ only in drawing
    // scale.
    WritePdf(f.dct50, 2000, 3000, dct, jpeg, 0.5);
    WritePdf(f.dct200, 2000, 3000, dct, jpeg, 2.0);
    std::string entries, g4;
    // A CCITT failure returns before `ok` is set, so the DCT benchmarks skip as well even though
    // their files exist.
    if (!MakeCcitt(f.folder, entries, g4)) return f;
    f.ccitt50 = f.folder + "/ccitt50.pdf";
    f.ccitt200 = f.folder + "/ccitt200.pdf";
    WritePdf(f.ccitt50, 5000, 7000, entries, g4, 0.5);
    WritePdf(f.ccitt200, 5000, 7000, entries, g4, 2.0);
    f.ok = true;
    return f;
  }();
  return fixtures;
}

// Opens the PDF, decodes the image's needed part through its chain and
// composites it into a kDevice x kDevice RGB device.
bool PaintOnce(const std::string& path, double scale) {
  // A fresh context on each call, so each timed paint includes opening the file and parsing the
  // document.
  runtime::LibraryContext context;
  bool painted = false;
  // Caught errors leave `painted` false; only a run that reaches the device paint reports success.
  runtime::TryCatch(&context, [&] {
    streams::DataStoreRef file = streams::FileStream::Open(&context, platform::DevicePathFromHost(path).c_str());
    pdf::Document* document = pdf::Document::Open(&context, std::move(file));
    // Frees the document when the lambda returns, including the early return after BuildSource is
    // refused.
    struct Closer {
      runtime::LibraryContext* context;
      pdf::Document* document;
      ~Closer() { runtime::DestroyAndFree(context, document); }
    } closer{&context, document};
    // The image is read from object 5, generation 0, of the generated file.
    runtime::ObjectHandle stream = document->GetObject(5, 0);
    runtime::ObjectHandle dict = stream.AsDictionary();
    raster::ImagePaintRequest request;
    raster::ImageDescriptor& image = request.image;
    image.width = runtime::Dictionary::GetInteger(dict, "Width");
    image.height = runtime::Dictionary::GetInteger(dict, "Height");
    image.bitsPerComponent = runtime::Dictionary::GetInteger(dict, "BitsPerComponent");
    // One bit per component marks the CCITT fixture, painted as a single gray channel; anything
    // else is treated as three-component RGB with no colour space set.
    const bool gray = image.bitsPerComponent == 1;
    image.components = gray ? 1 : 3;
    image.colorSpace = gray ? &rastertest::TestColorSpace::Gray() : nullptr;
    streams::ImageRowReader rows(&context, {image.width, image.height, image.bitsPerComponent, image.components},
                                 pdf::StreamObject::OpenData(*document, stream));
    runtime::ArenaAllocator arena(&context, 16384, 4096);
    request.rows = runtime::NewInArena<raster::StreamRowSource>(arena, &rows);
    // Size in device units: 2000 x 3000 at 0.5 gives 1000 x 1500, and at 2.0 gives 4000 x 6000;
    // both are clipped by the 1024 x 1024 target.
    const runtime::Fixed w = runtime::FixedFromFloat(image.width * scale);
    const runtime::Fixed h = runtime::FixedFromFloat(image.height * scale);
    // The negative y scale with translation h maps image y = 0 to h and y = 1 to 0, which flips
    // the rows.
    request.matrix = runtime::Matrix{w, 0, 0, -h, 0, h};
    request.target = {0, 0, kDevice, kDevice};
    request.conversionTarget = &rastertest::TestColorSpace::Rgb();
    request.pipelineChannels = 3;
    raster::ImagePaintSource source;
    // Any BuildSource result other than 1 leaves `painted` false, and the benchmark then ends with
    // an error.
    if (raster::ImagePainter::BuildSource(&context, arena, request, source) != 1) return;
    raster::RasterDevice* device = raster::RasterDevice::CreateForTarget(
        &context, arena, {0, 0, kDevice, kDevice}, &rastertest::TestColorSpace::Rgb());
    raster::PipelineNode* coverage =
        raster::PlaneSource::Create(arena, {raster::PixelPlane::Opaque(), raster::PixelPlane::Opaque(), nullptr});
    const raster::PixelRegion* region = raster::PixelRegion::FromRect(arena, source.area);
    // The image's own area is both the painted region and the clip.
    device->PaintSource(*region, region, nullptr, coverage, source.sampler, nullptr);
    painted = true;
  }, runtime::TakeAnyError);
  return painted;
}

void Ours(benchmark::State& state, const std::string& path, double scale) {
  // Each iteration repeats the whole open, decode and paint path; the first failure stops the
  // benchmark with an error.
  if (!Generated().ok) return state.SkipWithError("fixtures could not be made");
  for (auto _ : state) {
    if (!PaintOnce(path, scale)) return state.SkipWithError("painting failed");
  }
}

void Pdftoppm(benchmark::State& state, const std::string& path) {
  if (!Generated().ok) return state.SkipWithError("fixtures could not be made");
  // At 72 dpi one point is one pixel; -singlefile writes out.ppm in the fixture folder, replaced
  // on each iteration.
  const std::string command = "pdftoppm -r 72 -singlefile '" + path + "' '" + Generated().folder + "/out' >/dev/null 2>&1";
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // Times the child process by wall clock and reports it as manual time, because this process's
    // CPU time would not include the child's.
    if (std::system(command.c_str()) != 0) return state.SkipWithError("pdftoppm failed");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

void BM_DctAt50Ours(benchmark::State& state) { Ours(state, Generated().dct50, 0.5); }
void BM_DctAt50Pdftoppm(benchmark::State& state) { Pdftoppm(state, Generated().dct50); }
void BM_DctAt200Ours(benchmark::State& state) { Ours(state, Generated().dct200, 2.0); }
void BM_DctAt200Pdftoppm(benchmark::State& state) { Pdftoppm(state, Generated().dct200); }
void BM_CcittAt50Ours(benchmark::State& state) { Ours(state, Generated().ccitt50, 0.5); }
void BM_CcittAt50Pdftoppm(benchmark::State& state) { Pdftoppm(state, Generated().ccitt50); }
void BM_CcittAt200Ours(benchmark::State& state) { Ours(state, Generated().ccitt200, 2.0); }
void BM_CcittAt200Pdftoppm(benchmark::State& state) { Pdftoppm(state, Generated().ccitt200); }

// Ours uses wall time, so file waits count as they do in the pdftoppm figures.
BENCHMARK(BM_DctAt50Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DctAt50Pdftoppm)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_DctAt200Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DctAt200Pdftoppm)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_CcittAt50Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CcittAt50Pdftoppm)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_CcittAt200Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CcittAt200Pdftoppm)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
