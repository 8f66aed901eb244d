// The desktop window's library (SDL2) is loaded only by a run that starts
// the window screen: the probe and the headless application never map it,
// since loading it and its dozens of dependencies cost a short run a large
// part of its time. The shaping libraries (HarfBuzz, FriBidi) likewise wait
// for text in a complex script, which none of these runs shows, and the
// device fonts' fontconfig for the first device font whose match the cache
// on disk does not hold: the application's menus, never the probe's empty
// page. FreeType is linked into the programs, so no run loads its shared
// library but as fontconfig's own dependency, and even then fontconfig's
// calls into FreeType reach the program's copy: a probe run whose device
// font the cache answers maps neither. The dynamic loader's own trace of
// the real programs tells what each run loaded and what each call it bound
// reaches.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/platform/TempFolder.h"
#include "tests/support/SmallPdfFile.h"

namespace shell {
namespace {

// Runs `command` with the loader tracing the files it loads and the
// symbols it binds; its output and trace together, and the exit status in
// `status`.
std::string TracedRun(const std::string& command, int* status) {
  std::string output;
  FILE* pipe = popen(("LD_DEBUG=files,bindings " + command + " 2>&1").c_str(), "r");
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
  // A character the built-in substitute of a font the document does not
  // embed lacks (a with ogonek), drawn with a device font.
  const std::string devicePdf = folder.path() + "/device.pdf";
  std::ofstream(devicePdf) << testsupport::SmallPdfFile(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 50] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
       testsupport::StreamBody("", "BT /F1 30 Tf 10 15 Td <0001> Tj ET"),
       "<< /Type /Font /Subtype /Type0 /BaseFont /Arial /Encoding /Identity-H /DescendantFonts [6 0 R]"
       " /ToUnicode 7 0 R >>",
       "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Arial /CIDSystemInfo << /Registry (Adobe)"
       " /Ordering (Identity) /Supplement 0 >> /FontDescriptor << /Type /FontDescriptor /FontName /Arial"
       " /Flags 32 >> >>",
       testsupport::StreamBody("", "1 begincodespacerange <0000> <FFFF> endcodespacerange"
                                   " 1 beginbfchar <0001> <0105> endbfchar")});
  std::ofstream(script) << "command 102\n";
  const std::string binaries = FOLVANE_BINARY_DIR;
  // A cache folder of each run's own ($$: the shell's process number): an
  // answer an earlier run kept would spare a run loading fontconfig.
  const std::string application = "XDG_CACHE_HOME=" + folder.path() + "/cache-$$ FOLVANE_RUNTIME_DIR=" +
                                   folder.path() + "/run FOLVANE_REGISTRY_FILE=" +
                                   folder.path() + "/registry.txt SDL_VIDEODRIVER=dummy timeout 120 " + binaries +
                                   "/shell/VantrelFolvaneZo --script=" + script;
  // The device-font page twice with one cache folder: the second run finds
  // its match in the cache.
  const std::string deviceProbe = "XDG_CACHE_HOME=" + folder.path() + "/probe-cache " + binaries +
                                  "/tools/probe render " + devicePdf + " 1 --dpi 72 -o " + folder.path() + "/device.ppm";
  const struct {
    const char* name;
    std::string command;
    bool loadsWindowLibrary;
    bool loadsFontconfig;
  } cases[] = {
      {"probe render", binaries + "/tools/probe render " + pdf + " 1 -o " + folder.path() + "/page.ppm", false,
       false},
      {"probe render, device font, match not yet kept", deviceProbe, false, true},
      {"probe render, device font, match kept", deviceProbe, false, false},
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
    const bool loadsFontconfig = trace.find("file=libfontconfig") != std::string::npos;
    EXPECT_EQ(loadsFontconfig, c.loadsFontconfig);
    if (!loadsFontconfig) {
      EXPECT_EQ(trace.find("file=libfreetype"), std::string::npos);
    }
    EXPECT_EQ(trace.find("libfreetype.so.6 [0]: "), std::string::npos) << "a call bound to a second FreeType";
  }
  // The device font drew the text: the page is not blank.
  std::ifstream drawn(folder.path() + "/device.ppm", std::ios::binary);
  const std::string page{std::istreambuf_iterator<char>(drawn), std::istreambuf_iterator<char>()};
  EXPECT_NE(page.find_first_not_of('\xff', page.size() - 100 * 50 * 3), std::string::npos);
}

}  // namespace
}  // namespace shell
