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

// Page 1 of the file at `path` drawn by both; `drawn` is false when either
// picture could not be read.
inline ProbeAndMutoolPage DrawFirstPageByBoth(const std::string& path, int dpi = 72) {
  ProbeAndMutoolPage page;
  const std::string png = path + ".png";
  const std::string resolution = std::to_string(dpi);
  page.render =
      pdftest::RunProbe("render '" + path + "' 1 --dpi " + resolution + " --format rgb24 -o '" + png + "'", true);
  page.drawn = pageimages::ReadPng(png, page.ours) &&
               pageimages::DecodePng(pdftest::RunCommand("mutool draw -q -F png -r " + resolution + " -o - '" +
                                                         path + "' 1 2>/dev/null")
                                         .out,
                                     page.theirs);
  std::remove(png.c_str());
  return page;
}

}  // namespace contenttest
