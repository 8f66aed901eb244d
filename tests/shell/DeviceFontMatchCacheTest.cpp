// A device font's match is kept on disk: a second run of the probe asking
// what the first asked never loads fontconfig and draws the same page. A
// change that can change fontconfig's answer (its configuration file, a
// font folder added, the matched font file removed) or a damaged cache file
// makes the next run ask fontconfig again, and it then draws what a run
// without any cache draws; the run after that is answered from the cache
// again. Real processes in a fresh home, with a fontconfig configuration of
// the test's own over a font folder holding two Japanese fonts; the dynamic
// loader's trace tells whether a run loaded fontconfig.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "tests/platform/TempFolder.h"
#include "tests/support/SmallPdfFile.h"

namespace shell {
namespace {

std::string CommandOutput(const std::string& command) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return output;
  for (char buffer[4096]; std::fgets(buffer, sizeof buffer, pipe) != nullptr;) output += buffer;
  pclose(pipe);
  return output;
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Hiragana a (CID 843 of the Japan1 collection) in a font the document does
// not embed: drawn with the device's Japanese font.
std::string JapanesePage() {
  const std::string content = "BT /F1 60 Tf 20 20 Td <034B> Tj ET";
  return testsupport::SmallPdfFile(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
       testsupport::StreamBody("", content),
       "<< /Type /Font /Subtype /Type0 /BaseFont /Ryumin-Light /Encoding /Identity-H /DescendantFonts [6 0 R] >>",
       "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Ryumin-Light /CIDSystemInfo << /Registry (Adobe)"
       " /Ordering (Japan1) /Supplement 2 >> /FontDescriptor << /Type /FontDescriptor /FontName /Ryumin-Light"
       " /Flags 4 >> >>"});
}

// The device's request for the page's font in fc-match's pattern syntax.
constexpr const char* kRequest = "MS Mincho,sans-serif:weight=80:slant=0:lang=ja:scalable=True";

class Setting {
 public:
  Setting() {
    const std::string root = folder_.path();
    std::filesystem::create_directories(root + "/home");
    std::filesystem::create_directories(root + "/fonts");
    std::ofstream(root + "/fonts.conf") << "<?xml version=\"1.0\"?>\n<fontconfig>\n"
                                           "  <include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n"
                                           "  <dir>" << root << "/fonts</dir>\n  <cachedir>" << root
                                        << "/fontconfig-cache</cachedir>\n</fontconfig>\n";
    std::ofstream(root + "/page.pdf", std::ios::binary) << JapanesePage();
  }
  std::string Root() const { return folder_.path(); }
  std::string Environment(const std::string& cacheHome) const {
    return "env -u XDG_CACHE_HOME -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME=" + Root() +
           "/home FONTCONFIG_FILE=" + Root() + "/fonts.conf " + (cacheHome.empty() ? "" : "XDG_CACHE_HOME=" + cacheHome + " ");
  }
  // What fc-match chooses for the page's font in this setting.
  std::string FcMatch() const {
    return CommandOutput(Environment("") + "fc-match -f '%{file}' '" + std::string(kRequest) + "'");
  }
  // The page the probe draws; whether the run loaded fontconfig.
  std::string Draw(bool* loadedFontconfig, const std::string& cacheHome = "") const {
    const std::string out = Root() + "/page.ppm";
    std::filesystem::remove(out);
    const std::string trace = CommandOutput(Environment(cacheHome) + "LD_DEBUG=files " + FOLVANE_BINARY_DIR +
                                  "/tools/probe render " + Root() + "/page.pdf 1 -o " + out);
    *loadedFontconfig = trace.find("file=libfontconfig") != std::string::npos;
    return FileBytes(out);
  }
  // What fontconfig alone answers: a run with a cache folder of its own.
  std::string DrawWithoutCache() const {
    const std::string cache = Root() + "/fresh-cache-" + std::to_string(++fresh_);
    bool loaded = false;
    std::string page = Draw(&loaded, cache);
    EXPECT_TRUE(loaded);
    return page;
  }
  std::string CacheFile() const { return Root() + "/home/.cache/folvane/font-matches"; }

 private:
  platform::testing::TempFolder folder_;
  mutable int fresh_ = 0;
};

// The two installed Japanese fonts (Noto CJK's sans and serif collections);
// empty when they are not both there.
std::pair<std::string, std::string> JapaneseFonts() {
  std::pair<std::string, std::string> fonts = {CommandOutput("fc-match -f '%{file}' 'sans-serif:lang=ja'"),
                                               CommandOutput("fc-match -f '%{file}' 'serif:lang=ja'")};
  if (fonts.first.empty() || fonts.first == fonts.second || fonts.first[0] != '/' || fonts.second[0] != '/') return {};
  return fonts;
}

TEST(DeviceFontMatchCacheTest, AnotherRunIsAnsweredFromTheCacheUntilFontconfigsStateChanges) {
  const auto [sans, serif] = JapaneseFonts();
  if (sans.empty()) {
    if (std::getenv("CI") != nullptr) FAIL() << "two Japanese fonts are needed (fonts-noto-cjk)";
    GTEST_SKIP() << "two Japanese fonts are needed";
  }
  const struct {
    const char* name;
    std::function<void(const Setting&)> change;
    bool asksFontconfig;
    bool answerChanges;
  } cases[] = {
      {"nothing changed", [](const Setting&) {}, false, false},
      {"configuration file changed",
       [](const Setting& s) { std::ofstream(s.Root() + "/fonts.conf", std::ios::app) << "<!-- edited -->\n"; }, true, false},
      {"font folder added",
       [&](const Setting& s) {
         std::filesystem::create_directories(s.Root() + "/fonts/more/deeper");
         std::filesystem::create_symlink(CommandOutput("fc-match -f '%{file}' 'DejaVu Sans'"),
                                         s.Root() + "/fonts/more/deeper/added.ttf");
       },
       true, false},
      {"matched font file removed", [](const Setting& s) { ASSERT_TRUE(std::filesystem::remove(s.FcMatch())); }, true,
       true},
      {"cache file damaged",
       [](const Setting& s) {
         std::string text = FileBytes(s.CacheFile());
         ASSERT_GT(text.size(), 100u);
         text.resize(text.size() / 2);
         text[40] ^= 0x5A;
         std::ofstream(s.CacheFile(), std::ios::binary | std::ios::trunc) << text;
       },
       true, false},
      {"cache file replaced by another's",
       [](const Setting& s) { std::ofstream(s.CacheFile(), std::ios::binary | std::ios::trunc) << std::string(300, '\xff'); },
       true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Setting setting;
    ASSERT_FALSE(setting.Root().empty());
    std::filesystem::create_symlink(sans, setting.Root() + "/fonts/sans.ttc");
    std::filesystem::create_symlink(serif, setting.Root() + "/fonts/serif.ttc");

    bool loaded = false;
    const std::string first = setting.Draw(&loaded);
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(loaded) << "the first run starts fontconfig";
    EXPECT_EQ(setting.Draw(&loaded), first);
    EXPECT_FALSE(loaded) << "the second run is answered from the cache";

    c.change(setting);
    const std::string after = setting.Draw(&loaded);
    EXPECT_EQ(loaded, c.asksFontconfig) << "a changed state is asked of fontconfig again";
    EXPECT_EQ(after, setting.DrawWithoutCache());
    EXPECT_EQ(after != first, c.answerChanges);
    EXPECT_EQ(setting.Draw(&loaded), after);
    EXPECT_FALSE(loaded) << "the cache was written anew";
  }
}

}  // namespace
}  // namespace shell
