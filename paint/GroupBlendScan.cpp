#include "paint/GroupBlendScan.h"

#include <string_view>

#include "content/ExtGState.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/errors/ErrorTrap.h"

namespace paint {

namespace {

using runtime::ObjectHandle;
using runtime::ObjectTag;

// The scan gives up (and answers yes) past these: it runs each time such a
// group is painted, and must cost far less than the layer it spares.
constexpr int kMaxDepth = 4;
constexpr int kMaxEntries = 256;

class BlendScan {
 public:
  bool Resources(const ObjectHandle& resources, int depth) {
    if (resources.Tag() != ObjectTag::kDictionary) return false;
    if (depth > kMaxDepth) return true;
    return ParameterSets(runtime::Dictionary::Get(resources, "ExtGState")) ||
           Nested(runtime::Dictionary::Get(resources, "XObject"), depth, true) ||
           Nested(runtime::Dictionary::Get(resources, "Font"), depth, false);
  }

 private:
  // Counts one more entry looked at; true once there were too many.
  bool Spent() { return ++entries_ > kMaxEntries; }

  bool ParameterSets(const ObjectHandle& sets) {
    if (sets.Tag() != ObjectTag::kDictionary) return false;
    for (runtime::DictionaryIterator it(sets); !it.AtEnd(); it.Next()) {
      if (Spent()) return true;
      const ObjectHandle set = it.GetEntry().value;
      if (set.Tag() != ObjectTag::kDictionary) continue;
      const ObjectHandle mode = runtime::Dictionary::Get(set, "BM");
      if (!mode.IsNull() && content::BlendModeOf(mode) != 0) return true;
    }
    return false;
  }

  // Forms (`forms`) or Type 3 fonts: a form that is a group of its own
  // blends as one; the content of either draws with its own resources.
  bool Nested(const ObjectHandle& entries, int depth, bool forms) {
    if (entries.Tag() != ObjectTag::kDictionary) return false;
    for (runtime::DictionaryIterator it(entries); !it.AtEnd(); it.Next()) {
      if (Spent()) return true;
      const ObjectHandle object = it.GetEntry().value;
      if (object.Tag() != ObjectTag::kDictionary) continue;
      const ObjectHandle subtype = runtime::Dictionary::Get(object, "Subtype");
      if (subtype.Tag() != ObjectTag::kName) continue;
      if (subtype->AsName().View() != (forms ? std::string_view("Form") : std::string_view("Type3"))) continue;
      if (forms && !runtime::Dictionary::Get(object, "Group").IsNull()) return true;
      if (Resources(runtime::Dictionary::Get(object, "Resources"), depth + 1)) return true;
    }
    return false;
  }

  int entries_ = 0;
};

}  // namespace

bool ContentMayBlend(runtime::LibraryContext* context, const ObjectHandle& resources) {
  bool blends = true;
  if (!runtime::CatchAllExceptCancel(context, [&] { blends = BlendScan().Resources(resources, 0); })) blends = true;
  return blends;
}

}  // namespace paint
