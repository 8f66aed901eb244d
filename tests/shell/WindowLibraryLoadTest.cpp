// The desktop window's library (SDL2) is loaded only by a run that starts
// the window screen: the probe and the headless application never map it,
// since loading it and its dozens of dependencies cost a short run a large
// part of its time. The shaping libraries (HarfBuzz, FriBidi) likewise wait
// for text in a complex script, which none of these runs shows, and the
// device fonts' libraries (FreeType, fontconfig) for the first text drawn
// with a device font: the application's menus, never the probe's empty
// page. The dynamic loader's own trace of the real programs tells what each
// run loaded.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/platform/TempFolder.h"
#include "tests/support/SmallPdfFile.h"

namespace shell {
namespace {

// Runs `command` with the loader tracing the files it loads; its output
// and trace together, and the exit status in `status`.
std::string TracedRun(const std::string& command, int* status) {
  std::string output;
  FILE* pipe = popen(("LD_DEBUG=files " + command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return output;
  for (char buffer[4096]; std::fgets(buffer, sizeof buffer, pipe) != nullptr;) output += buffer;
  const int raw = pclose(pipe);
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return output;
}

TEST(WindowLibraryLoadTest, OnlyTheRunsThatUseThemLoadTheWindowShapingAndFontLibraries) {
  platform::testing::TempFolder folder;
  const std::string pdf = folder.path() + "/page.pdf", script = folder.path() + "/script.txt";
  std::ofstream(pdf) << testsupport::SmallPdfFile({"<< /Type /Catalog /Pages 2 0 R >>",
                                                   "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 50 50] >>"});
  std::ofstream(script) << "command 102\n";
  const std::string binaries = FOLVANE_BINARY_DIR;
  // A cache folder of each run's own ($$: the shell's process number): an
  // answer an earlier run kept would spare a run loading fontconfig.
  const std::string application = "XDG_CACHE_HOME=" + folder.path() + "/cache-$$ FOLVANE_RUNTIME_DIR=" +
                                   folder.path() + "/run FOLVANE_REGISTRY_FILE=" +
                                   folder.path() + "/registry.txt SDL_VIDEODRIVER=dummy timeout 120 " + binaries +
                                   "/shell/VantrelFolvaneZo --script=" + script;
  const struct {
    const char* name;
    std::string command;
    bool loadsWindowLibrary;
    bool loadsFontLibraries;
  } cases[] = {
      {"probe render", binaries + "/tools/probe render " + pdf + " 1 -o " + folder.path() + "/page.ppm", false,
       false},
      {"application, headless screen", application + " --screen=headless " + pdf, false, true},
      {"application, window screen", application + " --screen=sdl " + pdf, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int status = -1;
    const std::string trace = TracedRun(c.command, &status);
    EXPECT_EQ(status, 0) << trace.substr(trace.size() > 4000 ? trace.size() - 4000 : 0);
    EXPECT_EQ(trace.find("file=libSDL2") != std::string::npos, c.loadsWindowLibrary);
    EXPECT_EQ(trace.find("file=libharfbuzz"), std::string::npos);
    EXPECT_EQ(trace.find("file=libfribidi"), std::string::npos);
    EXPECT_EQ(trace.find("file=libfreetype") != std::string::npos, c.loadsFontLibraries);
    EXPECT_EQ(trace.find("file=libfontconfig") != std::string::npos, c.loadsFontLibraries);
  }
}

}  // namespace
}  // namespace shell
