// Image XObjects made of hostile entries and data: a fixed-seed generator
// combines sizes, depths, colour spaces, Decode arrays, masks, filters,
// data lengths, transforms and clips that files use to break readers. Each
// image is drawn under the device's 10 MiB budget; it must paint within the
// clip or end in one of the runtime codes a broken image may raise, and
// never crash, hang or trip the sanitizers.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "color/ColorContext.h"
#include "paint/ImageDraw.h"
#include "raster/ConstantSources.h"
#include "raster/RasterDevice.h"
#include "runtime/memory/ArenaAllocator.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/errors/ErrorTrap.h"
#include "tests/pdf/PdfTestSupport.h"
#include "tests/support/CaughtError.h"
#include "tests/support/JpegEncoder.h"
#include "tests/support/RaisedCode.h"
#include "tests/support/SmallPdfFile.h"

namespace {

using runtime::FixedFromFloat;

// The device is 32 x 32 pixels; the page's MediaBox, the clips and the check that a painted
// rectangle stays inside all use this side.
constexpr int kDeviceSide = 32;
constexpr uint32_t kImages = 600;

// Takes one draw from the generator and maps it uniformly onto an index from 0 to N - 1, so each
// entry of the table is equally likely.
template <class T, size_t N>
const T& Pick(std::mt19937& random, const T (&choices)[N]) {
  return choices[std::uniform_int_distribution<size_t>(0, N - 1)(random)];
}

// Mostly a sound value, one time in five a hostile one: images with one
// or two bad entries reach further than images that are wrong everywhere.
template <size_t N, size_t M>
const char* PickMostlySound(std::mt19937& random, const char* const (&sound)[N], const char* const (&hostile)[M]) {
  // Uses two draws, one to choose the table and one to choose within it, so the images a seed
  // yields stay the same only while the order of calls in Generate does.
  return random() % 5 == 0 ? Pick(random, hostile) : Pick(random, sound);
}

// Each byte is the low eight bits of one draw.
std::string RandomBytes(std::mt19937& random, size_t n) {
  std::string bytes(n, '\0');
  for (char& b : bytes) b = static_cast<char>(random() & 0xff);
  return bytes;
}

// The transforms images are drawn with: enlarged, reduced to almost
// nothing, vast, turned, a quarter turn, singular, near singular and at the
// ends of the 16.16 range.
const runtime::Matrix kTransforms[] = {
    {FixedFromFloat(24), 0, 0, FixedFromFloat(-24), FixedFromFloat(4), FixedFromFloat(28)},
    {FixedFromFloat(0.01), 0, 0, FixedFromFloat(-0.01), FixedFromFloat(4), FixedFromFloat(28)},
    {FixedFromFloat(30000), 0, 0, FixedFromFloat(-30000), FixedFromFloat(-15000), FixedFromFloat(15000)},
    {FixedFromFloat(20), FixedFromFloat(7), FixedFromFloat(-7), FixedFromFloat(20), FixedFromFloat(10), 0},
    {0, FixedFromFloat(16), FixedFromFloat(-2), 0, FixedFromFloat(12), FixedFromFloat(4)},
    {0, 0, 0, 0, FixedFromFloat(5), FixedFromFloat(5)},
    {FixedFromFloat(1e-4), FixedFromFloat(30000), FixedFromFloat(30000), FixedFromFloat(1e-4), 0, 0},
    {FixedFromFloat(1e-4), 0, 0, FixedFromFloat(-1e-4), FixedFromFloat(3), FixedFromFloat(3)},
    {runtime::kFixedMax, runtime::kFixedMax, runtime::kFixedMin, runtime::kFixedMax, runtime::kFixedMax,
     runtime::kFixedMin},
};

// One generated case: a whole one-page file, the transform and clip it is drawn with, and whether
// a solid red fill source is set.
struct HostileImage {
  std::string file;
  runtime::Matrix ctm;
  runtime::IntRect clip;
  bool stencilFill = false;
};

// Builds the file's entries from the tables below; the order of the object list at the end sets
// the numbers the entries refer to: 5 the image, 6 a stencil mask, 7 a grey soft mask, 8 and 9 the
// tint functions of the Separation and DeviceN spaces.
HostileImage Generate(std::mt19937& random, const std::string& jpeg) {
  static const char* const kSizes[] = {"1", "2", "3", "7", "16", "33"};
  static const char* const kHostileSizes[] = {"0", "-1", "65535", "100000", "2147483647", "(8)", "2.5", ""};
  // The repeated 8 makes eight bits three picks in seven.
  static const char* const kBits[] = {"1", "2", "4", "8", "16", "8", "8"};
  static const char* const kHostileBits[] = {"3", "0", "32", "/Eight", ""};
  static const char* const kSpaces[] = {
      "/DeviceGray", "/DeviceRGB", "/DeviceCMYK", "[/Indexed /DeviceRGB 1 <FF000000FF00>]",
      "[/Indexed /DeviceCMYK 3 <00FF00FF 00000000 FFFFFFFF 10203040>]",
      "[/Lab << /WhitePoint [0.95 1 1.09] /Range [-100 100 -100 100] >>]", "[/CalRGB << /WhitePoint [0.95 1 1.09] >>]",
      "[/Separation /Spot /DeviceCMYK 8 0 R]", "[/DeviceN [/A /B] /DeviceRGB 9 0 R]"};
  static const char* const kHostileSpaces[] = {"[/Indexed /DeviceRGB 255 <00>]", "/Pattern", "/Nope", "5", ""};
  // Three of six picks are empty, and entry() drops an empty value, so half the sound picks leave
  // Decode out.
  static const char* const kDecodes[] = {"", "", "", "[1 0]", "[0 1 0 1 0 1]", "[1 0 1 0 1 0 1 0]"};
  static const char* const kHostileDecodes[] = {"[0]", "[0 1000 -5 3 0 1 0 1]", "[/x 1]", "[0 255]", "(str)"};
  static const char* const kMasks[] = {"", "", "", "/Mask [0 10]", "/Mask [0 10 0 10 0 10]", "/Mask 6 0 R",
                                       "/SMask 7 0 R"};
  // The hostile masks point at the stencil image as a soft mask or at the image itself.
  static const char* const kHostileMasks[] = {"/Mask [-5 70000]", "/SMask 6 0 R", "/Mask 5 0 R", "/SMask 5 0 R",
                                              "/Mask (x)", "/SMaskInData 1"};
  static const char* const kFilters[] = {"", "", "", "/FlateDecode", "/FlateDecode", "/DCTDecode"};
  static const char* const kHostileFilters[] = {"/ASCIIHexDecode", "/RunLengthDecode", "/JPXDecode",
                                                "/CCITTFaxDecode", "[/AHx /Fl]", "/LZWDecode", "/Nope"};
  // An empty value gives nothing, which is how an empty string in a table leaves a key out;
  // ("Width", "7") gives " /Width 7".
  const auto entry = [](const char* key, const char* value) {
    return *value == '\0' ? std::string() : std::string(" /") + key + " " + value;
  };
  // One image in five is a stencil mask, and a mask gets no BitsPerComponent, ColorSpace or mask
  // entries.
  const bool imageMask = random() % 5 == 0;
  const auto size = [&] { return PickMostlySound(random, kSizes, kHostileSizes); };
  std::string entries = "/Type /XObject /Subtype /Image" + entry("Width", size()) + entry("Height", size());
  if (imageMask) {
    // The flag is written as 1 one time in four and as true otherwise.
    entries += random() % 4 == 0 ? " /ImageMask 1" : " /ImageMask true";
  } else {
    entries += entry("BitsPerComponent", PickMostlySound(random, kBits, kHostileBits)) +
               entry("ColorSpace", PickMostlySound(random, kSpaces, kHostileSpaces)) + std::string(" ") +
               PickMostlySound(random, kMasks, kHostileMasks);
  }
  // Decode is added to masks and colour images alike.
  entries += entry("Decode", PickMostlySound(random, kDecodes, kHostileDecodes));
  // The filter is kept so the data below can be made to match it.
  const std::string filter = PickMostlySound(random, kFilters, kHostileFilters);
  entries += entry("Filter", filter.c_str());
  // Data: none, short, a plausible size or long, raw or through the filter.
  static const size_t kLengths[] = {0, 1, 5, 48, 300, 1200, 5000, 5000, 5000};
  std::string data = RandomBytes(random, Pick(random, kLengths));
  // Half the Flate images get their random bytes deflated; the others carry raw bytes under a
  // Flate filter.
  if (filter == "/FlateDecode" && random() % 2 == 0) data = pdftest::Deflate(data);
  // Half the DCT images carry the real JPEG, cut to its first half one time in three; the rest
  // keep random bytes.
  if (filter == "/DCTDecode" && random() % 2 == 0) data = jpeg.substr(0, random() % 3 == 0 ? jpeg.size() / 2 : jpeg.size());
  // The two-filter chain always gets the same short hex text.
  if (filter == "[/AHx /Fl]") data = "789c>";
  // The stencil and soft mask draw their own sizes, so they seldom match the image they mask.
  const std::string stencil =
      "/Type /XObject /Subtype /Image /ImageMask true" + entry("Width", size()) + entry("Height", size());
  const std::string soft = "/Type /XObject /Subtype /Image" + entry("Width", size()) + entry("Height", size()) +
                           entry("BitsPerComponent", PickMostlySound(random, kBits, kHostileBits)) +
                           " /ColorSpace /DeviceGray" + entry("Decode", PickMostlySound(random, kDecodes, kHostileDecodes));
  HostileImage image;
  image.file = testsupport::SmallPdfFile({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 32 32] /Resources << >> >>",
      "<< >>",
      testsupport::StreamBody(entries, data),
      testsupport::StreamBody(stencil, RandomBytes(random, Pick(random, kLengths))),
      testsupport::StreamBody(soft, RandomBytes(random, Pick(random, kLengths))),
      "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0 0 0] /N 1 >>",
      "<< /FunctionType 2 /Domain [0 1 0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >>",
  });
  // Transform and clip are drawn from the generator after the file, so they too follow from the
  // seed.
  image.ctm = Pick(random, kTransforms);
  // The whole device, an inner box, the last column, a box far past the device on all sides, and
  // an empty box whose corners meet.
  static const runtime::IntRect kClips[] = {
      {0, 0, kDeviceSide, kDeviceSide}, {5, 5, 20, 9}, {31, 0, 32, 32}, {-100, -100, 1000, 1000}, {10, 10, 10, 10}};
  image.clip = Pick(random, kClips);
  // Without this the fill source stays unset, which a stencil mask must then cope with.
  image.stencilFill = random() % 2 == 0;
  return image;
}

// Images drawn through every transform and clip: sizes derived from the
// matrix stay within their ranges (the sanitizers check), and each draw
// paints or ends in a clean refusal.
TEST(ImageDrawHostileTest, EveryTransformOverSoundImages) {
  runtime::LibraryContext context;
  // The 10 MiB budget is set once and holds for every draw in the loop.
  context.memory.SetBudget(10u << 20);
  struct Sound {
    std::string entries;
    std::string data;
  };
  // Data lengths match the entries: 2 x 2 grey is 4 bytes, 1 x 200 RGB is 600, a 7-wide mask is
  // one byte a row, and 300 one-bit pixels round up to 38 bytes a row, 76 for two; object 6 is the
  // 5 x 5 grey soft mask.
  const Sound images[] = {
      {"/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8", std::string(4, 'a')},
      {"/Width 1 /Height 200 /ColorSpace /DeviceRGB /BitsPerComponent 8", std::string(600, 'a')},
      {"/Width 7 /Height 7 /ImageMask true", std::string(7, 'a')},
      {"/Width 300 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 1 /SMask 6 0 R", std::string(76, 'a')},
  };
  // The whole device and the one-pixel column at its right edge.
  const runtime::IntRect clips[] = {{0, 0, kDeviceSide, kDeviceSide}, {31, 0, 32, 32}};
  for (const Sound& sound : images) {
    const std::string file = testsupport::SmallPdfFile(
        {"<< /Type /Catalog >>", "<< >>", "<< >>", "<< >>",
         testsupport::StreamBody("/Type /XObject /Subtype /Image " + sound.entries, sound.data),
         testsupport::StreamBody("/Type /XObject /Subtype /Image /Width 5 /Height 5 /ColorSpace /DeviceGray "
                                 "/BitsPerComponent 8",
                                 std::string(25, 'z'))});
    for (const runtime::Matrix& ctm : kTransforms) {
      for (const runtime::IntRect& clip : clips) {
        // Each pairing of transform and clip opens the file again and makes its own arena and
        // device.
        pdftest::OpenDocument document(&context, file);
        color::ColorContext colors(&context, &*document);
        color::ColorSpaceRef space = colors.DeviceRgb();
        runtime::ArenaAllocator arena(&context, 16384, 4096);
        paint::ImageDrawContext draw;
        draw.context = &context;
        draw.arena = &arena;
        // An RGB device covering the 32 x 32 pixels.
        draw.layer = raster::RasterDevice::CreateForTarget(&context, arena, {0, 0, kDeviceSide, kDeviceSide}, space.Get());
        draw.clipRegion = raster::PixelRegion::FromRect(arena, clip);
        draw.ctm = ctm;
        draw.colors = &colors;
        draw.document = &*document;
        // Full red in 16.16 fixed point, the fill a stencil mask paints with.
        const runtime::Fixed red[] = {runtime::kFixedOne, 0, 0};
        draw.fill = raster::SolidColorSource::FromFixed(arena, red);
        const std::optional<uint32_t> code = testsupport::RaisedCode(
            [&] { paint::ImageDraw::DrawXObject(draw, document->GetObject(5, 0), nullptr); });
        // Only code 1 is accepted for sound images; the message reads *code only when the check
        // fails, which means a code was raised.
        EXPECT_TRUE(!code || *code == 1) << sound.entries << ": code " << *code;
      }
    }
  }
}

TEST(ImageDrawHostileTest, GeneratedHostileImagesEndCleanly) {
  runtime::LibraryContext context;
  context.memory.SetBudget(10u << 20);
  // A 16 x 16 three-component JPEG that DCT images can carry whole or cut short.
  const std::string jpeg = testsupport::EncodeJpeg(16, 16, 3, false);
  // The fixed seed gives the same 600 images on every run, so a failing index can be replayed.
  std::mt19937 random(20261211);
  uint32_t painted = 0, refused = 0;
  // A count for each code below 8, for the summary printed at the end.
  uint32_t codes[8] = {};
  for (uint32_t i = 0; i < kImages; ++i) {
    const HostileImage image = Generate(random, jpeg);
    pdftest::OpenDocument document(&context, image.file);
    color::ColorContext colors(&context, &*document);
    color::ColorSpaceRef space = colors.DeviceRgb();
    runtime::ArenaAllocator arena(&context, 16384, 4096);
    raster::RasterDevice* device =
        raster::RasterDevice::CreateForTarget(&context, arena, {0, 0, kDeviceSide, kDeviceSide}, space.Get());
    // The device starts all white, each of its three components at one.
    raster::RasterDevice::FillRegion(*device, device->Bounds(), nullptr, runtime::kFixedOne, runtime::kFixedOne,
                                     runtime::kFixedOne);
    paint::ImageDrawContext draw;
    draw.context = &context;
    draw.arena = &arena;
    draw.layer = device;
    draw.clipRegion = raster::PixelRegion::FromRect(arena, image.clip);
    draw.ctm = image.ctm;
    draw.colors = &colors;
    draw.document = &*document;
    const runtime::Fixed red[] = {runtime::kFixedOne, 0, 0};
    if (image.stencilFill) draw.fill = raster::SolidColorSource::FromFixed(arena, red);
    // Stays empty unless the draw returns.
    runtime::IntRect rect{0, 0, 0, 0};
    const std::optional<runtime::ErrorRecord> caught = testsupport::CaughtError(
        &context, [&] { rect = paint::ImageDraw::DrawXObject(draw, document->GetObject(5, 0), nullptr); });
    if (!caught) {
      ++painted;
      // The rectangle must lie within both the clip and the device: for the clip {-100, -100,
      // 1000, 1000} that is 0 to 32 on each axis.
      if (!rect.IsEmpty()) {
        EXPECT_TRUE(rect.x0 >= std::max(0, image.clip.x0) && rect.y0 >= std::max(0, image.clip.y0) &&
                    rect.x1 <= std::min(kDeviceSide, image.clip.x1) && rect.y1 <= std::min(kDeviceSide, image.clip.y1))
            << "image " << i << " painted outside the clip";
      }
      continue;
    }
    const runtime::ErrorRecord error = *caught;
    ++refused;
    // Any error must belong to the runtime domain before its code is read.
    ASSERT_TRUE(error.IsRuntime(error.code)) << "image " << i << ": an error of domain " << error.domain;
    // Out of memory under the budget (0), a part beyond it (1), malformed
    // (2), unsupported (5), beyond a limit (6).
    EXPECT_TRUE(error.code <= 2 || error.code == 5 || error.code == 6) << "image " << i << ": code " << error.code;
    // The bound keeps a code outside the table from being counted.
    if (error.code < 8) ++codes[error.code];
  }
  // The generator reaches both outcomes: a sweep that refused everything
  // (or nothing) would test little.
  EXPECT_GT(painted, kImages / 10);
  EXPECT_GT(refused, kImages / 10);
  // The summary shows how the refusals spread over the accepted codes.
  std::printf("%u painted, %u refused (codes 0:%u 1:%u 2:%u 5:%u 6:%u)\n", painted, refused, codes[0], codes[1],
              codes[2], codes[5], codes[6]);
}

}  // namespace
