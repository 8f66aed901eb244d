// The application entry: start-up failures, and the program itself run as
// users run it (headless), alone and as a second instance.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Clock.h"
#include "platform/Kernel.h"
#include "platform/Registry.h"
#include "platform/Resources.h"
#include "platform/WindowSystem.h"
#include "shell/AppState.h"
#include "shell/Application.h"
#include "viewer/ViewerApp.h"
#include "tests/platform/TempFolder.h"
#include "tests/platform/WindowTestSupport.h"
#include "tests/support/PngPicture.h"
#include "tests/support/SmallPdfFile.h"
#include "ApplicationRunFixture.h"

namespace shell {
namespace {

using testing::ApplicationRunTest;
using testing::ExitCode;

viewer::ViewerApp* NoViewer(runtime::HostServices*, uint32_t) { return nullptr; }

// A viewer without a host: its start cannot make a single control.
viewer::ViewerApp* ViewerWithoutHost(runtime::HostServices*, uint32_t options) {
  return new viewer::ViewerApp(nullptr, options);
}

class ApplicationStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("FOLVANE_RUNTIME_DIR", runtimeFolder_.path().c_str(), 1);
    platform::UseInMemoryRegistry();
    platform::ResetWindowSystem();
    platform::UseVirtualClock(true);
  }
  void TearDown() override {
    platform::ResetWindowSystem();
    platform::UseVirtualClock(false);
    ::unsetenv("FOLVANE_RUNTIME_DIR");
  }
  platform::testing::TempFolder runtimeFolder_;
};

TEST_F(ApplicationStartTest, AViewerThatCannotBeMadeEndsTheStartWithAnError) {
  ApplicationHooks hooks;
  hooks.createViewer = NoViewer;
  Application application(platform::GetModuleHandleW(nullptr));
  EXPECT_EQ(application.Run(u"", &hooks), kStartFailedExitCode);
  EXPECT_EQ(application.State().viewer, nullptr);
}

TEST_F(ApplicationStartTest, AViewerThatCannotStartIsDestroyedAndTheStartFails) {
  ApplicationHooks hooks;
  hooks.createViewer = ViewerWithoutHost;
  Application application(platform::GetModuleHandleW(nullptr));
  EXPECT_EQ(application.Run(u"", &hooks), kStartFailedExitCode);
  EXPECT_EQ(application.State().viewer, nullptr);
}

TEST_F(ApplicationStartTest, ASecondInstanceWhoseFirstHasNoWindowGivesUpAfterFiveRounds) {
  // Another opener holds the mutex, but no window of the class exists.
  const platform::HANDLE held = platform::CreateMutexW(nullptr, platform::FALSE, kMainWindowClass);
  ASSERT_NE(held, nullptr);
  const auto now = [] {
    int64_t count = 0, frequency = 1;
    platform::QueryPerformanceCounter(&count);
    platform::QueryPerformanceFrequency(&frequency);
    return static_cast<int64_t>(static_cast<__int128>(count) * 1000000 / frequency);
  };
  const int64_t before = now();
  bool found = true;
  EXPECT_EQ(ActivateRunningInstance(kMainWindowClass, u"title", u"x.pdf", &found), kActivateFailed);
  EXPECT_FALSE(found);
  // Five rounds of two looks, 500 ms apart.
  EXPECT_EQ(now() - before, int64_t{kActivateTries} * kActivateRetryMilliseconds * 1000);
  platform::CloseHandle(held);
}


TEST_F(ApplicationRunTest, HeadlessWithoutAScriptLeavesAScreenshotAndSaysWhere) {
  WriteOnePagePdf("one.pdf");
  FILE* pipe = popen(Command("--screenshot=" + Path("screen.png") + " " + Path("one.pdf")).c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[512] = {};
  const bool said = std::fgets(line, sizeof line, pipe) != nullptr;
  EXPECT_EQ(ExitCode(pclose(pipe)), 0);
  ASSERT_TRUE(said);
  EXPECT_NE(std::string(line).find(Path("screen.png")), std::string::npos) << line;
  EXPECT_TRUE(Exists("screen.png"));
}

// A second start hands its file to the first instance and ends. It does
// so before it starts any display: asked for the SDL2 screen on a display
// that cannot be reached, it still finds the first instance, hands the
// file over and ends with 0, saying nothing (started the display first,
// it would stop with "no display" and exit code 3, or spend a second on a
// display that is there).
TEST_F(ApplicationRunTest, ASecondStartHandsItsFileToTheFirstAndEnds) {
  WriteOnePagePdf("first.pdf");
  WriteOnePagePdf("second one.pdf");
  const struct {
    const char* name;
    std::string arguments;    // the second start's, before its file
    std::string environment;  // more settings for the second start
  } kCases[] = {
      {"headless", "", ""},
      {"the SDL2 screen on a display that cannot be reached", "--screen=sdl",
       "SDL_VIDEODRIVER=x11 DISPLAY=:7913 WAYLAND_DISPLAY= "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(Path("go"));
    std::filesystem::remove(Path("registry.txt"));
    // The first instance says when its window is up (the screenshot line),
    // then waits for the test's word before it exits through Exit.
    Write("first.txt", "wait-for " + Path("go") + "\ncommand 102\n");
    FILE* first = popen(Command("--screenshot=" + Path("first.png") + " --script=" + Path("first.txt") + " " +
                                Path("first.pdf"))
                            .c_str(),
                        "r");
    ASSERT_NE(first, nullptr);
    char line[512] = {};
    const bool up = std::fgets(line, sizeof line, first) != nullptr;

    int second = -1;
    std::string secondOutput;
    if (up) {
      secondOutput = Run(c.arguments + " --screenshot=" + Path("second.png") + " \"" + Path("second one.pdf") +
                             "\" 2>&1",
                         &second, c.environment);
    }
    Write("go", "");
    EXPECT_EQ(ExitCode(pclose(first)), 0);
    ASSERT_TRUE(up);
    // The second start made no window of its own: it never got to a
    // screenshot.
    EXPECT_EQ(second, 0) << secondOutput;
    EXPECT_EQ(secondOutput, "");
    EXPECT_FALSE(Exists("second.png"));
    // The first instance opened the handed-over file: it is now the most
    // recent one, the first file next.
    EXPECT_EQ(RecentFile(0), AsRegistryPath(Path("second one.pdf"))) << Read("registry.txt");
    EXPECT_EQ(RecentFile(1), AsRegistryPath(Path("first.pdf"))) << Read("registry.txt");
  }
}

TEST_F(ApplicationRunTest, AScriptedRunOpensTheDocumentZoomsAndExitsThroughExit) {
  WriteOnePagePdf("one.pdf");
  Write("script.txt", "zoom 2\nreport-zoom\nscreenshot " + Path("zoomed.png") + "\ncommand 102\n");
  int status = -1;
  std::string output;
  FILE* pipe = popen(Command("--device=pocketpc-qvga --script=" + Path("script.txt") + " " + Path("one.pdf")).c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  for (char buffer[512]; std::fgets(buffer, sizeof buffer, pipe) != nullptr;) output += buffer;
  status = ExitCode(pclose(pipe));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(output, "zoom 2\n");
  EXPECT_TRUE(Exists("zoomed.png"));
  // The document went into the recent files, first.
  EXPECT_EQ(RecentFile(0), AsRegistryPath(Path("one.pdf"))) << Read("registry.txt");
}

// File names the host allows but a device path cannot spell as they are:
// a quote (which the command line would take for the end of a quoted
// path), with and without a blank. The document opens: a zoom to report.
TEST_F(ApplicationRunTest, PathsWithQuotesOpenFromTheCommandLine) {
  const char* const kNames[] = {
      "say \"hi\".pdf",
#if !defined(FOLVANE_SANITIZE)
      // Each run costs seconds; the sanitizer build keeps one.
      "quote\"d.pdf",
#endif
  };
  for (const char* name : kNames) {
    SCOPED_TRACE(name);
    WriteOnePagePdf(name);
    Write("script.txt", "report-zoom\ncommand 102\n");
    int exitCode = -1;
    const std::string output = Run("--script=" + Path("script.txt") + " '" + Path(name) + "'", &exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(output.rfind("zoom ", 0), 0u) << output;
    EXPECT_NE(output, "zoom 0\n");
  }
}

// Names the device cannot spell as they are: a quote and a "\\" (which
// stand in the device's names as their stand-in characters), and bytes that
// are not UTF-8 (a valid Linux name from a card or an archive). Opened from
// the command line, the file opens; chosen from Recent Files at the next
// start, the very same file opens again, not a decoy whose name lacks the
// character (its page is another size, so its zoom differs).
TEST_F(ApplicationRunTest, RecentFilesOpenExactlyTheFileOpenedBefore) {
  const struct {
    const char* name;
    const char* decoy;
  } kNames[] = {
      {"q\"q.pdf", "qq.pdf"},
#if !defined(FOLVANE_SANITIZE)
      // Each name costs three runs; the sanitizer build keeps one.
      {"b\\s.pdf", "bs.pdf"},
      {"lat\xe9.pdf", "lat.pdf"},
      {"\xff\xfe cut \xc3.pdf", " cut .pdf"},
#endif
  };
  Write("by name.txt", "report-zoom\ncommand 102\n");
  Write("from recent files.txt", "soft1\nreport-zoom\ncommand 102\n");
  for (const auto& names : kNames) {
    SCOPED_TRACE(names.decoy);
    // Only the answers on standard output are compared: the address
    // sanitizer writes a warning of its own to standard error in some runs.
    std::filesystem::remove(Path("registry.txt"));
    WriteOnePagePdf(names.name, "0 0 200 200");
    WriteOnePagePdf(names.decoy, "0 0 100 400");
    int exitCode = -1;
    const std::string decoy = Run("'--script=" + Path("by name.txt") + "' '" + Path(names.decoy) + "'", &exitCode);
    std::filesystem::remove(Path("registry.txt"));
    const std::string byName = Run("'--script=" + Path("by name.txt") + "' '" + Path(names.name) + "'", &exitCode);
    EXPECT_EQ(exitCode, 0) << byName;
    EXPECT_EQ(byName.rfind("zoom ", 0), 0u) << byName;
    EXPECT_NE(byName, "zoom 0\n");
    EXPECT_NE(byName, decoy);
    const std::string fromRecentFiles = Run("'--script=" + Path("from recent files.txt") + "'", &exitCode);
    EXPECT_EQ(exitCode, 0) << fromRecentFiles;
    EXPECT_EQ(fromRecentFiles, byName) << "the decoy gives " << decoy;
  }
}

// A user's way to 200 %: the Tools soft key, Zoom, "To %" (third from the
// bottom of the Zoom list, whether "Quick Zoom" is there or not), the track
// bar one preset up, OK. The registry asks for 150 % at start, so the
// dialog opens on 150 and one step right is 200. A 60 x 40 page filled red
// stays smaller than the view at both zooms: its red area, measured in the
// two screenshots, grows by 200 / 150, and grey surrounds it. The soft-key
// bar is at the bottom with a label in each half. The registry file keeps
// the document as recent file "0" and the initial zoom exactly as it was
// given: the application reads its settings and writes only the recent
// files.
TEST_F(ApplicationRunTest, AScriptedRunZoomsThroughTheMenuAndTheZoomDialog) {
  WriteOnePagePdf("small.pdf", "0 0 60 40", "1 0 0 rg 0 0 60 40 re f");
  Write("registry.txt",
        "[HKEY_CURRENT_USER\\Software\\Vantrel\\VantrelFolvaneZo.25]\n"
        "\"InitialZoomType\"=dword:00000000\n"
        "\"InitialZoomLevel\"=dword:00000096\n");
  Write("script.txt", "report-zoom\nscreenshot " + Path("start.png") +
                          "\n"
                          "softkey 1\nkey DOWN\nkey RETURN\nkey UP\nkey UP\nkey UP\nkey RETURN\n"
                          "key RIGHT\nsoftkey 1\n"
                          "report-zoom\nscreenshot " +
                          Path("zoomed.png") + "\ncommand 102\n");
  std::string output;
  FILE* pipe =
      popen(Command("--device=pocketpc-qvga --script=" + Path("script.txt") + " " + Path("small.pdf")).c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  for (char buffer[512]; std::fgets(buffer, sizeof buffer, pipe) != nullptr;) output += buffer;
  EXPECT_EQ(ExitCode(pclose(pipe)), 0);
  EXPECT_EQ(output, "zoom 1.5\nzoom 2\n");

  struct Shot {
    int left = 0, top = 0, right = -1, bottom = -1;
  };
  const auto measure = [&](const std::string& name, Shot& shot) {
    SCOPED_TRACE(name);
    testsupport::Picture picture;
    ASSERT_TRUE(testsupport::ReadPng(Path(name), picture));
    const auto pixel = [&](int x, int y) {
      const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(picture.width) + static_cast<size_t>(x)) * 3;
      return std::array<int, 3>{picture.rgb[at], picture.rgb[at + 1], picture.rgb[at + 2]};
    };
    const auto near = [](const std::array<int, 3>& p, int r, int g, int b) {
      return std::abs(p[0] - r) <= 4 && std::abs(p[1] - g) <= 4 && std::abs(p[2] - b) <= 4;
    };
    shot = Shot{picture.width, picture.height, -1, -1};
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) {
        if (!near(pixel(x, y), 255, 0, 0)) continue;
        shot.left = std::min(shot.left, x);
        shot.right = std::max(shot.right, x + 1);
        shot.top = std::min(shot.top, y);
        shot.bottom = std::max(shot.bottom, y + 1);
      }
    }
    ASSERT_LT(shot.left, shot.right) << "no page on the screen";
    EXPECT_NEAR(static_cast<double>(shot.right - shot.left) / (shot.bottom - shot.top), 1.5, 0.1);
    // The page view's grey (127, 127, 127; 123, 125, 123 on a 16-bit
    // screen) on every side of the page, beyond its frame and shadow.
    const int middleX = (shot.left + shot.right) / 2;
    const int middleY = (shot.top + shot.bottom) / 2;
    const std::array<std::array<int, 2>, 4> around = {{{shot.left - 8, middleY},
                                                       {shot.right + 7, middleY},
                                                       {middleX, shot.top - 8},
                                                       {middleX, shot.bottom + 7}}};
    for (const auto& [x, y] : around) {
      ASSERT_TRUE(x >= 0 && x < picture.width && y >= 0 && y < picture.height) << x << "," << y;
      const std::array<int, 3> p = pixel(x, y);
      EXPECT_TRUE(near(p, 127, 127, 127)) << x << "," << y << ": " << p[0] << " " << p[1] << " " << p[2];
    }
    // The soft-key bar (32, 48, 80; 33, 48, 82 on a 16-bit screen) along
    // the bottom, with white label pixels in its left and right halves.
    int barTop = picture.height;
    while (barTop > 0 && near(pixel(1, barTop - 1), 33, 48, 82)) --barTop;
    EXPECT_GE(picture.height - barTop, 12) << "no soft-key bar";
    EXPECT_GE(barTop, shot.bottom);
    int labels[2] = {0, 0};
    for (int y = barTop; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) {
        const std::array<int, 3> p = pixel(x, y);
        if (p[0] >= 240 && p[1] >= 240 && p[2] >= 240) ++labels[x < picture.width / 2 ? 0 : 1];
      }
    }
    EXPECT_GT(labels[0], 0) << "no left soft key";
    EXPECT_GT(labels[1], 0) << "no right soft key";
  };
  Shot start, zoomed;
  measure("start.png", start);
  measure("zoomed.png", zoomed);
  // 200 / 150, within the rounding of either page's placement.
  EXPECT_NEAR(zoomed.right - zoomed.left, (start.right - start.left) * 4.0 / 3.0, 2.0);
  EXPECT_NEAR(zoomed.bottom - zoomed.top, (start.bottom - start.top) * 4.0 / 3.0, 2.0);

  EXPECT_EQ(RecentFile(0), AsRegistryPath(Path("small.pdf"))) << Read("registry.txt");
  EXPECT_EQ(SettingValue("InitialZoomType"), "dword:00000000") << Read("registry.txt");
  EXPECT_EQ(SettingValue("InitialZoomLevel"), "dword:00000096") << Read("registry.txt");
}

// A script that names a key, soft key or character that does not exist is
// refused, with its line, before the application starts.
TEST_F(ApplicationRunTest, AScriptWithAnUnknownKeyIsRefusedWithItsLine) {
  WriteOnePagePdf("one.pdf");
  const struct {
    const char* line;
  } kBadLines[] = {{"key NOPE"}, {"key 256"}, {"key 0"}, {"softkey 0"}, {"softkey 3"}, {"char ab"}, {"type"}};
  for (const auto& bad : kBadLines) {
    SCOPED_TRACE(bad.line);
    Write("bad.txt", "report-zoom\n" + std::string(bad.line) + "\ncommand 102\n");
    std::string output;
    FILE* pipe = popen((Command("--script=" + Path("bad.txt") + " " + Path("one.pdf")) + " 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    for (char buffer[512]; std::fgets(buffer, sizeof buffer, pipe) != nullptr;) output += buffer;
    EXPECT_EQ(ExitCode(pclose(pipe)), 2);
    EXPECT_NE(output.find("line 2: " + std::string(bad.line)), std::string::npos) << output;
    EXPECT_EQ(output.find("zoom"), std::string::npos) << output;
  }
}

// The page view paints the rendered page: a 400 x 100 page with a red
// rectangle over its middle half (x 100..300, y 25..75) shown fitting the
// width. The page's white area is found in the screenshot; the rectangle
// must fill the middle half of it both ways (within 2 pixels, the rounding
// of the page's placement), and the window shows its grey background above
// and below the page, on a VGA and a QVGA screen.
TEST_F(ApplicationRunTest, TheScreenShowsTheRenderedPageOnTheGreyBackground) {
  WriteOnePagePdf("red.pdf", "0 0 400 100", "1 0 0 rg 100 25 200 50 re f");
  const struct {
    const char* device;
    const char* shot;
  } kScreens[] = {
    {"", "default.png"},
#if !defined(FOLVANE_SANITIZE)
    // Each start costs about two seconds; the sanitizer build keeps one.
    {"--device=pocketpc-qvga ", "qvga.png"},
#endif
  };
  for (const auto& screen : kScreens) {
    SCOPED_TRACE(screen.shot);
    FILE* pipe = popen(Command(std::string(screen.device) + "--screenshot=" + Path(screen.shot) + " " + Path("red.pdf"))
                           .c_str(),
                       "r");
    ASSERT_NE(pipe, nullptr);
    for (char buffer[512]; std::fgets(buffer, sizeof buffer, pipe) != nullptr;) {
    }
    EXPECT_EQ(ExitCode(pclose(pipe)), 0);
    testsupport::Picture picture;
    ASSERT_TRUE(testsupport::ReadPng(Path(screen.shot), picture));
    const auto pixel = [&](int x, int y) {
      const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(picture.width) + static_cast<size_t>(x)) * 3;
      return std::array<int, 3>{picture.rgb[at], picture.rgb[at + 1], picture.rgb[at + 2]};
    };
    const auto near = [](const std::array<int, 3>& p, int r, int g, int b, int slack) {
      return std::abs(p[0] - r) <= slack && std::abs(p[1] - g) <= slack && std::abs(p[2] - b) <= slack;
    };
    const auto red = [&](int x, int y) { return near(pixel(x, y), 255, 0, 0, 2); };
    const auto white = [&](int x, int y) { return near(pixel(x, y), 255, 255, 255, 2); };
    // White, red and the smoothed edge between them: what the page shows.
    const auto onPage = [&](int x, int y) { return pixel(x, y)[0] >= 253; };
    // The red pixels' bounds.
    int left = picture.width, top = picture.height, right = -1, bottom = -1;
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) {
        if (!red(x, y)) continue;
        left = std::min(left, x);
        right = std::max(right, x + 1);
        top = std::min(top, y);
        bottom = std::max(bottom, y + 1);
      }
    }
    ASSERT_LT(left, right) << "no red pixel on the screen";
    // The page's white area, walking out from the rectangle's middle.
    const int middleX = (left + right) / 2;
    const int middleY = (top + bottom) / 2;
    int pageLeft = left, pageRight = right, pageTop = top, pageBottom = bottom;
    while (pageLeft > 0 && onPage(pageLeft - 1, middleY)) --pageLeft;
    while (pageRight < picture.width && onPage(pageRight, middleY)) ++pageRight;
    while (pageTop > 0 && onPage(middleX, pageTop - 1)) --pageTop;
    while (pageBottom < picture.height && onPage(middleX, pageBottom)) ++pageBottom;
    const double width = pageRight - pageLeft;
    const double height = pageBottom - pageTop;
    EXPECT_NEAR(width / height, 4.0, 0.1);
    EXPECT_NEAR(left, pageLeft + width / 4, 2);
    EXPECT_NEAR(right, pageLeft + width * 3 / 4, 2);
    EXPECT_NEAR(top, pageTop + height / 4, 2);
    EXPECT_NEAR(bottom, pageTop + height * 3 / 4, 2);
    // Solid red inside, white away from the rectangle's edges.
    int stray = 0;
    for (int y = pageTop; y < pageBottom; ++y) {
      for (int x = pageLeft; x < pageRight; ++x) {
        const bool inside = x >= left + 1 && x < right - 1 && y >= top + 1 && y < bottom - 1;
        const bool outside = x < left - 2 || x >= right + 2 || y < top - 2 || y >= bottom + 2;
        if ((inside && !red(x, y)) || (outside && !white(x, y))) ++stray;
      }
    }
    EXPECT_EQ(stray, 0);
    // The page view's grey (127, 127, 127, which a 16-bit screen holds as
    // 123, 125, 123) a little above and below the page.
    const int gap = static_cast<int>(height / 4);
    ASSERT_GE(pageTop - gap, 0);
    ASSERT_LT(pageBottom + gap, picture.height);
    for (const int y : {pageTop - gap, pageBottom + gap}) {
      for (const int x : {pageLeft + 4, middleX, pageRight - 4}) {
        const std::array<int, 3> p = pixel(x, y);
        EXPECT_TRUE(near(p, 127, 127, 127, 4)) << x << "," << y << ": " << p[0] << " " << p[1] << " " << p[2];
      }
    }
  }
}

TEST_F(ApplicationRunTest, AnEncryptedFileTakesScriptedPasswordsOrEndsTheUnscriptedRunWithAMessage) {
  WriteOnePagePdf("plain.pdf", "0 0 200 200", "1 0 0 rg 50 50 100 100 re f");
  if (!EncryptWithQpdf("plain.pdf", "locked.pdf")) GTEST_SKIP() << "qpdf is missing";
  // Scripted: the steps answer the password dialog, a wrong password first;
  // the document then opens on its page.
  Write("passwords.txt", "type nope\nkey RETURN\ntype usr\nkey RETURN\nscreenshot " + Path("open.png") +
                             "\ncommand 102\n");
  FILE* scripted = popen(Command("--script=" + Path("passwords.txt") + " " + Path("locked.pdf") + " 2>&1").c_str(), "r");
  ASSERT_NE(scripted, nullptr);
  std::string output;
  for (char buffer[512]; std::fgets(buffer, sizeof buffer, scripted) != nullptr;) output += buffer;
  EXPECT_EQ(ExitCode(pclose(scripted)), 0) << output;
  EXPECT_EQ(RecentFile(0), AsRegistryPath(Path("locked.pdf"))) << Read("registry.txt");
  testsupport::Picture picture;
  ASSERT_TRUE(testsupport::ReadPng(Path("open.png"), picture)) << output;
  int red = 0;
  for (size_t at = 0; at + 2 < picture.rgb.size(); at += 3) {
    red += picture.rgb[at] >= 250 && picture.rgb[at + 1] <= 5 && picture.rgb[at + 2] <= 5 ? 1 : 0;
  }
  EXPECT_GT(red, 1000) << "the page's red square is not on the screen";

  // Unscripted: nobody can answer the dialog, so the run leaves its picture
  // and says why it stops instead of waiting for ever.
  FILE* unscripted = popen(Command("--screenshot=" + Path("asked.png") + " " + Path("locked.pdf") + " 2>&1").c_str(), "r");
  ASSERT_NE(unscripted, nullptr);
  output.clear();
  for (char buffer[512]; std::fgets(buffer, sizeof buffer, unscripted) != nullptr;) output += buffer;
  EXPECT_NE(ExitCode(pclose(unscripted)), 0) << output;
  EXPECT_NE(output.find("a dialog waits for input"), std::string::npos) << output;
  EXPECT_TRUE(Exists("asked.png"));
}

// Headless without a script, the run ends at the first dialog that waits
// for an answer, whichever it is, and says so with exit code 4: a caller
// that uses the program to check a file must not read a failed open as
// success. A file that opens ends the run with 0 and no such line.
TEST_F(ApplicationRunTest, HeadlessWithoutAScriptAnyWaitingDialogEndsTheRunWithFour) {
  WriteOnePagePdf("one.pdf");
  Write("not a pdf.pdf", "plain text, no PDF header anywhere\n");
  const struct {
    const char* name;
    std::string file;
    bool waits;
  } kCases[] = {
      {"a file that is no PDF: the error box", "'" + Path("not a pdf.pdf") + "'", true},
      {"a missing file: the error box", Path("missing.pdf"), true},
      {"no file: the choice of a document", "", true},
      {"a file that opens", Path("one.pdf"), false},
  };
  const char* const kProfiles[] = {
      "pocketpc-vga",
#if !defined(FOLVANE_SANITIZE)
      // Each run costs seconds; the sanitizer build keeps one profile.
      "pocketpc-qvga", "pocketpc-square", "smartphone", "smartphone-qvga",
#endif
  };
  for (const char* profile : kProfiles) {
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(profile) + ": " + c.name);
      std::filesystem::remove(Path("registry.txt"));
      std::filesystem::remove(Path("screen.png"));
      int exitCode = -1;
      const std::string output = Run("--device=" + std::string(profile) + " --screenshot=" + Path("screen.png") +
                                         " " + c.file + " 2>&1",
                                     &exitCode);
      EXPECT_TRUE(Exists("screen.png")) << output;
      EXPECT_EQ(exitCode, c.waits ? 4 : 0) << output;
      EXPECT_EQ(output.find("a dialog waits for input") != std::string::npos, c.waits) << output;
    }
  }
}

}  // namespace
}  // namespace shell
