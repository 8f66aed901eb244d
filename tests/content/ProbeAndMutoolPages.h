#pragma once
// A page of a file drawn by the probe (under the device's memory budget, at
// 72 dpi unless asked otherwise) and by mutool: the pictures a rendering
// test compares.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/content/PageImages.h"
#include "tests/pdf/ProbeRunner.h"

namespace contenttest {

struct ProbeAndMutoolPage {
  pageimages::RgbImage ours;
  pageimages::RgbImage theirs;
  // What the probe said (its errors included) and its exit status.
  pdftest::ProbeResult render;
  bool drawn = false;
};

// Page 1 of the file at `path` drawn by the probe into `image`; false when
// the picture could not be read. `render` gets what the probe said.
inline bool DrawFirstPageByProbe(const std::string& path, int dpi, pageimages::RgbImage& image,
                                 pdftest::ProbeResult& render) {
  const std::string png = path + ".png";
  render = pdftest::RunProbe(
      "render '" + path + "' 1 --dpi " + std::to_string(dpi) + " --format rgb24 -o '" + png + "'", true);
  const bool read = pageimages::ReadPng(png, image);
  std::remove(png.c_str());
  return read;
}

// Page 1 of the file at `path` drawn by both; `drawn` is false when either
// picture could not be read.
inline ProbeAndMutoolPage DrawFirstPageByBoth(const std::string& path, int dpi = 72) {
  ProbeAndMutoolPage page;
  page.drawn = DrawFirstPageByProbe(path, dpi, page.ours, page.render) &&
               pageimages::DecodePng(pdftest::RunCommand("mutool draw -q -F png -r " + std::to_string(dpi) +
                                                         " -o - '" + path + "' 1 2>/dev/null")
                                         .out,
                                     page.theirs);
  return page;
}

}  // namespace contenttest
