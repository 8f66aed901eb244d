#include "fonts/SizedGlyphSource.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "fonts/FontProgram.h"
#include "fonts/GlyphCacheKey.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/memory/MemoryContext.h"
#include "runtime/threads/Stopwatch.h"

namespace fonts {

namespace {

// Oversampling steps per axis for the sub-pixel phases of a matrix.
int SizedSourceSteps(const FontProgram& font, const Matrix& m, bool xAxis) {
  const OversamplingFactors f = GlyphPhaseSteps(font, m);
  return xAxis ? f.x : f.y;
}

// Whether a record is below the small size each way (as the font box of a
// source that keeps all its records is).
bool IsSmallRecord(const CoverageRecord& record) {
  const int64_t limit = SizedGlyphSource::kSmallSize >> 16;
  const int64_t width = record.Width();
  const int64_t height = record.Height();
  return width >= 0 && height >= 0 && width < limit && height < limit;
}

}  // namespace

CoverageRecord* SizedGlyphSource::CopyRecord(const CoverageRecord& record) {
  const size_t bytes = sizeof(CoverageRecord) + static_cast<size_t>(record.Width()) * static_cast<size_t>(record.Height());
  auto* copy = static_cast<CoverageRecord*>(kept_->Alloc(bytes));
  std::memcpy(static_cast<void*>(copy), &record, bytes);
  return copy;
}

SizedGlyphSource::SizedGlyphSource(FontProgram& font, const Matrix& matrix)
    : context_(font.Context()),
      firstArena_(font.Context(), kFirstBlockBytes, kFirstLargeRecordBytes),
      secondArena_(font.Context(), kFirstBlockBytes, kFirstLargeRecordBytes),
      font_(font),
      matrix_(matrix),
      bitmaps_(font, matrix, SizedSourceSteps(font, matrix, true), SizedSourceSteps(font, matrix, false), {},
               nullptr) {
  const Matrix m{matrix.a, matrix.b, matrix.c, matrix.d, 0, 0};
  if (Matrix::CanTransformRect(m, font.FontBBox())) {
    deviceBox_ = Matrix::TransformRectBounds(font.FontBBox(), m);
    const int64_t w = int64_t{deviceBox_.x1} - deviceBox_.x0;
    const int64_t h = int64_t{deviceBox_.y1} - deviceBox_.y0;
    smallSize_ = w >= 0 && h >= 0 && std::max(w, h) < kSmallSize;
  }
}

SizedGlyphSource::~SizedGlyphSource() {
  if (records_ != firstRecords_) context_->memory.Free(records_);
}

CoverageRecord* SizedGlyphSource::RenderGlyphMask(uint32_t glyph, uint32_t phase, const runtime::IntRect* clip,
                                                  runtime::ArenaAllocator& transient) {
  if (clip != nullptr) return bitmaps_.RenderGlyph(glyph, phase, clip, transient);
  if (KeptRecord& slot = RecordSlot(glyph, phase); slot.record != nullptr) {
    slot.shownAgain = 1;
    return slot.record;
  }
  runtime::Stopwatch timer;
  runtime::Stopwatch::StartOnce(timer);
  RenewWhenFull();
  ReportFreedBytes();
  WidenBlocksWhenLarge();
  const uint32_t generation = generation_;
  const uint32_t bytesBefore = ByteSize();
  const uint64_t setupBefore = font_.SetupTicksCharged();
  CoverageRecord* record = nullptr;
  if (!smallSize_) {
    // A large font box may come from a few tall or wide glyphs (marks
    // stacked over a complex script's letters, a long ligature) while the
    // text's glyphs are of ordinary size: made anew each time it was shown,
    // a page of such text at 36 points cost twice its drawing. A glyph whose
    // own box is small is kept as a small source keeps it; a large one lives
    // in the caller's arena.
    CoverageRecord* made = bitmaps_.RenderGlyph(glyph, phase, nullptr, transient);
    if (made == nullptr || !IsSmallRecord(*made)) return made;
    record = CopyRecord(*made);
  } else if (font_.DrawsCoverage()) {
    record = bitmaps_.RenderGlyph(glyph, phase, nullptr, *kept_);
  } else {
    runtime::ArenaAllocator scratch(font_.Context(), 16384, 4096);
    const KeptOutline& outline = OutlineOf(glyph, scratch);
    record = bitmaps_.RasteriseOutline({outline.points, outline.count}, outline.orientation, phase, nullptr,
                                       scratch, *kept_);
  }
  if (record == nullptr) return nullptr;
  // Rendering may have yielded to a thread that renewed the source: the
  // record is then in the dropped arena, readable by this paint only.
  if (generation != generation_) return record;
  // Or to one that grew the table: the slot is looked up again.
  KeepRecord(glyph, phase, record);
  const uint32_t bytesAfter = ByteSize();
  const uint32_t grown = bytesAfter > bytesBefore ? bytesAfter - bytesBefore : 0;
  const GlyphCacheKey key{matrix_.a, matrix_.b, matrix_.c, matrix_.d};
  // The font's set-up for this size was charged apart, as it ran.
  const uint64_t setup = font_.SetupTicksCharged() - setupBefore;
  const uint64_t ticks = static_cast<uint64_t>(timer.ElapsedTicks());
  font_.Glyphs().Cache().UpdateEntryCost(&key, ticks > setup ? ticks - setup : 0, grown);
  return record;
}

void SizedGlyphSource::WidenBlocksWhenLarge() {
  if (kept_->blockSize >= kWideBlockBytes || kept_->totalBytes < kWideBlocksAfterBytes) return;
  kept_->blockSize = kWideBlockBytes;
  kept_->largeThreshold = kWideLargeRecordBytes;
}

void SizedGlyphSource::RenewWhenFull() {
  if (kept_->totalBytes < kRenewAfterBytes || dropped_ != nullptr) return;
  // With room to spare the records stay: making them again is pure loss
  // while nothing else is short of memory.
  const runtime::MemoryContext& memory = context_->memory;
  if (memory.bytesInUse + kRenewAfterBytes < memory.softLimit) return;
  const uint32_t before = ByteSize();
  dropped_ = kept_;
  kept_ = kept_ == &firstArena_ ? &secondArena_ : &firstArena_;
  ++generation_;
  // A table still in the source itself is not carried over: its few
  // records were large ones.
  KeptRecord* const old = records_ != firstRecords_ ? records_ : nullptr;
  const uint32_t oldSlots = recordSlots_;
  records_ = firstRecords_;
  recordSlots_ = kBuckets;
  recordCount_ = 0;
  std::fill_n(firstRecords_, kBuckets, KeptRecord{0, 0, 0, nullptr});
  std::fill_n(outlines_, kBuckets, nullptr);
  keptOutlineBytes_ = 0;
  if (old != nullptr) CarryShownRecords(old, oldSlots);
  const uint32_t after = ByteSize();
  freedBytesToReport_ += before > after ? before - after : 0;
  if (paintHolds_ == 0) FreeDropped();
}

void SizedGlyphSource::CarryShownRecords(KeptRecord* old, uint32_t oldSlots) {
  uint64_t carried = 0;
  // Carrying spares work; without memory for it the records are made
  // again as they are asked for.
  runtime::TryCatch(
      context_,
      [&] {
        for (uint32_t k = 0; k < oldSlots; ++k) {
          const KeptRecord& slot = old[k];
          if (slot.record == nullptr || !slot.shownAgain) continue;
          const uint64_t bytes = sizeof(CoverageRecord) + static_cast<uint64_t>(slot.record->Width()) *
                                                              static_cast<uint64_t>(slot.record->Height());
          if (carried + bytes > kRenewAfterBytes / 2) break;
          KeepRecord(slot.glyph, slot.phase, CopyRecord(*slot.record));
          carried += bytes;
        }
      },
      [&](const runtime::ErrorRecord& error) {
        context_->memory.Free(old);
        old = nullptr;
        return error.IsRuntime(runtime::kOutOfMemory) ? runtime::kHandled : runtime::kPassOn;
      });
  context_->memory.Free(old);
}

void SizedGlyphSource::FreeDropped() {
  if (dropped_ == nullptr) return;
  const uint32_t before = ByteSize();
  dropped_->Reset();
  dropped_->blockSize = kFirstBlockBytes;
  dropped_->largeThreshold = kFirstLargeRecordBytes;
  dropped_ = nullptr;
  const uint32_t after = ByteSize();
  freedBytesToReport_ += before > after ? before - after : 0;
}

void SizedGlyphSource::ReportFreedBytes() {
  if (freedBytesToReport_ == 0) return;
  const GlyphCacheKey key{matrix_.a, matrix_.b, matrix_.c, matrix_.d};
  font_.Glyphs().Cache().ShrinkEntry(&key, this, freedBytesToReport_);
  freedBytesToReport_ = 0;
}

void SizedGlyphSource::ReleaseFromPaint() {
  if (paintHolds_ > 0 && --paintHolds_ == 0) FreeDropped();
}

void SizedGlyphSource::KeepRecord(uint32_t glyph, uint32_t phase, CoverageRecord* record) {
  if (2 * (recordCount_ + 1) > recordSlots_) {
    // A table that cannot grow keeps the record unkept: it is made again
    // when next asked for.
    if (recordSlots_ >= (1u << 20)) return;
    const uint32_t grown = recordSlots_ * 2;
    auto* table = static_cast<KeptRecord*>(runtime::AllocOrThrow(context_, sizeof(KeptRecord) * grown));
    std::fill_n(table, grown, KeptRecord{0, 0, 0, nullptr});
    KeptRecord* old = records_;
    const uint32_t oldSlots = recordSlots_;
    records_ = table;
    recordSlots_ = grown;
    for (uint32_t k = 0; k < oldSlots; ++k) {
      if (old[k].record != nullptr) RecordSlot(old[k].glyph, old[k].phase) = old[k];
    }
    if (old != firstRecords_) context_->memory.Free(old);
  }
  KeptRecord& slot = RecordSlot(glyph, phase);
  if (slot.record == nullptr) ++recordCount_;
  slot = {glyph, phase, 0, record};
}

const SizedGlyphSource::KeptOutline& SizedGlyphSource::OutlineOf(uint32_t glyph, runtime::ArenaAllocator& scratch) {
  for (const KeptOutline* kept = outlines_[glyph % kBuckets]; kept != nullptr; kept = kept->next) {
    if (kept->glyph == glyph) return *kept;
  }
  runtime::ArenaVector<FixedPoint> points(scratch, 64);
  Matrix orientation;
  bitmaps_.BuildOutline(glyph, points, scratch, orientation);
  const uint64_t bytes = uint64_t{sizeof(FixedPoint)} * points.Size() + sizeof(KeptOutline);
  if (keptOutlineBytes_ + bytes > kKeptOutlineBytes) {
    auto* once = static_cast<KeptOutline*>(scratch.Alloc(sizeof(KeptOutline)));
    *once = {glyph, points.Size(), points.begin(), orientation, nullptr};
    return *once;
  }
  // Building may yield to a thread that keeps this outline too; a second
  // copy holds the same points and is rare.
  FixedPoint* copy = nullptr;
  if (!points.IsEmpty()) {
    copy = static_cast<FixedPoint*>(kept_->Alloc(sizeof(FixedPoint) * points.Size()));
    std::memcpy(copy, points.begin(), sizeof(FixedPoint) * points.Size());
  }
  KeptOutline*& bucket = outlines_[glyph % kBuckets];
  KeptOutline* kept = static_cast<KeptOutline*>(kept_->Alloc(sizeof(KeptOutline)));
  *kept = {glyph, points.Size(), copy, orientation, bucket};
  bucket = kept;
  keptOutlineBytes_ += static_cast<uint32_t>(bytes);
  return *kept;
}

uint32_t SizedGlyphSource::ByteSize() const {
  const uint32_t table = records_ != firstRecords_ ? recordSlots_ * static_cast<uint32_t>(sizeof(KeptRecord)) : 0;
  return 184 + 16384 + firstArena_.totalBytes + secondArena_.totalBytes + table;
}

}  // namespace fonts
