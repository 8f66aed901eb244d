#pragma once
// Puts a page model's blocks into reading order by recursive cuts: the set
// of blocks is split at the widest clear gap across the page (bands, top
// to bottom) or down it (columns, left to right), and each part is
// ordered the same way; a gap across of at least three tenths of a line
// goes before any gap down, so rows read as rows, unless it crosses
// columns of running text, or running text and a side box whose entries
// start off its rows, by chance. A row standing clear above the rest
// that reaches over a gap between the columns beneath (a heading over
// several of them, a header row) is cut off first, however thin the blank
// under it; a column of marks, each on the first row of an item beside
// it (a list's bullets or numbers), is no column: the rows part first.
// Blocks that no gap separates keep the order the page showed them in. One-line blocks that
// continue one another on a row (an OCR layer's words, a superscript, the
// pieces of a justified line) are cut as one and read left to right, so a
// row reads whole before the next. Columns set closer
// than a line's height whose lines share their rows are a table's: they
// read row by row, each row a block of its cells left to right, so the
// page's lines are laid out anew. Up, down, left and right are those of
// the direction most of the page's text runs in, so an upside-down or
// turned page reads from its own top.
#include <cstdint>

namespace text {

class PageModel;

struct ReadingOrder {
  // Cuts nested deeper than this leave the rest in shown order.
  static constexpr uint32_t kMaxDepth = 64;
  // A set of columns with more lines than this is not tested for a table.
  static constexpr uint32_t kMaxTableLines = 4000;
  // One-line blocks on one row read as one row when each starts within
  // this share (percent) of a line's height after the one before it ends.
  static constexpr int64_t kRowGapPercent = 60;
  // Rows open at once while one-line blocks are joined into rows; beyond
  // it the row that ends furthest left is closed.
  static constexpr uint32_t kMaxOpenRows = 128;

  static void Apply(PageModel& model);
};

}  // namespace text
