#pragma once
// mutool's rendering of the first page of a file given as bytes, as RGB
// pixels: the reference that crafted pages are compared with.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>
#include <vector>
#include <string>

#include "tests/content/PageImages.h"
#include "tests/content/PagePixelSink.h"
#include "tests/pdf/ProbeRunner.h"

namespace contenttest {

inline bool HaveMutool() { return std::system("command -v mutool >/dev/null 2>&1") == 0; }

// Nothing when mutool cannot run or writes no page.
inline std::optional<pageimages::RgbImage> MutoolPage(const std::string& file, double dpi = 72.0) {
  char pattern[] = "/tmp/folvane-mutool-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return std::nullopt;
  const std::string folder = pattern;
  std::ofstream(folder + "/in.pdf", std::ios::binary) << file;
  pdftest::RunCommand("mutool draw -q -r " + std::to_string(dpi) + " -c rgb -o '" + folder + "/out.pnm' '" +
                      folder + "/in.pdf' 1 2>/dev/null");
  std::ifstream in(folder + "/out.pnm", std::ios::binary);
  std::string magic;
  pageimages::RgbImage image;
  int max = 0;
  in >> magic >> image.width >> image.height >> max;
  in.get();
  if (in && magic == "P6" && image.width > 0 && image.height > 0 && max == 255) {
    image.pixels.resize(static_cast<size_t>(image.width) * image.height * 3);
    in.read(reinterpret_cast<char*>(image.pixels.data()), static_cast<std::streamsize>(image.pixels.size()));
  }
  const bool read = in && !image.pixels.empty();
  std::filesystem::remove_all(folder);
  if (!read) return std::nullopt;
  return image;
}

// Pixel (x, y) of `image`, y from the top.
inline std::array<int, 3> PixelAt(const pageimages::RgbImage& image, int x, int y) {
  const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 3];
  return {p[0], p[1], p[2]};
}

// Expects the pixels at `points` (x, y from the top) of `ours` to be
// within `tolerance` of mutool's rendering of `file`. Without mutool the
// comparison is skipped, except under CI, where it fails.
inline void ExpectLikeMutool(const std::string& file, const PagePixelSink& ours,
                             const std::vector<std::pair<int, int>>& points, int tolerance, const std::string& name) {
  const std::optional<pageimages::RgbImage> reference = MutoolPage(file);
  if (!reference) {
    if (std::getenv("CI") != nullptr) ADD_FAILURE() << "mutool did not render " << name;
    return;
  }
  for (const auto& [x, y] : points) {
    const auto mine = ours.At(x, y);
    const auto theirs = PixelAt(*reference, x, y);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(mine[k], theirs[k], tolerance) << name << " at (" << x << ", " << y << ") channel " << k;
    }
  }
}

}  // namespace contenttest
