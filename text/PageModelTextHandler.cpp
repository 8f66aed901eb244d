#include "text/PageModelTextHandler.h"

#include <algorithm>

#include "text/BidiOrder.h"
#include "text/CharClass.h"
#include "content/GraphicsState.h"
#include "text/PageModel.h"
#include "text/TextExtract.h"
#include "text/TextRun.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/objects/Dictionary.h"

namespace text {

namespace {

// The arena of the line's pieces and of their rearranged characters.
constexpr uint32_t kPiecesArenaBlock = 4096;

// What an image box stands for among the line's characters: no letter,
// no punctuation and no bullet.
constexpr uint32_t kObjectReplacement = 0xFFFC;

bool RectsMeet(const runtime::Rect& a, const runtime::Rect& b) {
  return a.x0 <= b.x1 && a.y0 <= b.y1 && a.x1 >= b.x0 && a.y1 >= b.y0;
}

}  // namespace

PageModelTextHandler::PageModelTextHandler(TextPage& page, PageModel& model, TextExtract& engine,
                                           int32_t pageIndex, uint32_t options)
    : TextHandler(page, 0, pageIndex, false, false),
      model_(model),
      engine_(engine),
      options_(options),
      arena_(Owner(), kPiecesArenaBlock, kPiecesArenaBlock / 4),
      pieces_(arena_),
      scratch_(arena_, 0) {}

template <class Show>
void PageModelTextHandler::NoteFirstText(Show&& show) {
  textRecorded_ = false;
  const uint32_t operation = Position().operation;
  show();
  if (model_.firstTextOperation_ == 0 && textRecorded_) model_.firstTextOperation_ = operation;
}

void PageModelTextHandler::ShowText(std::span<const uint8_t> bytes, const runtime::Rect& box) {
  NoteFirstText([&] { TextHandler::ShowText(bytes, box); });
}

void PageModelTextHandler::ShowTextArray(std::span<const raster::TextArrayElement> elements, const runtime::Rect& bounds) {
  NoteFirstText([&] { TextHandler::ShowTextArray(elements, bounds); });
}

int PageModelTextHandler::BeginString(bool, bool, bool) {
  ++strings_;
  return 1;
}

void PageModelTextHandler::StartLine() {
  RunPass();
  lineCharStart_ = model_.chars_.Size();
  lineShown_ = false;
  pieces_.Clear();
}

void PageModelTextHandler::DoXObject(std::string_view name) {
  if (Hidden()) return;
  const runtime::ObjectHandle object = content::FindNamedResource(State().resources, "XObject", name);
  if (object.Tag() != runtime::ObjectTag::kDictionary) return;
  if (!ShowsOptional(runtime::Dictionary::Get(object, "OC"))) return;
  const runtime::ObjectHandle subtype = runtime::Dictionary::Get(object, "Subtype");
  if (!subtype->Is(runtime::ObjectTag::kName) || !subtype->AsName().Equals("Image")) return;
  AddImageBox();
}

void PageModelTextHandler::PaintImage(const content::InlineImage&, uint32_t) {
  if (!Hidden()) AddImageBox();
}

void PageModelTextHandler::AddImageBox() {
  const runtime::Rect rect = runtime::Matrix::TransformRectBounds(
      runtime::Rect{0, 0, runtime::kFixedOne, runtime::kFixedOne}, State().ctm);
  // A picture off the page, or with no area, is no part of its layout.
  if (rect.IsEmpty() || !RectsMeet(rect, Page().visibleBox)) return;
  TextExtractState& line = LineState();
  StringTextInfo info;
  info.inner = 1;
  info.glyphCount = 1;
  info.firstChar = info.lastChar = kObjectReplacement;
  info.rect = rect;
  info.box = OrientedBox::FromRect(rect);
  // The picture is measured against the line by its geometry alone: it
  // takes the line's Unicode answer and text matrix.
  if (line.HoldsText()) {
    info.hasUnicode = line.hasUnicode;
    std::copy(line.matrix, line.matrix + 4, info.matrix);
  }
  uint32_t relation = line.Classify(info, Position(), false, false);
  if (relation == kWideGap) relation = ClassifyWideGap();
  // A picture that stands apart from the line, or follows another
  // picture, ends the line and the block before it: the text after it
  // starts a block of its own.
  if (relation == kFirstText || relation == kNewBlock || imageLast_) {
    StartLine();
    engine_.FlushBlocks();
    line.Reset();
    relation = kFirstText;
  } else if (relation == kInPlace || relation == kRuby) {
    relation = kNextWord;
  }
  line.Update(info, Position(), relation, false);
  imageLast_ = true;
  RecordAnnotationHits(info.box);
}

int PageModelTextHandler::BeginGlyphs(const uint8_t*, const uint8_t*, const TextRun&, bool, bool startsNewBlock) {
  CheckLimits();
  if (startsNewBlock) StartLine();
  // A repeat or a string off the page adds nothing, also when it is the
  // page's first text or starts a block (another text matrix): the page
  // shows no such text.
  if (CurrentStringHidden()) return 0;
  lineShown_ = true;
  if (CurrentStepsBack() && CurrentRelation() == kInPlace) return 0;
  if (CurrentStepsBack() && (options_ & PageModel::kDrawnOrder) == 0) {
    // Set left of the piece before it, the string stands before it once
    // the line is arranged, and so does a space for a gap between the two:
    // a piece of its own set left first, then the string's left of it,
    // and the strings that follow this one on the line go between them.
    // (In the order drawn the space comes first, as between any two
    // strings.)
    int64_t gap = 0;
    if (StepBackPartsWords(gap)) {
      pieces_.Begin(model_.chars_.Size(), true);
      model_.chars_.PushBack(0x20);
    }
    pieces_.Begin(model_.chars_.Size(), true);
    return 1;
  }
  switch (CurrentRelation()) {
    // A blank string adds its spaces, and zero-width marks their
    // characters.
    case kInPlace: return 1;
    case kRuby: return 0;  // an annotation beside the line, not part of its text
    case kSameWord: {
      // A one-letter initial begins the word beside it.
      if (CurrentJoinsInitial() && model_.chars_.Size() == lineCharStart_ + 1) break;
      int64_t gap = 0, height = 0;
      const bool measured = MeasureStringGap(gap, height);
      if (!CurrentPartsWords()) {
        // The string starts right at the last printed glyph's end (within
        // a fiftieth of the text's size: rounding in the writer's
        // placement), over the space the string before ended with ("9 "
        // then "a" drawn at the 9's end): what shows is one word.
        const uint32_t size = model_.chars_.Size();
        if (measured && gap <= height / 50 && size > lineCharStart_ && model_.chars_[size - 1] == 0x20) {
          model_.chars_.EraseRange(size - 1, size);
        }
        break;
      }
    }
      [[fallthrough]];
    case kNextWord:
    case kWideGap: {
      const uint32_t size = model_.chars_.Size();
      if (size > lineCharStart_ && model_.chars_[size - 1] != 0x20) model_.chars_.PushBack(0x20);
      break;
    }
    default: break;
  }
  // A blank string or a mark stays with the piece it is drawn over.
  if (CurrentRelation() != kInPlace) pieces_.Begin(model_.chars_.Size(), false);
  return 1;
}

int PageModelTextHandler::BeginGlyph(bool, bool) {
  const uint32_t size = model_.chars_.Size();
  if (size > lineCharStart_ && model_.chars_[size - 1] != 0x20 && GlyphSpacedApart()) model_.chars_.PushBack(0x20);
  return 1;
}

void PageModelTextHandler::EndGlyphs(bool) {
  textRecorded_ = true;
  model_.hasText_ = true;
  imageLast_ = false;
  const StringTextInfo* info = CurrentInfo();
  if (info == nullptr || CurrentStringHidden() || info->box.IsEmpty()) return;
  RecordAnnotationHits(info->box);
}

void PageModelTextHandler::RecordAnnotationHits(const OrientedBox& box) {
  const uint32_t operation = Position().operation;
  auto& hits = model_.annotHits_;
  for (uint32_t i = 0; i < model_.annotBoxes_.Size(); ++i) {
    if (!OrientedBox::Meets(box, model_.annotBoxes_[i].box)) continue;
    // A show of several strings meets a box once.
    const uint32_t size = hits.Size();
    if (size > 0 && hits[size - 1].box == i && hits[size - 1].operation == operation) continue;
    hits.PushBack(AnnotationHit{i, operation});
  }
}

uint32_t PageModelTextHandler::ClassifyWideGap() {
  const StringTextInfo* info = CurrentInfo();
  if (info == nullptr) return kNewBlock;
  // The ends may miss the link's by up to the text's height: link
  // rectangles are drawn around the text with some margin.
  const int64_t tolerance = info->box.Height();
  for (const AnnotationBox& entry : model_.annotBoxes_) {
    if (AnnotationBoxes::LinesUp(info->box, entry.box, tolerance)) return kWideGap;
  }
  return kNewBlock;
}

void PageModelTextHandler::OnChar(uint32_t code, bool, bool) {
  // White space (control characters included, which usually encode it)
  // counts once, and not at a line's start.
  if (!CharClass::IsNonBlank(code)) {
    const uint32_t size = model_.chars_.Size();
    if (size == lineCharStart_ || model_.chars_[size - 1] == 0x20) return;
    code = 0x20;
  }
  model_.chars_.PushBack(code);
}

void PageModelTextHandler::RunPass() {
  if (!LineState().HoldsText()) return;
  if ((options_ & PageModel::kDrawnOrder) == 0) ArrangePieces();
  // A line ends at its last printed character.
  while (model_.chars_.Size() > lineCharStart_ && model_.chars_[model_.chars_.Size() - 1] == 0x20) {
    model_.chars_.EraseRange(model_.chars_.Size() - 1, model_.chars_.Size());
  }
  // A line of text the page does not show (off the page, or drawn over
  // itself) makes no line of the page's text.
  if (!lineShown_) return;
  // Right-to-left text was drawn left to right: the line's characters go
  // back into the order they are read.
  if ((options_ & PageModel::kDrawnOrder) == 0) {
    const uint32_t size = model_.chars_.Size();
    BidiOrder::ToLogical(Owner(), model_.chars_.begin() + lineCharStart_, size - lineCharStart_,
                         [](uint32_t code) { return code; });
  }
  if (engine_.JoinLine(LineState(), lineCharStart_) != TextExtract::kTaken) {
    engine_.FlushBlocks();
    if (engine_.JoinLine(LineState(), lineCharStart_) != TextExtract::kTaken) {
      runtime::ThrowRuntime(runtime::kOverflow);
    }
  }
}

void PageModelTextHandler::ArrangePieces() {
  if (!pieces_.SetsAnyLeft()) return;
  auto& chars = model_.chars_;
  pieces_.Arrange(chars, lineCharStart_, scratch_);
  // Pieces set side by side may bring two spaces together.
  uint32_t kept = lineCharStart_;
  for (uint32_t i = lineCharStart_; i < chars.Size(); ++i) {
    if (chars[i] == 0x20 && (kept == lineCharStart_ || chars[kept - 1] == 0x20)) continue;
    chars[kept++] = chars[i];
  }
  chars.EraseRange(kept, chars.Size());
}

void PageModelTextHandler::CheckLimits() {
  if ((options_ & PageModel::kNoLimits) != 0) return;
  if (engine_.BlocksStarted() <= PageModel::kMaxBlocks && strings_ <= PageModel::kMaxStrings) return;
  Finish();
  runtime::ThrowError(Owner(), runtime::ErrorRecord{runtime::kTextExtractDomain, 0, 1});
}

void PageModelTextHandler::Finish() {
  if (finished_) return;
  finished_ = true;
  RunPass();
  LineState().Reset();
}

}  // namespace text
