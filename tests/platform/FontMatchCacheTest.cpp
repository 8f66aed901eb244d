// The match cache's file: an answer kept by one cache object is found by
// the next one reading the same file while nothing it depends on changed,
// and by none once something did; a damaged or hostile file (cut short at
// every length, any byte altered, huge counts and lengths) is read without
// reading outside it, gives no answer it did not hold, and is written anew.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/FontMatchCache.h"
#include "tests/platform/TempFolder.h"

namespace platform {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteAll(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A configuration file, a font folder with a font file, and the cache file
// beside them.
struct Scene {
  Scene() {
    std::filesystem::create_directories(fonts());
    std::filesystem::create_directories(fontconfigCache());
    WriteAll(config(), "<fontconfig/>\n");
    WriteAll(font(), std::string(100, 'f'));
  }
  std::string config() const { return folder.path() + "/fonts.conf"; }
  std::string fonts() const { return folder.path() + "/fonts"; }
  std::string font() const { return fonts() + "/a.ttf"; }
  std::string fontconfigCache() const { return folder.path() + "/fontconfig"; }
  std::string cache() const { return folder.path() + "/cache/font-matches"; }
  FontMatch Answer() const { return FontMatch{font(), 2, true, true}; }
  // An answer kept, as a run that asked fontconfig keeps it.
  void Keep() const {
    FontMatchCache cache(this->cache());
    FontMatch unused;
    EXPECT_FALSE(cache.Find("request", &unused));
    cache.Keep("request", Answer(), {config(), fonts()}, {fontconfigCache()});
    cache.Keep("none", FontMatch{}, {config(), fonts()}, {fontconfigCache()});
  }
  testing::TempFolder folder;
};

bool SameMatch(const FontMatch& a, const FontMatch& b) {
  return a.file == b.file && a.index == b.index && a.bold == b.bold && a.found == b.found;
}

TEST(FontMatchCacheTest, KeptAnswersHoldUntilWhatTheyDependOnChanges) {
  const struct {
    const char* name;
    std::function<void(const Scene&)> change;
    bool holds;
    // Whether the kept "no font" answer, which names no font file, holds.
    bool noFontHolds;
  } cases[] = {
      {"nothing changed", [](const Scene&) {}, true, true},
      {"configuration file edited", [](const Scene& s) { std::ofstream(s.config(), std::ios::app) << "<!-- -->"; },
       false, false},
      {"configuration file replaced by one of the same size",
       [](const Scene& s) {
         WriteAll(s.config() + ".new", "<fontconfig/>\n");
         std::filesystem::rename(s.config() + ".new", s.config());
       },
       false, false},
      {"font folder gained a folder", [](const Scene& s) { std::filesystem::create_directory(s.fonts() + "/new"); },
       false, false},
      // Its folder changes too.
      {"font file removed", [](const Scene& s) { std::filesystem::remove(s.font()); }, false, false},
      {"fontconfig's cache folder written", [](const Scene& s) { WriteAll(s.fontconfigCache() + "/x", ""); },
       false, false},
      {"font file rewritten", [](const Scene& s) { WriteAll(s.font(), std::string(101, 'g')); }, false, true},
      {"language changed", [](const Scene&) { ::setenv("FC_LANG", "ja", 1); }, false, false},
      {"configuration named by the environment", [](const Scene&) { ::setenv("FONTCONFIG_FILE", "/x.conf", 1); },
       false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    scene.Keep();
    // File times advance in clock ticks of a few milliseconds: a change in
    // the same tick as the answer was kept could not be seen.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    c.change(scene);
    FontMatchCache later(scene.cache());
    FontMatch found;
    EXPECT_EQ(later.Find("request", &found), c.holds);
    if (c.holds) {
      EXPECT_TRUE(SameMatch(found, scene.Answer()));
    }
    FontMatch none{"x", 1, true, true};
    EXPECT_EQ(later.Find("none", &none), c.noFontHolds);
    if (c.noFontHolds) {
      EXPECT_TRUE(SameMatch(none, FontMatch{}));
    }
    EXPECT_FALSE(later.Find("another request", &found));
    ::unsetenv("FC_LANG");
    ::unsetenv("FONTCONFIG_FILE");
  }
}

TEST(FontMatchCacheTest, DamagedFilesGiveNoAnswerTheyDidNotHoldAndAreWrittenAnew) {
  Scene scene;
  scene.Keep();
  const std::string good = ReadAll(scene.cache());
  ASSERT_GT(good.size(), 100u);
  const auto answers = [&](const std::string& text) {
    WriteAll(scene.cache(), text);
    FontMatchCache cache(scene.cache());
    FontMatch found;
    const bool any = cache.Find("request", &found);
    // An altered byte may still spell some answer for the request (the
    // file is the user's own); it must be one whole answer read from it.
    if (any) {
      EXPECT_TRUE(found.found && found.file.find(scene.fonts()) == 0);
    }
    return any;
  };
  for (size_t length = 0; length < good.size(); ++length) {
    EXPECT_FALSE(answers(good.substr(0, length))) << "cut at " << length;
  }
  for (size_t at = 0; at < good.size(); ++at) {
    for (const uint8_t mask : {0x01, 0x80, 0xFF}) {
      std::string text = good;
      text[at] = static_cast<char>(text[at] ^ mask);
      answers(text);
    }
  }
  // Counts and lengths far beyond the file, where the first text's length
  // (after the format line) and the counts lie.
  for (size_t at = 0; at + 4 <= good.size(); ++at) {
    std::string text = good;
    std::memset(text.data() + at, 0xFF, 4);
    answers(text);
  }
  EXPECT_FALSE(answers(good + "x")) << "trailing bytes";
  EXPECT_FALSE(answers(std::string(2 << 20, 'x'))) << "larger than any cache file";
  EXPECT_TRUE(answers(good));

  // A file naming more paths than any configuration scans is not looked
  // through (every path would cost a look at the disk at every start),
  // though each of them, missing, is as it was.
  {
    std::vector<std::string> many;
    for (int i = 0; i < 9000; ++i) many.push_back(scene.folder.path() + "/missing/" + std::to_string(i));
    FontMatchCache(scene.cache()).Keep("request", scene.Answer(), many, {});
    FontMatchCache later(scene.cache());
    FontMatch found;
    EXPECT_FALSE(later.Find("request", &found));
  }

  // A damaged file is replaced by a good one at the next answer kept.
  WriteAll(scene.cache(), good.substr(0, good.size() / 2));
  scene.Keep();
  EXPECT_EQ(ReadAll(scene.cache()), good);
}

// One file serves every program, each request keyed by the program's name:
// another program's answers are not this one's, and are written back whole
// when this one keeps an answer of its own.
TEST(FontMatchCacheTest, AnotherProgramsAnswersAreNeitherGivenNorLost) {
  Scene scene;
  scene.Keep();
  // The same answers as another program's: the last letter of the
  // program's name before each request changed (the lengths stay).
  const auto renamed = [](std::string text) {
    for (const std::string& request : {std::string("\0request", 8), std::string("\0none", 5)}) {
      for (size_t at = text.find(request); at != std::string::npos; at = text.find(request, at + 1)) {
        text[at - 1] = static_cast<char>(text[at - 1] ^ 1);
      }
    }
    return text;
  };
  WriteAll(scene.cache(), renamed(ReadAll(scene.cache())));
  {
    FontMatchCache cache(scene.cache());
    FontMatch found;
    EXPECT_FALSE(cache.Find("request", &found));
    cache.Keep("own", FontMatch{scene.font(), 1, false, true}, {scene.config(), scene.fonts()},
               {scene.fontconfigCache()});
  }
  // Named back as this program's, the other program's answers are read as
  // they were kept, beside this program's own.
  WriteAll(scene.cache(), renamed(ReadAll(scene.cache())));
  FontMatchCache later(scene.cache());
  FontMatch found;
  ASSERT_TRUE(later.Find("request", &found));
  EXPECT_EQ(found.file, scene.font());
  EXPECT_EQ(found.index, 2);
  EXPECT_TRUE(found.bold);
  ASSERT_TRUE(later.Find("none", &found));
  EXPECT_FALSE(found.found);
  ASSERT_TRUE(later.Find("own", &found));
  EXPECT_EQ(found.index, 1);
}

TEST(FontMatchCacheTest, NoPathOrAnUnwritableFolderMeansNoCache) {
  FontMatchCache none("");
  FontMatch found;
  none.Keep("request", FontMatch{"/a", 0, false, true}, {}, {});
  EXPECT_FALSE(none.Find("request", &found));

  Scene scene;
  WriteAll(scene.folder.path() + "/file", "");
  FontMatchCache blocked(scene.folder.path() + "/file/font-matches");
  blocked.Keep("request", scene.Answer(), {}, {});
  EXPECT_TRUE(blocked.Find("request", &found)) << "the run itself still remembers";
  FontMatchCache later(scene.folder.path() + "/file/font-matches");
  EXPECT_FALSE(later.Find("request", &found));
}

}  // namespace
}  // namespace platform
