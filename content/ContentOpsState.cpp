#include "content/ContentOps.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "content/ContentKeyword.h"
#include "content/ExtGState.h"
#include "pdf/Document.h"
#include "pdf/ResourceScope.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/geometry/StrokeStyle.h"

// Graphics-state operators: saving and restoring, the matrix, line style,
// rendering intent, flatness and parameter sets.
namespace content {

using runtime::Fixed;
using runtime::ObjectHandle;
using runtime::ObjectTag;
using runtime::ObjectValue;

namespace {

// A parameter set's entry in the parser's map: the resource name, copied
// into the program's arena, and the set's place in the program's list.
struct ParameterSetNode {
  runtime::TreeNode links;  // first: the tree hands nodes back as links
  std::string_view name;
  uint32_t index = 0;
};

}  // namespace

int ContentOps::CompareParameterSetName(const void* key, const runtime::TreeNode* node) {
  const std::string_view name = *static_cast<const std::string_view*>(key);
  return name.compare(reinterpret_cast<const ParameterSetNode*>(node)->name);
}

void ContentOps::StateOperator(ContentKeyword op) {
  using enum ContentKeyword;
  switch (op) {
    case kSave:
      // Inside a text object too (other readers allow it): its Q then
      // returns to the text object. A text object opened for text
      // operators without BT ends here instead.
      if (implicitText_ && state_ == kText) CloseImplicitText();
      Record(kOpSave, kPaint | kText, 0);
      if (state_ == kText || pathInText_) ++textSaves_;
      break;
    case kRestore:
      CheckState(kPageOrPath | kText);
      Record(kOpRestore, kAnyState, 0);
      pathInText_ = false;
      if ((state_ == kText || state_ == kPath) && textSaves_ != 0) {
        --textSaves_;
        state_ = kText;
        break;
      }
      // Any other Q inside a text object ends the text object as well.
      state_ = kPage;
      implicitText_ = false;
      textSaves_ = 0;
      break;
    case kConcat: Record(kOpConcat, kGeneral, 6); break;
    case kLineWidth:
      CheckState(kGeneral);
      Require(1);
      // A negative width means nothing: the width stays as it was.
      if (Number(1, 0) < 0) {
        SkipOperator();
        break;
      }
      Record(kOpLineWidth, kGeneral, 1);
      break;
    case kLineCap:
    case kLineJoin: {
      CheckState(kGeneral);
      Require(1);
      // Out of range: the nearest style there is, as other readers draw it.
      const int32_t value = std::clamp(Integer(1, 0), 0, 2);
      const uint8_t code = op == kLineCap ? kOpLineCap : kOpLineJoin;
      const ProgramCursor start = Mark();
      program_.opcodes.PushBack(code);
      PushByte(static_cast<uint8_t>(value));
      Commit(code, start);
      break;
    }
    case kMiterLimit: Record(kOpMiterLimit, kGeneral, 1); break;
    case kDash: SetDash(); break;
    case kIntent: {
      CheckState(kPageOrText);
      Require(1);
      const ProgramCursor start = Mark();
      program_.opcodes.PushBack(kOpIntent);
      PushByte(RenderingIntentCode(NameOperand(1, 0).View()));
      Commit(kOpIntent, start);
      break;
    }
    case kFlatness:
      CheckState(kPageOrText);
      Require(1);
      if (Number(1, 0) < 0) {
        SkipOperator();
        break;
      }
      Record(kOpFlatness, kPageOrText, 1);
      break;
    case kExtGState: SetExtGState(); break;
    default: break;
  }
}

void ContentOps::SetDash() {
  CheckState(kPage | kText);
  Require(2);
  const ObjectValue& array = Operand(2, 0);
  if (!array.Is(ObjectTag::kArray)) runtime::ThrowMalformed();
  const Fixed phase = Number(2, 1);
  const runtime::ValueList& list = array.AsArray();
  int64_t sum = 0;
  for (uint32_t i = 0; i < list.count; ++i) {
    if (!list.items[i].IsNumber()) runtime::ThrowMalformed();
    const Fixed length = list.items[i].AsNumber();
    if (length < 0) sum = INT64_MIN;
    if (sum >= 0) sum += length;
  }
  // A negative length, or lengths that add up to nothing, make no
  // pattern: the dash stays as it was.
  if (sum < 0 || (list.count != 0 && sum == 0)) {
    SkipOperator();
    return;
  }
  // A pattern too long to be drawn dashed is recorded as solid: the program
  // need not hold its lengths.
  const uint32_t count = list.count <= runtime::StrokeStyle::kMaxDashes ? list.count : 0;
  const ProgramCursor start = Mark();
  program_.opcodes.PushBack(kOpDash);
  PushWord(static_cast<uint32_t>(phase));
  PushWord(count);
  for (uint32_t i = 0; i < count; ++i) {
    PushWord(static_cast<uint32_t>(list.items[i].AsNumber()));
  }
  Commit(kOpDash, start);
}

std::string_view ContentOps::InternedName(std::string_view name) {
  auto* interned = static_cast<char*>(program_.Arena().Alloc(name.size() + size_t{1}));
  if (!name.empty()) std::memcpy(interned, name.data(), name.size());
  return {interned, name.size()};
}

uint32_t ContentOps::SharedParameterSet(const ExtGState& parsed, std::string_view name) {
  // Pages that give every fill a parameter set of its own mostly repeat a
  // few: one record serves every name that sets the same state, so that
  // tens of thousands of names do not each hold a record. A soft mask is
  // found again through its record's name, which keeps it apart.
  const bool shareable = !parsed.Has(ExtGState::kSoftMask);
  const uint32_t digest = parsed.EffectDigest();
  // A few neighbouring slots are tried, so that effects whose digests meet
  // in one slot do not push each other out by turns.
  uint32_t* free = nullptr;
  for (uint32_t probe = 0; shareable && probe < kSharedParameterProbes; ++probe) {
    uint32_t& slot = sharedParameterSets_[(digest + probe) % kSharedParameterSlots];
    if (slot == 0) {
      free = &slot;
      break;
    }
    if (program_.parameterSets[slot - 1]->SameEffect(parsed)) return slot - 1;
  }
  auto* kept = new (program_.Arena().Alloc(sizeof(ExtGState))) ExtGState(parsed);
  kept->resourceName = InternedName(name);
  const uint32_t index = program_.parameterSets.Size();
  program_.parameterSets.PushBack(kept);
  if (shareable) {
    if (free == nullptr) free = &sharedParameterSets_[(digest + index) % kSharedParameterSlots];
    *free = index + 1;
  }
  return index;
}

ObjectHandle ContentOps::ParameterSetDictionary(std::string_view name) {
  if (parameterSetNames_ < kMostParameterSetNames) {
    return pdf::Resources::GetRequiredDict(program_.Resources(), "ExtGState", name);
  }
  if (!parameterSetIndex_.Built()) {
    parameterSetIndex_.Build(
        runtime::Dictionary::GetRequired(program_.Resources().AsDictionary(), "ExtGState").AsDictionary());
  }
  const ObjectHandle found = parameterSetIndex_.Get(name);
  if (found.IsNull()) runtime::ThrowMalformed();
  return found.AsDictionary();
}

void ContentOps::SetExtGState() {
  // Allowed while a path is being built too: pages set their transparency
  // between the path and its painting operator.
  CheckState(kPage | kPath | kText);
  Require(1);
  const std::string_view name = NameOperand(1, 0).View();
  // What the name stands for is read from the document: its faults are
  // not the operator's.
  operatorFault_ = false;
  uint32_t index = 0;
  if (const runtime::TreeNode* found = parameterSets_.Find(&name)) {
    index = reinterpret_cast<const ParameterSetNode*>(found)->index;
  } else {
    // Missing resources, category or entry, or one that is no dictionary,
    // are malformed content; nothing is recorded or remembered for them.
    const ObjectHandle dictionary = ParameterSetDictionary(name);
    runtime::ArenaAllocator& arena = program_.Arena();
    runtime::ReferenceResolver* document =
        dictionary.Owner() != nullptr ? dictionary.Owner() : program_.GetDocument();
    ExtGState parsed;
    parsed.Parse(arena, dictionary, document);
    index = SharedParameterSet(parsed, name);
    // Past this many names a page is read name by name: its further names
    // are not kept, and each of their `gs` is looked up again when parsed.
    if (parameterSetNames_ < kMostParameterSetNames) {
      auto* node = new (arena.Alloc(sizeof(ParameterSetNode))) ParameterSetNode;
      node->name = InternedName(name);
      node->index = index;
      parameterSets_.InsertOrReplace(&node->links, &node->name);
      ++parameterSetNames_;
    }
  }
  const ProgramCursor start = Mark();
  program_.opcodes.PushBack(kOpExtGState);
  PushWord(index);
  Commit(kOpExtGState, start);
}

}  // namespace content
