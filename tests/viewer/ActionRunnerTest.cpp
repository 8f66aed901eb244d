// Destinations and actions move the page view: named destinations in both
// forms, explicit arrays, GoTo, remote go-to and URI actions with their
// checks, "Next" chains and the opening destination.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "runtime/errors/ErrorTrap.h"
#include "runtime/objects/ObjectValue.h"
#include "tests/support/RaisedCode.h"
#include "tests/viewer/DocumentViewFixture.h"
#include "viewer/PendingDestination.h"

namespace viewer {
namespace {

using viewertest::DocumentView;
using viewertest::GenerateDocument;
using viewertest::PageSpec;

// Five pages; page 2 carries `link` (a dictionary's entries) in its
// "Annots". The catalog names "chap" in "Dests" (page 3, Fit) and "sec"
// in the name tree (page 4, FitH 700 under "D").
std::string LinkDocument(const std::string& link, const std::string& catalogExtra = "") {
  // Five pages, so page i is object 20 + 2i: "24 0 R" is page 2 (the link's own page), "26 0 R" is
  // page 3 and "28 0 R" is page 4, as the destinations in the cases below rely on.
  std::vector<PageSpec> pages(5);
  pages[2].entries = "/Annots [<< " + link + " >>]";
  // "/broken 5" maps a name to a number and "(bad)" has a D of 3, not an array, so both give
  // targets that resolve to no destination.
  return GenerateDocument(pages,
                          "/Dests << /chap [26 0 R /Fit] /broken 5 >> "
                          "/Names << /Dests << /Names [(sec) << /D [28 0 R /FitH 700] >> (bad) << /D 3 >>] >> >> " +
                              catalogExtra);
}

// Returns element 0 of the page's "Annots". The generated pages carry a single annotation there,
// so this is the link under test.
runtime::ObjectHandle FirstAnnot(pdf::Document& document, int32_t page) {
  const runtime::ObjectHandle dict = document.GetPageDict(page);
  return runtime::Array::Get(runtime::Dictionary::Get(dict, "Annots"), 0);
}

TEST(ActionRunnerTest, LinksLeadWhereTheirTargetsSay) {
  struct Case {
    const char* what;
    std::string link;
    // An empty optional means FollowLink raised nothing; cases that expect a code also expect the
    // view to stay where it started.
    std::optional<uint32_t> code;  // runtime code raised, if any
    // The cases whose link leads nowhere in this document expect page 0 and kZoomFitWidth, which
    // are the view's values before any action runs.
    int32_t page;                  // current page afterwards
    int32_t zoomMode;
    const char* hostLog;
  };
  // "A comes before Dest" goes to page 3 (A's object 26), not page 4 (Dest's object 28). "[4
  // /Fit]" names the page by number rather than by reference. "[null /Fit]" resolves to the link's
  // own page, 2.
  const Case cases[] = {
      {"an explicit destination", "/Subtype /Link /Rect [0 0 10 10] /Dest [24 0 R /FitH 700]", {}, 2,
       kZoomFitWidth, ""},
      {"a destination array with a page number", "/Subtype /Link /Rect [0 0 1 1] /Dest [4 /Fit]", {}, 4,
       kZoomFitPage, ""},
      {"a null page is the link's page", "/Subtype /Link /Rect [0 0 1 1] /Dest [null /Fit]", {}, 2, kZoomFitPage,
       ""},
      {"a name in Dests", "/Subtype /Link /Rect [0 0 1 1] /Dest /chap", {}, 3, kZoomFitPage, ""},
      {"a string in the name tree", "/Subtype /Link /Rect [0 0 1 1] /Dest (sec)", {}, 4, kZoomFitWidth, ""},
      {"a GoTo action to a name", "/Subtype /Link /Rect [0 0 1 1] /A << /S /GoTo /D /chap >>", {}, 3, kZoomFitPage,
       ""},
      {"a GoTo action to a string", "/Subtype /Link /Rect [0 0 1 1] /A << /S /GoTo /D (sec) >>", {}, 4,
       kZoomFitWidth, ""},
      {"A comes before Dest", "/Subtype /Link /Rect [0 0 1 1] /A << /S /GoTo /D [26 0 R /Fit] >> /Dest [28 0 R /Fit]",
       {}, 3, kZoomFitPage, ""},
      {"a link that is itself an action", "/Rect [0 0 1 1] /S /GoTo /D [26 0 R /Fit]", {}, 3, kZoomFitPage, ""},
      {"no target at all", "/Subtype /Link /Rect [0 0 1 1]", {}, 0, kZoomFitWidth, ""},
      {"an unknown action type", "/Subtype /Link /Rect [0 0 1 1] /A << /S /Launch /F (x) >>", {}, 0, kZoomFitWidth,
       ""},
      {"a GoTo to a dictionary is refused", "/Subtype /Link /Rect [0 0 1 1] /A << /S /GoTo /D << /S /GoTo /D [26 0 R /Fit] >> >>",
       2, 0, kZoomFitWidth, ""},
      {"a GoTo without D", "/Subtype /Link /Rect [0 0 1 1] /A << /S /GoTo >>", 2, 0, kZoomFitWidth, ""},
      {"an action without S", "/Subtype /Link /Rect [0 0 1 1] /A << /D [26 0 R /Fit] >>", 2, 0, kZoomFitWidth, ""},
      {"a name missing from Dests", "/Subtype /Link /Rect [0 0 1 1] /Dest /none", 2, 0, kZoomFitWidth, ""},
      {"a name whose value is no destination", "/Subtype /Link /Rect [0 0 1 1] /Dest /broken", 2, 0, kZoomFitWidth,
       ""},
      {"a string missing from the tree", "/Subtype /Link /Rect [0 0 1 1] /Dest (none)", 2, 0, kZoomFitWidth, ""},
      {"a tree value whose D is no array", "/Subtype /Link /Rect [0 0 1 1] /Dest (bad)", 2, 0, kZoomFitWidth, ""},
      {"a remote go-to stays and tells the host",
       "/Subtype /Link /Rect [0 0 1 1] /A << /S /GoToR /F (other.pdf) /D [0 /Fit] >>", {}, 0, kZoomFitWidth,
       "remote go-to"},
      {"a remote go-to without F", "/Subtype /Link /Rect [0 0 1 1] /A << /S /GoToR /D [0 /Fit] >>", 2, 0,
       kZoomFitWidth, ""},
      {"a remote go-to with a dictionary D", "/Subtype /Link /Rect [0 0 1 1] /A << /S /GoToR /F (o) /D << >> >>", 2, 0,
       kZoomFitWidth, ""},
      {"a URI stays and tells the host", "/Subtype /Link /Rect [0 0 1 1] /A << /S /URI /URI (http://x.test/) >>", {},
       0, kZoomFitWidth, "open uri"},
      {"a URI that is no string", "/Subtype /Link /Rect [0 0 1 1] /A << /S /URI /URI /name >>", 2, 0, kZoomFitWidth,
       ""},
  };
  // Each case builds a new context and document, so no host log, page or zoom state carries over
  // from earlier cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    runtime::LibraryContext context;
    DocumentView doc(&context, LinkDocument(c.link));
    doc.View().RefreshLayout();
    const runtime::ObjectHandle link = FirstAnnot(doc.Document(), 2);
    // RaisedCode runs the lambda and returns the code of a raised runtime error, or nullopt when
    // none was raised.
    EXPECT_EQ(testsupport::RaisedCode([&] { doc.Actions().FollowLink(2, link); }), c.code);
    EXPECT_EQ(doc.View().CurrentPage(), c.page);
    EXPECT_EQ(doc.View().Settings().zoom.mode, c.zoomMode);
    // Only the first host log entry is compared. An empty log counts as "", which matches cases
    // that must not call the host.
    EXPECT_EQ(doc.host.log.empty() ? "" : doc.host.log.front(), std::string(c.hostLog));
  }
}

TEST(ActionRunnerTest, NextChainsRunInOrderOnTheViewsPage) {
  runtime::LibraryContext context;
  // The first action goes to page 4; the second names no page: it stays on
  // the view's page (4), where the link's page (2) would have moved it.
  DocumentView doc(&context, LinkDocument("/Subtype /Link /Rect [0 0 1 1] /A << /S /GoTo /D [4 /Fit] "
                                          "/Next << /S /GoTo /D [null /FitH 500] /Next << /S /URI /URI (u) >> >> >>"));
  // The chain runs in order: GoTo to page 4 (Fit), then GoTo [null /FitH 500], then a URI action.
  // The whole run raises nothing.
  EXPECT_EQ(testsupport::RaisedCode([&] { doc.Actions().FollowLink(2, FirstAnnot(doc.Document(), 2)); }),
            std::nullopt);
  EXPECT_EQ(doc.View().CurrentPage(), 4);
  // FitH comes from the second action, so the chain did not stop after its first step.
  EXPECT_EQ(doc.View().Settings().zoom.mode, kZoomFitWidth);
  // The log holds exactly one entry: the final URI action calls the host once, and neither GoTo
  // does.
  EXPECT_EQ(doc.host.log, std::vector<std::string>{"open uri"});

  // "Next" given as an array fails after the first action took effect.
  DocumentView arrayNext(&context, LinkDocument("/Subtype /Link /Rect [0 0 1 1] /A << /S /GoTo /D [3 /Fit] "
                                                "/Next [<< /S /GoTo /D [4 /Fit] >>] >>"));
  // The first GoTo has already moved the view to page 3 before the array "Next" raises kMalformed.
  // Page 3 stays.
  EXPECT_EQ(testsupport::RaisedCode([&] { arrayNext.Actions().FollowLink(2, FirstAnnot(arrayNext.Document(), 2)); }),
            runtime::kMalformed);
  EXPECT_EQ(arrayNext.View().CurrentPage(), 3);

  // A chain that leads back to itself ends instead of recursing for ever.
  std::vector<PageSpec> pages(2);
  // The link's "A" is an indirect reference to object 40, whose "Next" points back to object 40
  // itself.
  pages[0].entries = "/Annots [<< /Subtype /Link /Rect [0 0 1 1] /A 40 0 R >>]";
  DocumentView loop(&context, GenerateDocument(pages, "", {{40, "<< /S /GoTo /D [1 /Fit] /Next 40 0 R >>"}}));
  // Following the self-referencing chain ends in kStackExhausted, but the GoTo steps already run
  // leave the view on page 1.
  EXPECT_EQ(testsupport::RaisedCode([&] { loop.Actions().FollowLink(0, FirstAnnot(loop.Document(), 0)); }),
            runtime::kStackExhausted);
  EXPECT_EQ(loop.View().CurrentPage(), 1);
}

TEST(ActionRunnerTest, OutlineItemsAndTheOpeningDestination) {
  runtime::LibraryContext context;
  std::vector<PageSpec> pages(5);
  DocumentView doc(&context, GenerateDocument(pages, "/Dests << /chap [26 0 R /Fit] >>",
                                              {{5, "<< /A << /S /GoTo /D [3 /Fit] >> /Dest [4 /Fit] >>"},
                                               {6, "<< /Dest /chap >>"},
                                               {7, "<< /Title (no target) >>"}}));
  // Resolves object `number` (generation 0) from the objects passed to GenerateDocument, which
  // here are the three outline items.
  auto item = [&](uint32_t number) { return doc.Document().Resolve(&context, runtime::ObjectReference{number, 0}); };
  // Item 5 has both "A" (page 3) and "Dest" (page 4). The action wins.
  doc.Actions().FollowOutlineItem(item(5));
  EXPECT_EQ(doc.View().CurrentPage(), 3);
  // Returns to page 0 so that the next item's move is visible. kGoAgain is passed even if 0 is
  // already current.
  doc.View().Commands().GoToPage(0, viewer::IfCurrent::kGoAgain);
  // "/chap" is looked up in the catalog's Dests, giving object 26, which is page 3.
  doc.Actions().FollowOutlineItem(item(6));
  EXPECT_EQ(doc.View().CurrentPage(), 3);
  doc.View().Commands().GoToPage(1, viewer::IfCurrent::kGoAgain);
  // Item 7 has neither A nor Dest, so the view stays on page 1, where GoToPage left it.
  doc.Actions().FollowOutlineItem(item(7));
  EXPECT_EQ(doc.View().CurrentPage(), 1);

  // The opening destination in each of its forms.
  struct Case {
    const char* what;
    std::string value;  // the destination value, written as a catalog entry
    int32_t initialPage;
    int32_t page;
  };
  // "[null /Fit]" goes to page 0 even though the initial page is 2. With no value, the initial
  // page alone decides.
  const Case cases[] = {
      {"a name", "/chap", -1, 3},
      {"a string", "(sec)", -1, 4},
      {"an explicit destination", "[1 /Fit]", -1, 1},
      {"a null page is page 0", "[null /Fit]", 2, 0},
      {"an initial page alone", "", 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // LinkDocument supplies the "chap" and "sec" destinations. An empty value is written as
    // "/Probe null", which the IsNull check below skips, so Fill is never called.
    DocumentView open(&context, LinkDocument("/Subtype /Link /Rect [0 0 1 1]", "/Probe " + (c.value.empty() ? "null" : c.value)));
    // A new target per case, holding only what Fill and SetInitialPage put into it before
    // ApplyPendingDestination reads it.
    PendingDestination target(&context);
    const runtime::ObjectHandle value = runtime::Dictionary::Get(open.Document().GetRoot(), "Probe");
    if (!value.IsNull()) target.Fill(value);
    if (c.initialPage >= 0) target.SetInitialPage(c.initialPage);
    open.Actions().ApplyPendingDestination(target);
    EXPECT_EQ(open.View().CurrentPage(), c.page);
  }
  // A target is filled only from a name, a string or an array.
  PendingDestination target(&context);
  // The catalog's "Pages" entry is the page tree, not a name, string or array.
  const runtime::ObjectHandle number = runtime::Dictionary::Get(doc.Document().GetRoot(), "Pages");
  // Fill raises kMalformed for it, and the next check shows the target still holds nothing.
  EXPECT_EQ(testsupport::RaisedCode([&] { target.Fill(number); }), runtime::kMalformed);
  EXPECT_EQ(target.kind(), PendingDestination::kNothing);
}

}  // namespace
}  // namespace viewer
