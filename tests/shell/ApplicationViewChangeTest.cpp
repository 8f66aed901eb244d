// The program's window after view changes: once a scripted step has been
// carried out and the application is idle, the page area of the headless
// screenshot must be exactly what viewer-sim paints for the same view at
// the page area's size. A window that repaints only where pages are drawn
// keeps the old layout's frames, borders and background (after a zoom
// out), or the old page (after a scroll).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/TempFolder.h"
#include "tests/support/PngPicture.h"
#include "tests/support/SmallPdfFile.h"

namespace shell {
namespace {

int ChildExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// Eight Letter pages, each with a coloured block whose place and colour
// change from page to page and a grid of thin bars, so that a page shown
// at a wrong place, zoom or turn differs in many pixels.
std::string EightPages() {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  constexpr int kPages = 8;
  for (int i = 0; i < kPages; ++i) {
    const int page = 3 + 2 * i;
    kids += std::to_string(page) + " 0 R ";
    std::ostringstream content;
    content << (i % 3 == 0 ? 1 : 0) << " " << (i % 3 == 1 ? 1 : 0) << " " << (i % 3 == 2 ? 1 : 0) << " rg "
            << 60 + 40 * i << " " << 500 - 40 * i << " 200 150 re f 0 g";
    for (int bar = 0; bar < 12; ++bar) content << " 40 " << 40 + 60 * bar << " " << 100 + 30 * bar << " 4 re f";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(page + 1) +
                      " 0 R >>");
    objects.push_back(testsupport::StreamBody("", content.str()));
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>";
  return testsupport::SmallPdfFile(objects);
}

struct ViewStep {
  const char* what;
  const char* program;  // the script line(s) of the application
  const char* sim;      // the same change as a viewer-sim command
};

class ApplicationViewChangeTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return folder_.path() + "/" + name; }

  // Runs the application over the document with the steps; each step's
  // screenshot is "appN.png". Fills the page area's screen rectangle.
  void RunProgram(const std::string& start, const std::vector<ViewStep>& steps, int area[4]) {
    std::string script = start + "report-window 240 300\nscreenshot " + Path("app0.png") + "\n";
    for (size_t i = 0; i < steps.size(); ++i) {
      script += std::string(steps[i].program) + "\nscreenshot " + Path("app" + std::to_string(i + 1) + ".png") + "\n";
    }
    script += "command 102\n";
    std::ofstream(Path("script.txt")) << script;
    const std::string command = "FOLVANE_RUNTIME_DIR=" + Path("run") + " FOLVANE_REGISTRY_FILE=" + Path("registry.txt") +
                                " timeout 300 " + std::string(FOLVANE_BINARY_DIR) +
                                "/shell/VantrelFolvaneZo --screen=headless --script=" + Path("script.txt") + " " +
                                Path("doc.pdf");
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    for (char buffer[512]; std::fgets(buffer, sizeof buffer, pipe) != nullptr;) output += buffer;
    ASSERT_EQ(ChildExitCode(pclose(pipe)), 0) << output;
    ASSERT_EQ(std::sscanf(output.c_str(), "window %d %d %d %d", &area[0], &area[1], &area[2], &area[3]), 4) << output;
  }

  // viewer-sim over the same document at the page area's size (without
  // toolbar or bars, its page view is the whole area): a dump after
  // opening and after each step, "simN.png".
  void RunSim(const std::vector<ViewStep>& steps, int width, int height) {
    std::string script = "idle; dump " + Path("sim0.png");
    for (size_t i = 0; i < steps.size(); ++i) {
      script += std::string("; ") + steps[i].sim + "; idle; dump " + Path("sim" + std::to_string(i + 1) + ".png");
    }
    const std::string command = std::string(FOLVANE_BINARY_DIR) + "/tools/viewer-sim " + Path("doc.pdf") +
                                " --options 0 --dpi " + std::to_string(dpi_) + " --size " + std::to_string(width) +
                                "x" + std::to_string(height) + " --script '" + script + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    for (char buffer[4096]; std::fgets(buffer, sizeof buffer, pipe) != nullptr;) output += buffer;
    ASSERT_EQ(ChildExitCode(pclose(pipe)), 0) << output;
    EXPECT_EQ(output.find("dump failed"), std::string::npos) << output;
  }

  // Pixels of the page area that differ from viewer-sim's picture.
  void ExpectSame(const std::vector<ViewStep>& steps, const int area[4]) {
    for (size_t i = 0; i <= steps.size(); ++i) {
      SCOPED_TRACE(i == 0 ? "as opened" : steps[i - 1].what);
      testsupport::Picture screen, sim;
      ASSERT_TRUE(testsupport::ReadPng(Path("app" + std::to_string(i) + ".png"), screen));
      ASSERT_TRUE(testsupport::ReadPng(Path("sim" + std::to_string(i) + ".png"), sim));
      ASSERT_EQ(sim.width, area[2] - area[0]);
      ASSERT_EQ(sim.height, area[3] - area[1]);
      ASSERT_LE(area[2], screen.width);
      ASSERT_LE(area[3], screen.height);
      int differing = 0, firstX = -1, firstY = -1;
      for (int y = 0; y < sim.height; ++y) {
        for (int x = 0; x < sim.width; ++x) {
          const size_t s = (static_cast<size_t>(y) * sim.width + x) * 3;
          const size_t w = (static_cast<size_t>(y + area[1]) * screen.width + x + area[0]) * 3;
          if (sim.rgb[s] == screen.rgb[w] && sim.rgb[s + 1] == screen.rgb[w + 1] && sim.rgb[s + 2] == screen.rgb[w + 2]) {
            continue;
          }
          if (differing++ == 0) {
            firstX = x;
            firstY = y;
          }
        }
      }
      EXPECT_EQ(differing, 0) << "first at " << firstX << "," << firstY;
    }
  }

  // The program with `start` and then the steps, viewer-sim with the
  // steps, and their pictures compared.
  void ExpectWindowMatchesSim(const std::string& start, const std::vector<ViewStep>& steps) {
    std::ofstream(Path("doc.pdf"), std::ios::binary) << EightPages();
    int area[4] = {};
    ASSERT_NO_FATAL_FAILURE(RunProgram(start, steps, area));
    ASSERT_NO_FATAL_FAILURE(RunSim(steps, area[2] - area[0], area[3] - area[1]));
    ExpectSame(steps, area);
  }

  platform::testing::TempFolder folder_;
  // The default screen's (VGA) resolution.
  int dpi_ = 192;
};

TEST_F(ApplicationViewChangeTest, TheWindowShowsTheFinishedViewAfterEachChange) {
  const std::vector<ViewStep> steps = {
      {"zoom out", "command 106", "zoomout"},
      {"zoom out again", "command 106", "zoomout"},
      {"zoom in", "command 105", "zoomin"},
      {"fit", "command 109", "fitpage"},
      {"rotate right", "command 115", "rotr"},
      {"rotate left", "command 116", "rotl"},
      {"zoom in twice", "command 105\ncommand 105", "zoomin; zoomin"},
      {"arrow down", "key DOWN", "linedown"},
      {"arrow right", "key RIGHT", "lineright"},
      {"arrow up", "key UP", "lineup"},
      {"arrow left", "key LEFT", "lineleft"},
      {"page down", "key NEXT", "pagedown"},
      {"next page", "command 123", "nextpage"},
  };
  ExpectWindowMatchesSim("", steps);
}

// Full screen first, so that the page area keeps one size for the rest.
TEST_F(ApplicationViewChangeTest, TheFullScreenWindowShowsTheFinishedView) {
  ExpectWindowMatchesSim("command 120\n", {{"zoom out", "command 106", "zoomout"},
                                           {"rotate right", "command 115", "rotr"},
                                           {"next page", "command 123", "nextpage"}});
}

}  // namespace
}  // namespace shell
