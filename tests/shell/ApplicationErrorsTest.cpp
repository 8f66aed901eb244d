// Failures the user must be told of, seen in the program as users run it:
// files that cannot be opened, wrong passwords, a file that can no longer be
// read, pages that run out of memory, settings that cannot be kept. Each
// shows a message box that says what happened, in the UI language, and
// leaves the shown document (if any) in place.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ApplicationRunFixture.h"
#include "tests/support/PngPicture.h"

namespace shell {
namespace {

using testing::ApplicationRunTest;
using testing::ParseReports;
using testing::ReportedWindow;

// The message box of a report, or null.
const ReportedWindow* ShownMessageBox(const std::vector<ReportedWindow>& report) {
  for (const ReportedWindow& window : report) {
    if (window.topLevel && window.className == "#32770") return &window;
  }
  return nullptr;
}

// The message box's text (its static control 100).
std::string ShownMessageText(const std::vector<ReportedWindow>& report) {
  for (const ReportedWindow& window : report) {
    if (!window.topLevel && window.id == 100 && window.className == "STATIC") return window.text;
  }
  return "";
}

// The page-number box's text ("1/1" with a one-page document shown, empty
// without a document).
std::string ShownPageNumber(const std::vector<ReportedWindow>& report) {
  for (const ReportedWindow& window : report) {
    if (!window.topLevel && window.className == "EDIT") return window.text;
  }
  return "<none>";
}

// Pixels of the one-page test document's blue square on a screenshot.
int BlueSquarePixels(const std::string& png) {
  testsupport::Picture picture;
  if (!testsupport::ReadPng(png, picture)) return -1;
  int blue = 0;
  for (size_t at = 0; at + 2 < picture.rgb.size(); at += 3) {
    blue += picture.rgb[at] <= 5 && picture.rgb[at + 1] <= 5 && picture.rgb[at + 2] >= 250 ? 1 : 0;
  }
  return blue;
}

// A page tree of `kids` references to one page: small on disk, but far more
// pages than the memory budget can keep a record of.
std::string PageTreeBeyondTheBudget(int kids) {
  std::string list;
  list.reserve(static_cast<size_t>(kids) * 6);
  for (int i = 0; i < kids; ++i) list += "3 0 R ";
  return testsupport::SmallPdfFile({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [" + list + "] /Count " + std::to_string(kids) + " >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
  });
}

class ApplicationErrorsTest : public ApplicationRunTest {
 protected:
  void SetUp() override {
    WriteOnePagePdf("page.pdf");
    const std::string page = Read("page.pdf");
    Write("text.pdf", "Minutes of the meeting\nNothing was decided.\n");
    Write("empty.pdf", "");
    Write("truncated.pdf", page.substr(0, page.size() / 2));
    std::string brokenXref = page;
    brokenXref.replace(brokenXref.rfind("xref"), 4, "xrex");
    Write("broken-xref.pdf", brokenXref);
    std::filesystem::create_directory(Path("folder.pdf"));
    Write("huge.pdf", PageTreeBeyondTheBudget(400000));
  }
  void SetLanguage(const char* langId) {
    Write("registry.txt", std::string("[HKEY_CURRENT_USER\\Software\\Vantrel\\VantrelFolvaneZo.25]\n"
                                      "\"LanguageOverride\"=dword:") +
                              langId + "\n");
  }
};

struct OpenFailureCase {
  const char* file;
  const char* english;
};

// Every kind of file that cannot be opened, at start: the message names
// the file and the reason; once it is closed the viewer shows no document.
// The path went into the recent files before the open, as it always does.
TEST_F(ApplicationErrorsTest, AFileThatCannotBeOpenedIsToldWithItsNameAndTheReason) {
  const OpenFailureCase cases[] = {
      {"text.pdf", "text.pdf is not a PDF file."},
      {"empty.pdf", "empty.pdf is not a PDF file."},
      {"truncated.pdf", "truncated.pdf is damaged and cannot be opened."},
      {"broken-xref.pdf", "broken-xref.pdf is damaged and cannot be opened."},
      {"folder.pdf", "folder.pdf cannot be read."},
      {"missing.pdf", "missing.pdf cannot be read."},
      {"huge.pdf", "huge.pdf is too large for the available memory."},
  };
  Write("script.txt", "report-windows\nkey RETURN\nreport-windows\nquit\n");
  for (const OpenFailureCase& c : cases) {
    SCOPED_TRACE(c.file);
    int exitCode = -1;
    const std::string output = Run("--script=" + Path("script.txt") + " " + Path(c.file), &exitCode);
    EXPECT_EQ(exitCode, 0) << output;
    const auto reports = ParseReports(output);
    ASSERT_EQ(reports.size(), 2u) << output;
    const ReportedWindow* box = ShownMessageBox(reports[0]);
    ASSERT_NE(box, nullptr) << "no message:\n" << output;
    EXPECT_EQ(box->text, "Error");
    EXPECT_EQ(ShownMessageText(reports[0]), c.english);
    EXPECT_EQ(ShownMessageBox(reports[1]), nullptr) << output;
    EXPECT_EQ(ShownPageNumber(reports[1]), "");
    EXPECT_EQ(RecentFile(0), AsRegistryPath(Path(c.file)));
  }
}

// A file handed over from a second start that cannot be opened: the message
// comes, and the document shown before stays on the screen.
TEST_F(ApplicationErrorsTest, AHandedOverFileThatCannotBeOpenedIsToldAndTheShownDocumentStays) {
  Write("script.txt", "hand-over " + Path("truncated.pdf") + "\nreport-windows\nkey RETURN\nhand-over " +
                          Path("text.pdf") + "\nreport-windows\nkey RETURN\nreport-windows\nscreenshot " +
                          Path("after.png") + "\nquit\n");
  int exitCode = -1;
  const std::string output = Run("--script=" + Path("script.txt") + " " + Path("page.pdf"), &exitCode);
  EXPECT_EQ(exitCode, 0) << output;
  const auto reports = ParseReports(output);
  ASSERT_EQ(reports.size(), 3u) << output;
  ASSERT_NE(ShownMessageBox(reports[0]), nullptr) << output;
  EXPECT_EQ(ShownMessageBox(reports[0])->text, "Error");
  EXPECT_EQ(ShownMessageText(reports[0]), "truncated.pdf is damaged and cannot be opened.");
  ASSERT_NE(ShownMessageBox(reports[1]), nullptr) << output;
  EXPECT_EQ(ShownMessageText(reports[1]), "text.pdf is not a PDF file.");
  EXPECT_EQ(ShownMessageBox(reports[2]), nullptr) << output;
  EXPECT_EQ(ShownPageNumber(reports[2]), "1/1");
  EXPECT_GT(BlueSquarePixels(Path("after.png")), 1000) << "the shown page is gone";
}

// The message in the UI language, on a Smartphone as on a Pocket PC.
TEST_F(ApplicationErrorsTest, TheOpenFailureIsToldInTheUserInterfaceLanguage) {
  struct Language {
    const char* langId;
    const char* device;
    const char* title;
    const char* text;
  };
  const Language languages[] = {
      {"0000040c", "pocketpc-qvga", "Erreur", "text.pdf n'est pas un fichier PDF."},
      {"00000407", "smartphone", "Fehler", "truncated.pdf ist beschädigt und kann nicht geöffnet werden."},
  };
  for (const Language& language : languages) {
    SCOPED_TRACE(language.langId);
    SetLanguage(language.langId);
    const std::string file = language.langId == std::string("0000040c") ? "text.pdf" : "truncated.pdf";
    Write("script.txt", "report-windows\nkey RETURN\nquit\n");
    int exitCode = -1;
    const std::string output = Run("--device=" + std::string(language.device) + " --script=" + Path("script.txt") +
                                       " " + Path(file),
                                   &exitCode);
    EXPECT_EQ(exitCode, 0) << output;
    const auto reports = ParseReports(output);
    ASSERT_EQ(reports.size(), 1u) << output;
    ASSERT_NE(ShownMessageBox(reports[0]), nullptr) << output;
    EXPECT_EQ(ShownMessageBox(reports[0])->text, language.title);
    EXPECT_EQ(ShownMessageText(reports[0]), language.text);
  }
}

// An encrypted file whose third password is wrong too: "Could not decrypt
// the document" comes under the title "Error", and nothing more.
TEST_F(ApplicationErrorsTest, ThreeWrongPasswordsAreToldUnderTheTitleError) {
  const std::string command = "qpdf --allow-weak-crypto --encrypt usr own 128 --use-aes=n -- '" + Path("page.pdf") +
                              "' '" + Path("locked.pdf") + "' 2>/dev/null";
  const int status = std::system(command.c_str());
  if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 3)) {
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true") FAIL() << "qpdf is missing";
    GTEST_SKIP() << "qpdf is missing";
  }
  Write("script.txt", "type a\nkey RETURN\ntype b\nkey RETURN\ntype c\nkey RETURN\nreport-windows\nkey RETURN\n"
                      "report-windows\nquit\n");
  int exitCode = -1;
  const std::string output = Run("--script=" + Path("script.txt") + " " + Path("locked.pdf"), &exitCode);
  EXPECT_EQ(exitCode, 0) << output;
  const auto reports = ParseReports(output);
  ASSERT_EQ(reports.size(), 2u) << output;
  ASSERT_NE(ShownMessageBox(reports[0]), nullptr) << output;
  EXPECT_EQ(ShownMessageBox(reports[0])->text, "Error");
  EXPECT_EQ(ShownMessageText(reports[0]), "Could not decrypt the document");
  EXPECT_EQ(ShownMessageBox(reports[1]), nullptr) << "a second message followed:\n" << output;
}

// Pixels of a screenshot that are pure black.
int BlackPixels(const std::string& png) {
  testsupport::Picture picture;
  if (!testsupport::ReadPng(png, picture)) return -1;
  int black = 0;
  for (size_t at = 0; at + 2 < picture.rgb.size(); at += 3) {
    black += picture.rgb[at] == 0 && picture.rgb[at + 1] == 0 && picture.rgb[at + 2] == 0 ? 1 : 0;
  }
  return black;
}

// Thirty pages: their objects first, then their contents (about 20 KB
// each), then 180 KB of filler before the cross-reference table, so that
// opening the file reads its head and its tail and the last pages' contents
// only when they are drawn.
std::string ThirtyPagesWithContentsInTheMiddle() {
  std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  for (int i = 0; i < 30; ++i) {
    kids += std::to_string(3 + i) + " 0 R ";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " + std::to_string(33 + i) +
                      " 0 R >>");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count 30 >>";
  std::string content;
  for (int k = 0; k < 800; ++k) {
    content += "0 0 1 rg " + std::to_string(k * 7 % 180 + 5) + " " + std::to_string(k * 13 % 180 + 5) + " 6 6 re f\n";
  }
  for (int i = 0; i < 30; ++i) objects.push_back(testsupport::StreamBody("", content));
  std::string filler;
  for (int i = 0; i < 20000; ++i) filler += "% filler\n";
  objects.push_back(testsupport::StreamBody("", filler));
  return testsupport::SmallPdfFile(objects);
}

// A file cut short while it is shown (a storage card pulled, the file
// rewritten): the pages that can no longer be read show blank, not black,
// and the user is told once that the file can no longer be read.
TEST_F(ApplicationErrorsTest, AFileCutShortWhileShownGivesBlankPagesAndOneMessage) {
  Write("pages.pdf", ThirtyPagesWithContentsInTheMiddle());
  Write("script.txt", "screenshot " + Path("first.png") + "\nwait-for " + Path("cut") + "\nkey END\nscreenshot " +
                          Path("end.png") + "\nreport-windows\nkey RETURN\nkey PRIOR\nscreenshot " + Path("up.png") +
                          "\nreport-windows\nquit\n");
  // Once the first page is on the screen, the file loses all but its head.
  std::thread cutter([this] {
    for (int i = 0; i < 1200 && !Exists("first.png"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(truncate(Path("pages.pdf").c_str(), 100000), 0);
    Write("cut", "");
  });
  int exitCode = -1;
  const std::string output = Run("--script=" + Path("script.txt") + " " + Path("pages.pdf"), &exitCode);
  cutter.join();
  EXPECT_EQ(exitCode, 0) << output;
  // The border and shadow of a page are black; a page is not.
  for (const char* picture : {"end.png", "up.png"}) {
    const int black = BlackPixels(Path(picture));
    EXPECT_GE(black, 0) << picture;
    EXPECT_LT(black, 5000) << picture << " shows black pages";
  }
  const auto reports = ParseReports(output);
  ASSERT_EQ(reports.size(), 2u) << output;
  ASSERT_NE(ShownMessageBox(reports[0]), nullptr) << output;
  EXPECT_EQ(ShownMessageBox(reports[0])->text, "Error");
  EXPECT_EQ(ShownMessageText(reports[0]), "pages.pdf can no longer be read.");
  EXPECT_EQ(ShownMessageBox(reports[1]), nullptr) << "told twice:\n" << output;
  EXPECT_EQ(ShownPageNumber(reports[1]), "29/30");
}

// A page of 100,000 small squares: its path needs more memory than the
// budget holds. The page is twice as high as wide, so that only one page
// shows at a time.
std::string PageBeyondTheMemory() {
  std::string content = "0 0 1 rg 10 380 180 10 re f 1 0 0 rg ";
  for (int k = 0; k < 100000; ++k) {
    content += std::to_string(k * 7 % 190) + " " + std::to_string(210 + k * 13 % 170) + " 2 2 re ";
  }
  content += "f";
  return content;
}

// A page that runs out of memory while it is drawn: "This document needs
// more memory than is available." once for that page, not again when the
// page is drawn anew after a scroll, in the UI language.
TEST_F(ApplicationErrorsTest, APageThatRunsOutOfMemoryIsToldOnceForThatPage) {
  const std::string content = PageBeyondTheMemory();
  Write("heavy.pdf", testsupport::SmallPdfFile({
                         "<< /Type /Catalog /Pages 2 0 R >>",
                         "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 400] /Contents 5 0 R >>",
                         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 400] /Contents 5 0 R >>",
                         testsupport::StreamBody("", content),
                     }));
  struct Language {
    const char* langId;
    const char* device;
    const char* text;
  };
  const Language languages[] = {
      {nullptr, "pocketpc-vga", "This document needs more memory than is available."},
      {"0000040c", "smartphone", "Ce document nécessite plus de mémoire que celle disponible."},
  };
  for (const Language& language : languages) {
    SCOPED_TRACE(language.device);
    if (language.langId != nullptr) SetLanguage(language.langId);
    Write("script.txt", "report-windows\nkey RETURN\nkey DOWN\nreport-windows\nquit\n");
    int exitCode = -1;
    const std::string output = Run("--device=" + std::string(language.device) + " --script=" +
                                       Path("script.txt") + " " + Path("heavy.pdf"),
                                   &exitCode);
    EXPECT_EQ(exitCode, 0) << output;
    const auto reports = ParseReports(output);
    ASSERT_EQ(reports.size(), 2u) << output;
    EXPECT_EQ(ShownMessageText(reports[0]), language.text) << output;
    EXPECT_EQ(ShownMessageBox(reports[1]), nullptr) << "told again for the same page:\n" << output;
  }
}

// A settings file with a line that does not parse: before the first change
// is written (the recent file of the open), the file as it was is kept
// beside it as registry.txt.bad.
TEST_F(ApplicationErrorsTest, ADamagedSettingsFileIsKeptBeforeItIsRewritten) {
  const std::string damaged =
      "[HKEY_CURRENT_USER\\Software\\Vantrel\\VantrelFolvaneZo.25]\n\"KeepToolbarInFullScreen\"=dword:00000001\n"
      "\"InitialZoomLevel\"=dword:nonsense\n";
  Write("registry.txt", damaged);
  Write("script.txt", "quit\n");
  int exitCode = -1;
  const std::string output = Run("--script=" + Path("script.txt") + " " + Path("page.pdf"), &exitCode);
  EXPECT_EQ(exitCode, 0) << output;
  ASSERT_TRUE(Exists("registry.txt.bad")) << output;
  EXPECT_EQ(Read("registry.txt.bad"), damaged);
  EXPECT_EQ(RecentFile(0), AsRegistryPath(Path("page.pdf")));
  EXPECT_EQ(SettingValue("KeepToolbarInFullScreen"), "dword:00000001");
}

// A settings file larger than 1 MiB is not read. Before the first change
// is written (the recent file of the open) it is moved aside, byte for
// byte, as registry.txt.bad, a new file holds the change, and the user is
// told so in words, with both names, once.
TEST_F(ApplicationErrorsTest, AnOversizedSettingsFileIsSetAsideAndToldOnce) {
  const std::string oversized = "[HKEY_CURRENT_USER\\Software\\Vantrel\\VantrelFolvaneZo.25]\n;" +
                                std::string(size_t{1} << 20, 'x') + "\n";
  Write("registry.txt", oversized);
  WriteOnePagePdf("other.pdf");
  Write("script.txt", "report-windows\nkey RETURN\nhand-over " + Path("other.pdf") + "\nreport-windows\nquit\n");
  int exitCode = -1;
  const std::string output = Run("--script=" + Path("script.txt") + " " + Path("page.pdf") + " 2>&1", &exitCode);
  EXPECT_EQ(exitCode, 0) << output;
  const auto reports = ParseReports(output);
  ASSERT_EQ(reports.size(), 2u) << output;
  ASSERT_NE(ShownMessageBox(reports[0]), nullptr) << output;
  EXPECT_EQ(ShownMessageBox(reports[0])->text, "Error");
  EXPECT_EQ(ShownMessageText(reports[0]), "The settings file " + Path("registry.txt") +
                                              " was too large to be read. It is kept as " +
                                              Path("registry.txt.bad") + ", and the settings start anew.");
  EXPECT_EQ(ShownMessageBox(reports[1]), nullptr) << "told twice:\n" << output;
  ASSERT_TRUE(Exists("registry.txt.bad")) << output;
  EXPECT_TRUE(Read("registry.txt.bad") == oversized) << "the oversized file was not kept as it was";
  EXPECT_EQ(RecentFile(0), AsRegistryPath(Path("other.pdf"))) << Read("registry.txt");
  EXPECT_EQ(RecentFile(1), AsRegistryPath(Path("page.pdf"))) << Read("registry.txt");
}

// A home or configuration folder given as a relative path would put the
// settings wherever the program was started (the document's folder, say):
// neither is taken, and without an absolute one the settings go to the
// user's private folder under the temporary folder.
TEST_F(ApplicationErrorsTest, ARelativeHomeOrConfigurationFolderIsNotTaken) {
  const struct {
    const char* name;
    const char* environment;
  } kCases[] = {
      {"relative HOME", "HOME=home"},
      {"relative HOME and XDG_CONFIG_HOME", "HOME=home XDG_CONFIG_HOME=config"},
  };
  std::filesystem::create_directory(Path("tmp"));
  std::filesystem::create_directory(Path("documents"));
  WriteOnePagePdf("documents/page.pdf");
  Write("script.txt", "quit\n");
  const std::string settings = "tmp/folvane-settings-" + std::to_string(getuid()) + "/registry.txt";
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(Path("tmp"));
    std::filesystem::create_directory(Path("tmp"));
    const std::string command = "cd " + Path("documents") + " && env -u XDG_CONFIG_HOME -u FOLVANE_REGISTRY_FILE " +
                                c.environment + " TMPDIR=" + Path("tmp") + " FOLVANE_RUNTIME_DIR=" + Path("run") +
                                " timeout 300 " + std::string(FOLVANE_BINARY_DIR) +
                                "/shell/VantrelFolvaneZo --screen=headless --script=" + Path("script.txt") +
                                " page.pdf 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    for (char buffer[512]; std::fgets(buffer, sizeof buffer, pipe) != nullptr;) output += buffer;
    EXPECT_EQ(testing::ExitCode(pclose(pipe)), 0) << output;
    EXPECT_NE(Read(settings).find("RecentFiles"), std::string::npos) << output;
    EXPECT_FALSE(Exists("documents/home")) << "settings written below the document's folder";
    EXPECT_FALSE(Exists("documents/config")) << "settings written below the document's folder";
  }
}

// A settings file that cannot be written: the user is told once, under
// "Error", with the file's path; later changes say nothing more, and the
// documents still open.
TEST_F(ApplicationErrorsTest, SettingsThatCannotBeWrittenAreToldOnce) {
  Write("blocker", "a file where the settings folder would be");
  const std::string settings = Path("blocker") + "/registry.txt";
  Write("script.txt", "report-windows\nkey RETURN\nreport-windows\nhand-over " + Path("page.pdf") +
                          "\nreport-windows\nquit\n");
  WriteOnePagePdf("other.pdf");
  const std::string command = "FOLVANE_RUNTIME_DIR=" + Path("run") + " FOLVANE_REGISTRY_FILE=" + settings +
                              " timeout 300 " + std::string(FOLVANE_BINARY_DIR) +
                              "/shell/VantrelFolvaneZo --screen=headless --script=" + Path("script.txt") + " " +
                              Path("other.pdf") + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  for (char buffer[512]; std::fgets(buffer, sizeof buffer, pipe) != nullptr;) output += buffer;
  EXPECT_EQ(testing::ExitCode(pclose(pipe)), 0) << output;
  const auto reports = ParseReports(output);
  ASSERT_EQ(reports.size(), 3u) << output;
  ASSERT_NE(ShownMessageBox(reports[0]), nullptr) << output;
  EXPECT_EQ(ShownMessageBox(reports[0])->text, "Error");
  EXPECT_EQ(ShownMessageText(reports[0]), "The settings cannot be saved to " + settings + ".");
  EXPECT_EQ(ShownMessageBox(reports[1]), nullptr) << output;
  EXPECT_EQ(ShownPageNumber(reports[1]), "1/1");
  EXPECT_EQ(ShownMessageBox(reports[2]), nullptr) << "told twice:\n" << output;
}

// Without a home the settings live in folvane-settings-UID under the
// temporary folder, which others can write to: a missing folder is made
// private, a folder open to others is made private, and one that is not a
// folder of the user's own (here a link to another folder) is not used.
TEST_F(ApplicationErrorsTest, TheSettingsFolderWithoutAHomeIsTheUsersOwnAndPrivate) {
  const std::string folder = Path("tmp/folvane-settings-" + std::to_string(getuid()));
  const std::string command = "env -u HOME -u XDG_CONFIG_HOME -u FOLVANE_REGISTRY_FILE TMPDIR=" + Path("tmp") +
                              " FOLVANE_RUNTIME_DIR=" + Path("run") + " timeout 300 " + std::string(FOLVANE_BINARY_DIR) +
                              "/shell/VantrelFolvaneZo --screen=headless --script=" + Path("script.txt") + " " +
                              Path("page.pdf") + " 2>&1";
  const auto run = [&](std::string* output) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    for (char buffer[512]; std::fgets(buffer, sizeof buffer, pipe) != nullptr;) *output += buffer;
    return testing::ExitCode(pclose(pipe));
  };
  std::filesystem::create_directory(Path("tmp"));
  Write("script.txt", "quit\n");
  struct stat info {};
  {
    SCOPED_TRACE("no folder yet");
    std::string output;
    EXPECT_EQ(run(&output), 0) << output;
    EXPECT_NE(Read("tmp/folvane-settings-" + std::to_string(getuid()) + "/registry.txt").find("RecentFiles"),
              std::string::npos)
        << output;
    ASSERT_EQ(lstat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
  }
  {
    SCOPED_TRACE("a folder open to others");
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    std::string output;
    EXPECT_EQ(run(&output), 0) << output;
    ASSERT_EQ(lstat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
  }
  {
    SCOPED_TRACE("a link to another folder");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(Path("elsewhere"));
    std::filesystem::create_directory_symlink(Path("elsewhere"), folder);
    Write("script.txt", "report-windows\nkey RETURN\nquit\n");
    std::string output;
    EXPECT_EQ(run(&output), 0) << output;
    EXPECT_TRUE(std::filesystem::is_empty(Path("elsewhere"))) << "settings written through the link";
    const auto reports = ParseReports(output);
    ASSERT_EQ(reports.size(), 1u) << output;
    ASSERT_NE(ShownMessageBox(reports[0]), nullptr) << output;
    EXPECT_EQ(ShownMessageText(reports[0]), "The settings cannot be saved to " + folder + "/registry.txt.");
  }
}

}  // namespace
}  // namespace shell
