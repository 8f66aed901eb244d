// Pages of the corpus that paint smooth shadings, by "sh" or through a
// shading pattern, rendered at 72 dpi through the probe and by mutool and
// compared like the first pages of RenderCorpusTest: the PSNR after a 3 x 3
// box blur of both. A page whose shadings paint in RGB or gray spaces must
// reach 25 dB wherever pdftoppm reaches 25 dB against mutool. mutool and
// pdftoppm convert DeviceCMYK without a profile, so a page with a CMYK
// shading is drawn by mutool in CMYK and converted by lcms2 through the
// built-in profiles instead, and must reach 25 dB against that. Pages
// listed below with their reason are reported only. mutool's resource
// listing ("mutool info") names the pages, so the test follows the corpus
// as it is (normal build only).
#include <gtest/gtest.h>

#include <lcms2.h>
#include <unistd.h>

#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "color/EmbeddedProfiles.h"
#include "tests/content/PageImages.h"
#include "tests/pdf/CorpusFiles.h"
#include "tests/pdf/ProbeRunner.h"

namespace {

constexpr double kShadedPageMinimumPsnr = 25.0;
constexpr int kShadedPageSeconds = 100;
// Pages compared per file: the first pages that use a shading.
constexpr size_t kShadedPagesPerFile = 8;

// Why a shaded page stays below 25 dB for reasons outside its shadings.
enum ShadedPageReason {
  kShadedJpx,           // JPX images on the page are not decoded
  kShadedSubstitute,    // the shaded text is in a font that is not
                        // embedded, drawn with another substitute here
};

// "file:page" of the shaded pages below 25 dB, each with its reason.
const std::map<std::string, ShadedPageReason>& ShadedPageDifferences() {
  static const std::map<std::string, ShadedPageReason> known = {
      {"pdf/S2.pdf:1", kShadedJpx},
      {"pdf/issue9243.pdf:1", kShadedSubstitute},
  };
  return known;
}

// The pages (1-based) whose resources hold a shading or a shading
// pattern, from mutool's listing: the "Shading patterns" section and the
// "Shading" rows of the "Patterns" section, each with the objects listed
// (shadings, or patterns holding one).
std::map<int, std::vector<int>> ShadedPages(const std::string& listing) {
  std::map<int, std::vector<int>> pages;
  std::istringstream lines(listing);
  std::string line;
  enum { kOther, kShadings, kPatterns } section = kOther;
  while (std::getline(lines, line)) {
    if (line.rfind("Shading patterns", 0) == 0) {
      section = kShadings;
    } else if (line.rfind("Patterns", 0) == 0) {
      section = kPatterns;
    } else if (line.empty() || line[0] != '\t') {
      section = kOther;
    } else if (section != kOther) {
      // "\tPAGE\t(N 0 R):\tKIND (M 0 R)": the page, then the kind after the
      // page object's reference, then the object.
      const int page = std::atoi(line.c_str() + 1);
      const size_t colon = line.find("):\t");
      if (page < 1 || colon == std::string::npos) continue;
      if (section != kShadings && line.compare(colon + 3, 8, "Shading ") != 0) continue;
      const size_t open = line.find('(', colon + 3);
      pages[page].push_back(open == std::string::npos ? 0 : std::atoi(line.c_str() + open + 1));
    }
  }
  return pages;
}

// The objects of a file as mutool lists them, each on one line ("mutool
// show FILE grep": "N G obj VALUE", stream data left out): asked once per
// file, since pages share their shadings and colour spaces and each shading
// leads to a few more objects.
class ObjectPrinter {
 public:
  explicit ObjectPrinter(const std::string& path) {
    std::istringstream lines(
        pdftest::RunCommand("timeout " + std::to_string(kShadedPageSeconds) + " mutool show '" + path + "' grep 2>/dev/null")
            .out);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      int number = 0, generation = 0;
      std::string obj;
      if (!(words >> number >> generation >> obj) || obj != "obj") continue;
      const size_t value = line.find(" obj ");
      if (value != std::string::npos) shown_[number] = line.substr(value + 5);
    }
  }
  const std::string& Show(int number) const {
    static const std::string kNone;
    const auto found = shown_.find(number);
    return found == shown_.end() ? kNone : found->second;
  }

 private:
  std::map<int, std::string> shown_;
};

bool IsDelimiter(char c) { return std::isspace(static_cast<unsigned char>(c)) || std::strchr("()<>[]{}/%", c) != nullptr; }

// The end of the value at `at` of a value as mutool writes it on one line:
// a dictionary, array, string or name, a reference "N G R", or one word.
size_t ValueEnd(const std::string& text, size_t at) {
  if (at >= text.size()) return at;
  if (text[at] == '(') {
    int depth = 0;
    for (size_t i = at; i < text.size(); ++i) {
      if (text[i] == '\\') {
        ++i;
      } else if (text[i] == '(') {
        ++depth;
      } else if (text[i] == ')' && --depth == 0) {
        return i + 1;
      }
    }
    return text.size();
  }
  if (text.compare(at, 2, "<<") == 0 || text[at] == '[') {
    const bool dictionary = text[at] == '<';
    int depth = 0;
    for (size_t i = at; i < text.size();) {
      if (text[i] == '(' || (text[i] == '<' && text.compare(i, 2, "<<") != 0)) {
        i = ValueEnd(text, i);
      } else if (dictionary ? text.compare(i, 2, "<<") == 0 : text[i] == '[') {
        ++depth;
        i += dictionary ? 2 : 1;
      } else if (dictionary ? text.compare(i, 2, ">>") == 0 : text[i] == ']') {
        i += dictionary ? 2 : 1;
        if (--depth == 0) return i;
      } else {
        ++i;
      }
    }
    return text.size();
  }
  if (text[at] == '<') {
    const size_t close = text.find('>', at);
    return close == std::string::npos ? text.size() : close + 1;
  }
  size_t end = at + 1;
  while (end < text.size() && !IsDelimiter(text[end])) ++end;
  // "N G R": a number followed by a generation and R.
  if (text[at] != '/') {
    std::istringstream rest(text.substr(end, 32));
    std::string generation, r;
    if (rest >> generation >> r && r.rfind("R", 0) == 0 &&
        generation.find_first_not_of("0123456789") == std::string::npos) {
      end = text.find('R', end) + 1;
    }
  }
  return end;
}

// The value of `key` in an object as mutool writes it on one line; empty
// when the key is not there.
std::string ValueOf(const std::string& object, const std::string& key) {
  for (size_t at = object.find(key); at != std::string::npos; at = object.find(key, at + 1)) {
    size_t value = at + key.size();
    if (value < object.size() && !IsDelimiter(object[value])) continue;  // a longer name
    while (value < object.size() && object[value] == ' ') ++value;
    return object.substr(value, ValueEnd(object, value) - value);
  }
  return "";
}

// The numbers of the references "N 0 R" in `text`.
std::vector<int> References(const std::string& text) {
  std::vector<int> numbers;
  for (size_t at = text.find(" 0 R"); at != std::string::npos; at = text.find(" 0 R", at + 1)) {
    if (at + 4 < text.size() && !IsDelimiter(text[at + 4])) continue;
    size_t first = at;
    while (first > 0 && std::isdigit(static_cast<unsigned char>(text[first - 1]))) --first;
    if (first < at && (first == 0 || IsDelimiter(text[first - 1]))) numbers.push_back(std::atoi(text.c_str() + first));
  }
  return numbers;
}

// True when a colour space (as printed) paints through DeviceCMYK: the
// space itself, an ICC profile of four components, or the base or
// alternate of an Indexed, Separation or DeviceN space.
bool SpaceIsCmyk(const ObjectPrinter& objects, const std::string& space, int depth) {
  if (depth > 4) return false;
  if (space.find("/DeviceCMYK") != std::string::npos) return true;
  const size_t icc = space.find("/ICCBased");
  if (icc != std::string::npos) {
    const std::vector<int> profile = References(space.substr(icc));
    return !profile.empty() && ValueOf(objects.Show(profile[0]), "/N") == "4";
  }
  for (int number : References(space))
    if (SpaceIsCmyk(objects, objects.Show(number), depth + 1)) return true;
  return false;
}

// True when shading object `number` (or the shading of a pattern) paints
// in a CMYK space.
bool PaintsInCmyk(const ObjectPrinter& objects, int number) {
  std::string object = objects.Show(number);
  if (object.find("/PatternType") != std::string::npos) {
    const std::string shading = ValueOf(object, "/Shading");
    const std::vector<int> reference = References(shading);
    object = reference.empty() || shading.find("<<") != std::string::npos ? shading : objects.Show(reference[0]);
  }
  const std::string space = ValueOf(object, "/ColorSpace");
  return SpaceIsCmyk(objects, space, 0);
}

// pdftoppm's rendering of the page at 72 dpi.
bool PdftoppmPage(const std::string& path, int page, pageimages::RgbImage& image) {
  const std::string number = std::to_string(page);
  return pageimages::DecodePng(pdftest::RunCommand("timeout " + std::to_string(kShadedPageSeconds) + " pdftoppm -r 72 -f " +
                                       number + " -l " + number + " -singlefile -png '" + path + "' 2>/dev/null")
                       .out,
                   image);
}

// mutool's rendering of the page at 72 dpi in CMYK, converted into the
// display profile by lcms2 from the built-in CMYK profile, relative
// colorimetric with black point compensation as DeviceCMYK converts.
bool CmykPageThroughLcms(const std::string& path, int page, pageimages::RgbImage& image) {
  const std::string pam = pdftest::RunCommand("timeout " + std::to_string(kShadedPageSeconds) +
                                              " mutool draw -q -F pam -c cmyk -r 72 -o - '" + path + "' " +
                                              std::to_string(page) + " 2>/dev/null")
                              .out;
  std::istringstream header(pam);
  int width = 0, height = 0, depth = 0;
  for (std::string word; header >> word && word != "ENDHDR";) {
    if (word == "WIDTH") header >> width;
    if (word == "HEIGHT") header >> height;
    if (word == "DEPTH") header >> depth;
  }
  const size_t data = pam.find("ENDHDR\n");
  if (depth != 4 || width <= 0 || height <= 0 || data == std::string::npos ||
      pam.size() - (data + 7) < static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
    return false;
  cmsHPROFILE cmyk = cmsOpenProfileFromMem(color::GetEmbeddedCmykProfile(), color::GetEmbeddedCmykProfileSize());
  cmsHPROFILE display = cmsOpenProfileFromMem(color::GetEmbeddedRgbProfile(), color::GetEmbeddedRgbProfileSize());
  cmsHTRANSFORM transform = cmsCreateTransform(cmyk, TYPE_CMYK_8, display, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC,
                                               cmsFLAGS_BLACKPOINTCOMPENSATION);
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  if (transform != nullptr)
    cmsDoTransform(transform, pam.data() + data + 7, image.pixels.data(), static_cast<cmsUInt32Number>(width) * height);
  cmsDeleteTransform(transform);
  cmsCloseProfile(cmyk);
  cmsCloseProfile(display);
  return transform != nullptr;
}

// mutool draws the listed pages of a group in one process, as
// RenderCorpusTest's script draws first pages: arguments come in threes,
// file, page index and output.
constexpr const char* kShadedPagesScript = R"(var a = scriptArgs;
for (var i = 0; i + 2 < a.length; i += 3) {
  try {
    var page = new Document(a[i]).loadPage(parseInt(a[i + 1]));
    page.toPixmap([1, 0, 0, 1, 0, 0], DeviceRGB, false).saveAsPNG(a[i + 2]);
  } catch (e) {}
}
)";

struct ShadedPage {
  std::string file;  // "folder/name.pdf"
  int page = 0;
  bool cmyk = false;  // a shading paints in a CMYK space
  std::string ours, reference;  // PNG paths
};

class ShadingCompareTest : public ::testing::TestWithParam<int> {};

TEST_P(ShadingCompareTest, ShadedPagesMatchMutoolAfterABlur) {
  if (std::system("mutool -v >/dev/null 2>&1") != 0) {
    if (pdftest::UnderContinuousIntegration()) FAIL() << "mutool is missing";
    GTEST_SKIP() << "mutool is missing";
  }
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("folvane-shaded-" + std::to_string(GetParam()) + "-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::vector<ShadedPage> pages;
  for (const std::string& file : pdftest::CorpusGroup(GetParam())) {
    const std::string path = pdftest::CorpusDir() + "/" + file;
    const std::map<int, std::vector<int>> found = ShadedPages(
        pdftest::RunCommand("timeout " + std::to_string(kShadedPageSeconds) + " mutool info '" + path + "' 2>/dev/null")
            .out);
    if (found.empty()) continue;
    const std::string stem = std::filesystem::path(file).stem().string();
    const ObjectPrinter printer(path);
    size_t taken = 0;
    for (const auto& [page, objects] : found) {
      if (taken++ == kShadedPagesPerFile) break;
      bool cmyk = false;
      for (int number : objects) cmyk = cmyk || PaintsInCmyk(printer, number);
      const std::string base = (dir / (stem + "-" + std::to_string(page))).string();
      pages.push_back({file, page, cmyk, base + ".png", base + "-ref.png"});
    }
  }
  std::error_code ignored;
  if (pages.empty()) {
    std::filesystem::remove_all(dir, ignored);
    return;
  }
  std::string arguments;
  for (const ShadedPage& page : pages) {
    const std::string path = pdftest::CorpusDir() + "/" + page.file;
    pdftest::RunCommand("timeout " + std::to_string(kShadedPageSeconds) + " '" + FOLVANE_BINARY_DIR +
                        "/tools/probe' render '" + path + "' " + std::to_string(page.page) + " --dpi 72 -o '" +
                        page.ours + "' >/dev/null 2>&1");
    // A CMYK page's reference is drawn in CMYK below, not in RGB here.
    if (!page.cmyk) arguments += " '" + path + "' " + std::to_string(page.page - 1) + " '" + page.reference + "'";
  }
  const std::string script = (dir / "draw.js").string();
  if (FILE* file = std::fopen(script.c_str(), "w")) {
    std::fputs(kShadedPagesScript, file);
    std::fclose(file);
  }
  pdftest::RunCommand("timeout " + std::to_string(kShadedPageSeconds * static_cast<int>(pages.size())) +
                      " mutool run '" + script + "'" + arguments + " >/dev/null 2>&1");
  for (const ShadedPage& page : pages) {
    const std::string name = page.file + ":" + std::to_string(page.page);
    const std::string path = pdftest::CorpusDir() + "/" + page.file;
    pageimages::RgbImage theirs, ours;
    if (page.cmyk ? !CmykPageThroughLcms(path, page.page, theirs) : !pageimages::ReadPng(page.reference, theirs)) {
      std::printf("psnr %s: mutool renders no page\n", name.c_str());
      continue;
    }
    const bool rendered = pageimages::ReadPng(page.ours, ours);
    const double psnr = rendered ? pageimages::Psnr(ours, theirs) : 0.0;
    if (page.cmyk) {
      std::printf("psnr %s (CMYK, against lcms2): %.2f dB\n", name.c_str(), psnr);
    } else {
      std::printf("psnr %s: %.2f dB\n", name.c_str(), psnr);
    }
    if (ShadedPageDifferences().count(name) != 0) continue;
    EXPECT_TRUE(rendered) << name << ": no page rendered";
    if (psnr >= kShadedPageMinimumPsnr) continue;
    if (page.cmyk) {
      ADD_FAILURE() << name << ": " << psnr << " dB against mutool's CMYK through lcms2";
      continue;
    }
    // Below 25 dB counts only where another renderer agrees with mutool.
    pageimages::RgbImage poppler;
    const double popplerPsnr = PdftoppmPage(path, page.page, poppler) ? pageimages::Psnr(poppler, theirs) : 0.0;
    std::printf("psnr %s: pdftoppm %.2f dB against mutool\n", name.c_str(), popplerPsnr);
    EXPECT_LT(popplerPsnr, kShadedPageMinimumPsnr) << name << ": ours " << psnr << " dB, pdftoppm " << popplerPsnr
                                                   << " dB against mutool";
  }
  std::filesystem::remove_all(dir, ignored);
}

INSTANTIATE_TEST_SUITE_P(Corpus, ShadingCompareTest, ::testing::ValuesIn(pdftest::ReferenceCorpusGroups()),
                         pdftest::CorpusGroupName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ShadingCompareTest);

}  // namespace
