#!/usr/bin/env python3
"""Writes a long document for the tests that page, turn and reflow through
it in the program: PAGES Letter pages (236 unless given), each headed by
its number in large type, then lines of text, and a coloured block whose
place and colour change from page to page, so that a page shown at a wrong
place or turn differs in many pixels. With --outline the document has a
short outline (bookmarks) to the first, the middle and the last page; with
--open-fit it opens on its first page fitted whole in the window (as a
document made by TeX's hyperref does); with --row-colours each text row
has a hue of its own (see row_colour), the heading the first row's, and the
page no coloured block.

Run: python3 tests/shell/make_paged_document.py OUT.pdf [PAGES] [--outline] [--open-fit] [--row-colours]
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
from small_pdf import pdf_file  # noqa: E402

WORDS = ("the reader turns the page and finds the place again where the text "
         "goes on line after line until the end of the page").split()


ROWS = 24


def row_colour(row):
    """The colour of a text row with --row-colours: full saturation and
    value, the hue 15 degrees further each row (row 0 red), so that a test
    can tell the row of a text pixel by its hue."""
    hue = (row * 360.0 / ROWS) / 60.0
    sector, part = int(hue) % 6, hue - int(hue)
    rising, falling = part, 1 - part
    return [(1, rising, 0), (falling, 1, 0), (0, 1, rising), (0, falling, 1), (rising, 0, 1), (1, 0, falling)][sector]


def page_content(index, row_colours=False):
    number = index + 1
    red, green, blue = (number % 3 == 0, number % 3 == 1, number % 3 == 2)
    # With row colours the block would be one more hue to tell apart.
    lines = [] if row_colours else ["%d %d %d rg %d %d 160 110 re f" % (red, green, blue, 60 + (index * 37) % 300,
                                                                       100 + (index * 53) % 200)]
    # With row colours the heading shares the first row's, as its top.
    heading = "%.4f %.4f %.4f rg" % row_colour(0) if row_colours else "0 g"
    lines.append("%s BT /F1 48 Tf 72 700 Td (Page %d) Tj ET" % (heading, number))
    # Lines of text down the page; each line names its page and row, so
    # that the text of one page differs from every other's.
    for row in range(ROWS):
        words = " ".join(WORDS[(row + k + index) % len(WORDS)] for k in range(9))
        colour = "%.4f %.4f %.4f rg " % row_colour(row) if row_colours else ""
        lines.append("%sBT /F1 12 Tf 72 %d Td (%d.%d %s) Tj ET" % (colour, 660 - 22 * row, number, row + 1, words))
    return "\n".join(lines).encode("latin-1")


def stream(data):
    return b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def document(pages, outline, open_fit=False, row_colours=False):
    # 1 catalog, 2 page tree, 3 font, 4 outline root (when asked), then a
    # page and its content per page; outline items after the pages.
    first_page = 5
    objects = [b"", b"", b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>", b""]
    kids = []
    for index in range(pages):
        number = first_page + 2 * index
        kids.append(b"%d 0 R" % number)
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                       b"/Resources << /Font << /F1 3 0 R >> >> >>" % (number + 1))
        objects.append(stream(page_content(index, row_colours)))
    catalog = b"<< /Type /Catalog /Pages 2 0 R"
    if outline:
        targets = sorted({0, pages // 2, pages - 1})
        first_item = len(objects) + 1
        for i, page in enumerate(targets):
            links = b" /Parent 4 0 R"
            if i > 0:
                links += b" /Prev %d 0 R" % (first_item + i - 1)
            if i + 1 < len(targets):
                links += b" /Next %d 0 R" % (first_item + i + 1)
            objects.append(b"<< /Title (Page %d)%s /Dest [%d 0 R /Fit] >>"
                           % (page + 1, links, first_page + 2 * page))
        objects[3] = b"<< /Type /Outlines /First %d 0 R /Last %d 0 R /Count %d >>" % (
            first_item, first_item + len(targets) - 1, len(targets))
        catalog += b" /Outlines 4 0 R"
    else:
        objects[3] = b"<< >>"
    if open_fit:
        catalog += b" /OpenAction [%d 0 R /Fit]" % first_page
    objects[0] = catalog + b" >>"
    objects[1] = b"<< /Type /Pages /Kids [" + b" ".join(kids) + b"] /Count %d >>" % pages
    return pdf_file(objects)


def main(arguments):
    outline = "--outline" in arguments
    open_fit = "--open-fit" in arguments
    row_colours = "--row-colours" in arguments
    rest = [a for a in arguments if a not in ("--outline", "--open-fit", "--row-colours")]
    if not rest or len(rest) > 2:
        sys.exit(__doc__)
    pages = int(rest[1]) if len(rest) == 2 else 236
    with open(rest[0], "wb") as out:
        out.write(document(pages, outline, open_fit, row_colours))


if __name__ == "__main__":
    main(sys.argv[1:])
