#!/usr/bin/env python3
"""A Type 3 font with many glyph procedures, a page showing a few of them:
the probe against mutool, both writing binary PNM.

The file is generated (default 20,000 procedures, every one opening with
"d1"; the page shows eight of them, spread over the font) and timed as
render_compare.py times a single page: both renderers as whole processes,
in turns, medians of three, pinned to one core. What a font costs before its first glyph shows
should follow the glyphs shown, not the size of the font.

    bench/type3_glyph_count.py [--build DIR] [--glyphs N] [--keep FILE]
"""
import argparse
import os
import shutil
import tempfile

import render_compare


def glyph_procedure(index):
    # A different shape per glyph: a bar whose height and notch follow the
    # index, in a 1000-unit glyph space.
    height = 300 + index % 600
    notch = 100 + index % 300
    return (f"600 0 50 0 550 {height} d1\n"
            f"50 0 m 550 0 l 550 {height} l 300 {notch} l 50 {height} l h f\n").encode()


def type3_file(glyphs):
    """The PDF's bytes: one page, one Type 3 font of `glyphs` procedures."""
    shown = [index * (glyphs - 1) // 7 for index in range(8)] if glyphs >= 8 else list(range(glyphs))
    codes = list(range(65, 65 + len(shown)))
    text = "".join(chr(code) for code in codes)
    content = f"BT /T3 36 Tf 40 300 Td ({text}) Tj 0 -60 Td ({text[::-1]}) Tj ET\n".encode()
    differences = " ".join(f"{code} /g{index}" for code, index in zip(codes, shown))
    first_procedure = 6
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        b"/Resources << /Font << /T3 5 0 R >> >> >>",
        stream(content),
        (f"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 600 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
         f"/CharProcs << " + " ".join(f"/g{index} {first_procedure + index} 0 R" for index in range(glyphs)) +
         f" >> /Encoding << /Type /Encoding /Differences [{differences}] >> "
         f"/FirstChar {codes[0]} /LastChar {codes[-1]} /Widths [{' '.join('600' for _ in codes)}] >>").encode(),
    ]
    objects += [stream(glyph_procedure(index)) for index in range(glyphs)]
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += f"{number} 0 obj\n".encode() + body + b"\nendobj\n"
    xref = len(out)
    out += f"xref\n0 {len(objects) + 1}\n0000000000 65535 f \n".encode()
    out += b"".join(f"{offset:010d} 00000 n \n".encode() for offset in offsets)
    out += f"trailer\n<< /Size {len(objects) + 1} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
    return bytes(out)


def stream(data):
    return f"<< /Length {len(data)} >>\nstream\n".encode() + data + b"\nendstream"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(render_compare.ROOT, "build"))
    parser.add_argument("--glyphs", type=int, default=20000)
    parser.add_argument("--keep", help="also write the generated file here")
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--core", default="7")
    arguments = parser.parse_args()
    probe = render_compare.start(arguments, "type3_glyph_count")
    out = tempfile.mkdtemp(prefix="folvane-type3-")
    try:
        path = os.path.join(out, f"type3-{arguments.glyphs}.pdf")
        with open(path, "wb") as file:
            file.write(type3_file(arguments.glyphs))
        if arguments.keep:
            shutil.copyfile(path, arguments.keep)
        render_compare.single_pages(probe, arguments, f"a Type 3 font of {arguments.glyphs} procedures", [(path, 1)])
    finally:
        shutil.rmtree(out, ignore_errors=True)


if __name__ == "__main__":
    main()
