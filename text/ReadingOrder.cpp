#include "text/ReadingOrder.h"

#include <algorithm>

#include "text/PageModel.h"
#include "runtime/memory/ArenaAllocator.h"
#include "runtime/containers/ArenaVector.h"
#include "runtime/threads/Scheduler.h"

namespace text {

namespace {

// A block's page-space bounds and its place in the shown order, or those
// of one row of one-line blocks set close on a line, which are cut as one
// and read left to right.
struct PlacedBlock {
  int64_t x0, y0, x1, y1;
  uint32_t index;      // its (first) block's place in the shown order
  int64_t lineHeight;  // of its first line
  uint32_t table;      // 0, or the table it is a column of (read by rows)
  uint32_t first = 0;  // its blocks, in Layout::members
  uint32_t count = 0;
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
  const runtime::ArenaVector<uint32_t>& members;  // the blocks of each placed block, left to right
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
    for (uint32_t m = p->first; m < p->first + p->count; ++m) {
      const uint32_t index = layout.members[m];
      const TextBlockRecord& block = layout.model.Blocks()[index];
      for (uint32_t k = block.firstLine; k < block.firstLine + block.lineCount; ++k) {
        const OrientedBox& box = layout.model.Lines()[k].box;
        if (box.IsEmpty()) continue;
        PlacedBlock b{INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN, 0, 0, 0};
        LineBounds(box, b.x0, b.y0, b.x1, b.y1);
        TurnBounds(b, layout.rotation);
        lines.PushBack(PlacedLine{b.x0, b.y0, b.x1, b.y1, k, index, p->table});
      }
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
    uint32_t blockLines = 0;
    for (uint32_t m = p->first; m < p->first + p->count; ++m) {
      blockLines += layout.model.Blocks()[layout.members[m]].lineCount;
    }
    if (p->count == 1 && blockLines >= 2) ++tallColumns;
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

// Whether the blocks in [begin, end) stand on one row: together no
// taller than twice the tallest first line.
bool SingleRow(const PlacedBlock* begin, const PlacedBlock* end) {
  int64_t y0 = INT64_MAX, y1 = INT64_MIN, height = 0;
  for (const PlacedBlock* p = begin; p < end; ++p) {
    y0 = std::min(y0, p->y0);
    y1 = std::max(y1, p->y1);
    height = std::max(height, p->lineHeight);
  }
  return y1 - y0 <= 2 * height;
}

// Whether the blocks in [begin, end) are running text: three lines in
// four belong to blocks of three lines or more (paragraphs, not the cells
// or labels of a table or a form).
bool RunningText(const Layout& layout, const PlacedBlock* begin, const PlacedBlock* end) {
  uint64_t lines = 0, inParagraphs = 0;
  for (const PlacedBlock* p = begin; p < end; ++p) {
    for (uint32_t m = p->first; m < p->first + p->count; ++m) {
      const uint32_t count = layout.model.Blocks()[layout.members[m]].lineCount;
      lines += count;
      if (count >= 3) inParagraphs += count;
    }
  }
  return lines > 0 && inParagraphs * 4 >= lines * 3;
}

// Whether the blocks on either side of a column gap (the side with fewer
// blocks, [begin, split) or [split, end)) start on the rows of blocks of
// the other side, at least half of them, as a form's labels and values
// do: their tops lie within a quarter of a line of each other.
bool BlocksStartOnSharedRows(const Layout& layout, const PlacedBlock* begin, const PlacedBlock* split,
                             const PlacedBlock* end) {
  const PlacedBlock* fewBegin = begin;
  const PlacedBlock* fewEnd = split;
  const PlacedBlock* otherBegin = split;
  const PlacedBlock* otherEnd = end;
  if (end - split < split - begin) {
    std::swap(fewBegin, otherBegin);
    std::swap(fewEnd, otherEnd);
  }
  // The other side's tops, sorted, each with its first line's height.
  runtime::ArenaVector<PlacedLine>& tops = layout.lines;
  tops.Clear();
  int64_t tallest = 0;
  for (const PlacedBlock* q = otherBegin; q < otherEnd; ++q) {
    tops.PushBack(PlacedLine{q->x0, q->y1 - q->lineHeight, q->x1, q->y1, 0, 0, 0});
    tallest = std::max(tallest, q->lineHeight);
  }
  std::sort(tops.begin(), tops.end(), [](const PlacedLine& a, const PlacedLine& b) { return a.y1 < b.y1; });
  int64_t shared = 0;
  for (const PlacedBlock* p = fewBegin; p < fewEnd; ++p) {
    // Each block is looked up among the other side's tops.
    runtime::ChargeWork(layout.model.Owner(), runtime::kWorkCostLight);
    const int64_t reach = std::max(p->lineHeight, tallest) / 4 + 1;
    const PlacedLine* at = std::lower_bound(tops.begin(), tops.end(), p->y1 - reach,
                                            [](const PlacedLine& a, int64_t y) { return a.y1 < y; });
    for (; at < tops.end() && at->y1 <= p->y1 + reach; ++at) {
      const int64_t apart = p->y1 > at->y1 ? p->y1 - at->y1 : at->y1 - p->y1;
      if (apart * 4 < std::max(p->lineHeight, at->y1 - at->y0)) {
        ++shared;
        break;
      }
    }
  }
  return shared * 2 >= fewEnd - fewBegin;
}

// Whether the blocks left of a column gap, [begin, split), are the marks
// of a list whose items stand right of it, [split, end): two or more
// one-line blocks, each no wider than twice its line's height (a bullet,
// a dash, a number; a table's short first cell, such as a line number or
// a return type), and each on the first row of a block on the right. A
// mark set apart from its item by a tab stop still belongs to it: the
// list reads mark and item, row by row, not all the marks first.
bool MarksOfItems(const Layout& layout, const PlacedBlock* begin, const PlacedBlock* split, const PlacedBlock* end) {
  if (split - begin < 2) return false;
  for (const PlacedBlock* p = begin; p < split; ++p) {
    if (p->count != 1 || layout.model.Blocks()[layout.members[p->first]].lineCount != 1) return false;
    if (p->lineHeight <= 0 || p->x1 - p->x0 > 2 * p->lineHeight) return false;
  }
  // The right side's tops, sorted, each with its first line's height.
  runtime::ArenaVector<PlacedLine>& tops = layout.lines;
  tops.Clear();
  for (const PlacedBlock* q = split; q < end; ++q) {
    tops.PushBack(PlacedLine{q->x0, q->y1 - q->lineHeight, q->x1, q->y1, 0, 0, 0});
  }
  std::sort(tops.begin(), tops.end(), [](const PlacedLine& a, const PlacedLine& b) { return a.y1 < b.y1; });
  for (const PlacedBlock* p = begin; p < split; ++p) {
    // Each mark is looked up among the items' tops.
    runtime::ChargeWork(layout.model.Owner(), runtime::kWorkCostLight);
    const int64_t reach = p->lineHeight / 4;
    const PlacedLine* at = std::lower_bound(tops.begin(), tops.end(), p->y1 - reach,
                                            [](const PlacedLine& a, int64_t y) { return a.y1 < y; });
    if (at == tops.end() || at->y1 > p->y1 + reach) return false;
  }
  return true;
}

// Whether the topmost row of [begin, end) heads columns below it: it
// stands clear above every other block, however thin the blank under it,
// and one of its blocks reaches over a gap between the columns beneath, so
// it belongs to no one column. What heads several columns (a day over its
// stages, a title over an article's columns, a table's header row, a line
// that leads into a list) is read before all of them. `split` is then the
// first block below the row; the blocks below are left sorted by left
// edge. A row that stands over a single column (its head) stays with that
// column.
bool HeadsColumns(PlacedBlock* begin, PlacedBlock* end, PlacedBlock*& split) {
  std::stable_sort(begin, end, [](const PlacedBlock& a, const PlacedBlock& b) { return a.y1 > b.y1; });
  int64_t edge = begin->y0;
  PlacedBlock* below = begin + 1;
  for (; below < end && edge - below->y1 <= 0; ++below) edge = std::min(edge, below->y0);
  if (below >= end || !SingleRow(begin, below)) return false;
  // The gaps between columns come left to right, and so do the row's
  // blocks: the furthest reach of those starting before a gap tells
  // whether one spans it.
  auto byLeft = [](const PlacedBlock& a, const PlacedBlock& b) { return a.x0 < b.x0; };
  std::stable_sort(begin, below, byLeft);
  std::stable_sort(below, end, byLeft);
  const PlacedBlock* head = begin;
  int64_t reach = INT64_MIN;
  int64_t right = below->x1;
  for (const PlacedBlock* q = below + 1; q < end; ++q) {
    if (q->x0 > right) {
      for (; head < below && head->x0 < right; ++head) reach = std::max(reach, head->x1);
      if (reach > q->x0) {
        split = below;
        return true;
      }
    }
    right = std::max(right, q->x1);
  }
  return false;
}

void Cut(Layout& layout, PlacedBlock* begin, PlacedBlock* end, uint32_t depth) {
  if (end - begin < 2) return;
  if (depth >= ReadingOrder::kMaxDepth) {
    std::stable_sort(begin, end, [](const PlacedBlock& a, const PlacedBlock& b) { return a.index < b.index; });
    return;
  }
  PlacedBlock* headSplit = nullptr;
  if (HeadsColumns(begin, end, headSplit)) {
    Cut(layout, begin, headSplit, depth + 1);
    Cut(layout, headSplit, end, depth + 1);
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
  // than the leading between lines, and the wider gap decides. A blank
  // that crosses columns of running text by chance parts nothing, nor one
  // that crosses running text and a side box whose entries start off its
  // rows: those columns read one after the other. A blank that sets off a
  // single row (a header, a footer) still parts the bands.
  bool clearBand = across > 0 && across * 10 >= 3 * acrossSplit->lineHeight;
  if (clearBand && down > across && !SingleRow(begin, acrossSplit) && !SingleRow(acrossSplit, end)) {
    WidestGap(begin, end, false, downSplit);
    const bool leftRuns = RunningText(layout, begin, downSplit);
    const bool rightRuns = RunningText(layout, downSplit, end);
    if (leftRuns && rightRuns) {
      clearBand = false;
    } else if (leftRuns || rightRuns) {
      clearBand = BlocksStartOnSharedRows(layout, begin, downSplit, end);
    }
    if (clearBand) WidestGap(begin, end, true, acrossSplit);
  }
  if (!clearBand && down > across) {
    // Back into the column order the split was found in.
    WidestGap(begin, end, false, downSplit);
    if (IsTable(layout, begin, end, down)) {
      ++layout.tables;
      for (PlacedBlock* p = begin; p < end; ++p) p->table = layout.tables;
      return;
    }
    if (across <= 0 || !MarksOfItems(layout, begin, downSplit, end)) {
      Cut(layout, begin, downSplit, depth + 1);
      Cut(layout, downSplit, end, depth + 1);
      return;
    }
    // A list's marks read with their items: the rows part first.
    WidestGap(begin, end, true, acrossSplit);
    Cut(layout, begin, acrossSplit, depth + 1);
    Cut(layout, acrossSplit, end, depth + 1);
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

// Whether `next`, a one-line block starting no further left than `last`
// does, continues the row `last` ends: neither is more than twice as
// tall as the other (a line running down the page beside a row is no
// part of it), their boxes share at least half the smaller one's height,
// and `next` starts within kRowGapPercent of
// the taller one's height after `last` ends, overlapping it by at most a
// quarter of the smaller height. Returns how far the two share their
// height, or -1.
int64_t RowOverlap(const PlacedBlock& last, const PlacedBlock& next) {
  const int64_t lastHeight = last.y1 - last.y0;
  const int64_t nextHeight = next.y1 - next.y0;
  const int64_t smaller = std::min(lastHeight, nextHeight);
  const int64_t taller = std::max(lastHeight, nextHeight);
  const int64_t gap = next.x0 - last.x1;
  if (taller > 2 * smaller || gap * 4 < -smaller || gap * 100 > ReadingOrder::kRowGapPercent * taller) return -1;
  const int64_t overlap = std::min(last.y1, next.y1) - std::max(last.y0, next.y0);
  return overlap * 2 >= smaller && overlap > 0 ? overlap : -1;
}

// Places the blocks for the cuts: one-line blocks that continue one
// another on a row (the words of an OCR layer, each set by a text matrix
// of its own; a superscript; the pieces of a justified line) are placed
// as one, their blocks left to right, so that a row reads whole before
// the next even where rows are set too close for a clear gap between
// them. The blocks are swept left to right, each joining the open row
// that it continues best (shares the most height with); a row is closed
// once the sweep has passed its end by four times the widest gap.
void PlaceRows(const PageModel& model, const runtime::ArenaVector<PlacedBlock>& blocks, runtime::ArenaAllocator& arena,
               runtime::ArenaVector<uint32_t>& members, runtime::ArenaVector<PlacedBlock>& placed) {
  const uint32_t count = blocks.Size();
  runtime::ArenaVector<uint32_t> sweep(arena, count);
  runtime::ArenaVector<uint32_t> next(arena, count);
  runtime::ArenaVector<uint8_t> joined(arena, count);
  for (uint32_t i = 0; i < count; ++i) {
    next.PushBack(UINT32_MAX);
    joined.PushBack(0);
    const PlacedBlock& b = blocks[i];
    if (model.Blocks()[i].lineCount == 1 && b.x1 > b.x0 && b.y1 > b.y0) sweep.PushBack(i);
  }
  std::sort(sweep.begin(), sweep.end(), [&](uint32_t a, uint32_t b) {
    return blocks[a].x0 != blocks[b].x0 ? blocks[a].x0 < blocks[b].x0 : a < b;
  });
  runtime::ArenaVector<uint32_t> open(arena, 64);  // the last block of each open row
  for (const uint32_t at : sweep) {
    const PlacedBlock& block = blocks[at];
    // Each block is tested against the rows open beside it, at most
    // kMaxOpenRows of them.
    runtime::ChargeWork(model.Owner(), runtime::kWorkCostLight);
    uint32_t best = UINT32_MAX;
    int64_t bestOverlap = -1;
    for (uint32_t i = 0; i < open.Size();) {
      const PlacedBlock& last = blocks[open[i]];
      if ((block.x0 - last.x1) * 100 > 4 * ReadingOrder::kRowGapPercent * (last.y1 - last.y0)) {
        open[i] = open[open.Size() - 1];
        open.EraseRange(open.Size() - 1, open.Size());
        continue;
      }
      const int64_t overlap = RowOverlap(last, block);
      if (overlap > bestOverlap) {
        bestOverlap = overlap;
        best = i;
      }
      ++i;
    }
    if (best != UINT32_MAX) {
      next[open[best]] = at;
      joined[at] = 1;
      open[best] = at;
      continue;
    }
    if (open.Size() == ReadingOrder::kMaxOpenRows) {
      // The row that ends furthest left gives way.
      uint32_t leftmost = 0;
      for (uint32_t i = 1; i < open.Size(); ++i) {
        if (blocks[open[i]].x1 < blocks[open[leftmost]].x1) leftmost = i;
      }
      open[leftmost] = at;
      continue;
    }
    open.PushBack(at);
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (joined[i] != 0) continue;
    PlacedBlock row = blocks[i];
    row.first = members.Size();
    for (uint32_t k = i; k != UINT32_MAX; k = next[k]) {
      const PlacedBlock& b = blocks[k];
      members.PushBack(k);
      row.x0 = std::min(row.x0, b.x0), row.y0 = std::min(row.y0, b.y0);
      row.x1 = std::max(row.x1, b.x1), row.y1 = std::max(row.y1, b.y1);
      row.index = std::min(row.index, b.index);
      row.lineHeight = std::max(row.lineHeight, b.lineHeight);
    }
    row.count = members.Size() - row.first;
    placed.PushBack(row);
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
  runtime::ArenaVector<PlacedBlock> blocks(arena, count);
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
    blocks.PushBack(p);
  }
  runtime::ArenaVector<uint32_t> members(arena, count);
  runtime::ArenaVector<PlacedBlock> placed(arena, count);
  PlaceRows(model, blocks, arena, members, placed);
  runtime::ArenaVector<PlacedLine> cells(arena, 64);
  Layout layout{model, rotation, members, cells};
  Cut(layout, placed.begin(), placed.end(), 0);
  if (layout.tables == 0) {
    runtime::ArenaVector<TextBlockRecord> ordered(arena, count);
    for (const PlacedBlock& p : placed) {
      for (uint32_t m = p.first; m < p.first + p.count; ++m) ordered.PushBack(model.blocks_[members[m]]);
    }
    for (uint32_t i = 0; i < count; ++i) model.blocks_[i] = ordered[i];
    return;
  }
  // Lines are laid out anew: blocks in their order, and each table as one
  // block a row, its cells left to right.
  runtime::ArenaVector<TextLineRecord> lines(arena, model.lines_.Size());
  runtime::ArenaVector<TextBlockRecord> ordered(arena, count);
  const uint32_t units = placed.Size();
  for (uint32_t i = 0; i < units;) {
    const PlacedBlock& p = placed[i];
    if (p.table == 0) {
      for (uint32_t m = p.first; m < p.first + p.count; ++m) {
        const TextBlockRecord& block = model.blocks_[members[m]];
        ordered.PushBack(TextBlockRecord{lines.Size(), block.lineCount});
        for (uint32_t k = block.firstLine; k < block.firstLine + block.lineCount; ++k) lines.PushBack(model.lines_[k]);
      }
      ++i;
      continue;
    }
    uint32_t stop = i;
    while (stop < units && placed[stop].table == p.table) ++stop;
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
      ordered.PushBack(TextBlockRecord{lines.Size(), rowEnd - row});
      for (uint32_t c = row; c < rowEnd; ++c) lines.PushBack(model.lines_[cells[c].line]);
      row = rowEnd;
    }
    // Lines without geometry close the table, as a block of their own.
    const uint32_t blankStart = lines.Size();
    for (uint32_t t = i; t < stop; ++t) {
      for (uint32_t m = placed[t].first; m < placed[t].first + placed[t].count; ++m) {
        const TextBlockRecord& block = model.blocks_[members[m]];
        for (uint32_t k = block.firstLine; k < block.firstLine + block.lineCount; ++k) {
          if (model.lines_[k].box.IsEmpty()) lines.PushBack(model.lines_[k]);
        }
      }
    }
    if (lines.Size() > blankStart) ordered.PushBack(TextBlockRecord{blankStart, lines.Size() - blankStart});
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
  for (const TextBlockRecord& block : ordered) model.blocks_.PushBack(block);
}

}  // namespace text
