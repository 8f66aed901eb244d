/*
 * Script commands for a viewer simulator. Each command takes the script state and its words and
 * turns them into pen, key, command or typed-page events passed to the app's Handle, then appends
 * any printed lines to the state's output. The find commands that print a match drive the app's
 * scheduler until the search settles, then print the bounds of the selection it shows. The dialog
 * commands preload answers or flags on the recording host, fire the viewer command, then clear or
 * restore those host fields so later commands see the earlier settings. The bookmark command lets
 * the outline job finish before it reads the recorded tree.
 */
#include "tools/viewer-sim/InteractionCommands.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "runtime/threads/CoThread.h"
#include "runtime/host/HostTreeItems.h"
#include "tools/viewer-sim/RecordingHost.h"
#include "viewer/DocumentInteraction.h"
#include "viewer/MenuTree.h"
#include "viewer/OpenDocument.h"
#include "viewer/PageView.h"
#include "viewer/SearchThread.h"
#include "viewer/SelectionHighlight.h"
#include "viewer/ViewerApp.h"

namespace viewersim {

namespace {

// Rectangles of one match or selection printed at most.
constexpr uint32_t kPrintedRects = 16;

// Parses a decimal word and clamps it to [-100000, 100000]; strtol gives 0 for text that is not a
// number, and "250000" becomes 100000.
int32_t Coordinate(const std::string& text) {
  const long value = std::strtol(text.c_str(), nullptr, 10);
  return static_cast<int32_t>(value < -100000 ? -100000 : value > 100000 ? 100000 : value);
}

// A script word as UTF-16: UTF-8 sequences of up to three bytes are
// decoded (so a test can type full-width digits); any other byte stands
// for itself.
std::u16string Wide(const std::string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    const auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
    const auto follows = [&](size_t at) { return at < text.size() && (byte(at) & 0xC0) == 0x80; };
    const unsigned lead = byte(i);
    // Two-byte form: a lead byte of C2 to DF followed by a continuation byte, e.g. C3 A9 gives
    // (0x03 << 6) | 0x29 = 0xE9.
    if (lead >= 0xC2 && lead < 0xE0 && follows(i + 1)) {
      out += static_cast<char16_t>(((lead & 0x1F) << 6) | (byte(i + 1) & 0x3F));
      i += 2;
    } else if (lead >= 0xE0 && lead < 0xF0 && follows(i + 1) && follows(i + 2)) {
      out += static_cast<char16_t>(((lead & 0x0F) << 12) | ((byte(i + 1) & 0x3F) << 6) | (byte(i + 2) & 0x3F));
      i += 3;
    } else {
      // Four-byte lead bytes, stray continuation bytes and sequences cut short all land here, each
      // byte becoming one code unit.
      out += static_cast<char16_t>(lead);
      ++i;
    }
  }
  return out;
}

// "page P X0 Y0 X1 Y1" of the selection's bounds on the window (its
// first page), or "none".
std::string SelectionText(ScriptState& s) {
  viewer::Viewer& v = s.app->viewer;
  viewer::DocumentInteraction* interaction = v.Interaction();
  // Prints "none" when there is no interaction, no selection, no own page view or no shown
  // document.
  if (interaction == nullptr || !interaction->selection.Has() || v.OwnPageView() == nullptr ||
      v.Session().Shown() == nullptr || v.Session().Shown()->Document() == nullptr) {
    return "none";
  }
  const runtime::TextRange& range = interaction->selection.Range();
  // Only the page of the selection's start is measured, and at most kPrintedRects rectangles come
  // back from RectsInView.
  const int32_t page = range.start.page;
  runtime::IntRect rects[kPrintedRects];
  const uint32_t count = viewer::SelectionHighlight::RectsInView(*v.OwnPageView(), *v.Session().Shown()->Document(),
                                                                 &interaction->fonts, &interaction->textFonts, page,
                                                                 range, rects, kPrintedRects);
  std::string line = "page " + std::to_string(page);
  // With no rectangles on that page, only "page P" is printed.
  if (count == 0) return line;
  // Takes the union of the rectangles: (10,20,50,30) and (5,32,40,42) print as "5 20 50 42".
  runtime::IntRect all = rects[0];
  for (uint32_t i = 1; i < count; ++i) {
    all.x0 = std::min(all.x0, rects[i].x0);
    all.y0 = std::min(all.y0, rects[i].y0);
    all.x1 = std::max(all.x1, rects[i].x1);
    all.y1 = std::max(all.y1, rects[i].y1);
  }
  return line + " " + std::to_string(all.x0) + " " + std::to_string(all.y0) + " " + std::to_string(all.x1) + " " +
         std::to_string(all.y1);
}

// The rows a user sees: those whose ancestors are all expanded.
std::vector<size_t> VisibleRows(const RecordedTree& tree, std::vector<int>* depths) {
  // Maps each item to its row index, so each ancestor step is one lookup.
  std::map<const runtime::TreeItem*, size_t> indexOf;
  for (size_t i = 0; i < tree.rows.size(); ++i) indexOf[tree.rows[i].item] = i;
  std::vector<size_t> visible;
  for (size_t i = 0; i < tree.rows.size(); ++i) {
    bool shown = true;
    int depth = 0;
    const runtime::TreeItem* up = tree.rows[i].parent;
    // Rows are inserted under parents that exist; the bound only guards
    // against a cycle.
    while (up != nullptr && depth < 256) {
      const auto found = indexOf.find(up);
      // An ancestor that is not in the tree ends the walk, so depth counts only the ancestors that
      // were found.
      if (found == indexOf.end()) break;
      // One collapsed ancestor at any level hides the row; a collapsed root itself stays visible
      // at depth 0.
      shown = shown && tree.rows[found->second].expanded;
      up = tree.rows[found->second].parent;
      ++depth;
    }
    if (!shown) continue;
    visible.push_back(i);
    // The depths stay parallel to the returned row indices.
    if (depths != nullptr) depths->push_back(depth);
  }
  return visible;
}

// Lets the outline job read the whole outline, as the work timer would.
void FinishOutline(ScriptState& s) {
  viewer::Viewer& v = s.app->viewer;
  // Runs the scheduler until the predicate holds: either there is no outline job or it has gone
  // idle.
  s.app->scheduler.RunUntil([&] {
    runtime::CoThread* job = v.Session().OutlineJob().Get();
    return job == nullptr || job->IsIdle();
  });
}

// Runs `run` (a Find Next) and prints the match it shows, if any.
template <class Run>
void FindNextAfter(ScriptState& s, Run&& run) {
  // The selection before the run is kept so that an unchanged selection afterwards is not printed
  // again.
  viewer::DocumentInteraction* before = s.app->viewer.Interaction();
  runtime::TextRange was;
  const bool had = before != nullptr && before->selection.Has();
  if (had) was = before->selection.Range();
  run();
  // The search runs on its own thread, as the work timer would drive it,
  // to its next match or its end.
  viewer::ViewerSearch& search = s.app->viewer.Search();
  s.app->scheduler.RunUntil([&] { return search.Settled(); });
  viewer::DocumentInteraction* after = s.app->viewer.Interaction();
  // Prints nothing when no selection is left after the search.
  if (after == nullptr || !after->selection.Has()) return;
  const runtime::TextRange& now = after->selection.Range();
  // A new search shows its first match again only when it is the same
  // range; every match Find Next stops at is printed.
  const bool changed = !had || !runtime::TextPosition::Equals(was.start, now.start) ||
                       !runtime::TextPosition::Equals(was.end, now.end);
  if (changed) s.output.push_back("match " + SelectionText(s));
}

}  // namespace

// Down and up at the same point, with no move between them.
void PenTap(ScriptState& s, const ScriptArgs& a) {
  PenDown(s, a);
  PenUp(s, a);
}

void PenDown(ScriptState& s, const ScriptArgs& a) {
  // Coordinates are clamped by Coordinate, and the event targets the page view window.
  s.app->Handle(viewer::PenEvent(viewer::InputKind::kPenDown, Coordinate(a[0]), Coordinate(a[1]),
                                 s.app->viewer.Chrome().PageViewWindow()));
}

void PenMove(ScriptState& s, const ScriptArgs& a) {
  s.app->Handle(viewer::PenEvent(viewer::InputKind::kPenMove, Coordinate(a[0]), Coordinate(a[1]),
                                 s.app->viewer.Chrome().PageViewWindow()));
}

void PenUp(ScriptState& s, const ScriptArgs& a) {
  s.app->Handle(
      viewer::PenEvent(viewer::InputKind::kPenUp, Coordinate(a[0]), Coordinate(a[1]), s.app->viewer.Chrome().PageViewWindow()));
}

void SelectDrag(ScriptState& s, const ScriptArgs& a) {
  viewer::PageView* view = s.app->viewer.OwnPageView();
  if (view == nullptr) {
    s.output.push_back("no document");
    return;
  }
  // Saves the current pen tool, switches to text selection for the drag and restores the saved
  // tool afterwards, so later taps behave as before; four words are read.
  const uint32_t tool = view->Commands().State().penTool;
  view->Commands().SetPenTool(viewer::kGestureTextSelection);
  PenDown(s, {a[0], a[1]});
  PenMove(s, {a[2], a[3]});
  // The pen lifts at the point the move ended on.
  PenUp(s, {a[2], a[3]});
  view->Commands().SetPenTool(tool);
}

void PrintMargins(ScriptState& s) {
  const viewer::PageView* view = s.app->viewer.OwnPageView();
  if (view == nullptr) {
    s.output.push_back("no document");
    return;
  }
  // The margins array is indexed by the ScrollDirection values.
  const int32_t* m = view->Settings().leadMargins;
  const auto at = [&](viewer::ScrollDirection d) { return std::to_string(m[static_cast<int>(d)]); };
  s.output.push_back("margins left " + at(viewer::ScrollDirection::kLeft) + " right " +
                     at(viewer::ScrollDirection::kRight) + " up " + at(viewer::ScrollDirection::kUp) + " down " +
                     at(viewer::ScrollDirection::kDown));
}

// Every word but the last must be -c, -w or -b, with repeats allowed, and the last word is the
// search text: "-c -w foo" passes, "-x foo" fails, an empty list fails, and a lone "-c" passes
// with "-c" as the text.
bool FindArgumentsValid(const ScriptArgs& a) {
  if (a.empty()) return false;
  for (size_t i = 0; i + 1 < a.size(); ++i) {
    if (a[i] != "-c" && a[i] != "-w" && a[i] != "-b") return false;
  }
  return true;
}

void SetUpFind(ScriptState& s, const ScriptArgs& a) {
  viewer::SearchOptions options;
  // The last word is left out of the flag scan, so a search for "-b" is taken as text.
  for (size_t i = 0; i + 1 < a.size(); ++i) {
    options.matchCase = options.matchCase || a[i] == "-c";
    options.wholeWord = options.wholeWord || a[i] == "-w";
    options.backwards = options.backwards || a[i] == "-b";
  }
  // Only sets up the search; nothing runs until a Find Next.
  s.app->viewer.Search().SetSearch(Wide(a.back()).c_str(), options);
}

void RunFindDialog(ScriptState& s, const ScriptArgs& a) {
  FindAnswer answer;
  for (size_t i = 0; i + 1 < a.size(); ++i) {
    answer.matchCase = answer.matchCase || a[i] == "-c";
    answer.wholeWord = answer.wholeWord || a[i] == "-w";
    answer.backwards = answer.backwards || a[i] == "-b";
  }
  if (!a.empty()) answer.text = Wide(a.back());
  // Forces the host to offer the find dialog and queues one answer; with no words the dialog is
  // created without an answer.
  const bool offered = s.host->offerFindDialog;
  s.host->offerFindDialog = true;
  s.host->findAnswers.clear();
  if (!a.empty()) s.host->findAnswers.push_back(answer);
  // The dialog's own Find Next prints its match as `next` does.
  FindNextAfter(s, [&] { s.app->Handle(viewer::CommandEvent(viewer::kCmdFindText)); });
  // Drops any answer the dialog did not take and restores the earlier offer flag.
  s.host->findAnswers.clear();
  s.host->offerFindDialog = offered;
}

void FindNext(ScriptState& s) {
  FindNextAfter(s, [&] { s.app->Handle(viewer::CommandEvent(viewer::kCmdFindNext)); });
}

// Unlike FindNext, this does not drive the scheduler, so the search can be left part done for
// PrintBusy or RunSlices to observe.
void StartFindNext(ScriptState& s) { s.app->Handle(viewer::CommandEvent(viewer::kCmdFindNext)); }

void RunSlices(ScriptState& s, const ScriptArgs& a) {
  // The predicate returns false for its first `passes` calls and true after that; zero, a negative
  // count or a non-numeric word makes it true on the first call.
  const long passes = std::strtol(a[0].c_str(), nullptr, 10);
  long done = 0;
  s.app->scheduler.RunUntil([&] { return done++ >= passes; });
}

void PrintBusy(ScriptState& s) {
  const viewer::Viewer& v = s.app->viewer;
  const viewer::SearchThread* thread = v.Search().Thread();
  // The states are checked in order: no thread, an idle thread, a thread stopped at a match, and
  // otherwise running.
  const char* state = thread == nullptr ? "none" : thread->IsIdle() ? "ended" : thread->AtMatch() ? "at-match" : "running";
  s.output.push_back("busy keys " + std::to_string(v.Pump().BusySoftKeysShown() ? 1 : 0) + " count " + std::to_string(v.Pump().BusyCount()) +
                     " search " + state);
}

void PrintSelection(ScriptState& s) { s.output.push_back("selection " + SelectionText(s)); }

void GoToPageDialog(ScriptState& s, const ScriptArgs& a) {
  // Replaces any queued answers with this one and clears them after the command, so a later dialog
  // gets no answer.
  s.host->goToPageAnswers = {Wide(a[0])};
  s.app->Handle(viewer::CommandEvent(viewer::kCmdPageNumber));
  s.host->goToPageAnswers.clear();
}

void TypeInPageBox(ScriptState& s, const ScriptArgs& a) {
  runtime::HostEdit* box = s.app->viewer.Chrome().PageNumberEdit();
  // Works only when the page box is a recorded edit, whose text is written directly before the
  // typed-page event is sent with the box as its source.
  auto* edit = dynamic_cast<RecordedEdit*>(box);
  if (edit == nullptr) {
    s.output.push_back("no page box");
    return;
  }
  edit->text = Wide(a[0]);
  s.app->Handle({.kind = viewer::InputKind::kTypedPage, .source = box});
  // Printed after Handle, so this shows the box text as the viewer left it.
  s.output.push_back("pagebox " + LogText(edit->text.c_str()));
}

void ZoomDialog(ScriptState& s, const ScriptArgs& a) {
  // Saves the host's zoom answer; with a word the dialog is given 201 and the parsed value, and
  // without one it is given 202 and 0.
  const int32_t result = s.host->zoomResult;
  const int32_t value = s.host->zoomValue;
  s.host->zoomResult = a.empty() ? 202 : 201;
  s.host->zoomValue = a.empty() ? 0 : static_cast<int32_t>(std::strtol(a[0].c_str(), nullptr, 10));
  // The previous dialog pointer is kept so that the line prints only when Handle made a new
  // dialog.
  RecordedZoomDialog* last = s.host->lastZoomDialog;
  s.app->Handle(viewer::CommandEvent(viewer::kCmdZoomTo));
  const RecordedZoomDialog* dialog = s.host->lastZoomDialog;
  if (dialog != nullptr && dialog != last) {
    // A selected index past the presets prints "none".
    const std::string preset = dialog->selected < dialog->presets.size()
                                   ? std::to_string(dialog->presets[dialog->selected])
                                   : std::string("none");
    s.output.push_back("zoomdialog selected " + preset + " current " + std::to_string(dialog->current));
  }
  s.host->zoomResult = result;
  s.host->zoomValue = value;
}

void Bookmarks(ScriptState& s, const ScriptArgs& a) {
  viewer::Viewer& v = s.app->viewer;
  auto* tree = dynamic_cast<RecordedTree*>(v.Chrome().BookmarkTreeControl());
  if (tree == nullptr) {
    s.output.push_back("no bookmark tree");
    return;
  }
  // The outline job is finished first so that the tree holds every row.
  FinishOutline(s);
  std::vector<int> depths;
  const std::vector<size_t> visible = VisibleRows(*tree, &depths);
  if (a.empty()) {
    for (size_t i = 0; i < visible.size(); ++i) {
      const RecordedTree::Row& row = tree->rows[visible[i]];
      // Lines are indented two spaces per depth; rows with children are marked "+ " when expanded
      // and "- " when collapsed.
      std::string mark = row.item->HasTreeChildren() ? (row.expanded ? "+ " : "- ") : "";
      s.output.push_back("bookmark " + std::to_string(i) + " " + std::string(static_cast<size_t>(depths[i]) * 2, ' ') +
                         mark + LogText(row.item->TreeText()));
    }
    return;
  }
  // The number counts visible rows, as in the listing, not raw tree rows.
  const long chosen = std::strtol(a[0].c_str(), nullptr, 10);
  if (chosen < 0 || static_cast<size_t>(chosen) >= visible.size()) {
    s.output.push_back("no bookmark " + a[0]);
    return;
  }
  // The tree shows first; on a Pocket PC choosing the row follows it, a
  // Smartphone follows it with Select.
  if (!v.Chrome().BookmarksShown()) s.app->Handle(viewer::CommandEvent(viewer::kCmdBookmarks));
  // The tree's selection is set to the raw row index that the visible number maps to.
  tree->selected = static_cast<int32_t>(visible[static_cast<size_t>(chosen)]);
  // Only a Pocket PC's chrome has the button bar.
  if (v.Chrome().Control(viewer::ChromeControl::kButtonBar) != nullptr) {
    s.app->Handle(viewer::SimpleEvent(viewer::InputKind::kBookmarkSelected));
  } else {
    s.app->Handle(viewer::CommandEvent(viewer::kCmdSelect));
  }
}

void EchoMessages(ScriptState& s, size_t from) {
  // The recording host logs a box as "M<n>.SetText ...", "M<n>.SetStyle
  // S" and "M<n>.RunModal"; a box is printed when it runs.
  std::map<std::string, std::pair<std::string, uint32_t>> boxes;
  const std::vector<std::string>& log = s.host->log;
  for (size_t i = from; i < log.size(); ++i) {
    const std::string& line = log[i];
    // Skips lines that do not start with "M" followed by a digit.
    if (line.size() < 2 || line[0] != 'M' || std::strspn(line.c_str() + 1, "0123456789") == 0) continue;
    const size_t dot = line.find('.');
    if (dot == std::string::npos) continue;
    const std::string box = line.substr(0, dot);
    const std::string rest = line.substr(dot + 1);
    if (rest.rfind("SetText ", 0) == 0) {
      // Strips the 8-character "SetText " prefix; the text stays in LogText's quoted form.
      boxes[box].first = rest.substr(8);
    } else if (rest.rfind("SetStyle ", 0) == 0) {
      boxes[box].second = static_cast<uint32_t>(std::strtoul(rest.c_str() + 9, nullptr, 10));
    } else if (rest.rfind("RunModal", 0) == 0) {
      // A RunModal with no earlier SetText or SetStyle creates an empty entry, printing empty text
      // with style 0.
      const auto& [text, style] = boxes[box];
      s.output.push_back((style == viewer::kMessageQuestion ? "question " : "message ") + text);
    }
  }
}

}  // namespace viewersim
