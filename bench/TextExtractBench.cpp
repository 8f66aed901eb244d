// Extraction of a 500-page document's text against pdftotext, in the same
// run: the document (Helvetica, 45 lines of words a page, written at run
// time in $TMPDIR) is read whole by `probe text FILE all` and by
// `pdftotext FILE -`, both as processes. A third benchmark builds every
// page's model in process under the viewer's 10 MiB budget and reports
// the memory peak.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "text/PageModel.h"
#include "content/DocumentFontSource.h"
#include "text/DocumentTextFontSource.h"
#include "bench/CommandTiming.h"
#include "pdf/Document.h"
#include "pdf/PageTree.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/memory/LibraryContext.h"
#include "runtime/memory/MemoryContext.h"
#include "streams/MemoryDataSource.h"

namespace {

constexpr uint32_t kPages = 500;
constexpr uint32_t kLinesPerPage = 45;
// 10 << 20 = 10,485,760 bytes, the memory budget for the in-process run.
constexpr uint32_t kBudget = 10u << 20;

// A page's worth of words, from a fixed list stepped through by a simple
// generator so that every page differs.
std::string PageContent(uint32_t page) {
  // 25 words, indexed by kCount below.
  static const char* const kWords[] = {"the", "viewer", "shows", "pages", "of", "text", "rendered", "quickly",
                                       "within", "memory", "budget", "handheld", "device", "document", "with",
                                       "fonts", "and", "images", "search", "finds", "words", "selection",
                                       "outline", "column", "paragraph"};
  constexpr uint32_t kCount = sizeof(kWords) / sizeof(kWords[0]);
  // The per-page seed differs for each page and wraps modulo 2^32; page 0 starts from 1.
  uint32_t seed = page * 2654435761u + 1;
  // Selects F1 at 11 points with a leading of 13, starting at (72, 740). 45 lines of 13 units end
  // near y = 155, still on the 792-unit page.
  std::string text = "BT /F1 11 Tf 13 TL 72 740 Td\n";
  for (uint32_t line = 0; line < kLinesPerPage; ++line) {
    std::string words;
    // Words are added until the line reaches at least 80 characters, so a line ends 80 characters
    // long plus part of one word at most.
    while (words.size() < 80) {
      seed = seed * 1103515245u + 12345u;
      if (!words.empty()) words += ' ';
      words += kWords[(seed >> 16) % kCount];
    }
    // T* moves down by the leading after each Tj, putting every line on its own baseline.
    text += "(" + words + ") Tj T*\n";
  }
  return text + "ET";
}

// Numbers objects as 1 catalog, 2 page tree, 3 font, and for page i a page at 4 + 2i with contents
// at 5 + 2i. The page tree is written last because its Kids list is only known after the loop; the
// offsets map lets the xref list objects in number order whatever the write order.
std::string FiveHundredPages() {
  std::string text = "%PDF-1.4\n";
  std::map<uint32_t, size_t> offsets;
  auto object = [&](uint32_t number, const std::string& body) {
    offsets[number] = text.size();
    text += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
  };
  object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  std::string kids;
  for (uint32_t i = 0; i < kPages; ++i) {
    const uint32_t page = 4 + 2 * i;
    const std::string content = PageContent(i);
    object(page + 1, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    object(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                 "/Contents " + std::to_string(page + 1) + " 0 R >>");
    kids += std::to_string(page) + " 0 R ";
  }
  object(2, "<< /Type /Pages /Count " + std::to_string(kPages) + " /Kids [" + kids + "] >>");
  // Offset of the xref keyword, written after startxref.
  const size_t table = text.size();
  const uint32_t last = offsets.rbegin()->first;
  // The table covers numbers 0 to last (1003 for 500 pages). Entry 0 is the free head with
  // generation 65535.
  text += "xref\n0 " + std::to_string(last + 1) + "\n0000000000 65535 f \n";
  char entry[32];
  for (uint32_t n = 1; n <= last; ++n) {
    // Each entry is exactly 20 bytes: a 10-digit offset, a space, a 5-digit generation, a space,
    // 'n', a space and a newline. Every number 1..last has an offset here, since objects 1 to 3
    // and all page pairs were written.
    std::snprintf(entry, sizeof(entry), "%010zu 00000 n \n", offsets[n]);
    text += entry;
  }
  text += "trailer\n<< /Size " + std::to_string(last + 1) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(table) +
          "\n%%EOF\n";
  return text;
}

// Builds the document and writes it to disk on construction, and deletes the file on destruction.
struct Generated {
  std::string path;
  std::string bytes;
  Generated() {
    bytes = FiveHundredPages();
    const char* dir = std::getenv("TMPDIR");
    // Falls back to /tmp when TMPDIR is unset. The process id keeps concurrent runs apart.
    path = std::string(dir != nullptr ? dir : "/tmp") + "/folvane_bench_" + std::to_string(getpid()) + "_text500.pdf";
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before any command reads it.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  ~Generated() { std::remove(path.c_str()); }
};

const Generated& Document500() {
  // Built on first use and destroyed at program exit, which is when the file is removed.
  static const Generated generated;
  return generated;
}

using benchsupport::TimeCommand;

void BM_TextProbe500(benchmark::State& state) {
  // The path is single-quoted for the shell. These benchmarks use manual time, so the reported
  // time is whatever TimeCommand records.
  TimeCommand(state, std::string(FOLVANE_BINARY_DIR) + "/tools/probe text '" + Document500().path + "' all");
}

void BM_TextPdftotext500(benchmark::State& state) {
  TimeCommand(state, "pdftotext -q '" + Document500().path + "' -");
}

// Every page's model in turn, under the budget; the peak of the memory
// account is reported.
void BM_TextModelsInProcess500(benchmark::State& state) {
  const std::string& bytes = Document500().bytes;
  uint64_t peak = 0;
  uint64_t chars = 0;
  for (auto _ : state) {
    // Each iteration gets a fresh context with the budget set before anything is allocated, so the
    // peak measures one full extraction.
    runtime::LibraryContext context;
    context.memory.SetBudget(kBudget);
    bool failed = false;
    {
      // The lambda runs under TryCatch. Any error it raises, including a budget overrun, makes
      // TryCatch return false and marks the iteration failed.
      if (!runtime::TryCatch(&context, [&] {
            auto source = streams::MakeRef<streams::MemoryDataSource>(
                &context, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
            pdf::Document* document = pdf::Document::Open(&context, std::move(source));
            {
              // The font sources live in an inner block so they are destroyed before the document
              // is freed.
              content::DocumentFontSource fonts(*document);
              text::DocumentTextFontSource unicode(*document);
              for (int32_t page = 0; page < pdf::PageTree::CountPages(*document); ++page) {
                text::PageModel model(&context);
                model.Build(*document, page, &fonts, &unicode);
                // Accumulated over all iterations and divided by the iteration count at the end,
                // giving characters per run.
                chars += model.Chars().Size();
              }
            }
            runtime::DestroyAndFree(&context, document);
          }, runtime::TakeAnyError)) {
        failed = true;
      }
    }
    // The peak is recorded before the failure check, so a failed run's peak is still taken into
    // account.
    peak = std::max(peak, context.memory.peakBytes);
    if (failed) {
      state.SkipWithError("extraction failed under the budget");
      // The first failure ends the benchmark without setting the counters.
      return;
    }
  }
  state.counters["peak_bytes"] = static_cast<double>(peak);
  state.counters["chars"] = static_cast<double>(chars) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_TextProbe500)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextPdftotext500)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextModelsInProcess500)->Unit(benchmark::kMillisecond);

}  // namespace
