#include "content/ContentStream.h"

#include "content/ExtGState.h"
#include "content/PathUnitBox.h"
#include "content/RecordedObject.h"
#include "runtime/errors/CleanupNode.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/errors/ScopedCleanup.h"
#include "runtime/memory/LibraryContext.h"
#include "runtime/threads/Scheduler.h"

namespace content {

using runtime::Fixed;

namespace {
// A copy of the player's repeat cache, kept off the machine stack and freed
// however the scope ends; with `restoreTo`, copied back there first.
class CacheSnapshot : public runtime::CleanupHolder<CacheSnapshot> {
 public:
  CacheSnapshot(runtime::LibraryContext* context, const runtime::OperatorTrace& cache,
                runtime::OperatorTrace* restoreTo = nullptr)
      : context_(context),
        copy_(runtime::NewObject<runtime::OperatorTrace>(context, cache)),
        restoreTo_(restoreTo) {
    Hold(context);
  }
  ~CacheSnapshot() { Release(); }

  const runtime::OperatorTrace& Get() const { return *copy_; }

 private:
  friend class runtime::CleanupHolder<CacheSnapshot>;
  void Release() {
    if (restoreTo_ != nullptr && copy_ != nullptr) *restoreTo_ = *copy_;
    runtime::DestroyAndFree(context_, copy_);
    copy_ = nullptr;
    LeaveChain();
  }

  runtime::LibraryContext* context_;
  runtime::OperatorTrace* copy_;
  runtime::OperatorTrace* restoreTo_;
};
}  // namespace

ContentStream::PlayerEntry::PlayerEntry(ContentMachine& machine) : machine_(&machine) {
  machine.BeginPlayer();
  Hold(machine.Program().Context());
}

void ContentStream::PlayerEntry::Release() {
  if (!IsHeld()) return;
  LeaveChain();
  machine_->EndRereads();
  machine_->EndPlayer();
}

ContentStream::ContentStream(ContentMachine& machine, ContentHandler& handler, bool playedAgain)
    : machine_(machine),
      program_(machine.Program()),
      handler_(handler),
      playedAgain_(playedAgain),
      entry_(machine),
      resourcesState_(handler.State()),
      handlerResources_(handler.State().resources) {
  // A program run on its own (an appearance, a glyph procedure) must not
  // find its names in the handler's page resources.
  if (program_.Resources().Tag() == runtime::ObjectTag::kDictionary) {
    resourcesState_.resources = &program_.Resources();
  }
}

// Touches neither the machine nor the program: after a throw they may be
// gone by now (see PlayerEntry).
ContentStream::~ContentStream() { resourcesState_.resources = handlerResources_; }

void ContentStream::Run(ContentMachine& machine, ContentHandler& handler, bool playedAgain) {
  ContentStream player(machine, handler, playedAgain);
  const ContentHandler::RunLevel level(handler);
  Span top;
  player.Play(top, runtime::kWorkCostStep);
  const ContentProgram& program = machine.Program();
  if (program.HasStoredError()) runtime::ThrowError(program.Context(), program.StoredError());
  // The first error of confined content (a form) is reported once, after
  // the page has played on to its end.
  if (level.Outermost()) handler.RaiseConfinedError();
}

bool ContentStream::RunCatchingTextExtractStop(ContentMachine& machine, ContentHandler& handler) {
  return CatchTextExtractStop(handler.Owner(), [&] { Run(machine, handler); });
}

void ContentStream::PlaySpan(Span& span) {
  ContentHandler::NestingLevel level(handler_);
  runtime::CheckStackSpace(program_.Context()->scheduler);
  span.start = cursor_;
  Play(span, runtime::kWorkCostLight);
}

void ContentStream::ReplaySpan(const Span& span) {
  if (!span.text || span.cacheAtStart == nullptr) runtime::ThrowRuntime(runtime::kMalformed);
  struct Restore {
    ContentStream& player;
    ProgramCursor cursor;
    uint32_t operation;
    uint32_t segment;
    ~Restore() {
      player.cursor_ = cursor;
      player.handler_.SetPlayPosition(operation, segment);
    }
  } restore{*this, cursor_, 0, 0};
  handler_.GetPlayPosition(restore.operation, restore.segment);
  const CacheSnapshot saved(program_.Context(), trace_, &trace_);
  cursor_ = span.start;
  trace_ = *span.cacheAtStart;
  // The replayed operations get the numbers they had the first time, so a
  // segment list selects the same ones.
  handler_.SetPlayPosition(span.operationAtStart, span.segmentAtStart);
  Span again;
  again.enclosing = span.enclosing;
  again.text = true;
  again.cacheAtStart = span.cacheAtStart;
  again.operationAtStart = span.operationAtStart;
  again.segmentAtStart = span.segmentAtStart;
  PlaySpan(again);
}

bool ContentStream::Play(Span& span, int32_t cost) {
  runtime::LibraryContext* context = program_.Context();
  // Saves opened in the span without a span of their own end with it. On
  // the cleanup chain: a throw must take them back before the nested
  // span's state copy below them is.
  runtime::ScopedCleanup flatSaves(context, [this, &span] {
    for (; span.flatSaves != 0; --span.flatSaves) handler_.RestoreFlatState();
  });
  for (;;) {
    if (cursor_.op == program_.opcodes.Size()) {
      // Everything recorded has been played: a large program gives it
      // back before more is read.
      if (openTextSpans_ == 0) DropPlayed();
      if (!machine_.ParseMore(handler_.GetPathCacheSlot(), playedAgain_)) return false;
    }
    const uint8_t code = program_.opcodes[cursor_.op++];
    handler_.BeforeOperation();
    if (PlayCode(code, span)) return true;
    runtime::ChargeWork(context, cost);
  }
}

// Out of line: the spans' frames nest thousands deep, and a cleared cache
// is a large temporary.
__attribute__((noinline)) void ContentStream::DropPlayed() {
  if (!machine_.DropPlayed(cursor_)) return;
  cursor_ = {};
  trace_.Clear();
  sharedBoxWord_ = UINT32_MAX;
}

bool ContentStream::PlayCode(uint8_t code, Span& span) {
  if (code >= kFirstRepeat) {
    const uint32_t slot = code - kFirstRepeat;
    if (slot >= trace_.Count()) runtime::ThrowMalformed();
    trace_.Unlink(static_cast<uint8_t>(slot));
    const runtime::OperatorTrace::Slot& entry = trace_.At(static_cast<uint8_t>(slot));
    const ProgramCursor saved = cursor_;
    cursor_.byte = entry.range1.first;
    cursor_.word = entry.range2.first;
    PlayOperation(entry.code);
    cursor_.byte = saved.byte;
    cursor_.word = saved.word;
    return false;
  }
  switch (code) {
    case kOpSave: {
      if (handler_.NestingDepth() >= ContentHandler::kRecursiveSaveDepth) {
        if (!handler_.FlatSaveRoom()) {
          // Past the bound of open saves a q saves nothing: the page goes
          // on drawing in the state as it stands.
          ++span.ignoredSaves;
          return false;
        }
        handler_.SaveFlatState();
        ++span.flatSaves;
        return false;
      }
      Span nested;
      nested.enclosing = &span;
      handler_.SaveState(nested, *this);
      return false;
    }
    case kOpRestore:
      if (span.ignoredSaves != 0) {
        --span.ignoredSaves;
        return false;
      }
      if (span.flatSaves != 0) {
        --span.flatSaves;
        handler_.RestoreFlatState();
        return false;
      }
      // A Q with no q open is ignored: ending the program there would lose
      // the rest of the page.
      if (span.enclosing == nullptr) return false;
      span.endedByRestore = true;
      return true;
    case kOpBeginText: {
      Span nested;
      nested.enclosing = &span;
      nested.text = true;
      const CacheSnapshot snapshot(program_.Context(), trace_);
      nested.cacheAtStart = &snapshot.Get();
      handler_.GetPlayPosition(nested.operationAtStart, nested.segmentAtStart);
      {
        ++openTextSpans_;
        struct TextClose {
          uint32_t& open;
          ~TextClose() { --open; }
        } close{openTextSpans_};
        handler_.BeginText(nested, *this);
      }
      // A text object ended by Q ends the innermost save around it as well,
      // unless that is the program's own (no q is open).
      if (nested.endedByRestore && span.ignoredSaves != 0) {
        --span.ignoredSaves;
        return false;
      }
      if (nested.endedByRestore && span.flatSaves != 0) {
        --span.flatSaves;
        handler_.RestoreFlatState();
        return false;
      }
      if (nested.endedByRestore && span.enclosing != nullptr) {
        span.endedByRestore = true;
        return true;
      }
      return false;
    }
    case kOpEndText:
      return span.text;
    case kOpObject:
      PlayObject();
      return false;
    case kOpPath:
      PlayPath();
      return false;
    default:
      break;
  }
  const ProgramCursor start = cursor_;
  PlayOperation(code);
  if (IsCacheable(code)) {
    trace_.Record(code, {start.byte, cursor_.byte - start.byte},
                  {start.word, cursor_.word - start.word});
  }
  return false;
}

uint8_t ContentStream::ReadByte() {
  if (cursor_.byte >= program_.bytes.Size()) runtime::ThrowMalformed();
  return program_.bytes[cursor_.byte++];
}

uint32_t ContentStream::ReadWord() {
  if (cursor_.word >= program_.words.Size()) runtime::ThrowMalformed();
  return program_.words[cursor_.word++];
}

std::string_view ContentStream::ReadName() {
  const uint32_t length = ReadByte();
  if (length > program_.bytes.Size() - cursor_.byte) runtime::ThrowMalformed();
  const char* first = reinterpret_cast<const char*>(&program_.bytes[0]) + cursor_.byte;
  cursor_.byte += length;
  return {first, length};
}

runtime::Matrix ContentStream::ReadMatrix() {
  runtime::Matrix m;
  m.a = ReadFixed();
  m.b = ReadFixed();
  m.c = ReadFixed();
  m.d = ReadFixed();
  m.e = ReadFixed();
  m.f = ReadFixed();
  return m;
}

void ContentStream::PlayOperation(uint8_t code) {
  ContentHandler& h = handler_;
  switch (code) {
    case kOpEndMarked: h.EndMarkedContent(); break;
    case kOpConcat: h.ConcatMatrix(ReadMatrix()); break;
    case kOpLineWidth: h.SetLineWidth(ReadFixed()); break;
    case kOpLineCap: h.SetLineCap(ReadByte()); break;
    case kOpLineJoin: h.SetLineJoin(ReadByte()); break;
    case kOpMiterLimit: h.SetMiterLimit(ReadFixed()); break;
    case kOpDash: {
      const Fixed phase = ReadFixed();
      const uint32_t count = ReadWord();
      if (count > program_.words.Size() - cursor_.word) runtime::ThrowMalformed();
      const Fixed* lengths =
          count != 0 ? reinterpret_cast<const Fixed*>(&program_.words[cursor_.word]) : nullptr;
      cursor_.word += count;
      h.SetDash(lengths, count, phase);
      break;
    }
    case kOpFlatness: h.SetFlatness(ReadFixed()); break;
    case kOpExtGState: {
      const uint32_t index = ReadWord();
      if (index >= program_.parameterSets.Size()) runtime::ThrowMalformed();
      program_.parameterSets[index]->Apply(h);
      break;
    }
    case kOpReserved: break;
    case kOpForm: {
      const std::string_view name = ReadName();
      const runtime::Matrix matrix = ReadMatrix();
      runtime::Rect box;
      box.x0 = ReadFixed();
      box.y0 = ReadFixed();
      box.x1 = ReadFixed();
      box.y1 = ReadFixed();
      h.PaintForm(name, matrix, box);
      break;
    }
    case kOpImage: h.DoXObject(ReadName()); break;
    case kOpShading: h.DoShading(ReadName()); break;
    case kOpIntent: h.SetRenderingIntent(ReadByte()); break;
    case kOpColorSpace: {
      const ColorTarget target = ReadByte() != 0 ? ColorTarget::kStroke : ColorTarget::kFill;
      h.SetColorSpace(ColorSpaceKind::kNamed, target, ReadName());
      break;
    }
    case kOpGray:
    case kOpRgb:
    case kOpCmyk: {
      const ColorTarget target = ReadByte() != 0 ? ColorTarget::kStroke : ColorTarget::kFill;
      const uint32_t count = code == kOpGray ? 1 : (code == kOpRgb ? 3 : 4);
      Fixed components[4];
      for (uint32_t i = 0; i < count; ++i) components[i] = ReadFixed();
      h.SetColorSpace(static_cast<ColorSpaceKind>(code - kOpGray), target, {});
      h.SetColor(target, {components, count}, {});
      break;
    }
    case kOpColor: {
      const uint8_t flags = ReadByte();
      const std::string_view pattern = (flags & 2) != 0 ? ReadName() : std::string_view();
      const uint32_t count = ReadByte();
      if (count > ColorRecord::kMaxComponents) runtime::ThrowMalformed();
      Fixed components[ColorRecord::kMaxComponents];
      for (uint32_t i = 0; i < count; ++i) components[i] = ReadFixed();
      h.SetColor((flags & 1) != 0 ? ColorTarget::kStroke : ColorTarget::kFill, {components, count}, pattern);
      break;
    }
    case kOpCharSpacing: h.SetCharSpacing(ReadFixed()); break;
    case kOpWordSpacing: h.SetWordSpacing(ReadFixed()); break;
    case kOpHorizontalScale: h.SetHorizontalScale(ReadFixed()); break;
    case kOpLeading: h.SetLeading(ReadFixed()); break;
    case kOpFont: {
      const std::string_view name = ReadName();
      h.SetFont(name, ReadFixed());
      break;
    }
    case kOpRenderMode: h.SetTextRenderMode(ReadByte()); break;
    case kOpRise: h.SetTextRise(ReadFixed()); break;
    case kOpMoveText:
    case kOpMoveTextLeading: {
      const Fixed tx = ReadFixed();
      const Fixed ty = ReadFixed();
      h.MoveText(tx, ty, code == kOpMoveTextLeading);
      break;
    }
    case kOpTextMatrix: h.SetTextMatrix(ReadMatrix()); break;
    case kOpNextLine: h.NextLine(); break;
    default:
      // Spans, objects and paths are played by PlayCode; a repeat of one of
      // them cannot be recorded.
      runtime::ThrowMalformed();
  }
}

void ContentStream::PlayObject() {
  const uint32_t index = ReadWord();
  if (index >= program_.objects.Size()) runtime::ThrowMalformed();
  program_.objects[index]->Play(handler_, program_.Options());
}

void ContentStream::PlayPath() {
  const uint32_t header = ReadWord();
  PathPaint paint;
  paint.stroke = (header & PathHeader::kStroke) != 0;
  paint.clipRule = (header >> PathHeader::kClipShift) & 3;
  paint.fillRule = (header >> PathHeader::kFillShift) & 3;
  PathSegments segments;
  const bool byReference = (header & PathHeader::kByReference) != 0;
  uint64_t position = 0;
  if (!byReference) {
    const uint32_t count = header & PathHeader::kCountMask;
    if (count > program_.segments.Size() - cursor_.segment) runtime::ThrowMalformed();
    segments.points = count != 0 ? &program_.segments[cursor_.segment] : nullptr;
    segments.count = count;
    cursor_.segment += count;
    paint.bounds = {ReadFixed(), ReadFixed(), ReadFixed(), ReadFixed()};
  } else {
    position = header & PathHeader::kCountMask;
    if ((header & PathHeader::kLongPosition) != 0) {
      const uint64_t high = ReadWord();
      position = (high << 32) | ReadWord();
    }
    const uint32_t wordCount = program_.words.Size();
    if ((header & PathHeader::kNewBox) != 0) {
      if (wordCount < 4 || cursor_.word > wordCount - 4) runtime::ThrowMalformed();
      sharedBoxWord_ = cursor_.word;
      cursor_.word += 4;
    }
    // Later paths share the box last given; one must have been given.
    if (sharedBoxWord_ == UINT32_MAX || wordCount < 4 || sharedBoxWord_ > wordCount - 4) {
      runtime::ThrowMalformed();
    }
    const runtime::Rect shared = {static_cast<Fixed>(program_.words[sharedBoxWord_]),
                                  static_cast<Fixed>(program_.words[sharedBoxWord_ + 1]),
                                  static_cast<Fixed>(program_.words[sharedBoxWord_ + 2]),
                                  static_cast<Fixed>(program_.words[sharedBoxWord_ + 3])};
    // Both boxes hold the whole path; the path's own, in whole units, is
    // the tighter one where the shared box also covers paths far from it.
    const uint32_t low = ReadWord();
    paint.bounds = runtime::Rect::Intersect(shared, PathUnitBox::Unpack(low, ReadWord()));
  }
  const int affects = handler_.BeginPath(paint.bounds, paint.stroke);
  bool present = affects != 0;
  // A path that clips is read even when nothing of it is painted, for a
  // handler that wants it: the clip it makes holds for everything after it.
  if (byReference &&
      (present || (paint.clipRule != PathHeader::kRuleNone && handler_.WantsPointsOfUnseenClip()))) {
    // A path kept outside the program is painted from the handler's
    // path-cache record, read again from the stream when the record holds
    // another path; a handler without a record (text collection) gets it
    // as absent.
    PathCacheSlot* slot = handler_.GetPathCacheSlot();
    present = slot != nullptr;
    if (present) {
      if (!slot->Holds(machine_.Serial(), position) &&
          machine_.FindKeptPath(position, segments.points, segments.count)) {
        handler_.PaintPath(*this, present, paint, segments);
        return;
      }
      if (!slot->Holds(machine_.Serial(), position)) machine_.RereadPath(position, *slot);
      segments.points = slot->segments.Size() != 0 ? &slot->segments[0] : nullptr;
      segments.count = slot->segments.Size();
      // The handler keeps copies of what it needs (a clip's points).
      handler_.PaintPath(*this, present, paint, segments);
      slot->ReleaseIfLong();
      return;
    }
  }
  handler_.PaintPath(*this, present, paint, segments);
}

}  // namespace content
