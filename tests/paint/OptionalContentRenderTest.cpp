// Optional content (layers) painted through the page renderer, against
// colours worked out by hand: a sequence in a group that is off paints
// nothing while its colour and clip changes still apply; nesting, a
// membership dictionary's policies, a base state of OFF, and forms, images
// and annotations whose "OC" entry names a group that is off.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "paint/PageRenderer.h"
#include "tests/content/PagePixelSink.h"
#include "tests/support/SmallPdfFile.h"

namespace {

using LayerRgb = std::array<int, 3>;

constexpr LayerRgb kLayerRed{255, 0, 0}, kLayerBlue{0, 0, 255}, kLayerWhite{255, 255, 255};

// A 100 x 100 point page at 72 dpi. Group 5 is on, group 6 off (listed
// under "OFF"), group 7 off by the base state of the second file.
std::vector<std::string> LayeredFile(const std::string& content, const std::string& configuration) {
  return {
      "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R 6 0 R 7 0 R] /D " + configuration + " >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << "
      "/Properties << /On 5 0 R /Off 6 0 R /Base 7 0 R "
      "/AllOff << /Type /OCMD /OCGs [6 0 R] /P /AllOff >> "
      "/AllOn << /Type /OCMD /OCGs [5 0 R 6 0 R] /P /AllOn >> "
      "/AnyOn << /Type /OCMD /OCGs [5 0 R 6 0 R] >> "
      "/Empty << /Type /OCMD >> /NoGroup << /Foo 1 >> >> "
      "/XObject << /F 8 0 R /I 9 0 R >> >> >>",
      testsupport::StreamBody("", content),
      "<< /Type /OCG /Name (On) >>",
      "<< /Type /OCG /Name (Off) >>",
      "<< /Type /OCG /Name (Base) >>",
      testsupport::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /OC 6 0 R",
                              "1 0 0 rg 0 0 100 100 re f"),
      testsupport::StreamBody("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB "
                              "/BitsPerComponent 8 /OC 6 0 R",
                              std::string("\xff\x00\x00", 3)),
  };
}

struct LayerCase {
  const char* name;
  const char* content;
  // The colours at user (25, 50) and (75, 50).
  LayerRgb left, right;
  bool baseStateOff = false;
};

class OptionalContentRenderTest : public ::testing::TestWithParam<LayerCase> {};

TEST_P(OptionalContentRenderTest, PaintsOnlyTheLayersThatAreOn) {
  const LayerCase& test = GetParam();
  const std::string configuration =
      test.baseStateOff ? "<< /BaseState /OFF /ON [5 0 R] >>" : "<< /OFF [6 0 R] >>";
  contenttest::PagePixelSink pixels;
  paint::CountingPaintTarget told;
  const paint::PageRenderer::Result result =
      contenttest::RenderSmallFilePage(LayeredFile(test.content, configuration), pixels, &told);
  ASSERT_FALSE(result.failed) << result.error.domain << " " << result.error.code;
  for (const auto& [x, expected] : {std::pair{25, test.left}, std::pair{75, test.right}}) {
    const LayerRgb pixel = pixels.At(x, 50);
    for (int c = 0; c < 3; ++c)
      EXPECT_LE(std::abs(pixel[c] - expected[c]), 2) << "x " << x << ": (" << pixel[0] << "," << pixel[1] << ","
                                                       << pixel[2] << ")";
  }
}

const LayerCase kLayerCases[] = {
    {"GroupOn", "/OC /On BDC 1 0 0 rg 0 0 100 100 re f EMC", kLayerRed, kLayerRed},
    {"GroupOff", "/OC /Off BDC 1 0 0 rg 0 0 100 100 re f EMC", kLayerWhite, kLayerWhite},
    {"PaintingResumesAfterTheSequence", "/OC /Off BDC EMC 1 0 0 rg 0 0 100 100 re f", kLayerRed, kLayerRed},
    // An inner sequence's end does not end the outer one.
    {"NestedSequenceInsideAnOffGroup", "/OC /Off BDC /Span << >> BDC EMC 1 0 0 rg 0 0 100 100 re f EMC",
     kLayerWhite, kLayerWhite},
    {"OnGroupInsideAnOffGroup", "/OC /Off BDC /OC /On BDC 1 0 0 rg 0 0 100 100 re f EMC EMC", kLayerWhite,
     kLayerWhite},
    // The graphics state still changes in hidden content.
    {"HiddenClipStillClips", "/OC /Off BDC 0 0 50 100 re W n 0 0 1 rg 0 0 100 100 re f EMC 1 0 0 rg 0 0 100 100 re f",
     kLayerRed, kLayerWhite},
    {"HiddenColourStillSet", "/OC /Off BDC 0 0 1 rg EMC 0 0 100 100 re f", kLayerBlue, kLayerBlue},
    {"MembershipAllOffOfAnOffGroup", "/OC /AllOff BDC 1 0 0 rg 0 0 100 100 re f EMC", kLayerRed, kLayerRed},
    {"MembershipAllOnWithAnOffGroup", "/OC /AllOn BDC 1 0 0 rg 0 0 100 100 re f EMC", kLayerWhite, kLayerWhite},
    {"MembershipAnyOnByDefault", "/OC /AnyOn BDC 1 0 0 rg 0 0 100 100 re f EMC", kLayerRed, kLayerRed},
    {"MembershipWithoutGroupsShows", "/OC /Empty BDC 1 0 0 rg 0 0 100 100 re f EMC", kLayerRed, kLayerRed},
    {"PropertiesThatAreNoGroupShow", "/OC /NoGroup BDC 1 0 0 rg 0 0 100 100 re f EMC", kLayerRed, kLayerRed},
    {"FormInAnOffGroup", "1 0 0 rg 0 0 50 100 re f /F Do", kLayerRed, kLayerWhite},
    {"ImageInAnOffGroup", "q 100 0 0 100 0 0 cm /I Do Q", kLayerWhite, kLayerWhite},
    {"BaseStateOffHidesUnlistedGroups", "/OC /Base BDC 1 0 0 rg 0 0 50 100 re f EMC /OC /On BDC 0 0 1 rg 50 0 50 100 re f EMC",
     kLayerWhite, kLayerBlue, true},
};

// Annotations whose "OC" entry (or whose appearance form's) names a group
// that is off are not painted; one in a group that is on is.
TEST(OptionalContentAnnotationTest, AnnotationsInAnOffGroupAreNotPainted) {
  std::vector<std::string> objects = LayeredFile("", "<< /OFF [6 0 R] >>");
  objects[2] =
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Annots ["
      "<< /Type /Annot /Subtype /Square /Rect [0 0 30 100] /OC 5 0 R /AP << /N 10 0 R >> >> "
      "<< /Type /Annot /Subtype /Square /Rect [35 0 65 100] /OC 6 0 R /AP << /N 10 0 R >> >> "
      "<< /Type /Annot /Subtype /Square /Rect [70 0 100 100] /AP << /N 11 0 R >> >> ] >>";
  objects.push_back(testsupport::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 10 10]",
                                            "1 0 0 rg 0 0 10 10 re f"));
  objects.push_back(testsupport::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /OC 6 0 R",
                                            "1 0 0 rg 0 0 10 10 re f"));
  contenttest::PagePixelSink pixels;
  paint::CountingPaintTarget told;
  const paint::PageRenderer::Result result = contenttest::RenderSmallFilePage(objects, pixels, &told);
  ASSERT_FALSE(result.failed) << result.error.domain << " " << result.error.code;
  for (const auto& [x, expected] : {std::pair{15, kLayerRed}, std::pair{50, kLayerWhite}, std::pair{85, kLayerWhite}}) {
    const LayerRgb pixel = pixels.At(x, 50);
    for (int c = 0; c < 3; ++c)
      EXPECT_LE(std::abs(pixel[c] - expected[c]), 2) << "x " << x << ": (" << pixel[0] << "," << pixel[1] << ","
                                                       << pixel[2] << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, OptionalContentRenderTest, ::testing::ValuesIn(kLayerCases),
                         [](const ::testing::TestParamInfo<LayerCase>& info) { return std::string(info.param.name); });

}  // namespace
