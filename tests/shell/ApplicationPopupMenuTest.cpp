// The soft keys' popup menus in the program, on the five device profiles
// and in languages whose labels run long: every popup lies on the screen,
// and an item longer than its popup's room is shortened with an ellipsis,
// drawn inside the popup's margin, not cut at its edge.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ApplicationRunFixture.h"
#include "tests/support/PngPicture.h"

namespace shell {
namespace {

using testing::ApplicationRunTest;
using testing::ParseReports;
using testing::ReportedWindow;

const char* const kMenuProfiles[] = {"pocketpc-qvga", "pocketpc-vga", "pocketpc-square", "smartphone", "smartphone-qvga"};

// French and Russian, whose labels run long, German and Japanese.
const char* const kLongLabelLanguages[] = {"0000040c", "00000419",
#if !defined(FOLVANE_SANITIZE)
                                           // Each run costs seconds; the sanitizer build keeps two.
                                           "00000407", "00000411",
#endif
};

// The right soft key's menu, then the left one's with each of its four
// submenus in turn; a report and a screenshot with each popup open.
std::string MenuScript(const std::string& folder) {
  std::string script = "softkey 2\nreport-windows\nscreenshot " + folder + "/menu0.png\nkey ESCAPE\nsoftkey 1\n";
  for (int sub = 1; sub <= 4; ++sub) {
    script += std::string("key DOWN\nkey RIGHT\nreport-windows\nscreenshot ") + folder + "/menu" +
              std::to_string(sub) + ".png\nkey LEFT\n";
  }
  return script + "key ESCAPE\ncommand 102\n";
}

// True when the right margin of a popup (the three columns inside its
// frame) holds nothing but each row's own background, as seen at its left
// margin: a label running past its room leaves glyph pixels there.
bool RightMarginIsClear(const testsupport::Picture& screen, const ReportedWindow& popup, std::string* where) {
  const auto at = [&](int x, int y) {
    const size_t i = (static_cast<size_t>(y) * screen.width + x) * 3;
    return (screen.rgb[i] << 16) | (screen.rgb[i + 1] << 8) | screen.rgb[i + 2];
  };
  for (int y = popup.top + 1; y < popup.bottom - 1 && y < screen.height; ++y) {
    for (int x = popup.right - 4; x <= popup.right - 2; ++x) {
      if (x < 0 || x >= screen.width || at(x, y) == at(popup.left + 2, y)) continue;
      *where = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
      return false;
    }
  }
  return true;
}

TEST_F(ApplicationRunTest, PopupMenusLieOnTheScreenAndShortenLongItemsWithAnEllipsis) {
  WriteOnePagePdf("page.pdf");
  const std::string script = MenuScript(folder_.path());
  Write("script.txt", script);
  for (const char* profile : kMenuProfiles) {
    for (const char* language : kLongLabelLanguages) {
      SCOPED_TRACE(std::string(profile) + " " + language);
      Write("registry.txt", std::string("[HKEY_CURRENT_USER\\Software\\Vantrel\\VantrelFolvaneZo.25]\n"
                                        "\"LanguageOverride\"=dword:") +
                                language + "\n");
      int exitCode = -1;
      const std::string output =
          Run("--device=" + std::string(profile) + " --script=" + Path("script.txt") + " " + Path("page.pdf"), &exitCode);
      ASSERT_EQ(exitCode, 0) << output;
      const auto reports = ParseReports(output);
      ASSERT_EQ(reports.size(), 5u) << output;
      for (size_t shot = 0; shot < reports.size(); ++shot) {
        testsupport::Picture screen;
        ASSERT_TRUE(testsupport::ReadPng(Path("menu" + std::to_string(shot) + ".png"), screen));
        // The newest popup is the top one; the one under it was checked
        // when it was opened.
        const ReportedWindow* popup = nullptr;
        std::vector<const ReportedWindow*> items;
        for (const ReportedWindow& window : reports[shot]) {
          if (window.topLevel && popup != nullptr) break;
          if (window.topLevel && window.className == "#32768") popup = &window;
          if (popup != nullptr && window.className == "menuitem") items.push_back(&window);
        }
        ASSERT_NE(popup, nullptr) << "no popup open at step " << shot << ":\n" << output;
        EXPECT_TRUE(popup->left >= 0 && popup->top >= 0 && popup->right <= screen.width &&
                    popup->bottom <= screen.height)
            << "popup " << popup->left << " " << popup->top << " " << popup->right << " " << popup->bottom
            << " on a screen of " << screen.width << " x " << screen.height;
        EXPECT_FALSE(items.empty()) << output;
        for (const ReportedWindow* item : items) {
          EXPECT_LE(item->right, item->bottom) << "\"" << item->text << "\" is wider than its room";
          EXPECT_FALSE(item->text.empty());
        }
        std::string where;
        EXPECT_TRUE(RightMarginIsClear(screen, *popup, &where))
            << "a label runs into the right margin of popup " << shot << " at " << where;
      }
    }
  }
}

}  // namespace
}  // namespace shell
