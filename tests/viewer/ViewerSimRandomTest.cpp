// Long runs of view changes as a user makes them, on multi-page corpus
// documents: 200 changes drawn at random (zoom, scroll, page, turn, link,
// fit, layout), each followed by one to three scheduler passes, so that
// changes arrive while pages are still being drawn. At the end every
// render request must be finished and no error may have escaped.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/pdf/CorpusFiles.h"
#include "tests/viewer/ViewerSimRun.h"

namespace viewer {
namespace {

constexpr int kChanges = 200;

// A change for viewer-sim, drawn from `random` (a fixed seed: a run that
// fails can be run again as it was).
std::string RandomChange(std::mt19937& random) {
  const auto pick = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
  static const char* const kSimple[] = {"zoomin",   "zoomout",  "linedown", "lineup", "lineleft", "lineright",
                                        "pagedown", "pageup",   "nextpage", "prevpage", "first",  "last",
                                        "rotr",     "rotl",     "fitwidth", "fitpage"};
  switch (pick(6)) {
    case 0:
      // An explicit zoom from 20 % to 300 %.
      return "zoom " + std::to_string(0.2 + pick(281) / 100.0);
    case 1:
      // A tap anywhere in the 240 x 320 window: on a link it follows it.
      return "tap " + std::to_string(pick(240)) + " " + std::to_string(pick(320));
    case 2:
      // The next-link key, then the action key on the link it focused.
      return "tab; enter";
    case 3:
      return "layout " + std::string(pick(2) == 0 ? "0" : "3");
    default:
      return kSimple[pick(sizeof kSimple / sizeof kSimple[0])];
  }
}

std::string RandomScript(uint32_t seed) {
  std::mt19937 random(seed);
  std::string script;
  for (int i = 0; i < kChanges; ++i) {
    script += RandomChange(random) + "; slice " + std::to_string(1 + random() % 3) + "; ";
  }
  return script + "idle; requests";
}

// A request taken from a render thread once killed the thread: after a few
// quick view changes no thread was left to draw, and requests stayed
// pending (state 1) for good.
TEST(ViewerSimRandomTest, TwoHundredRandomViewChangesEndWithEveryPageDrawn) {
  // Three documents of many pages: one with links on its pages, one of
  // text and figures, one whose page tree is deep.
  const char* const kDocuments[] = {"pdf/page_with_number_and_link.pdf", "pdf/tracemonkey_with_annotations.pdf",
                                    "pdf/pdkids.pdf"};
  uint32_t seed = 1;
  for (const char* name : kDocuments) {
    SCOPED_TRACE(name);
    const std::string path = pdftest::CorpusDir() + "/" + name;
    std::error_code missing;
    if (!std::filesystem::exists(path, missing)) {
      if (pdftest::UnderContinuousIntegration()) FAIL() << "no corpus file " << path;
      GTEST_SKIP() << "no corpus";
    }
    int status = -1;
    const std::string output = RunSim("'" + path + "' --script '" + RandomScript(seed++) + "'", &status);
    EXPECT_EQ(status, 0) << output.substr(0, 2000);
    // An error that escaped the viewer is printed as "error: DOMAIN CODE".
    EXPECT_TRUE(output.rfind("error:", 0) != 0 && output.find("\nerror:") == std::string::npos)
        << output.substr(0, 2000);
    int requests = 0;
    for (const std::string& line : PrintedLines(output)) {
      if (line.rfind("request page", 0) != 0) continue;
      ++requests;
      EXPECT_NE(line.find(" state 5"), std::string::npos) << line;
    }
    EXPECT_GT(requests, 0);
  }
}

}  // namespace
}  // namespace viewer
