/*
 * Plays page content into handlers. LoadPage finds a page object and its resources. PlayPageInto
 * builds a page ContentMachine and runs its content into any handler inside a trap, turning an
 * error into text. PlayPage uses a LoggingHandler and counts its log lines as calls.
 * PlayPageOperations picks one page or all pages up to a limit, plays each in turn, prints its log
 * or a summary line, and goes on after a page that fails.
 */
#include "tools/probe/OpsCommand.h"
#include "tools/probe/ErrorText.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "content/ContentMachine.h"
#include "content/ContentOwner.h"
#include "content/ContentStream.h"
#include "content/LoggingHandler.h"
#include "content/PageMachine.h"
#include "pdf/Document.h"
#include "pdf/Page.h"
#include "pdf/PageTree.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/memory/TransientBlocks.h"

namespace probe {

namespace {

using runtime::ObjectHandle;
using runtime::ObjectTag;

// Plays one page; returns the number of calls and sets `error` when
// playback raised one.
size_t PlayPage(pdf::Document& document, const PageEntry& entry, bool quiet, std::string& error) {
  runtime::LibraryContext* context = document.Context();
  content::PlaySetup info;
  info.document = &document;
  // -1 when the page has no "StructParents".
  info.structParents = runtime::Dictionary::GetIntegerOr(entry.page, "StructParents", -1);
  content::LoggingHandler handler(context, info, &entry.resources);
  PlayPageInto(document, entry, handler, error);
  if (!quiet) std::fputs(handler.Log().c_str(), stdout);
  size_t calls = 0;
  // Each logged call ends with one newline, so newlines count calls.
  for (char c : handler.Log()) calls += c == '\n' ? 1 : 0;
  return calls;
}

}  // namespace

void PlayPageInto(pdf::Document& document, const PageEntry& entry, content::ContentHandler& handler,
                  std::string& error) {
  runtime::LibraryContext* context = document.Context();
  runtime::CatchAllExceptCancel(
      context,
      [&] {
        content::ContentMachine* machine = content::PageMachine::NewMachine(document, entry.page);
        // A null machine is raised as out of memory, so it reaches `error` like any other failure.
        if (machine == nullptr) runtime::ThrowRuntime(runtime::kOutOfMemory);
        // Releases the machine when the run ends or throws.
        content::MachineHolder holder(context, machine);
        content::ContentStream::Run(*machine, handler);
      },
      [&](const runtime::ErrorRecord& failure) { error = ErrorText(failure); });
}

PageEntry LoadPage(pdf::Document& document, int32_t index) {
  const runtime::ObjectReference reference = pdf::PageTree::FindPageRef(document, index);
  PageEntry entry;
  entry.page = document.GetObject(reference.number, reference.generation);
  entry.resources = pdf::Page::GetResources(entry.page).resources;
  return entry;
}

int PlayPageOperations(pdf::Document& document, const char* page, unsigned maxPages,
                       bool quiet) {
  // A negative page count is taken as 0.
  const size_t count = static_cast<size_t>(std::max(pdf::PageTree::CountPages(document), 0));
  size_t first = 0;
  size_t end = count;
  if (std::strcmp(page, "all") != 0) {
    char* stop = nullptr;
    const unsigned long number = std::strtoul(page, &stop, 10);
    // "0", "x" or a number beyond the count is rejected. With "all" and a limit of 5 on a 10-page
    // document, pages 1 to 5 play; a limit of 0 plays every page.
    if (stop == page || *stop != '\0' || number == 0 || number > count) {
      std::fprintf(stderr, "probe: no page %s (the document has %zu)\n", page, count);
      return 1;
    }
    first = number - 1;
    end = number;
  } else if (maxPages != 0 && end > maxPages) {
    end = maxPages;
  }
  for (size_t i = first; i < end; ++i) {
    std::string error;
    size_t calls = 0;
    // A page the tree cannot give is reported like a page that fails to
    // play, and the next page is tried.
    runtime::CatchAllExceptCancel(
        document.Context(),
        [&] { calls = PlayPage(document, LoadPage(document, static_cast<int32_t>(i)), quiet, error); },
        [&](const runtime::ErrorRecord& failure) { error = ErrorText(failure); });
    // A quiet line reads "page 3: 120 calls, error: ..." when the page failed.
    if (quiet) {
      std::printf("page %zu: %zu calls%s%s\n", i + 1, calls, error.empty() ? "" : ", error: ",
                  error.c_str());
    } else if (!error.empty()) {
      std::printf("error: %s\n", error.c_str());
    }
  }
  // Returns 0 even when pages failed; the failures are only printed.
  return 0;
}

}  // namespace probe
