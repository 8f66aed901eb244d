/*
 * Parses the reflow subcommand's arguments into a file-level options record, then reflows one page
 * or every page of a document into a column of the given width and prints each page's lines as
 * UTF-8 on standard output. ParseReflowOptions must succeed before ReflowPage runs, since
 * ReflowPage reads what it left in gReflow. With "all", pages are separated by a form feed and a
 * failing page is reported without stopping the rest. With a single page, the reflowed text can
 * also be painted to an image file.
 */
#include "tools/probe/ReflowCommand.h"
#include "tools/probe/ErrorText.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "text/ReflowPage.h"
#include "content/DocumentFontSource.h"
#include "text/DocumentTextFontSource.h"
#include "pdf/Document.h"
#include "pdf/PageTree.h"
#include "platform/WideText.h"
#include "runtime/errors/ErrorTrap.h"
#include "tools/probe/RenderCommand.h"
#include "tools/probe/TextCommand.h"
#include "paint/Type3Painting.h"

namespace probe {

namespace {

// The column is measured in pixels at this resolution.
constexpr double kScreenDpi = 96.0;

struct ReflowOptions {
  std::string page;
  // Zero means no page limit; only the "all" mode reads it.
  uint32_t maxPages = 0;
  // Width and height are in pixels at kScreenDpi.
  double width = 0;
  double height = 0;
  std::string output;
};

ReflowOptions gReflow;

void PrintLines(const text::ReflowModel& model) {
  for (const text::TextLine& line : model.TextLines()) {
    uint32_t end = line.first + line.count;
    while (end > line.first && model.Text()[end - 1] == 0x20) --end;
    std::u16string text;
    for (uint32_t i = line.first; i < end; ++i) AppendUtf16(text, model.Text()[i]);
    const std::string utf8 = platform::Utf8FromWide(text) + "\n";
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  }
}

}  // namespace

bool ParseReflowOptions(int argc, char** argv) {
  gReflow = ReflowOptions{};
  if (argc < 4) return false;
  gReflow.page = argv[3];
  for (int i = 4; i < argc; ++i) {
    const std::string option = argv[i];
    if ((option == "--width" || option == "--height") && i + 1 < argc) {
      const double value = std::atof(argv[++i]);
      // A value atof cannot read comes back as 0 and fails this range test; the negated form also
      // rejects NaN.
      if (!(value >= 1.0 && value <= 32767.0)) return false;
      (option == "--width" ? gReflow.width : gReflow.height) = value;
    } else if (option == "-o" && i + 1 < argc) {
      gReflow.output = argv[++i];
    } else if (option == "--pages" && i + 1 < argc) {
      const long pages = std::atol(argv[++i]);
      if (pages < 1) return false;
      gReflow.maxPages = static_cast<uint32_t>(pages);
    } else {
      return false;
    }
  }
  // Every page goes to the text only.
  if (gReflow.page == "all" && !gReflow.output.empty()) return false;
  // A width is required; the height may stay 0.
  return gReflow.width > 0;
}

namespace {

int ReflowOnePage(pdf::Document& document, content::DocumentFontSource& fonts, text::DocumentTextFontSource& unicode,
                  int32_t index) {
  runtime::LibraryContext* context = document.Context();
  // Pixels to points: 72 / 96 = 0.75, so a 640-pixel column becomes 480 units.
  const double toUnits = 72.0 / kScreenDpi;
  text::ReflowPage page(context, document, index, &fonts, &unicode,
                           runtime::FixedFromFloat(gReflow.width * toUnits),
                           runtime::FixedFromFloat(gReflow.height * toUnits));
  int status = 0;
  // An error of the page's content ends its reflow: the lines placed
  // before it are printed and painted.
  runtime::CatchAllExceptCancel(
      context, [&] { page.Build(text::ReflowPage::PageStyle(runtime::FixedFromInt(10))); },
      [&](const runtime::ErrorRecord& failure) {
        std::fprintf(stderr, "probe: page %d: %s\n", index + 1, ErrorText(failure).c_str());
        status = 1;
      });
  PrintLines(page.Model());
  if (!gReflow.output.empty() && RenderReflowed(document, index, page.Model(), kScreenDpi, gReflow.output) != 0) {
    status = 1;
  }
  return status;
}

}  // namespace

int ReflowPage(pdf::Document& document) {
  int32_t count = pdf::PageTree::CountPages(document);
  content::DocumentFontSource fonts(document, &paint::Type3GlyphPainter());
  text::DocumentTextFontSource unicode(document);
  if (gReflow.page == "all") {
    // For example, with maxPages 3 and a 10-page document, indexes 0 to 2 are reflowed.
    if (gReflow.maxPages != 0 && static_cast<uint32_t>(count) > gReflow.maxPages) {
      count = static_cast<int32_t>(gReflow.maxPages);
    }
    int status = 0;
    for (int32_t index = 0; index < count; ++index) {
      // A page that cannot be loaded ends with an error line; the next
      // pages still reflow.
      runtime::CatchAllExceptCancel(
          document.Context(), [&] { status |= ReflowOnePage(document, fonts, unicode, index); },
          [&](const runtime::ErrorRecord& failure) {
            std::fprintf(stderr, "probe: page %d: %s\n", index + 1, ErrorText(failure).c_str());
            status = 1;
          });
      std::fputs("\f\n", stdout);
    }
    return status;
  }
  const char* pageText = gReflow.page.c_str();
  char* stop = nullptr;
  const long number = std::strtol(pageText, &stop, 10);
  // strtol must consume the whole string and land within the document: "3" gives index 2, while
  // "3x", "" and "0" are rejected.
  if (stop == pageText || *stop != '\0' || number < 1 || number > count) {
    std::fprintf(stderr, "probe: no page %s (the document has %d)\n", pageText, count);
    return 1;
  }
  return ReflowOnePage(document, fonts, unicode, static_cast<int32_t>(number - 1));
}

}  // namespace probe
