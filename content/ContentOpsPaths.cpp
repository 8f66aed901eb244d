#include "content/ContentOps.h"

#include <algorithm>
#include <cstring>

#include "content/ContentKeyword.h"
#include "content/PathReader.h"
#include "content/PathUnitBox.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/memory/LibraryContext.h"
#include "streams/ChainedStream.h"

// Path construction and painting operators, and the reading again of paths
// the program keeps only by their stream position.
namespace content {

using runtime::Fixed;

namespace {

// Path coordinates and boxes are kept to 1/128 of a unit.
constexpr Fixed TruncateTo128th(Fixed value) {
  return static_cast<Fixed>(static_cast<uint32_t>(value) & ~uint32_t{0x1FF});
}

// Stands for a path without points: its own box leaves the shared one as
// it is.
constexpr runtime::Rect kUnboundedBox{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};

}  // namespace

void ContentOps::PathOperator(ContentKeyword op) {
  using enum ContentKeyword;
  switch (op) {
    case kMove:
    case kLine: {
      // Real files draw lines and boxes inside text objects (link
      // underlines among them), and other readers draw them: a path may
      // start there, and painting it returns to the text object.
      CheckPathState(op == kMove ? kPaint | kText : kPageOrPath);
      Require(2);
      // Operands first: a bad one must fail before an unpainted path is
      // dropped, or the list would be cut back past what it still holds.
      const Fixed x = Number(2, 0);
      const Fixed y = Number(2, 1);
      BeginPathIfNeeded();
      AddPoint(x, y, op == kMove ? runtime::PackedPoint::kMove : runtime::PackedPoint::kLine);
      if (state_ == kText) pathInText_ = true;
      state_ = kPath;
      operandCount_ = 0;
      break;
    }
    case kCurve:
      CheckPathState(kPath);
      Require(6);
      for (uint32_t i = 0; i < 6; i += 2) {
        AddPoint(Number(6, i), Number(6, i + 1), runtime::PackedPoint::kCurve);
      }
      operandCount_ = 0;
      break;
    case kCurveV: {
      CheckPathState(kPath);
      Require(4);
      if (!pathHasPoint_) runtime::ThrowMalformed();
      const Fixed x = currentX_;
      const Fixed y = currentY_;
      AddPoint(x, y, runtime::PackedPoint::kCurve);
      AddPoint(Number(4, 0), Number(4, 1), runtime::PackedPoint::kCurve);
      AddPoint(Number(4, 2), Number(4, 3), runtime::PackedPoint::kCurve);
      operandCount_ = 0;
      break;
    }
    case kCurveY:
      CheckPathState(kPath);
      Require(4);
      AddPoint(Number(4, 0), Number(4, 1), runtime::PackedPoint::kCurve);
      AddPoint(Number(4, 2), Number(4, 3), runtime::PackedPoint::kCurve);
      AddPoint(Number(4, 2), Number(4, 3), runtime::PackedPoint::kCurve);
      operandCount_ = 0;
      break;
    case kClose:
      CheckPathState(kPaint);
      if (state_ == kPath || state_ == kClipPending) ClosePath();
      operandCount_ = 0;
      break;
    case kRectangle: {
      CheckPathState(kPaint | kText);
      Require(4);
      const Fixed x = Number(4, 0);
      const Fixed y = Number(4, 1);
      const Fixed right = runtime::FixedAddSat(x, Number(4, 2));
      const Fixed top = runtime::FixedAddSat(y, Number(4, 3));
      BeginPathIfNeeded();
      AddPoint(x, y, runtime::PackedPoint::kMove);
      AddPoint(right, y, runtime::PackedPoint::kLine);
      AddPoint(right, top, runtime::PackedPoint::kLine);
      AddPoint(x, top, runtime::PackedPoint::kLine);
      ClosePath();
      if (state_ == kText) pathInText_ = true;
      if (state_ != kClipPending) state_ = kPath;
      operandCount_ = 0;
      break;
    }
    case kClip:
    case kClipEvenOdd:
      CheckPathState(kPageOrPath);
      clipRule_ = op == kClip ? PathHeader::kRuleNonZero : PathHeader::kRuleEvenOdd;
      state_ = kClipPending;
      operandCount_ = 0;
      break;
    case kStroke: PaintPath({.close = false, .stroke = true, .fillRule = PathHeader::kRuleNone}); break;
    case kCloseStroke: PaintPath({.close = true, .stroke = true, .fillRule = PathHeader::kRuleNone}); break;
    case kFill: PaintPath({.close = false, .stroke = false, .fillRule = PathHeader::kRuleNonZero}); break;
    case kFillEvenOdd: PaintPath({.close = false, .stroke = false, .fillRule = PathHeader::kRuleEvenOdd}); break;
    case kFillStroke: PaintPath({.close = false, .stroke = true, .fillRule = PathHeader::kRuleNonZero}); break;
    case kFillStrokeEvenOdd: PaintPath({.close = false, .stroke = true, .fillRule = PathHeader::kRuleEvenOdd}); break;
    case kCloseFillStroke: PaintPath({.close = true, .stroke = true, .fillRule = PathHeader::kRuleNonZero}); break;
    case kCloseFillStrokeEvenOdd:
      PaintPath({.close = true, .stroke = true, .fillRule = PathHeader::kRuleEvenOdd});
      break;
    case kEndPath: PaintPath({.close = false, .stroke = false, .fillRule = PathHeader::kRuleNone}); break;
    default: break;
  }
}

void ContentOps::BeginPathIfNeeded() {
  // A W before any segment (files put it first too) begins no path: the
  // path begins with its first segment, and is read again from there.
  if (state_ == kPath || (state_ == kClipPending && pathSegments_ != 0)) return;
  // A path never painted is dropped when the next one starts.
  program_.segments.EraseRange(std::min(pathStart_, program_.segments.Size()),
                               program_.segments.Size());
  pathStart_ = program_.segments.Size();
  pathSegments_ = 0;
  pathHasPoint_ = false;
  pathInline_ = machine_.KeepsPathInline(playedAgain_);
  pathPosition_ = operandsPosition_;
  if (!pathInline_) BeginKeptPath();
  if (!pathInline_ && overflow_ != nullptr) {
    overflow_->segments.Clear();
    overflow_->machineSerial = machine_.Serial();
    overflow_->position = pathPosition_;
  }
}

void ContentOps::AddPoint(Fixed x, Fixed y, uint8_t kind) {
  runtime::PackedPoint point;
  runtime::PackedPoint::Pack(point, x, y, kind);
  if (pathInline_) {
    program_.segments.PushBack(point);
  } else {
    KeepPoint(point);
    if (overflow_ != nullptr && overflow_->Holds(machine_.Serial(), pathPosition_)) {
      // Between slices playback may have read another path into the record
      // (or another handler's record serves this slice); the path is then
      // read again when it is played.
      overflow_->segments.PushBack(point);
    }
  }
  ++pathSegments_;
  if (kind == runtime::PackedPoint::kClose) return;
  currentX_ = x;
  currentY_ = y;
  if (!pathHasPoint_) {
    pathBox_ = {x, y, runtime::FixedAddSat(x, 4), runtime::FixedAddSat(y, 4)};
    pathHasPoint_ = true;
  } else {
    pathBox_.IncludePoint(x, y);
  }
}

void ContentOps::ClosePath() { AddPoint(0, 0, runtime::PackedPoint::kClose); }

void ContentOps::PaintPath(PathPainting paint) {
  CheckPathState(kPage | kPath | kClipPending);
  if (paint.close && pathSegments_ != 0) ClosePath();
  const ProgramCursor start = Mark();
  program_.opcodes.PushBack(kOpPath);
  uint32_t header = (clipRule_ << PathHeader::kClipShift) | (paint.fillRule << PathHeader::kFillShift);
  if (paint.stroke) header |= PathHeader::kStroke;
  const bool noPath = state_ == kPage;
  if (noPath) {
    // A path a text object or a Q left unpainted is dropped here: its
    // segments would otherwise be taken for the next painted path's.
    program_.segments.EraseRange(std::min(pathStart_, program_.segments.Size()), program_.segments.Size());
  }
  // "W n" without a path began none: recorded as an empty path, it never
  // takes the kept-by-position choice of the path before it.
  if (noPath || pathInline_ || pathSegments_ == 0) {
    const uint32_t count = noPath ? 0 : pathSegments_;
    if (count > PathHeader::kCountMask) runtime::ThrowRuntime(runtime::kUnsupported);
    PushWord(header | count | PathHeader::kNewBox);
    const runtime::Rect box = pathHasPoint_ && !noPath ? pathBox_ : runtime::Rect{};
    PushWord(static_cast<uint32_t>(TruncateTo128th(box.x0)));
    PushWord(static_cast<uint32_t>(TruncateTo128th(box.y0)));
    PushWord(static_cast<uint32_t>(TruncateTo128th(box.x1)));
    PushWord(static_cast<uint32_t>(TruncateTo128th(box.y1)));
  } else {
    header |= PathHeader::kByReference;
    EndKeptPath();
    const bool newBox = program_.pathPaintCount % 10 == 0 || sharedBoxWord_ == UINT32_MAX;
    if (newBox) header |= PathHeader::kNewBox;
    if (pathPosition_ < PathHeader::kCountMask) {
      PushWord(header | static_cast<uint32_t>(pathPosition_));
    } else {
      PushWord(header | PathHeader::kLongPosition);
      PushWord(static_cast<uint32_t>(pathPosition_ >> 32));
      PushWord(static_cast<uint32_t>(pathPosition_));
    }
    if (newBox) {
      sharedBoxWord_ = program_.words.Size();
      PushWord(static_cast<uint32_t>(TruncateTo128th(pathBox_.x0)));
      PushWord(static_cast<uint32_t>(TruncateTo128th(pathBox_.y0)));
      PushWord(static_cast<uint32_t>(TruncateTo128th(pathBox_.x1)));
      PushWord(static_cast<uint32_t>(TruncateTo128th(pathBox_.y1)));
    } else {
      // The shared box grows to cover this path too.
      auto widen = [&](uint32_t index, Fixed value, bool lower) {
        const Fixed held = static_cast<Fixed>(program_.words[sharedBoxWord_ + index]);
        const Fixed truncated = TruncateTo128th(value);
        program_.words[sharedBoxWord_ + index] =
            static_cast<uint32_t>(lower ? std::min(held, truncated) : std::max(held, truncated));
      };
      widen(0, pathBox_.x0, true);
      widen(1, pathBox_.y0, true);
      widen(2, pathBox_.x1, false);
      widen(3, pathBox_.y1, false);
    }
    // Its own box too, coarser, for the player to leave out the paths of
    // a wide shared box that lie outside the area painted.
    const runtime::Rect own = pathHasPoint_ ? pathBox_ : kUnboundedBox;
    PushWord(PathUnitBox::PackLow(own));
    PushWord(PathUnitBox::PackHigh(own));
  }
  ++program_.pathPaintCount;
  state_ = pathInText_ ? kText : kPage;
  pathInText_ = false;
  clipRule_ = PathHeader::kRuleNone;
  pathStart_ = program_.segments.Size();
  pathSegments_ = 0;
  pathHasPoint_ = false;
  Commit(kOpPath, start);
}

bool ContentOps::RoomBelowSoftLimit(uint64_t bytes) {
  runtime::MemoryContext& memory = context_->memory;
  const auto fits = [&] { return memory.hardLimit == runtime::kNoLimit || memory.bytesInUse + bytes <= memory.softLimit; };
  if (fits()) return true;
  // Without the room, every long path is read again through the parser's
  // own stream, which decodes the content from its start to the path and
  // back to where parsing stood: a page of thousands of long paths took
  // seconds instead of a tenth of one. The caches hold what can be built
  // again; they give back what the room needs, as they would for the
  // allocation itself.
  memory.PurgeCaches(memory.bytesInUse + bytes - memory.softLimit, true);
  return fits();
}

streams::DataStream* ContentOps::RereadStream() {
  if (!rereadOpened_) {
    rereadOpened_ = true;
    // A second stream's decoder takes some tens of kilobytes. It is opened
    // only when memory stays short of the point where the caches are asked
    // to give memory back, so that a page near its budget renders as
    // before, slower, rather than failing.
    if (RoomBelowSoftLimit(kRereadStreamRoom)) {
      // Without it the page renders all the same: nothing is left out.
      if (!runtime::TryCatch(
              context_,
              [&] {
                rereadStream_ = machine_.Reopen();
                UseRereadPoints(rereadStream_.Get());
              },
              runtime::TakeAllButCancel)) {
        rereadStream_.Reset();
      }
    }
  }
  if (rereadStream_) return rereadStream_.Get();
  // No second stream: the parser's own one is moved, and parsing goes
  // back to where it stood before its next slice.
  if (!displaced_) {
    resumePosition_ = stream_->Position();
    displaced_ = true;
    if (!runtime::TryCatch(context_, [&] { UseRereadPoints(stream_.Get()); }, runtime::TakeAllButCancel)) {
      rereadPoints_.Reset();
    }
  }
  return stream_.Get();
}

void ContentOps::UseRereadPoints(streams::DataStream* stream) {
  // Only a stream over one decoder of raw data can save and resume states.
  auto* chained = dynamic_cast<streams::ChainedStream*>(stream);
  if (chained == nullptr) return;
  if (!rereadPoints_) rereadPoints_ = streams::MakeRef<streams::ResumePoints>(context_);
  chained->UseResumePoints(rereadPoints_);
}

void ContentOps::BeginKeptPath() {
  // An unpainted path kept before gives its room back.
  if (keepingPath_) keptPointCount_ = keptPathFirst_;
  keepingPath_ = false;
  if (!keptStorageTried_) {
    keptStorageTried_ = true;
    constexpr uint64_t kRoom = uint64_t{kKeptPointLimit} * sizeof(runtime::PackedPoint) +
                               uint64_t{kKeptPathLimit} * sizeof(KeptPath);
    if (RoomBelowSoftLimit(kRereadStreamRoom + kRoom)) {
      if (!runtime::TryCatch(
              context_,
              [&] {
                keptPoints_ = static_cast<runtime::PackedPoint*>(
                    program_.Arena().Alloc(sizeof(runtime::PackedPoint) * kKeptPointLimit));
                keptPaths_ = static_cast<KeptPath*>(program_.Arena().Alloc(sizeof(KeptPath) * kKeptPathLimit));
              },
              runtime::TakeAllButCancel)) {
        keptPoints_ = nullptr;
        keptPaths_ = nullptr;
      }
    }
  }
  if (keptPoints_ == nullptr || keptPaths_ == nullptr) return;
  keepingPath_ = true;
  keptPathFirst_ = keptPointCount_;
}

void ContentOps::KeepPoint(const runtime::PackedPoint& point) {
  if (!keepingPath_) return;
  if (keptPointCount_ == kKeptPointLimit) {
    // Too long for the room left: read again when played.
    keptPointCount_ = keptPathFirst_;
    keepingPath_ = false;
    return;
  }
  keptPoints_[keptPointCount_++] = point;
}

void ContentOps::EndKeptPath() {
  if (!keepingPath_) return;
  keepingPath_ = false;
  if (keptPathCount_ == kKeptPathLimit) {
    keptPointCount_ = keptPathFirst_;
    return;
  }
  if (keptPathCount_ != 0 && keptPaths_[keptPathCount_ - 1].position >= pathPosition_) keptPositionsRise_ = false;
  keptPaths_[keptPathCount_++] = {pathPosition_, keptPathFirst_, keptPointCount_ - keptPathFirst_};
  keptCommitted_ = keptPointCount_;
}

void ContentOps::DropKeptPathsBeforeSlice() {
  // Playback asks for more only once it has played everything recorded:
  // the paths of the last slice are done with. A path still being read
  // moves to the front.
  keptPathCount_ = 0;
  keptSearchHint_ = 0;
  keptPositionsRise_ = true;
  if (!keepingPath_) {
    keptPointCount_ = 0;
    keptCommitted_ = 0;
    return;
  }
  const uint32_t count = keptPointCount_ - keptPathFirst_;
  if (count != 0 && keptPathFirst_ != 0) {
    std::memmove(keptPoints_, keptPoints_ + keptPathFirst_, sizeof(runtime::PackedPoint) * count);
  }
  keptCommitted_ -= std::min(keptCommitted_, keptPathFirst_);
  keptPathFirst_ = 0;
  keptPointCount_ = count;
}

bool ContentOps::FindKeptPath(uint64_t position, const runtime::PackedPoint*& points, uint32_t& count) {
  const auto found = [&](uint32_t i) {
    keptSearchHint_ = i + 1 < keptPathCount_ ? i + 1 : 0;
    points = keptPaths_[i].count != 0 ? keptPoints_ + keptPaths_[i].first : nullptr;
    count = keptPaths_[i].count;
    return true;
  };
  if (keptPathCount_ == 0) return false;
  if (keptSearchHint_ < keptPathCount_ && keptPaths_[keptSearchHint_].position == position)
    return found(keptSearchHint_);
  if (keptPositionsRise_) {
    KeptPath* end = keptPaths_ + keptPathCount_;
    KeptPath* at = std::lower_bound(keptPaths_, end, position,
                                    [](const KeptPath& kept, uint64_t p) { return kept.position < p; });
    if (at == end || at->position != position) return false;
    return found(static_cast<uint32_t>(at - keptPaths_));
  }
  // The first match at or after the hint, then from the start.
  for (uint32_t i = keptSearchHint_; i < keptPathCount_; ++i)
    if (keptPaths_[i].position == position) return found(i);
  for (uint32_t i = 0; i < keptSearchHint_ && i < keptPathCount_; ++i)
    if (keptPaths_[i].position == position) return found(i);
  return false;
}

void ContentOps::RereadPath(uint64_t position, PathCacheSlot& slot) {
  if (!stream_) runtime::ThrowMalformed();
  streams::DataStream& from = *RereadStream();
  slot.position = PathCacheSlot::kNoPosition;
  slot.machineSerial = machine_.Serial();
  slot.segments.Clear();
  const bool read = runtime::TryCatch(
      context_, [&] { PathReader::Read(context_, from, position, slot.segments, rereadStore_); },
      [&](const runtime::ErrorRecord& error) {
        slot.segments.Clear();
        return runtime::PassOnIf(runtime::IsCancelOrNoDataError(error) || error.IsRuntime(runtime::kOutOfMemory));
      });
  // The program says a path was painted there: anything else means the
  // data changed or the position is wrong.
  if (!read) runtime::ThrowMalformed();
  slot.position = position;
}

}  // namespace content
