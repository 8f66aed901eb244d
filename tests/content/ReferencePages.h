#pragma once
// A crafted page drawn by a reference tool at 72 dpi, and what the probe
// said of the same page besides its note of parts left out: the pieces
// the tests of pages once drawn in part share.
#include <string>

#include "tests/pdf/ProbeRunner.h"

namespace contenttest {

enum class ReferenceTool { kMutool, kPdftoppm };

// Page 1 of `pdf` drawn by `tool` into `png`. The tool's status is not
// asked: both exit with 1 after drawing a page whose content had errors;
// the caller reads the picture, which is missing when nothing was drawn.
inline void RenderWithReference(ReferenceTool tool, const std::string& pdf, const std::string& png) {
  if (tool == ReferenceTool::kMutool) {
    pdftest::RunCommand("mutool draw -q -r 72 -o '" + png + "' '" + pdf + "' 1 >/dev/null 2>&1");
    return;
  }
  const std::string stem = png.substr(0, png.size() - 4);
  pdftest::RunCommand("pdftoppm -r 72 -png -singlefile '" + pdf + "' '" + stem + "' >/dev/null 2>&1");
}

// The probe's lines about the page other than its note of parts left out.
inline std::string ProbeErrorLines(const std::string& output) {
  std::string lines;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(start, end - start);
    if (line.rfind("probe:", 0) == 0 && line.find("parts left out") == std::string::npos) lines += line + "\n";
    start = end + 1;
  }
  return lines;
}

}  // namespace contenttest
