#include "content/ReadingOrder.h"

#include <algorithm>

#include "content/PageModel.h"
#include "runtime/ArenaAllocator.h"
#include "runtime/ArenaVector.h"
#include "runtime/Scheduler.h"

namespace content {

namespace {

// A block's page-space bounds and its place in the shown order.
struct PlacedBlock {
  int64_t x0, y0, x1, y1;
  uint32_t index;
  int64_t lineHeight;  // of its first line
  uint32_t table;      // 0, or the table it is a column of (read by rows)
};

// A line's turned bounds, and the block and line it is.
struct PlacedLine {
  int64_t x0, y0, x1, y1;
  uint32_t line;
  uint32_t block;
  uint32_t column;  // of a table: the column its block stands in
  int64_t Middle() const { return (y0 + y1) / 2; }
};

// What the cuts need of the page beyond the blocks' bounds.
struct Layout {
  const PageModel& model;
  int32_t rotation;
  runtime::ArenaVector<PlacedLine>& lines;  // scratch, reused by each test for a table
  uint32_t tables = 0;
};

// The upright bounds of a line box (its four corners).
void LineBounds(const OrientedBox& box, int64_t& x0, int64_t& y0, int64_t& x1, int64_t& y1) {
  const int64_t c = box.cos;
  const int64_t s = box.sin;
  for (const Fixed u : {box.uMin, box.uMax}) {
    for (const Fixed v : {box.vMin, box.vMax}) {
      const int64_t x = (u * c - v * s) >> 16;
      const int64_t y = (u * s + v * c) >> 16;
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
  }
}

// Where the widest clear gap of `blocks` lies: `across` true for a gap
// between bands (sorted by top, descending), false for one between
// columns (sorted by left edge). Returns the gap's width (0: none) and
// leaves `blocks` sorted for the cut found; `split` is the first index of
// the second part.
int64_t WidestGap(PlacedBlock* begin, PlacedBlock* end, bool across, PlacedBlock*& split) {
  if (across) {
    std::stable_sort(begin, end, [](const PlacedBlock& a, const PlacedBlock& b) { return a.y1 > b.y1; });
  } else {
    std::stable_sort(begin, end, [](const PlacedBlock& a, const PlacedBlock& b) { return a.x0 < b.x0; });
  }
  int64_t widest = 0;
  int64_t edge = across ? begin->y0 : begin->x1;
  for (PlacedBlock* at = begin + 1; at < end; ++at) {
    const int64_t gap = across ? edge - at->y1 : at->x0 - edge;
    if (gap > widest) {
      widest = gap;
      split = at;
    }
    edge = across ? std::min(edge, at->y0) : std::max(edge, at->x1);
  }
  return widest;
}

void TurnBounds(PlacedBlock& p, int32_t rotation);

// The lines of the blocks in [begin, end), with the bounds of text
// running at `layout.rotation`; lines without geometry are left out.
void GatherLines(const Layout& layout, const PlacedBlock* begin, const PlacedBlock* end,
                 runtime::ArenaVector<PlacedLine>& lines) {
  for (const PlacedBlock* p = begin; p < end; ++p) {
    const TextBlockRecord& block = layout.model.Blocks()[p->index];
    for (uint32_t k = block.firstLine; k < block.firstLine + block.lineCount; ++k) {
      const OrientedBox& box = layout.model.Lines()[k].box;
      if (box.IsEmpty()) continue;
      PlacedBlock b{INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN, 0, 0, 0};
      LineBounds(box, b.x0, b.y0, b.x1, b.y1);
      TurnBounds(b, layout.rotation);
      lines.PushBack(PlacedLine{b.x0, b.y0, b.x1, b.y1, k, p->index, p->table});
    }
  }
}

// Whether two lines sit on one row: their middles lie within a quarter of
// the taller line's height.
bool SameRow(const PlacedLine& a, const PlacedLine& b) {
  const int64_t height = std::max(a.y1 - a.y0, b.y1 - b.y0);
  const int64_t apart = a.Middle() > b.Middle() ? a.Middle() - b.Middle() : b.Middle() - a.Middle();
  return apart * 4 < height;
}

// Whether the blocks in [begin, end) (sorted by left edge), parted by
// column gaps no wider than `down`, are the columns of a table: the gaps
// are narrower than three quarters of a line, at least two blocks hold
// several lines, no two lines of one column share a row, and nine lines in
// ten share their row with a line of another column. Such a grid reads row
// by row, as its cells were set; columns of running text stand further
// apart, and blocks side by side within a column are not cells.
bool IsTable(const Layout& layout, PlacedBlock* begin, PlacedBlock* end, int64_t down) {
  int64_t minHeight = INT64_MAX;
  uint32_t tallColumns = 0;
  uint64_t lineCount = 0;
  for (const PlacedBlock* p = begin; p < end; ++p) {
    if (p->lineHeight > 0) minHeight = std::min(minHeight, p->lineHeight);
    const uint32_t blockLines = layout.model.Blocks()[p->index].lineCount;
    if (blockLines >= 2) ++tallColumns;
    lineCount += blockLines;
  }
  if (tallColumns < 2 || minHeight == INT64_MAX || down * 4 >= 3 * minHeight) return false;
  if (lineCount > ReadingOrder::kMaxTableLines) return false;
  // Columns are the runs of blocks that no clear gap parts.
  uint32_t column = 0;
  int64_t edge = begin->x1;
  for (PlacedBlock* p = begin; p < end; ++p) {
    if (p->x0 > edge) ++column;
    edge = std::max(edge, p->x1);
    p->table = column;
  }
  runtime::ArenaVector<PlacedLine>& lines = layout.lines;
  lines.Clear();
  GatherLines(layout, begin, end, lines);
  for (PlacedBlock* p = begin; p < end; ++p) p->table = 0;
  std::sort(lines.begin(), lines.end(), [](const PlacedLine& a, const PlacedLine& b) {
    return a.Middle() != b.Middle() ? a.Middle() > b.Middle() : a.line < b.line;
  });
  uint32_t shared = 0;
  for (uint32_t i = 0; i < lines.Size(); ++i) {
    // Each cut may test its blocks again: the tests are charged.
    runtime::ChargeWork(layout.model.Owner(), runtime::kWorkCostLight);
    bool found = false;
    for (uint32_t j = i + 1; j < lines.Size() && SameRow(lines[i], lines[j]); ++j) {
      if (lines[j].column == lines[i].column) return false;
      found = true;
    }
    for (uint32_t j = i; !found && j-- > 0 && SameRow(lines[i], lines[j]);) found = true;
    if (found) ++shared;
  }
  return shared * 10 >= lines.Size() * 9;
}

void Cut(Layout& layout, PlacedBlock* begin, PlacedBlock* end, uint32_t depth) {
  if (end - begin < 2) return;
  if (depth >= ReadingOrder::kMaxDepth) {
    std::stable_sort(begin, end, [](const PlacedBlock& a, const PlacedBlock& b) { return a.index < b.index; });
    return;
  }
  PlacedBlock* acrossSplit = nullptr;
  PlacedBlock* downSplit = nullptr;
  const int64_t down = WidestGap(begin, end, false, downSplit);
  const int64_t across = WidestGap(begin, end, true, acrossSplit);
  if (across == 0 && down == 0) {
    std::stable_sort(begin, end, [](const PlacedBlock& a, const PlacedBlock& b) { return a.index < b.index; });
    return;
  }
  // A clear blank between bands (table rows, fields, a footer) separates
  // them even where a column gap is wider; a narrower one may be no more
  // than the leading between lines, and the wider gap decides.
  const bool clearBand = across > 0 && across * 10 >= 3 * acrossSplit->lineHeight;
  if (!clearBand && down > across) {
    // Back into the column order the split was found in.
    WidestGap(begin, end, false, downSplit);
    if (IsTable(layout, begin, end, down)) {
      ++layout.tables;
      for (PlacedBlock* p = begin; p < end; ++p) p->table = layout.tables;
      return;
    }
    Cut(layout, begin, downSplit, depth + 1);
    Cut(layout, downSplit, end, depth + 1);
  } else {
    Cut(layout, begin, acrossSplit, depth + 1);
    Cut(layout, acrossSplit, end, depth + 1);
  }
}

// Bounds turned into the frame of text running at `rotation` degrees (a
// quarter turn), so that its lines run left to right and its top is up.
void TurnBounds(PlacedBlock& p, int32_t rotation) {
  const int64_t x0 = p.x0, y0 = p.y0, x1 = p.x1, y1 = p.y1;
  if (rotation == 90) {
    p.x0 = y0, p.x1 = y1, p.y0 = -x1, p.y1 = -x0;
  } else if (rotation == 180) {
    p.x0 = -x1, p.x1 = -x0, p.y0 = -y1, p.y1 = -y0;
  } else if (rotation == 270) {
    p.x0 = -y1, p.x1 = -y0, p.y0 = x0, p.y1 = x1;
  }
}

}  // namespace

void ReadingOrder::Apply(PageModel& model) {
  const uint32_t count = model.blocks_.Size();
  if (count < 2) return;
  runtime::ArenaAllocator arena(model.Owner(), 4096, 2048);
  // Pages are read in the direction most of their text runs in.
  if (!model.TextRotation().HasValue()) model.SetTextRotation();
  const int32_t rotation = model.TextRotation().HasValue() ? *model.TextRotation() : 0;
  runtime::ArenaVector<PlacedBlock> placed(arena, count);
  for (uint32_t i = 0; i < count; ++i) {
    const TextBlockRecord& block = model.blocks_[i];
    PlacedBlock p{INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN, i, 0, 0};
    for (uint32_t k = block.firstLine; k < block.firstLine + block.lineCount; ++k) {
      const OrientedBox& box = model.lines_[k].box;
      if (box.IsEmpty()) continue;
      LineBounds(box, p.x0, p.y0, p.x1, p.y1);
      if (p.lineHeight == 0) p.lineHeight = static_cast<int64_t>(box.vMax) - box.vMin;
    }
    if (p.x0 > p.x1) p.x0 = p.x1 = p.y0 = p.y1 = 0;  // a block without geometry
    TurnBounds(p, rotation);
    placed.PushBack(p);
  }
  runtime::ArenaVector<PlacedLine> cells(arena, 64);
  Layout layout{model, rotation, cells};
  Cut(layout, placed.begin(), placed.end(), 0);
  if (layout.tables == 0) {
    runtime::ArenaVector<TextBlockRecord> ordered(arena, count);
    for (const PlacedBlock& p : placed) ordered.PushBack(model.blocks_[p.index]);
    for (uint32_t i = 0; i < count; ++i) model.blocks_[i] = ordered[i];
    return;
  }
  // Lines are laid out anew: blocks in their order, and each table as one
  // block a row, its cells left to right.
  runtime::ArenaVector<TextLineRecord> lines(arena, model.lines_.Size());
  runtime::ArenaVector<TextBlockRecord> blocks(arena, count);
  for (uint32_t i = 0; i < count;) {
    const PlacedBlock& p = placed[i];
    if (p.table == 0) {
      const TextBlockRecord& block = model.blocks_[p.index];
      blocks.PushBack(TextBlockRecord{lines.Size(), block.lineCount});
      for (uint32_t k = block.firstLine; k < block.firstLine + block.lineCount; ++k) lines.PushBack(model.lines_[k]);
      ++i;
      continue;
    }
    uint32_t stop = i;
    while (stop < count && placed[stop].table == p.table) ++stop;
    cells.Clear();
    GatherLines(layout, &placed[i], &placed[0] + stop, cells);
    std::sort(cells.begin(), cells.end(), [](const PlacedLine& a, const PlacedLine& b) {
      return a.Middle() != b.Middle() ? a.Middle() > b.Middle() : a.line < b.line;
    });
    for (uint32_t row = 0; row < cells.Size();) {
      uint32_t rowEnd = row + 1;
      while (rowEnd < cells.Size() && SameRow(cells[row], cells[rowEnd])) ++rowEnd;
      std::sort(&cells[0] + row, &cells[0] + rowEnd, [](const PlacedLine& a, const PlacedLine& b) {
        return a.x0 != b.x0 ? a.x0 < b.x0 : a.line < b.line;
      });
      blocks.PushBack(TextBlockRecord{lines.Size(), rowEnd - row});
      for (uint32_t c = row; c < rowEnd; ++c) lines.PushBack(model.lines_[cells[c].line]);
      row = rowEnd;
    }
    // Lines without geometry close the table, as a block of their own.
    const uint32_t blankStart = lines.Size();
    for (uint32_t t = i; t < stop; ++t) {
      const TextBlockRecord& block = model.blocks_[placed[t].index];
      for (uint32_t k = block.firstLine; k < block.firstLine + block.lineCount; ++k) {
        if (model.lines_[k].box.IsEmpty()) lines.PushBack(model.lines_[k]);
      }
    }
    if (lines.Size() > blankStart) blocks.PushBack(TextBlockRecord{blankStart, lines.Size() - blankStart});
    i = stop;
  }
  // Lines that no block holds keep their places after the others.
  runtime::ArenaVector<uint8_t> held(arena, model.lines_.Size());
  for (uint32_t k = 0; k < model.lines_.Size(); ++k) held.PushBack(0);
  for (const TextBlockRecord& block : model.blocks_) {
    for (uint32_t k = block.firstLine; k < block.firstLine + block.lineCount; ++k) held[k] = 1;
  }
  for (uint32_t k = 0; k < model.lines_.Size(); ++k) {
    if (held[k] == 0) lines.PushBack(model.lines_[k]);
  }
  for (uint32_t k = 0; k < lines.Size() && k < model.lines_.Size(); ++k) model.lines_[k] = lines[k];
  model.blocks_.Clear();
  for (const TextBlockRecord& block : blocks) model.blocks_.PushBack(block);
}

}  // namespace content
