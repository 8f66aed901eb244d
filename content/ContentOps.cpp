#include "content/ContentOps.h"

#include <algorithm>
#include <iterator>
#include <cstring>

#include "content/ContentToken.h"
#include "pdf/TokenParser.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/errors/SkipRecord.h"
#include "runtime/memory/LibraryContext.h"
#include "runtime/objects/ValueStore.h"

namespace content {

using runtime::ByteString;
using runtime::Fixed;
using runtime::ObjectHandle;
using runtime::ObjectTag;
using runtime::ObjectValue;

ObjectHandle ContentOps::FindResource(const ObjectHandle& resources, std::string_view category,
                                      std::string_view name) {
  if (resources.Tag() != ObjectTag::kDictionary) return ObjectHandle();
  ObjectHandle group = runtime::Dictionary::Get(resources, category);
  if (group.Tag() != ObjectTag::kDictionary) return ObjectHandle();
  return runtime::Dictionary::Get(group, name);
}

bool IsCacheable(uint8_t code) {
  switch (code) {
    case kOpObject: case kOpSave: case kOpRestore: case kOpEndMarked: case kOpPath:
    case kOpForm: case kOpBeginText: case kOpEndText: case kOpNextLine:
      return false;
    default:
      return code < kFirstRepeat;
  }
}

ContentOps::ContentOps(ContentMachine& machine, ContentProgram& program, streams::DataStreamRef stream)
    : machine_(machine),
      program_(program),
      stream_(std::move(stream)),
      context_(program.Context()),
      parameterSets_(program.Context(), &CompareParameterSetName),
      parameterSetIndex_(program.Context()) {
  ClearTraceIndex();
}

void ContentOps::ClearTraceIndex() {
  std::fill(std::begin(traceDigests_), std::end(traceDigests_), 0u);
  std::fill(std::begin(traceBuckets_), std::end(traceBuckets_), runtime::OperatorTrace::kNone);
}

uint32_t ContentOps::ParseMore(PathCacheSlot* overflow, bool playedAgain) {
  if (program_.ParsingFinished()) return 0;
  overflow_ = overflow;
  playedAgain_ = playedAgain;
  if (!stream_) {
    program_.MarkFinished();
    return 0;
  }
  if (displaced_) {
    // A path was read again since the last slice: parsing goes on where
    // it stood.
    stream_->Seek(resumePosition_);
    displaced_ = false;
  }
  DropKeptPathsBeforeSlice();
  uint32_t tokens = 0;
  uint32_t recorded = 0;
  // An operator left out ends the trap it failed in; the slice goes on in
  // another.
  for (bool goOn = true; goOn;) {
    goOn = false;
    runtime::TryCatch(
        context_,
        [&] {
          runtime::StoreRef store = runtime::StoreRef::Adopt(context_, runtime::ValueStore::New(context_));
          pdf::TokenParser parser(context_, *stream_, *store, ContentToken::ParserSettings());
          ParseSlice(parser, recorded, tokens);
          // Operands left over reach no operator: the store that holds them
          // goes with this slice.
          operandCount_ = 0;
        },
        [&](const runtime::ErrorRecord& error) {
          operandCount_ = 0;
          // Never leave half an operation in the program.
          CutBackToCommitted();
          if (runtime::IsCancelOrNoDataError(error)) {
            // The operator being read is read again from its first operand when
            // parsing is next asked for more; the operators before it stand.
            stream_->Seek(operandsPosition_);
            return runtime::kPassOn;
          }
          if (operatorFault_ && error.IsRuntime(runtime::kMalformed)) {
            // The operator's own state or operands were wrong: it is left
            // out, and parsing goes on after it.
            operatorFault_ = false;
            SkipOperator();
            goOn = true;
            return runtime::kHandled;
          }
          operatorFault_ = false;
          program_.StoreError(error);
          return runtime::kHandled;
        });
  }
  return tokens;
}

void ContentOps::CutBackToCommitted() {
  // A list may already be shorter than its mark (an unpainted path dropped
  // since): the cut-back never reaches past a list's end.
  auto cutBack = [](auto& list, uint32_t mark) {
    list.EraseRange(std::min(mark, list.Size()), list.Size());
  };
  cutBack(program_.opcodes, committed_.op);
  cutBack(program_.bytes, committed_.byte);
  cutBack(program_.words, committed_.word);
  cutBack(program_.segments, committedSegments_);
  cutBack(program_.objects, committedObjects_);
  committedSegments_ = program_.segments.Size();
  keptPointCount_ = std::min(keptPointCount_, keptCommitted_);
  if (keepingPath_ && keptPointCount_ < keptPathFirst_) keepingPath_ = false;
}

bool ContentOps::DropRecorded(const ProgramCursor& played) {
  if (played.op != committed_.op || played.byte != committed_.byte || played.word != committed_.word ||
      played.segment != committedSegments_ || program_.opcodes.Size() != committed_.op ||
      program_.bytes.Size() != committed_.byte || program_.words.Size() != committed_.word ||
      program_.objects.Size() != committedObjects_ || displaced_) {
    return false;
  }
  program_.opcodes.ReleaseStorage();
  program_.bytes.ReleaseStorage();
  program_.words.ReleaseStorage();
  program_.objects.ReleaseStorage();
  // The segments of a path still being read are all that stays.
  if (program_.segments.Size() == committedSegments_) {
    program_.segments.ReleaseStorage();
    pathStart_ = 0;
  } else {
    program_.segments.EraseRange(0, committedSegments_);
    pathStart_ -= std::min(pathStart_, committedSegments_);
  }
  committed_ = {};
  committedSegments_ = 0;
  committedObjects_ = 0;
  // Repeats and shared boxes name places in the lists just emptied.
  trace_.Clear();
  ClearTraceIndex();
  sharedBoxWord_ = UINT32_MAX;
  return true;
}

void ContentOps::Rewind(streams::DataStreamRef stream) {
  stream_ = std::move(stream);
  EndRereads();
  overflow_ = nullptr;
  oversizedOperand_ = false;
  operandCount_ = 0;
  state_ = kPage;
  pathInText_ = false;
  clipRule_ = PathHeader::kRuleNone;
  compatibilityDepth_ = 0;
  implicitText_ = false;
  textSaves_ = 0;
  pathInline_ = true;
  pathStart_ = 0;
  pathSegments_ = 0;
  pathPosition_ = 0;
  pathBox_ = {};
  pathHasPoint_ = false;
  currentX_ = 0;
  currentY_ = 0;
  sharedBoxWord_ = UINT32_MAX;
  operandsPosition_ = 0;
  displaced_ = false;
  resumePosition_ = 0;
  keptPointCount_ = 0;
  keptPathCount_ = 0;
  keepingPath_ = false;
  keptPathFirst_ = 0;
  keptCommitted_ = 0;
  keptSearchHint_ = 0;
  keptPositionsRise_ = true;
  trace_.Clear();
  ClearTraceIndex();
  committed_ = {};
  committedSegments_ = 0;
  committedObjects_ = 0;
}

void ContentOps::ParseSlice(pdf::TokenParser& parser, uint32_t& recorded, uint32_t& tokens) {
  streams::DataStream& stream = *stream_;
  ContentToken token;
  // The token bound ends a slice only between operators: operands read so
  // far would be lost with the slice's value store. A run of operands
  // longer than a slice is surplus but for its last few, and ends the
  // slice too, so that no stream holds parsing without a yield.
  while (recorded < kSliceOperators &&
         (tokens < kSliceTokens || (operandCount_ != 0 && tokens < 2 * kSliceTokens))) {
    ++tokens;
    const ContentToken::Kind kind = ContentToken::Read(stream, parser, token);
    if (kind == ContentToken::kEnd) {
      // An unclosed text object or compatibility section ends with the
      // stream; nothing more to record.
      program_.MarkFinished();
      return;
    }
    if (operandCount_ == 0) operandsPosition_ = token.start;
    if (kind == ContentToken::kOperand) {
      PushOperand(token.operand);
      continue;
    }
    if (kind == ContentToken::kDelimiter) {
      // A closing delimiter with nothing open (a stray ")") is passed over.
      if (compatibilityDepth_ == 0) SkipOperator();
      continue;
    }
    if (kind == ContentToken::kOversized) {
      // Kept as a null in its place: an operator that takes only newer
      // operands drops it as surplus.
      PushOperand(ObjectValue::Null());
      oversizedOperand_ = true;
      continue;
    }
    const uint32_t before = program_.opcodes.Size();
    operatorFault_ = true;
    if (oversizedOperand_) {
      oversizedOperand_ = false;
      RunKeywordWithOversizedOperand(parser, token.keyword);
    } else {
      RunKeyword(parser, token.keyword);
    }
    operatorFault_ = false;
    // Path operators record no operation, but their segments are as final
    // as the last committed operation's.
    committedSegments_ = program_.segments.Size();
    keptCommitted_ = keptPointCount_;
    // A stop before the next operand resumes here, not at this operator's
    // operands again.
    if (operandCount_ == 0) operandsPosition_ = stream.Position();
    if (program_.opcodes.Size() != before) ++recorded;
  }
}

void ContentOps::RunKeywordWithOversizedOperand(pdf::TokenParser& parser, std::string_view keyword) {
  runtime::TryCatch(context_, [&] { RunKeyword(parser, keyword); }, [&](const runtime::ErrorRecord& error) {
    if (!error.IsRuntime(runtime::kMalformed)) return runtime::kPassOn;
    // The operator read the operand that was too long to keep: it is left
    // out, and the page goes on.
    CutBackToCommitted();
    operandCount_ = 0;
    runtime::NoteSkipped(error);
    return runtime::kHandled;
  });
}

void ContentOps::DropOldestOperand() {
  // Surplus operands before an operator are dropped, oldest first: the
  // operator takes the newest ones.
  std::move(operands_ + 1, operands_ + kMaxOperands, operands_);
  --operandCount_;
}

void ContentOps::Require(uint32_t count) const {
  if (operandCount_ < count) runtime::ThrowMalformed();
}

Fixed ContentOps::NumberOf(const ObjectValue& value) {
  if (!value.IsNumber()) runtime::ThrowMalformed();
  return value.AsNumber();
}

int32_t ContentOps::Integer(uint32_t count, uint32_t index) const {
  const ObjectValue& value = Operand(count, index);
  if (value.Is(ObjectTag::kReal)) return runtime::FixedToIntFloor(value.AsNumber());
  return value.AsInteger();
}

const ByteString& ContentOps::NameOperand(uint32_t count, uint32_t index) const {
  return Operand(count, index).AsName();
}

void ContentOps::CheckState(uint8_t mask) {
  CheckPathState(mask);
  if (pathInText_ && (mask & kText) == 0) runtime::ThrowMalformed();
}

void ContentOps::CheckPathState(uint8_t mask) {
  if ((state_ & mask) != 0) return;
  // An operator of the page after text operators that had no BT: the text
  // object opened for them ends here.
  if (implicitText_ && state_ == kText && (mask & kPage) != 0) {
    CloseImplicitText();
    return;
  }
  runtime::ThrowMalformed();
}

void ContentOps::OpenImplicitText() {
  if (state_ != kPage) return;
  // Recorded as its own operation, with the operands of the text operator
  // that asked for it left in place.
  program_.opcodes.PushBack(kOpBeginText);
  committed_ = Mark();
  state_ = kText;
  implicitText_ = true;
}

void ContentOps::CloseImplicitText() {
  program_.opcodes.PushBack(kOpEndText);
  committed_ = Mark();
  state_ = kPage;
  implicitText_ = false;
}

void ContentOps::SkipOperator() {
  if (!skipNoted_) runtime::NoteSkipped({runtime::kRuntimeDomain, runtime::kMalformed});
  skipNoted_ = true;
  operandCount_ = 0;
}

ProgramCursor ContentOps::Mark() const {
  return {program_.opcodes.Size(), program_.bytes.Size(), program_.words.Size()};
}


void ContentOps::PushName(std::string_view name) {
  // Longer names keep their first 255 bytes: a resource name that long is
  // never looked up successfully anyway.
  const uint32_t length = static_cast<uint32_t>(std::min<size_t>(name.size(), 255));
  PushByte(static_cast<uint8_t>(length));
  for (uint32_t i = 0; i < length; ++i) PushByte(static_cast<uint8_t>(name[i]));
}

void ContentOps::PushNumbers(uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) PushWord(static_cast<uint32_t>(Number(count, i)));
}

namespace {

// A digest of an operation's code and recorded operands: two operations
// that differ in it cannot be repeats of each other.
uint32_t OperationDigest(uint8_t code, const uint8_t* bytes, uint32_t byteCount, const uint32_t* words,
                         uint32_t wordCount) {
  constexpr uint32_t kPrime = 16777619u;
  uint32_t digest = (2166136261u ^ code) * kPrime;
  digest = (digest ^ byteCount) * kPrime;
  digest = (digest ^ wordCount) * kPrime;
  for (uint32_t i = 0; i < byteCount; ++i) digest = (digest ^ bytes[i]) * kPrime;
  for (uint32_t i = 0; i < wordCount; ++i) digest = (digest ^ words[i]) * kPrime;
  return digest;
}

uint8_t TraceBucket(uint32_t digest) { return static_cast<uint8_t>(digest >> 24); }

}  // namespace

void ContentOps::Commit(uint8_t code, const ProgramCursor& start) {
  if (IsCacheable(code)) {
    const uint32_t byteCount = program_.bytes.Size() - start.byte;
    const uint32_t wordCount = program_.words.Size() - start.word;
    // Most recent operations differ from the new one: their digests tell
    // so without comparing their operands.
    const uint32_t digest =
        OperationDigest(code, byteCount != 0 ? &program_.bytes[start.byte] : nullptr, byteCount,
                        wordCount != 0 ? &program_.words[start.word] : nullptr, wordCount);
    const auto isRepeat = [&](uint32_t slot) {
      if (traceDigests_[slot] != digest) return false;
      const runtime::OperatorTrace::Slot& entry = trace_.At(static_cast<uint8_t>(slot));
      if (entry.code != code || entry.range1.second != byteCount || entry.range2.second != wordCount) {
        return false;
      }
      if (byteCount != 0 && std::memcmp(&program_.bytes[entry.range1.first], &program_.bytes[start.byte],
                                        byteCount) != 0) {
        return false;
      }
      return wordCount == 0 || std::memcmp(&program_.words[entry.range2.first], &program_.words[start.word],
                                           wordCount * sizeof(uint32_t)) == 0;
    };
    // Only the slots of the digest's bucket can hold a repeat: every cached
    // operation looks, and most find none.
    const uint8_t bucket = TraceBucket(digest);
    uint8_t slot = traceBuckets_[bucket];
    // A chain holds each slot once; the bound only guards the loop.
    for (uint32_t step = 0; slot != runtime::OperatorTrace::kNone && step < runtime::OperatorTrace::kSlots;
         slot = traceChain_[slot], ++step) {
      if (!isRepeat(slot)) continue;
      program_.opcodes[start.op] = static_cast<uint8_t>(kFirstRepeat + slot);
      program_.bytes.EraseRange(start.byte, program_.bytes.Size());
      program_.words.EraseRange(start.word, program_.words.Size());
      trace_.Unlink(slot);
      committed_ = Mark();
      operandCount_ = 0;
      return;
    }
    // Once every slot is taken the oldest is reused: it leaves its bucket.
    const bool reusesSlot = trace_.Count() == runtime::OperatorTrace::kSlots;
    trace_.Record(code, {start.byte, byteCount}, {start.word, wordCount});
    slot = trace_.Newest();
    if (reusesSlot) {
      uint8_t* link = &traceBuckets_[TraceBucket(traceDigests_[slot])];
      for (uint32_t step = 0; *link != runtime::OperatorTrace::kNone && *link != slot &&
                              step < runtime::OperatorTrace::kSlots; ++step) {
        link = &traceChain_[*link];
      }
      if (*link == slot) *link = traceChain_[slot];
    }
    traceDigests_[slot] = digest;
    traceChain_[slot] = traceBuckets_[bucket];
    traceBuckets_[bucket] = slot;
  }
  committed_ = Mark();
  committedSegments_ = program_.segments.Size();
  committedObjects_ = program_.objects.Size();
  operandCount_ = 0;
}

void ContentOps::Record(uint8_t code, uint8_t mask, uint32_t numbers) {
  CheckState(mask);
  Require(numbers);
  const ProgramCursor start = Mark();
  program_.opcodes.PushBack(code);
  PushNumbers(numbers);
  Commit(code, start);
}

void ContentOps::RecordObject(RecordedObject* object) {
  const ProgramCursor start = Mark();
  program_.opcodes.PushBack(kOpObject);
  PushWord(program_.objects.Size());
  program_.objects.PushBack(object);
  Commit(kOpObject, start);
}

void ContentOps::RunKeyword(pdf::TokenParser& parser, std::string_view keyword) {
  const std::optional<ContentKeyword> found =
      keyword.empty() ? std::nullopt : FindContentKeyword(keyword);
  if (!found) {
    // Unknown operators are skipped with their operands: inside a
    // compatibility section as the format asks, outside it as other
    // readers do, noting it.
    if (compatibilityDepth_ == 0) SkipOperator();
    operandCount_ = 0;
    return;
  }
  using enum ContentKeyword;
  switch (*found) {
    case kSave: case kRestore: case kConcat: case kLineWidth: case kLineCap: case kLineJoin:
    case kMiterLimit: case kDash: case kIntent: case kFlatness: case kExtGState:
      StateOperator(*found);
      break;
    case kMove: case kLine: case kCurve: case kCurveV: case kCurveY: case kClose:
    case kRectangle: case kClip: case kClipEvenOdd: case kStroke: case kCloseStroke: case kFill:
    case kFillEvenOdd: case kFillStroke: case kFillStrokeEvenOdd: case kCloseFillStroke:
    case kCloseFillStrokeEvenOdd: case kEndPath:
      PathOperator(*found);
      break;
    case kStrokeSpace: case kFillSpace: case kStrokeColor: case kStrokeColorN: case kFillColor:
    case kFillColorN: case kStrokeGray: case kFillGray: case kStrokeRgb: case kFillRgb:
    case kStrokeCmyk: case kFillCmyk: case kShading:
      ColorOperator(*found);
      break;
    case kBeginText: case kEndText: case kCharSpacing: case kWordSpacing: case kLeading:
    case kRise: case kScale: case kFont: case kRenderMode: case kMoveText: case kMoveTextLeading:
    case kTextMatrix: case kNextLine: case kShow: case kShowArray: case kShowNextLine:
    case kShowSpaced:
      TextOperator(*found, keyword);
      break;
    case kDo: DoXObject(); break;
    case kBeginImage: InlineImage(parser); break;
    case kImageData: runtime::ThrowMalformed();
    case kBeginMarked:
    case kBeginMarkedProperties:
    case kMarkPoint:
    case kMarkPointProperties: MarkedContent(keyword); break;
    case kEndMarked: Record(kOpEndMarked, kAnyState, 0); break;
    case kBeginCompatibility: ++compatibilityDepth_; operandCount_ = 0; break;
    case kEndCompatibility:
      if (compatibilityDepth_ != 0) --compatibilityDepth_;
      operandCount_ = 0;
      break;
    case kGlyphWidth:
    case kGlyphWidthBox: operandCount_ = 0; break;
    case kTrue: PushOperand(ObjectValue::Boolean(true)); break;
    case kFalse: PushOperand(ObjectValue::Boolean(false)); break;
    case kNull: PushOperand(ObjectValue::Null()); break;
    case kObj: operandCount_ = operandCount_ >= 2 ? operandCount_ - 2 : 0; break;
    case kIgnored: break;
  }
}

}  // namespace content
