#pragma once
// mutool's (or pdftoppm's) rendering of the first page of a file given as
// bytes, as RGB pixels: the reference that crafted pages are compared with.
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

// The picture `draw` leaves for the file's bytes: it is given a fresh
// folder holding the file as in.pdf and answers the picture it read
// there, or nothing. The folder goes afterwards.
template <class Draw>
std::optional<pageimages::RgbImage> DrawInFolder(const std::string& file, Draw&& draw) {
  char pattern[] = "/tmp/folvane-reference-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return std::nullopt;
  const std::string folder = pattern;
  std::ofstream(folder + "/in.pdf", std::ios::binary) << file;
  std::optional<pageimages::RgbImage> image = std::forward<Draw>(draw)(folder);
  std::filesystem::remove_all(folder);
  return image;
}

// Nothing when mutool cannot run or writes no page.
inline std::optional<pageimages::RgbImage> MutoolPage(const std::string& file, double dpi = 72.0) {
  return DrawInFolder(file, [dpi](const std::string& folder) -> std::optional<pageimages::RgbImage> {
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
    if (!in || image.pixels.empty()) return std::nullopt;
    return image;
  });
}

// pdftoppm's rendering of the first page: the reference where mutool
// draws something else (it shows the colourants of a Separation or DeviceN
// image as spot colours instead of running the tint transform per pixel).
inline std::optional<pageimages::RgbImage> PdftoppmPage(const std::string& file, double dpi = 72.0) {
  return DrawInFolder(file, [dpi](const std::string& folder) -> std::optional<pageimages::RgbImage> {
    pdftest::RunCommand("pdftoppm -r " + std::to_string(dpi) + " -f 1 -l 1 -singlefile -png '" + folder +
                        "/in.pdf' '" + folder + "/out' 2>/dev/null");
    pageimages::RgbImage image;
    if (!pageimages::ReadPng(folder + "/out.png", image)) return std::nullopt;
    return image;
  });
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
