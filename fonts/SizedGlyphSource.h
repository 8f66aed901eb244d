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
  // The records are kept in blocks of kFirstBlockBytes (a record above
  // kFirstLargeRecordBytes in a block of its own) until the source holds
  // kWideBlocksAfterBytes, then in blocks of kWideBlockBytes (a record
  // above kWideLargeRecordBytes alone). A Latin size stays in small blocks;
  // a CJK size keeps thousands of records of 300 to 600 bytes, and small
  // blocks left a sixth of its bytes unused at their ends, or gave a record
  // a block of its own, bytes that crowded the fonts out of the caches.
  static constexpr uint32_t kFirstBlockBytes = 2048;
  static constexpr uint32_t kFirstLargeRecordBytes = 512;
  static constexpr uint32_t kWideBlocksAfterBytes = 64 * 1024;
  static constexpr uint32_t kWideBlockBytes = 32 * 1024;
  static constexpr uint32_t kWideLargeRecordBytes = 4096;
  // The most bytes of records and outlines a source keeps before it starts
  // again with none, when the memory in use is within as many bytes of the
  // context's soft limit. A source kept every glyph it was ever shown at
  // every phase, and the font holds the size it last showed: a CJK text
  // size grew by a page's new glyphs on every page (1.5 MB by page 90 of a
  // book at 150 dpi) until the caches passed their limit, and the purge
  // then took whole fonts, which the next pages parsed again. Starting
  // again costs the glyphs of the next page or two.
  static constexpr uint32_t kRenewAfterBytes = 1024 * 1024;

  SizedGlyphSource(FontProgram& font, const Matrix& matrix);
  ~SizedGlyphSource();
  SizedGlyphSource(const SizedGlyphSource&) = delete;
  SizedGlyphSource& operator=(const SizedGlyphSource&) = delete;

  // The record of `glyph` at `phase` (kept or made); null when too large.
  // A kept record lasts until the source starts again (kRenewAfterBytes),
  // or while a paint holds the source (HoldForPaint).
  // Making a record to keep charges its build time and bytes to this
  // source's entry in the font's glyph cache, so the cache weighs a source
  // by the glyphs it holds, not only by what it cost to set up.
  CoverageRecord* RenderGlyphMask(uint32_t glyph, uint32_t phase, const runtime::IntRect* clip,
                                  runtime::ArenaAllocator& transient);
  // Test seam: tests check the size class and the outline memory of a glyph source.
  bool IsSmallSize() const { return smallSize_; }
  // 184 bytes, the scan-conversion scratch of the bitmap cache, the kept
  // records and outlines (dropped ones included until they are freed), and
  // the records' table.
  uint32_t ByteSize() const;
  // The bytes of the outlines kept, at most kKeptOutlineBytes.
  uint32_t KeptOutlineBytes() const { return keptOutlineBytes_; }
  GlyphBitmapCache& Bitmaps() { return bitmaps_; }

  // A paint that places records of this source holds it from its first
  // record to its end: records dropped meanwhile, when the source starts
  // again, stay readable until the last such paint ends.
  void HoldForPaint() { ++paintHolds_; }
  void ReleaseFromPaint();

  runtime::RefCount refCount;

 private:
  // A slot of the records' table; empty while `record` is null.
  // `shownAgain`: the record was asked for again since it was kept.
  struct KeptRecord {
    uint32_t glyph;
    uint32_t phase : 31;
    uint32_t shownAgain : 1;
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
  // Widens the arena's blocks once the source holds kWideBlocksAfterBytes.
  void WidenBlocksWhenLarge();
  // Starts again with no records and no outlines once the source keeps
  // kRenewAfterBytes, memory runs short and no earlier records still wait
  // for their paints.
  void RenewWhenFull();
  // Keeps again, in the new arena, the records of `old` (a table of the
  // dropped arena, freed here) shown again since they were kept, up to
  // half the bound: the glyphs a text shows on every page are not made
  // again after a renewal, the ones shown once are let go.
  void CarryShownRecords(KeptRecord* old, uint32_t oldSlots);
  // Frees the records a renewal dropped, once no paint reads them.
  void FreeDropped();
  // Gives the font's glyph cache the bytes freed since the last report.
  // Only while a record is asked for: the last paint may let the source go
  // after its font, so freeing does not reach the font itself.
  void ReportFreedBytes();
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
  // Records and outlines are kept in one of two arenas; after a renewal
  // the other one holds the dropped records until no paint reads them.
  runtime::ArenaAllocator firstArena_;
  runtime::ArenaAllocator secondArena_;
  runtime::ArenaAllocator* kept_ = &firstArena_;
  runtime::ArenaAllocator* dropped_ = nullptr;
  uint32_t paintHolds_ = 0;
  // Counts renewals: a record made across one (the build yielded) is in
  // the dropped arena and is not kept.
  uint32_t generation_ = 0;
  uint32_t freedBytesToReport_ = 0;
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
