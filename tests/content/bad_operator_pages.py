#!/usr/bin/env python3
"""Crafted one-page files (200 x 200 points) with one operator that cannot
be carried out as written, drawing before and after it: other readers draw
everything after it.

  unknown-operator     a keyword no content operator has, outside BX/EX
  rule-in-text         a rule filled between two strings of one text
                       object, and one saved and restored around its colour
  curve-no-point       c with no current point
  negative-width       -1 w before a stroke
  line-cap-five        5 J before a wide stroke
  line-join-nine       9 j before a stroked corner
  render-mode-nine     9 Tr before a string
  zero-dash            [0 0] 0 d before a fill
  stray-parenthesis    a ) standing alone between two fills
  inline-image-bytes   two stray bytes between inline image data and EI

    tests/content/bad_operator_pages.py NAME OUT.pdf
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lost_content_pages import page_file, square_font_objects  # noqa: E402

FONT = b"<< /Font << /F1 5 0 R >> >>"
# Drawn after the bad operator on every page: what a page that ends there
# leaves out.
AFTER = b" 0 0.6 0 rg 120 120 60 60 re f"


def page(content, text=False):
    if text:
        return page_file(content + AFTER, FONT, square_font_objects(5))
    return page_file(content + AFTER)


PAGES = {
    "unknown-operator": lambda: page(b"0 0 1 rg 20 20 60 60 re f 1 2 /X nosuchop 1 0 0 rg 20 120 60 60 re f"),
    "rule-in-text": lambda: page(
        b"BT /F1 30 Tf 20 150 Td (ab) Tj 0 0 1 rg 20 100 150 6 re f q 1 0 0 rg 20 80 150 6 re f Q "
        b"0 -100 Td (ba) Tj ET", text=True),
    "curve-no-point": lambda: page(b"0 0 1 rg 10 10 40 40 60 10 c 20 20 60 60 re f"),
    "negative-width": lambda: page(b"-1 w 0 0 1 RG 20 20 m 100 100 l S"),
    "line-cap-five": lambda: page(b"5 J 20 w 0 0 1 RG 40 60 m 90 60 l S"),
    "line-join-nine": lambda: page(b"9 j 20 w 0 0 1 RG 30 30 m 60 90 l 90 30 l S"),
    "render-mode-nine": lambda: page(b"BT /F1 30 Tf 20 150 Td (ab) Tj 9 Tr 0 -60 Td (ab) Tj 0 Tr 0 -60 Td (a) Tj ET",
                                     text=True),
    "zero-dash": lambda: page(b"[0 0] 0 d 0 0 1 rg 20 20 60 60 re f"),
    "stray-parenthesis": lambda: page(b"0 0 1 rg 20 20 60 60 re f ) 1 0 0 rg 20 120 60 60 re f"),
    "inline-image-bytes": lambda: page(
        b"q 60 0 0 60 20 20 cm BI /W 2 /H 2 /CS /RGB /BPC 8 ID\n" + bytes([255, 0, 0]) * 4 + b"XY EI Q"),
}

if __name__ == "__main__":
    with open(sys.argv[2], "wb") as out:
        out.write(PAGES[sys.argv[1]]())
