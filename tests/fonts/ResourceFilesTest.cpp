// Font resource files beside the program: which names may name a file,
// the paths, presence, the packed variant and the cache of external CID
// font programs.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "content/ResourceFiles.h"
#include "platform/Files.h"
#include "tests/fonts/FontTestSupport.h"
#include "tests/support/CaughtError.h"

namespace fonts {
namespace {

// A program folder of its own with a Resources\CIDFont folder.
class ResourceFolder {
 public:
  // Each instance points the program folder at a fresh temporary folder named after the process
  // id, so font files copied in later are looked up there; the destructor undoes both.
  ResourceFolder() {
    root_ = std::filesystem::temp_directory_path() /
            ("folvane-resources-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_ / "Resources" / "CIDFont");
    // The trailing slash makes the host path a folder prefix, as the hand-set folder with its
    // trailing backslash is below.
    content::ResourceFiles::SetProgramFolder(platform::DevicePathFromHost(root_.string() + "/"));
  }
  ~ResourceFolder() {
    // An empty program folder returns lookups to the no-folder state that the first check of the
    // path test expects.
    content::ResourceFiles::SetProgramFolder(u"");
    std::error_code error;
    // The error_code overload keeps a failed removal from throwing inside a destructor.
    std::filesystem::remove_all(root_, error);
  }
  std::filesystem::path FontFolder() const { return root_ / "Resources" / "CIDFont"; }

 private:
  std::filesystem::path root_;
};

TEST(ResourceFilesTest, OnlyPlainNamesNameFiles) {
  const struct {
    const char* name;
    bool allowed;
  } cases[] = {{"HeiseiKakuGo-W5", true}, {"Ryo_Mincho+Std.L", true}, {"", false},
               {"..", false},             {"a..b", false},            {"../x", false},
               {"a\\b", false},           {"a/b", false},             {"a b", false},
               {"caf\xC3\xA9", false},    {"x:y", false}};
  // Streaming the name makes a failing case report which input it was.
  for (const auto& c : cases) EXPECT_EQ(content::ResourceFiles::IsFileName(c.name), c.allowed) << c.name;
  // One character past kMaxName is refused while exactly kMaxName is accepted, so the limit is
  // inclusive.
  EXPECT_FALSE(content::ResourceFiles::IsFileName(std::string(content::ResourceFiles::kMaxName + 1, 'a')));
  EXPECT_TRUE(content::ResourceFiles::IsFileName(std::string(content::ResourceFiles::kMaxName, 'a')));
}

TEST(ResourceFilesTest, PathsPresenceAndTheProgramCache) {
  // Before any program folder is set, Path yields an empty string rather than a relative path.
  EXPECT_TRUE(content::ResourceFiles::Path("Font", content::ResourceVariant::kOtf).empty()) << "no program folder";
  content::ResourceFiles::SetProgramFolder(u"\\Programs\\Viewer\\");
  EXPECT_EQ(content::ResourceFiles::Path("Font", content::ResourceVariant::kOtfZ),
            u"\\Programs\\Viewer\\Resources\\CIDFont\\Font.otf.z");
  // A name that IsFileName refuses yields an empty path even with a folder set.
  EXPECT_TRUE(content::ResourceFiles::Path("../Font", content::ResourceVariant::kOtf).empty());
  ResourceFolder own;

  const std::string otf = std::string(fonttest::kUrwOpenTypeDir) + "/NimbusSans-Regular.otf";
  ASSERT_TRUE(std::filesystem::exists(otf));
  std::filesystem::copy_file(otf, own.FontFolder() / "TestCid.otf");
  // Packed: the same file deflated in a zlib wrapper; and a packed file
  // that does not inflate.
  std::ifstream in(otf, std::ios::binary);
  const std::string plain{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // compressBound gives the worst-case size; only the first packedSize bytes are written out.
  std::string packed(compressBound(plain.size()), '\0');
  uLongf packedSize = packed.size();
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                      reinterpret_cast<const Bytef*>(plain.data()), plain.size(), 9),
            Z_OK);
  std::ofstream(own.FontFolder() / "Packed.otf.zz", std::ios::binary) << packed.substr(0, packedSize);
  // Raw, unpacked bytes under the packed name, so inflating them fails.
  std::ofstream(own.FontFolder() / "Broken.otf.zz", std::ios::binary) << plain.substr(0, 4096);
  EXPECT_TRUE(content::ResourceFiles::FontPresent("TestCid"));
  EXPECT_TRUE(content::ResourceFiles::FontPresent("Packed"));
  EXPECT_FALSE(content::ResourceFiles::FontPresent("Missing"));
  // Only the plain ".otf" of TestCid exists, so the ".otf.z" variant reports absent.
  EXPECT_FALSE(content::ResourceFiles::Exists("TestCid", content::ResourceVariant::kOtfZ));

  runtime::LibraryContext context;
  content::ExternalCidFonts fonts(&context);
  runtime::CountedRef<FontProgram> first = fonts.Get("TestCid");
  ASSERT_TRUE(first);
  EXPECT_GT(first->GlyphCount(), 100u);
  runtime::CountedRef<FontProgram> again = fonts.Get("TestCid");
  // A second Get returns the cached program itself, not a new load.
  EXPECT_EQ(again.Get(), first.Get());
  EXPECT_EQ(fonts.Count(), 1u);
  // A missing font yields a null reference and adds nothing to the cache.
  EXPECT_FALSE(fonts.Get("Missing"));
  runtime::CountedRef<FontProgram> unpacked = fonts.Get("Packed");
  ASSERT_TRUE(unpacked);
  EXPECT_EQ(unpacked->GlyphCount(), first->GlyphCount());
  EXPECT_EQ(fonts.Count(), 2u);
  // The inflate failure surfaces as kMalformed, and the unchanged count shows a failed load is not
  // cached.
  EXPECT_EQ(testsupport::RuntimeCodeOf(&context, [&] { fonts.Get("Broken"); }), runtime::kMalformed);
  EXPECT_EQ(fonts.Count(), 2u);
}

}  // namespace
}  // namespace fonts
