#include "shell/Help.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <iterator>
#include <thread>
#include <utility>
#include <vector>

#include "ApplicationRunFixture.h"
#include "platform/Files.h"
#include "tests/platform/TempFolder.h"

namespace shell {
namespace {

using testing::ApplicationRunTest;

// Our pages, copied from the source tree: a page for every language, and
// English for a language that has none.
TEST(HelpTest, PageOfTheLanguageOrEnglish) {
  platform::testing::TempFolder folder;
  const std::filesystem::path pages = std::filesystem::path(FOLVANE_SOURCE_DIR) / "resources" / "help";
  for (const char* name : {"KVTD0409.htm", "KVTD0407.htm"}) {
    std::filesystem::copy_file(pages / name, std::filesystem::path(folder.path()) / name);
  }
  const std::u16string device = platform::DevicePathFromHost(folder.path()) + u"\\";
  struct Case {
    platform::LANGID language;
    bool found;
    const char16_t* name;
  };
  const Case cases[] = {{0x407, true, u"KVTD0407.htm"}, {0x409, true, u"KVTD0409.htm"}, {0x40C, false, u"KVTD0409.htm"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    WString path;
    EXPECT_EQ(FindHelpFile(device.c_str(), c.language, path), c.found);
    EXPECT_EQ(std::u16string(path.Chars()), device + c.name);
  }
  // The source tree holds a page for each of the 26 languages.
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(pages)) count += entry.path().extension() == ".htm";
  EXPECT_EQ(count, 26);
}

// The README's key table: each key as the window takes it, and what it
// does.
std::vector<std::pair<std::string, std::string>> ReadmeKeys() {
  std::ifstream readme(std::filesystem::path(FOLVANE_SOURCE_DIR) / "README.md");
  std::vector<std::pair<std::string, std::string>> keys;
  bool inTable = false;
  for (std::string line; std::getline(readme, line);) {
    if (line == "| key | does |") {
      inTable = true;
      continue;
    }
    if (!inTable || line.rfind("|---", 0) == 0) continue;
    if (line.empty() || line[0] != '|') break;
    const size_t middle = line.find(" | ");
    if (middle == std::string::npos) break;
    keys.emplace_back(line.substr(2, middle - 2), line.substr(middle + 3, line.size() - middle - 5));
  }
  return keys;
}

// A help page's key table: the rows' key and text cells.
std::vector<std::pair<std::string, std::string>> PageKeys(const std::string& page) {
  std::vector<std::pair<std::string, std::string>> keys;
  const std::string open = "<tr><td class=\"key\">", middle = "</td><td>", close = "</td></tr>";
  for (size_t at = page.find(open); at != std::string::npos; at = page.find(open, at + 1)) {
    const size_t key = at + open.size();
    const size_t split = page.find(middle, key);
    const size_t end = page.find(close, split);
    if (split == std::string::npos || end == std::string::npos) break;
    keys.emplace_back(page.substr(key, split - key), page.substr(split + middle.size(), end - split - middle.size()));
  }
  return keys;
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream stream(path);
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// Items of the list after the first heading `heading` (a "<h2>" line).
int ListItemsAfter(const std::string& page, const std::string& heading) {
  const size_t at = page.find(heading);
  if (at == std::string::npos) return 0;
  const size_t end = page.find("</ul>", at);
  int items = 0;
  for (size_t item = page.find("<li>", at); item != std::string::npos && item < end; item = page.find("<li>", item + 1)) {
    ++items;
  }
  return items;
}

// Every page, in each of the languages, says what each key of the README's
// table does (the English page in the README's words), what the pen does,
// and what differs on a Pocket PC and on a Smartphone.
TEST(HelpTest, EveryPageExplainsTheKeysThePenAndBothKindsOfDevice) {
  const auto readme = ReadmeKeys();
  ASSERT_GE(readme.size(), 10u) << "no key table in the README";
  int pages = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(FOLVANE_SOURCE_DIR) / "resources" / "help")) {
    if (entry.path().extension() != ".htm") continue;
    ++pages;
    SCOPED_TRACE(entry.path().filename().string());
    const std::string page = ReadText(entry.path());
    const auto keys = PageKeys(page);
    ASSERT_EQ(keys.size(), readme.size()) << "the page's keys are not the README's";
    for (size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(keys[i].first, readme[i].first);
      EXPECT_FALSE(keys[i].second.empty()) << keys[i].first;
      EXPECT_EQ(keys[i].second.find('{'), std::string::npos) << keys[i].second;
      if (entry.path().filename() == "KVTD0409.htm") {
        EXPECT_EQ(keys[i].second, readme[i].second);
      }
    }
    // Drag, tap, double tap and the zoom rectangle.
    const size_t pen = page.find("</table>");
    ASSERT_NE(pen, std::string::npos);
    EXPECT_EQ(ListItemsAfter(page.substr(pen), "<h2>"), 4) << "the pen's gestures";
    for (const char* kind : {"<h2>Pocket PC</h2>\n<p>", "<h2>Smartphone</h2>\n<p>"}) {
      const size_t at = page.find(kind);
      ASSERT_NE(at, std::string::npos) << kind;
      EXPECT_GT(page.find("</p>", at) - at, std::string(kind).size() + 40) << kind;
    }
  }
  EXPECT_EQ(pages, 26);
}

// The program's Help key (F10 under SDL) on the page view and in About:
// each opens the help page of the UI language in the help viewer, and that
// page is on disk, where the build put it beside the program. A language
// without a page of its own gets the English one.
TEST_F(ApplicationRunTest, TheHelpKeyOpensThePageOfTheLanguageFromThePageAndFromADialog) {
  WriteOnePagePdf("page.pdf");
  // The help viewer notes each page it is given.
  const std::string viewer = Path("viewer");
  std::ofstream(viewer) << "#!/bin/sh\necho \"$1\" >> '" << Path("opened") << "'\n";
  std::filesystem::permissions(viewer, std::filesystem::perms::owner_all);
  ::setenv("FOLVANE_HELP_VIEWER", viewer.c_str(), 1);
  const struct {
    const char* language;
    const char* page;
  } kCases[] = {
      {"00000407", "KVTD0407.htm"},
#if !defined(FOLVANE_SANITIZE)
      // Each run costs seconds; the sanitizer build keeps one.
      {"00000c0c", "KVTD0409.htm"},
#endif
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.language);
    std::filesystem::remove(Path("opened"));
    std::filesystem::remove(Path("registry.txt"));
    Write("registry.txt", std::string("[HKEY_CURRENT_USER\\Software\\Vantrel\\VantrelFolvaneZo.25]\n"
                                      "\"LanguageOverride\"=dword:") +
                              c.language + "\n");
    // The Help key by the name the README gives it (F10), and by its
    // virtual-key code (47) in About; About's Done button is at the right
    // end of the QVGA screen's top bar.
    Write("script.txt", "key F10\ncommand 134\nkey 47\ntap 224 12\ncommand 102\n");
    int exitCode = -1;
    Run("--device=pocketpc-qvga --script=" + Path("script.txt") + " " + Path("page.pdf"), &exitCode);
    EXPECT_EQ(exitCode, 0);
    // The viewer runs detached: give it a moment to write.
    std::vector<std::string> opened;
    for (int wait = 0; wait < 100 && opened.size() < 2; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      opened.clear();
      std::istringstream lines(Read("opened"));
      for (std::string line; std::getline(lines, line);) opened.push_back(line);
    }
    ASSERT_EQ(opened.size(), 2u) << "the help viewer was not started from both places";
    for (const std::string& page : opened) {
      EXPECT_EQ(std::filesystem::path(page).filename(), c.page);
      EXPECT_EQ(std::filesystem::path(page).parent_path(),
                std::filesystem::path(FOLVANE_BINARY_DIR) / "shell" / "Help");
      EXPECT_TRUE(std::filesystem::is_regular_file(page)) << page;
      EXPECT_EQ(PageKeys(ReadText(page)).size(), ReadmeKeys().size()) << page << " does not explain the keys";
    }
  }
  ::unsetenv("FOLVANE_HELP_VIEWER");
}

}  // namespace
}  // namespace shell
