/*
 * Parses a script of ';'-separated commands into steps and runs them against the viewer app held
 * in a ScriptState. Parse splits each command into words, takes off an optional trailing "xN"
 * repeat count, and finds the name in the kCommands table. It then checks the argument count and
 * any validator, so a bad command anywhere rejects the whole script before anything runs.
 * RunScript calls each step's handler the requested number of times and echoes the host messages
 * each call logged. Handlers either send synthetic events (commands, scrolls, keys, resize) to the
 * app or print its state into the output lines.
 */
#include "tools/viewer-sim/ScriptRunner.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "tools/viewer-sim/InteractionCommands.h"
#include "tools/viewer-sim/LinkCommands.h"
#include "viewer/MenuTree.h"
#include "viewer/PageView.h"
#include "viewer/RenderRegion.h"

namespace viewersim {

namespace {

using Args = std::vector<std::string>;

// One row of the command table. For example, "find" has arguments 1 and most 4, so it accepts 1 to
// 4 words, while "zoomdialog" has 0 and 1, so it takes none or one.
struct ScriptCommand {
  const char* name;
  // Arguments the command takes: `arguments`, or up to `most` when that
  // is larger.
  size_t arguments;
  // Receives only the words after the command name, already counted and validated by Parse.
  void (*run)(ScriptState& state, const Args& args);
  size_t most = 0;
  // Further checks of the arguments (null: none).
  bool (*valid)(const Args& args) = nullptr;
};

viewer::Viewer& ViewerOf(ScriptState& s) { return s.app->viewer; }

void Command(ScriptState& s, uint32_t id) { s.app->Handle(viewer::CommandEvent(id)); }

// The direction travels as the event id, and the page-view window is the event source, so the
// scroll targets the page view rather than the main container.
void Scroll(ScriptState& s, viewer::ScrollDirection direction, bool byPage) {
  s.app->Handle({.kind = byPage ? viewer::InputKind::kScrollPage : viewer::InputKind::kScrollLine,
                 .id = static_cast<uint32_t>(direction),
                 .source = ViewerOf(s).Chrome().PageViewWindow()});
}

void Idle(ScriptState& s) {
  const viewer::Viewer& v = ViewerOf(s);
  // The threads run until every page is drawn; a pass that leaves work
  // undone with nothing runnable ends the wait too.
  for (int pass = 0; pass < 10000 && v.HasPendingRequests(); ++pass) {
    s.app->scheduler.RunUntil([&] { return !v.HasPendingRequests(); });
    s.app->scheduler.RunPendingTasks();
  }
  // Done only when a page view exists, so idling with no document just runs the scheduler.
  if (viewer::PageView* view = v.OwnPageView()) view->Commands().FlushInvalidRect();
}

void Dump(ScriptState& s, const std::string& path) {
  runtime::HostWindow* window = ViewerOf(s).Chrome().PageViewWindow();
  // Painting first makes the window's canvas current before its pixels are written; a failed write
  // becomes an output line and does not stop the script.
  s.app->Handle({.kind = viewer::InputKind::kPaint, .source = window});
  if (!RecordingHost::WriteCanvasPng(window, path)) s.output.push_back("dump failed: " + path);
}

std::string Hex(uint32_t v) {
  // Sixteen bytes hold "0x", eight hex digits and the terminator, enough for any uint32_t; 65536
  // prints as "0x10000".
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", v);
  return text;
}

void Print(ScriptState& s) {
  // Without a page view only "no document" is printed.
  if (ViewerOf(s).OwnPageView() == nullptr) {
    s.output.push_back("no document");
    return;
  }
  viewer::PageView& view = *ViewerOf(s).OwnPageView();
  const viewer::PageViewSettings& settings = view.Settings();
  s.output.push_back("page " + std::to_string(view.CurrentPage()) + " zoom " +
                     Hex(static_cast<uint32_t>(view.EffectiveZoom())) + " rotation " +
                     std::to_string(settings.rotation) + " mode " + std::to_string(settings.zoom.mode) +
                     " size " + std::to_string(settings.largestWidth >> 16) + "x" +
                     std::to_string(settings.largestHeight >> 16) + " scale " + std::to_string(settings.scaleX));
}

void Requests(ScriptState& s) {
  // Prints nothing when there is no render region; otherwise it prints one line per queued
  // request, in queue order.
  if (ViewerOf(s).Region() == nullptr) return;
  const viewer::RenderRegion& region = *ViewerOf(s).Region();
  for (uint32_t i = 0; i < region.Queue().Size(); ++i) {
    const viewer::RenderRequest* r = region.Queue()[i];
    std::string line = "request page " + std::to_string(r->page) + " state " + std::to_string(r->state);
    if (r->bitmap != nullptr) {
      const runtime::IntRect b = r->BitmapRect();
      line += " bitmap " + std::to_string(b.x0) + " " + std::to_string(b.y0) + " " + std::to_string(b.x1) + " " +
              std::to_string(b.y1);
    }
    s.output.push_back(line);
  }
}

// Parse scans every row and keeps the last one whose name matches, so a repeated name would hide
// the earlier row.
const ScriptCommand kCommands[] = {
    {"zoom", 1,
     [](ScriptState& s, const Args& a) {
       // strtod gives 0.0 for text that is not a number and ignores trailing characters, so "zoom
       // abc" asks for zoom 0 and "zoom 1.5x" for 1.5.
       const runtime::Fixed factor = runtime::FixedFromFloatRounded(std::strtod(a[0].c_str(), nullptr));
       ViewerOf(s).SetExplicitZoom(factor);
     }},
    {"zoomin", 0, [](ScriptState& s, const Args&) { Command(s, viewer::kCmdZoomIn); }},
    {"zoomout", 0, [](ScriptState& s, const Args&) { Command(s, viewer::kCmdZoomOut); }},
    {"fitwidth", 0, [](ScriptState& s, const Args&) { Command(s, viewer::kCmdFitWidth); }},
    {"fitpage", 0, [](ScriptState& s, const Args&) { Command(s, viewer::kCmdFitScreen); }},
    {"rotr", 0, [](ScriptState& s, const Args&) { Command(s, viewer::kCmdRotateRight); }},
    {"rotl", 0, [](ScriptState& s, const Args&) { Command(s, viewer::kCmdRotateLeft); }},
    {"nextpage", 0, [](ScriptState& s, const Args&) { Command(s, viewer::kCmdNextPage); }},
    {"prevpage", 0, [](ScriptState& s, const Args&) { Command(s, viewer::kCmdPreviousPage); }},
    {"first", 0, [](ScriptState& s, const Args&) { Command(s, viewer::kCmdFirstPage); }},
    {"last", 0, [](ScriptState& s, const Args&) { Command(s, viewer::kCmdLastPage); }},
    {"lineup", 0, [](ScriptState& s, const Args&) { Scroll(s, viewer::ScrollDirection::kUp, false); }},
    {"linedown", 0, [](ScriptState& s, const Args&) { Scroll(s, viewer::ScrollDirection::kDown, false); }},
    {"lineleft", 0, [](ScriptState& s, const Args&) { Scroll(s, viewer::ScrollDirection::kLeft, false); }},
    {"lineright", 0, [](ScriptState& s, const Args&) { Scroll(s, viewer::ScrollDirection::kRight, false); }},
    {"pageup", 0, [](ScriptState& s, const Args&) { Scroll(s, viewer::ScrollDirection::kUp, true); }},
    {"pagedown", 0, [](ScriptState& s, const Args&) { Scroll(s, viewer::ScrollDirection::kDown, true); }},
    {"idle", 0, [](ScriptState& s, const Args&) { Idle(s); }},
    // The shown pages drawn anew, as a fresh start would draw this view.
    {"redraw", 0, [](ScriptState& s, const Args&) { ViewerOf(s).DrawShownPagesAgain(); }},
    {"dump", 1, [](ScriptState& s, const Args& a) { Dump(s, a[0]); }},
    {"print", 0, [](ScriptState& s, const Args&) { Print(s); }},
    {"requests", 0, [](ScriptState& s, const Args&) { Requests(s); }},
    {"memory", 0,
     [](ScriptState& s, const Args&) {
       const runtime::MemoryContext& memory = s.app->context.memory;
       s.output.push_back("memory in use " + std::to_string(memory.bytesInUse) + " peak " +
                          std::to_string(memory.peakBytes) + " bitmaps " + std::to_string(s.host->liveBitmaps) +
                          " pixels " + std::to_string(s.host->LiveBitmapPixels()));
     }},
    {"records", 0,
     [](ScriptState& s, const Args&) {
       s.output.push_back("records layout " + std::to_string(s.app->layoutRecords.Count()) + " render " +
                          std::to_string(s.app->renderRecords.Count()));
     }},
    {"key", 1,
     [](ScriptState& s, const Args& a) {
       // Only the first character of the argument is sent, so "key ab" sends 'a'; the unsigned
       // char cast keeps bytes above 127 from turning negative.
       const uint32_t key = KeyCodeOf(static_cast<unsigned char>(a[0][0]));
       const uint32_t handled = s.app->Handle(viewer::KeyEvent(key, nullptr)).value;
       s.output.push_back("key " + a[0] + " -> " + std::to_string(handled));
     }},
    {"command", 1,
     [](ScriptState& s, const Args& a) {
       // Base 0 accepts decimal, "0x" hex and leading-zero octal, so "32769" and "0x8001" name the
       // same command.
       Command(s, static_cast<uint32_t>(std::strtoul(a[0].c_str(), nullptr, 0)));
     }},
    {"tap", 2, PenTap},
    {"pendown", 2, PenDown},
    {"penmove", 2, PenMove},
    {"penup", 2, PenUp},
    {"selectdrag", 4, SelectDrag},
    {"margins", 0, [](ScriptState& s, const Args&) { PrintMargins(s); }},
    {"find", 1, SetUpFind, 4, FindArgumentsValid},
    {"finddialog", 0, RunFindDialog, 4,
     [](const Args& a) { return a.empty() || FindArgumentsValid(a); }},
    {"next", 0, [](ScriptState& s, const Args&) { FindNext(s); }},
    {"search", 0, [](ScriptState& s, const Args&) { StartFindNext(s); }},
    {"slice", 1, RunSlices, 0,
     [](const Args& a) { return !a[0].empty() && std::strspn(a[0].c_str(), "0123456789") == a[0].size(); }},
    {"busy", 0, [](ScriptState& s, const Args&) { PrintBusy(s); }},
    {"selection", 0, [](ScriptState& s, const Args&) { PrintSelection(s); }},
    {"tab", 0, [](ScriptState& s, const Args&) { NextLinkKey(s); }},
    {"enter", 0, [](ScriptState& s, const Args&) { ActionKey(s); }},
    {"showlinks", 1, ShowLinks, 0, ShowLinksArgumentsValid},
    {"focus", 0, [](ScriptState& s, const Args&) { PrintFocus(s); }},
    {"goto", 1, GoToPageDialog},
    {"pagebox", 1, TypeInPageBox},
    {"zoomdialog", 0, ZoomDialog, 1},
    {"bookmark", 0, Bookmarks, 1},
    // The main window resized to W x H, as the host reports it.
    {"resize", 2,
     [](ScriptState& s, const Args& a) {
       // atoi yields 0 for non-numeric text, so a bad size becomes a zero width or height.
       s.app->Handle({.kind = viewer::InputKind::kSize,
                      .x = std::atoi(a[0].c_str()),
                      .y = std::atoi(a[1].c_str()),
                      .source = ViewerOf(s).Chrome().MainContainer()});
     }},
    // Layout mode N (0-7), also those no menu command reaches.
    {"layout", 1, [](ScriptState& s, const Args& a) { ViewerOf(s).SetLayoutMode(std::atoi(a[0].c_str())); }},
};

// A parsed command with its arguments (the name removed) and how many times it runs.
struct Step {
  const ScriptCommand* command;
  Args args;
  uint32_t times;
};

bool Parse(const std::string& script, std::vector<Step>* steps, std::string* error) {
  std::stringstream all(script);
  std::string text;
  // A trailing ';' or ";;" produces a segment with no words, which is skipped below.
  while (std::getline(all, text, ';')) {
    std::stringstream words(text);
    Args parts;
    for (std::string word; words >> word;) parts.push_back(word);
    if (parts.empty()) continue;
    uint32_t times = 1;
    const std::string& last = parts.back();
    // The count is taken only when another word precedes it and 'x' is followed by digits alone:
    // "rotr x4" runs rotr four times, a lone "x4" stays a command name, and "x0" means the step
    // never runs. A final argument of that shape is always read as a count.
    if (parts.size() > 1 && last.size() > 1 && last[0] == 'x' && std::strspn(last.c_str() + 1, "0123456789") == last.size() - 1) {
      times = static_cast<uint32_t>(std::strtoul(last.c_str() + 1, nullptr, 10));
      parts.pop_back();
    }
    const ScriptCommand* found = nullptr;
    for (const ScriptCommand& c : kCommands) {
      if (parts[0] == c.name) found = &c;
    }
    if (found == nullptr) {
      *error = "unknown script command: " + parts[0];
      return false;
    }
    // For example, "zoomdialog 50" gives 1 against a minimum of 0 and a most of max(0, 1) = 1, so
    // it passes.
    const size_t given = parts.size() - 1;
    const size_t most = std::max(found->arguments, found->most);
    // The validator sees the arguments without the name; finddialog's validator also accepts an
    // empty list.
    if (given < found->arguments || given > most ||
        (found->valid != nullptr && !found->valid(Args(parts.begin() + 1, parts.end())))) {
      *error = "wrong arguments for: " + parts[0];
      return false;
    }
    steps->push_back({found, Args(parts.begin() + 1, parts.end()), times});
  }
  return true;
}

}  // namespace

// All steps are parsed first, so an error in the last command means no command has run.
bool RunScript(ScriptState& state, const std::string& script, std::string* error) {
  std::vector<Step> steps;
  if (!Parse(script, &steps, error)) return false;
  for (const Step& step : steps) {
    for (uint32_t i = 0; i < step.times; ++i) {
      // The message boxes a command brought up are printed after it.
      const size_t logged = state.host != nullptr ? state.host->log.size() : 0;
      step.command->run(state, step.args);
      if (state.host != nullptr) EchoMessages(state, logged);
    }
  }
  return true;
}

}  // namespace viewersim
