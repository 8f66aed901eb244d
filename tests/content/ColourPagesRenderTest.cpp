// Crafted pages of colours that were once painted wrong or ended the page,
// written by tests/content/colour_pages.py, rendered by the probe at 72 dpi
// and held, area by area, against mutool's and pdftoppm's renderings:
// - a fill, stroke or text colour whose calculator tint transform fails
//   (a division by zero, a stack underflow) paints nothing, is noted, and
//   everything after it is painted (the references paint such colours,
//   each its own way, so those areas are held against the background);
// - Lab with a* and b* ranges of [-100 100], [-50 50] and [0 127], in fills
//   and an axial shading, colours within the ranges;
// - an Indexed space over Lab, filled and as an image;
// - Lab images whose a* and b* ranges are [-100 100] and [0 127], of 8-
//   and 16-bit samples (mutool draws Lab images without converting them
//   here: pdftoppm alone is the reference);
// - Separation and DeviceN spaces whose colorants are all None mark
//   nothing: fill, stroke, text, image and shading (mutool marks the first
//   three and paints the image white, pdftoppm paints the shading; the
//   page's own background is the reference there).
// mutool, built without its colour management here, converts Lab up to 20
// levels away from pdftoppm, which is within a few levels of the exact
// conversion: the tolerances say so.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/content/PageImages.h"
#include "tests/pdf/ProbeRunner.h"
#include "tests/support/Python.h"
#include "tests/support/TestPaths.h"

namespace colour_pages_render_test {

enum class Reference { kMutool, kPdftoppm };

enum class Expect {
  // Each pixel within the tolerance of the reference's pixel there.
  kSame,
  // Each pixel within the tolerance of the reference's background (its
  // pixel at (2, 2)): nothing is painted here.
  kBackground,
  // Pixels darker than middle grey: at least 4/5 of the reference's count.
  kInk,
};

// Image pixels [x0, x1) x [y0, y1), y from the top.
struct Area {
  int x0, y0, x1, y1;
};

struct Check {
  const char* page;
  const char* what;
  Area area;
  Reference reference;
  Expect expect;
  int tolerance = 2;
};

struct Page {
  const char* name;
  // The probe notes parts left out.
  bool leavesOut;
};

const Page kPages[] = {
    {"tint-divides-by-zero", true}, {"tint-underflows", true},       {"lab-range-100", false},
    {"lab-range-50", false},        {"lab-range-0-127", false},      {"indexed-lab", false},
    {"indexed-lab-range-100", false}, {"lab-image-range-100", false}, {"lab-image-range-0-127", false},
    {"lab-image-16-bit-range-100", false}, {"none-separation", false}, {"none-devicen", false},
};

std::vector<Check> Checks() {
  std::vector<Check> checks;
  const Reference both[] = {Reference::kMutool, Reference::kPdftoppm};
  for (const char* page : {"tint-divides-by-zero", "tint-underflows"}) {
    for (const Reference reference : both) {
      checks.push_back({page, "failing fill", {20, 110, 80, 130}, reference, Expect::kBackground});
      checks.push_back({page, "failing stroke", {30, 77, 80, 83}, reference, Expect::kBackground});
      checks.push_back({page, "failing text", {10, 20, 90, 56}, reference, Expect::kBackground});
      checks.push_back({page, "fill after", {120, 110, 180, 130}, reference, Expect::kSame});
      checks.push_back({page, "stroke after", {120, 78, 180, 82}, reference, Expect::kSame});
      checks.push_back({page, "text after", {105, 20, 195, 56}, reference, Expect::kInk});
      checks.push_back({page, "fill before", {20, 155, 180, 185}, reference, Expect::kSame});
    }
  }
  // Fills at the centres of three quarters; columns of the shading.
  for (const char* page : {"lab-range-100", "lab-range-50", "lab-range-0-127"}) {
    for (const Reference reference : both) {
      const int tolerance = reference == Reference::kMutool ? 20 : 8;
      checks.push_back({page, "fill 1", {45, 45, 55, 55}, reference, Expect::kSame, tolerance});
      checks.push_back({page, "fill 2", {145, 45, 155, 55}, reference, Expect::kSame, tolerance});
      checks.push_back({page, "fill 3", {45, 145, 55, 155}, reference, Expect::kSame, tolerance});
      for (const int x : {110, 150, 170, 190}) {
        checks.push_back({page, "shading", {x, 120, x + 1, 180}, reference, Expect::kSame, tolerance});
      }
    }
  }
  // Entries 0, 1 and 2, filled on the left, in the image on the right.
  // mutool reads palette bytes as if the range were [-128 127] whatever it
  // is: pdftoppm alone is the reference for another range.
  for (const char* page : {"indexed-lab", "indexed-lab-range-100"}) {
    for (const Reference reference : both) {
      if (reference == Reference::kMutool && std::string(page) != "indexed-lab") continue;
      const int tolerance = reference == Reference::kMutool ? 20 : 10;
      for (const int x : {50, 150}) {
        for (const int y : {25, 75, 125}) {
          checks.push_back({page, x < 100 ? "fill" : "image", {x - 10, y - 10, x + 10, y + 10}, reference,
                            Expect::kSame, tolerance});
        }
      }
    }
  }
  // The image's three samples, a column each.
  for (const char* page : {"lab-image-range-100", "lab-image-range-0-127", "lab-image-16-bit-range-100"}) {
    for (const int x : {33, 100, 166}) {
      checks.push_back({page, "sample", {x - 10, 90, x + 10, 110}, Reference::kPdftoppm, Expect::kSame, 8});
    }
  }
  for (const char* page : {"none-separation", "none-devicen"}) {
    checks.push_back({page, "fill, stroke, text, image", {0, 0, 200, 108}, Reference::kPdftoppm, Expect::kSame});
    checks.push_back({page, "fill", {0, 108, 105, 200}, Reference::kPdftoppm, Expect::kSame});
    checks.push_back({page, "shading", {105, 105, 200, 200}, Reference::kPdftoppm, Expect::kBackground});
    checks.push_back({page, "shading", {105, 105, 200, 200}, Reference::kMutool, Expect::kBackground});
  }
  return checks;
}

const uint8_t* PixelOf(const pageimages::RgbImage& image, int x, int y) {
  return &image.pixels[(static_cast<size_t>(y) * image.width + x) * 3];
}

size_t InkIn(const pageimages::RgbImage& image, const Area& area) {
  size_t ink = 0;
  for (int y = area.y0; y < area.y1; ++y)
    for (int x = area.x0; x < area.x1; ++x) {
      const uint8_t* p = PixelOf(image, x, y);
      if (p[0] + p[1] + p[2] < 3 * 128) ++ink;
    }
  return ink;
}

// The largest difference of a component of `ours` over the area from the
// reference's (its pixel there, or its background), and where.
int WorstIn(const pageimages::RgbImage& ours, const pageimages::RgbImage& reference, const Check& check, int& atX,
            int& atY) {
  int worst = 0;
  for (int y = check.area.y0; y < check.area.y1; ++y)
    for (int x = check.area.x0; x < check.area.x1; ++x) {
      const uint8_t* mine = PixelOf(ours, x, y);
      const uint8_t* theirs = check.expect == Expect::kBackground ? PixelOf(reference, 2, 2) : PixelOf(reference, x, y);
      for (int c = 0; c < 3; ++c) {
        const int difference = std::abs(mine[c] - theirs[c]);
        if (difference > worst) {
          worst = difference;
          atX = x;
          atY = y;
        }
      }
    }
  return worst;
}

// The reference's rendering of `pdf` into `png`. mutool exits with an
// error for the None pages though it draws them: the picture decides.
void RenderReference(Reference reference, const std::string& pdf, const std::string& png) {
  if (reference == Reference::kMutool) {
    pdftest::RunCommand("mutool draw -q -r 72 -o '" + png + "' '" + pdf + "' 1 >/dev/null 2>&1");
    return;
  }
  const std::string stem = png.substr(0, png.size() - 4);
  pdftest::RunCommand("pdftoppm -r 72 -png -singlefile '" + pdf + "' '" + stem + "' >/dev/null 2>&1");
}

TEST(ColourPagesRenderTest, ColoursPaintAsTheReferencesPaintThem) {
  for (const char* tool : {"mutool -v", "pdftoppm -v"}) {
    if (std::system((std::string(tool) + " >/dev/null 2>&1").c_str()) != 0) {
      if (pdftest::UnderContinuousIntegration()) FAIL() << tool << ": missing";
      GTEST_SKIP() << tool << ": missing";
    }
  }
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("folvane-colour-pages-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::vector<Check> checks = Checks();
  for (const Page& page : kPages) {
    SCOPED_TRACE(page.name);
    const std::string stem = (dir / page.name).string();
    const std::string pdf = stem + ".pdf";
    ASSERT_EQ(pdftest::RunCommand(testsupport::Python() + " '" + std::string(FOLVANE_SOURCE_DIR) +
                                  "/tests/content/colour_pages.py' " + page.name + " '" + pdf + "'")
                  .status,
              0);
    const pdftest::ProbeResult probe = pdftest::RunProbe("render '" + pdf + "' 1 --dpi 72 -o '" + stem + "-ours.png'", true);
    EXPECT_EQ(probe.status, 0) << probe.out;
    // The page is drawn to its end; a colour that failed is said to be
    // left out, and nothing else is said.
    if (page.leavesOut) {
      EXPECT_NE(probe.out.find("parts left out"), std::string::npos) << probe.out;
    } else {
      EXPECT_EQ(probe.out.find("probe:"), std::string::npos) << probe.out;
    }
    pageimages::RgbImage ours, mutool, pdftoppm;
    ASSERT_TRUE(pageimages::ReadPng(stem + "-ours.png", ours)) << "the probe rendered nothing";
    RenderReference(Reference::kMutool, pdf, stem + "-mutool.png");
    RenderReference(Reference::kPdftoppm, pdf, stem + "-pdftoppm.png");
    ASSERT_TRUE(pageimages::ReadPng(stem + "-mutool.png", mutool)) << "mutool rendered nothing";
    ASSERT_TRUE(pageimages::ReadPng(stem + "-pdftoppm.png", pdftoppm)) << "pdftoppm rendered nothing";
    for (const pageimages::RgbImage* image : {&ours, &mutool, &pdftoppm}) {
      ASSERT_EQ(image->width, 200);
      ASSERT_EQ(image->height, 200);
    }
    for (const Check& check : checks) {
      if (std::string(check.page) != page.name) continue;
      const pageimages::RgbImage& reference = check.reference == Reference::kMutool ? mutool : pdftoppm;
      const char* by = check.reference == Reference::kMutool ? "mutool" : "pdftoppm";
      if (check.expect == Expect::kInk) {
        const size_t theirs = InkIn(reference, check.area);
        ASSERT_GT(theirs, 0u) << check.what << ": " << by << " drew nothing";
        EXPECT_GE(InkIn(ours, check.area) * 5, theirs * 4) << check.what << " against " << by;
        continue;
      }
      int x = 0, y = 0;
      const int worst = WorstIn(ours, reference, check, x, y);
      EXPECT_LE(worst, check.tolerance) << check.what << " against " << by << ", at (" << x << ", " << y << ")";
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace colour_pages_render_test
