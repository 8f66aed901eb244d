#!/usr/bin/env python3
"""Writes the fuzz entries' regression inputs that are made rather than found
(fuzz/regressions/ENTRY/, run first by `tools/dev fuzz`).

PageRenderFuzz/page-in-three-bands.pdf: a page 1200 points square, drawn
whole at 96 dpi in 32-bit pixels under the full budget (the input's last
byte and length choose so), which the renderer paints in three bands of one
size: the heap may keep one band's worth of them for the next page, not
more.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def document(content):
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1200 1200] /Contents 4 0 R >>",
        b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content),
    ]
    out = b"%PDF-1.4\n"
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (number, body)
    table = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, table)
    return out


def chosen(data, last):
    """`data` padded so that its length is a multiple of four (the full
    budget) and its last byte, mixed with the length, is `last`."""
    while (len(data) + 1) % 4 != 0:
        data += b"%"
    return data + bytes([last ^ ((len(data) + 1) & 0xFF)])


def main():
    folder = os.path.join(HERE, "regressions", "PageRenderFuzz")
    os.makedirs(folder, exist_ok=True)
    # Whole page (zoom 0), no turn, 32-bit pixels, the first page only.
    page = chosen(document(b"0.2 0.4 0.8 rg 100 100 1000 1000 re f"), 0x10)
    with open(os.path.join(folder, "page-in-three-bands.pdf"), "wb") as out:
        out.write(page)


if __name__ == "__main__":
    main()
