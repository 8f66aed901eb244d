#pragma once
// The glyphs of one font program at one size: a glyph bitmap cache for a
// text-to-device matrix that keeps the coverage records it makes, so that
// a glyph shown again at the same sub-pixel phase is not rasterised again,
// and the outlines they come from, so that another phase of the same glyph
// does not run its glyph program again.
// Small sizes keep their records in the source's own arena; large ones are
// made in the caller's transient memory each time. Counted: the font
// program's glyph cache holds one count.
#include <cstdint>

#include "fonts/CoverageRecord.h"
#include "fonts/GlyphBitmapCache.h"
#include "runtime/memory/ArenaAllocator.h"
#include "runtime/geometry/Rect.h"
#include "runtime/objects/RefCount.h"

namespace fonts {

class SizedGlyphSource {
 public:
  // Sources whose font box is below this many pixels each way keep their
  // records; other sources keep those of their glyphs that are.
  static constexpr Fixed kSmallSize = 200 * runtime::kFixedOne;
  // The most bytes of outlines a source keeps. A Latin font's kept outlines
  // stay far below (about 45 KiB for a whole alphabet with figures and
  // signs); a CJK font's thousands of glyphs would keep a megabyte of
  // outlines that each serve a few more phases, crowding the glyph records
  // and the fonts out of the caches. Past the bound an outline is built for
  // each record made.
  static constexpr uint32_t kKeptOutlineBytes = 64 * 1024;

  SizedGlyphSource(FontProgram& font, const Matrix& matrix);
  ~SizedGlyphSource();
  SizedGlyphSource(const SizedGlyphSource&) = delete;
  SizedGlyphSource& operator=(const SizedGlyphSource&) = delete;

  // The record of `glyph` at `phase` (kept or made); null when too large.
  // Making a record to keep charges its build time and bytes to this
  // source's entry in the font's glyph cache, so the cache weighs a source
  // by the glyphs it holds, not only by what it cost to set up.
  CoverageRecord* RenderGlyphMask(uint32_t glyph, uint32_t phase, const runtime::IntRect* clip,
                                  runtime::ArenaAllocator& transient);
  bool IsSmallSize() const { return smallSize_; }
  const runtime::Rect& DeviceBox() const { return deviceBox_; }
  // 184 bytes, the scan-conversion scratch of the bitmap cache, the kept
  // records and outlines, and the records' table.
  uint32_t ByteSize() const;
  // The bytes of the outlines kept, at most kKeptOutlineBytes.
  uint32_t KeptOutlineBytes() const { return keptOutlineBytes_; }
  GlyphBitmapCache& Bitmaps() { return bitmaps_; }

  runtime::RefCount refCount;

 private:
  // A slot of the records' table; empty while `record` is null.
  struct KeptRecord {
    uint32_t glyph;
    uint32_t phase;
    CoverageRecord* record;
  };
  struct KeptOutline {
    uint32_t glyph;
    uint32_t count;
    const FixedPoint* points;
    Matrix orientation;
    KeptOutline* next;
  };
  static constexpr uint32_t kBuckets = 64;

  // The slot that holds the record of glyph and phase, or the empty slot
  // where it goes. The table is open (a record sits in its first free slot
  // from its hash on), so a look-up reads one slot: every glyph shown looks
  // its record up, and chains of records spread over the arena cost a
  // cache miss per step.
  KeptRecord& RecordSlot(uint32_t glyph, uint32_t phase) {
    uint32_t h = glyph * 0x9E3779B1u ^ phase * 0x85EBCA77u;
    h ^= h >> 15;
    const uint32_t last = recordSlots_ - 1;
    for (uint32_t at = h & last;; at = (at + 1) & last) {
      KeptRecord& slot = records_[at];
      if (slot.record == nullptr || (slot.glyph == glyph && slot.phase == phase)) return slot;
    }
  }
  // A copy of a record made in another arena, in the source's own.
  CoverageRecord* CopyRecord(const CoverageRecord& record);
  // Keeps a record, the table doubled first when it would be more than
  // half full: a page of text at several phases keeps many hundreds.
  void KeepRecord(uint32_t glyph, uint32_t phase, CoverageRecord* record);

  // The kept outline of `glyph`, built (in `scratch`, then copied to the
  // source's arena) the first time it is asked for; once the kept outlines
  // reach kKeptOutlineBytes, an outline not kept is built in `scratch` and
  // lives as long as it.
  const KeptOutline& OutlineOf(uint32_t glyph, runtime::ArenaAllocator& scratch);

  runtime::LibraryContext* context_;
  runtime::ArenaAllocator arena_;
  FontProgram& font_;
  Matrix matrix_;
  runtime::Rect deviceBox_{};
  bool smallSize_ = false;
  GlyphBitmapCache bitmaps_;
  // The records' table: its first slots in the source itself, a larger
  // table of its own once they fill (recordSlots_, a power of two). A
  // grown table is not taken from the arena, which could not give the
  // table it replaces back: a CJK size that keeps thousands of records
  // would hold as many bytes of old tables as of the table in use.
  KeptRecord firstRecords_[kBuckets] = {};
  KeptRecord* records_ = firstRecords_;
  uint32_t recordSlots_ = kBuckets;
  uint32_t recordCount_ = 0;
  KeptOutline* outlines_[kBuckets] = {};
  uint32_t keptOutlineBytes_ = 0;
};

}  // namespace fonts
