// Every dialog paints every pixel it covers: the same dialog over a black
// and over a white page must show the same picture, on every device
// profile. A pixel left to the page shows through (the Find dialog's edit
// box once left a ring of its border unpainted on the VGA screen).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ApplicationRunFixture.h"
#include "tests/support/PngPicture.h"

namespace shell {
namespace {

using testing::ApplicationRunTest;
using testing::ExitCode;
using testing::ParseReports;
using testing::ReportedWindow;

// The dialogs the menus open over a document: Zoom, Find, Details
// and About.
constexpr int kDialogCommands[] = {108, 112, 133, 134};

// The active dialog of a report, or nothing.
const ReportedWindow* ActiveDialog(const std::vector<ReportedWindow>& report) {
  for (const ReportedWindow& window : report) {
    if (window.topLevel && window.className == "#32770" && window.active) return &window;
  }
  return nullptr;
}

TEST_F(ApplicationRunTest, EveryDialogPaintsEveryPixelItCovers) {
  WriteOnePagePdf("black.pdf", "0 0 600 800", "0 g 0 0 600 800 re f");
  WriteOnePagePdf("white.pdf", "0 0 600 800", "1 g 0 0 600 800 re f");
  std::string script;
  for (const int command : kDialogCommands) {
    const std::string shot = Path("COLOUR-" + std::to_string(command) + ".png");
    script += "command " + std::to_string(command) + "\nscreenshot " + shot + "\nreport-windows\nback\n";
  }
  script += "command 102\n";
  const char* const kDevices[] = {
    "pocketpc-vga",
#if !defined(FOLVANE_SANITIZE)
    // Each profile costs two runs of the program; the sanitizer build keeps
    // the one with the thickest borders.
    "pocketpc-qvga", "pocketpc-square", "smartphone", "smartphone-qvga",
#endif
  };
  for (const char* device : kDevices) {
    SCOPED_TRACE(device);
    std::vector<std::vector<ReportedWindow>> reports;
    for (const std::string colour : {"black", "white"}) {
      std::string steps = script;
      for (size_t at = steps.find("COLOUR"); at != std::string::npos; at = steps.find("COLOUR", at)) {
        steps.replace(at, 6, colour);
      }
      Write("script.txt", steps);
      int exitCode = -1;
      const std::string output = Run(std::string("--device=") + device + " --script=" + Path("script.txt") + " " +
                                         Path(colour + ".pdf"),
                                     &exitCode);
      EXPECT_EQ(exitCode, 0) << output;
      if (colour == "black") reports = ParseReports(output);
    }
    ASSERT_EQ(reports.size(), std::size(kDialogCommands));
    for (size_t i = 0; i < std::size(kDialogCommands); ++i) {
      const int command = kDialogCommands[i];
      SCOPED_TRACE(command);
      const ReportedWindow* dialog = ActiveDialog(reports[i]);
      ASSERT_NE(dialog, nullptr) << "no dialog for command " << command;
      testsupport::Picture black, white;
      ASSERT_TRUE(testsupport::ReadPng(Path("black-" + std::to_string(command) + ".png"), black));
      ASSERT_TRUE(testsupport::ReadPng(Path("white-" + std::to_string(command) + ".png"), white));
      ASSERT_EQ(black.width, white.width);
      ASSERT_EQ(black.height, white.height);
      int differing = 0;
      std::string first;
      for (int y = std::max(dialog->top, 0); y < std::min(dialog->bottom, black.height); ++y) {
        for (int x = std::max(dialog->left, 0); x < std::min(dialog->right, black.width); ++x) {
          const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(black.width) + static_cast<size_t>(x)) * 3;
          if (black.rgb[at] != white.rgb[at] || black.rgb[at + 1] != white.rgb[at + 1] ||
              black.rgb[at + 2] != white.rgb[at + 2]) {
            if (differing++ == 0) first = std::to_string(x) + "," + std::to_string(y);
          }
        }
      }
      EXPECT_EQ(differing, 0) << "pixels of the page show through the dialog, the first at " << first;
    }
  }
}

}  // namespace
}  // namespace shell
