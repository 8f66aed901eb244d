#pragma once
// What the toolbar's page-number box shows: "12/236", the shown page and
// the page count, written only when the page changes or a rewrite is
// asked for, and only while a document is open and the box exists.
#include <cstdint>

#include "runtime/memory/LibraryContext.h"

namespace viewer {

class ViewerChrome;

// Units of the page-number box's text, terminator included.
inline constexpr uint32_t kPageNumberTextUnits = 64;

class PageNumberBox {
 public:
  // The box is the chrome's page-number edit (none without a toolbar).
  PageNumberBox(runtime::LibraryContext* context, const ViewerChrome& chrome) : context_(context), chrome_(chrome) {}

  // Shows page + 1 and the page count, unless the page is the one shown
  // already and no rewrite was asked for.
  void Update(int32_t page, uint32_t flags);
  // The next update rewrites the box even for the same page.
  void Force() { forceText_ = true; }
  // A new document's page count: no page of it is shown yet.
  void SetPageCount(uint32_t count) {
    pageCount_ = count;
    shownPage_ = -1;
  }
  void SetDocumentOpen(bool open) { documentOpen_ = open; }
  bool DocumentOpen() const { return documentOpen_; }
  // The page index last given (-1: none) and the flags of the last update.
  int32_t ShownPage() const { return shownPage_; }
  uint32_t Flags() const { return flags_; }

 private:
  runtime::LibraryContext* context_;
  const ViewerChrome& chrome_;
  bool documentOpen_ = false;
  uint32_t pageCount_ = 0;
  int32_t shownPage_ = -1;
  bool forceText_ = true;
  uint32_t flags_ = 0;
  char16_t text_[kPageNumberTextUnits] = {};
};

}  // namespace viewer
