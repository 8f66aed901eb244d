#!/usr/bin/env python3
"""Crafted pages of the shapes that were slow or ran out of memory.

  shared-mask  a 2 x 2 image drawn 40 times, each with the same
               34,862 x 4,332 1-bit soft mask (thin stripes and a disc),
               which the painter should decode once per page;

    bench/crafted_pages.py NAME OUT.pdf
"""
import math
import os
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
from small_pdf import pdf_file  # noqa: E402


def stream(entries, data, deflate=True):
    if deflate:
        data = zlib.compress(data, 6)
        entries += b" /Filter /FlateDecode"
    return b"<< " + entries + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def shared_mask_page():
    width, height = 34862, 4332
    row_bytes = (width + 7) // 8
    # Vertical stripes 64 pixels wide, with a disc cut out of them.
    stripes = bytes([0xFF if (k // 8) % 2 == 0 else 0x00 for k in range(row_bytes)])
    rows = []
    for y in range(height):
        dy = (y - height / 2) / (height / 2)
        half = 0 if abs(dy) >= 1 else int(math.sqrt(1 - dy * dy) * height / 2)
        x0, x1 = (width // 2 - half) // 8, (width // 2 + half) // 8
        rows.append(stripes[:x0] + bytes(x1 - x0) + stripes[x1:])
    mask = stream(b"/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray "
                  b"/BitsPerComponent 1" % (width, height), b"".join(rows))
    image = stream(b"/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
                   b"/BitsPerComponent 8 /SMask 6 0 R", bytes([224, 0, 0, 0, 160, 0, 0, 0, 224, 240, 192, 0]),
                   deflate=False)
    content = b"".join(b"q 480 0 0 60 60 %d cm /Im Do Q\n" % (30 + 17 * k) for k in range(40))
    return pdf_file([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im 5 0 R >> >> "
        b"/Contents 4 0 R >>",
        stream(b"", content),
        image,
        mask,
    ])


PAGES = {"shared-mask": shared_mask_page}


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in PAGES:
        sys.exit(__doc__)
    with open(sys.argv[2], "wb") as out:
        out.write(PAGES[sys.argv[1]]())


if __name__ == "__main__":
    main()
