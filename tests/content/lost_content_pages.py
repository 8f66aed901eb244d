#!/usr/bin/env python3
"""Crafted one-page files whose content other readers draw in full and
that were once drawn in part or not at all. Each page is 200 x 200 points.

  stray-end-text       an ET with no text object open, then a fill
  text-outside-object  Tf, Tm, Td, Tj and TJ with no BT around them
  recursing-glyph      a CFF glyph whose subroutine calls itself, between
                       two good glyphs, then a fill
  form-axial-pattern   a form drawn at (50, 50) filling its box with an
                       axial shading pattern
  form-mesh-pattern    the same with a lattice-form triangle mesh pattern
  form-tiling-pattern  the same with a tiling pattern
  form-sh              the same with the sh operator
  nested-form-pattern  a form inside a form, each moved and scaled
  type3-pattern        a Type 3 glyph procedure that fills with a pattern
  annotation-pattern   an annotation appearance that fills with a pattern
  mask-stream          a red image whose /Mask is a 1-bit image without
                       /ImageMask
  long-off-list        a hidden layer listed at entry 1,030 of the /OFF list
  unclosed-saves       50,000 q never closed around ordinary drawing

    tests/content/lost_content_pages.py NAME OUT.pdf
"""
import io
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from small_pdf import pdf_file  # noqa: E402


def stream(entries, data):
    return b"<< " + entries + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def page_file(content, resources=b"<< >>", extra=(), page_entries=b"", catalog_entries=b""):
    """Objects 1-4 are the catalog, the page tree, the page and its
    content; `extra` are objects 5 on."""
    return pdf_file([
        b"<< /Type /Catalog /Pages 2 0 R " + catalog_entries + b" >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources " + resources +
        b" /Contents 4 0 R " + page_entries + b" >>",
        stream(b"", content),
    ] + list(extra))


def square_font_program(recursing):
    """A bare CFF font: `a` a filled 500 x 700 box on a 600 advance; `b`
    the same advance calling local subroutine 0, which calls itself when
    `recursing`, and draws the box otherwise."""
    from fontTools.cffLib import SubrsIndex
    from fontTools.fontBuilder import FontBuilder
    from fontTools.misc.psCharStrings import T2CharString

    box = [50, 0, "rmoveto", 500, 0, "rlineto", 0, 700, "rlineto", -500, 0, "rlineto"]
    builder = FontBuilder(1000, isTTF=False)
    builder.setupGlyphOrder([".notdef", "a", "b"])
    builder.setupCharacterMap({0x61: "a", 0x62: "b"})
    builder.setupCFF("Boxes", {}, {
        ".notdef": T2CharString(program=[600, "endchar"]),
        "a": T2CharString(program=[600] + box + ["endchar"]),
        "b": T2CharString(program=[600, -107, "callsubr", "endchar"]),
    }, {})
    cff = builder.font["CFF "].cff
    top = cff.topDictIndex[0]
    subrs = SubrsIndex()
    subrs.append(T2CharString(program=([-107, "callsubr"] if recursing else box) + ["return"]))
    top.Private.Subrs = subrs
    top.CharStrings["b"].private = top.Private
    # Bounds would run the recursing glyph: the box is given.
    top.FontBBox = [0, 0, 600, 700]
    top.recalcFontBBox = lambda *arguments: None
    out = io.BytesIO()
    cff.compile(out, builder.font)
    return out.getvalue()


def square_font_objects(first, recursing=False):
    """The font dictionary (object `first`), its descriptor and program."""
    return [
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Boxes /FirstChar 97 /LastChar 98 /Widths [600 600] "
        b"/FontDescriptor %d 0 R >>" % (first + 1),
        b"<< /Type /FontDescriptor /FontName /Boxes /Flags 4 /FontBBox [0 0 600 700] /ItalicAngle 0 "
        b"/Ascent 700 /Descent 0 /CapHeight 700 /StemV 80 /FontFile3 %d 0 R >>" % (first + 2),
        stream(b"/Subtype /Type1C", square_font_program(recursing)),
    ]


def stray_end_text():
    return page_file(b"q 0 0 200 200 re W n ET Q 1 0 0 rg 20 20 160 160 re f")


def text_outside_object():
    return page_file(b"0 0 1 rg /F1 40 Tf 1 0 0 1 20 120 Tm (aa) Tj 0 -80 Td [(a) -500 (a)] TJ "
                     b"0 1 0 rg 150 150 30 30 re f",
                     b"<< /Font << /F1 5 0 R >> >>", square_font_objects(5))


def recursing_glyph():
    return page_file(b"BT /F1 40 Tf 20 120 Td (aba) Tj ET 1 0 0 rg 20 20 160 60 re f",
                     b"<< /Font << /F1 5 0 R >> >>", square_font_objects(5, recursing=True))


AXIAL = (b"<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] "
         b"/Extend [true true] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >>")


def mesh_shading():
    # A lattice of 2 x 2 vertices over the form's 100 x 100 box, coloured
    # at each corner: x, y as 16-bit numbers over [0 100], colour as bytes.
    def vertex(x, y, rgb):
        return (x * 65535 // 100).to_bytes(2, "big") + (y * 65535 // 100).to_bytes(2, "big") + bytes(rgb)
    data = (vertex(0, 0, (255, 0, 0)) + vertex(100, 0, (0, 255, 0)) + vertex(0, 100, (0, 0, 255)) +
            vertex(100, 100, (255, 255, 0)))
    return stream(b"/ShadingType 5 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 "
                  b"/VerticesPerRow 2 /Decode [0 100 0 100 0 1 0 1 0 1]", data)


TILING = stream(b"/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20 "
                b"/Resources << >>", b"1 0 0 rg 0 0 10 10 re f 0 0 1 rg 10 10 10 10 re f")

SHADING = (b"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Extend [true true] "
           b"/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>")


def form_with_pattern(*pattern):
    """Object 5 a 100 x 100 form filling its box with pattern 6 (and the
    objects it uses, 7 on), drawn at (50, 50)."""
    return page_file(b"q 1 0 0 1 50 50 cm /Fm Do Q", b"<< /XObject << /Fm 5 0 R >> >>", [
        stream(b"/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /Pattern << /P 6 0 R >> >>",
               b"/Pattern cs /P scn 0 0 100 100 re f"),
    ] + list(pattern))


def form_sh():
    return page_file(b"q 1 0 0 1 50 50 cm /Fm Do Q", b"<< /XObject << /Fm 5 0 R >> >>", [
        stream(b"/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /Shading << /Sh 6 0 R >> >>",
               b"0 0 100 100 re W n /Sh sh"),
        SHADING,
    ])


def nested_form_pattern():
    # The outer form, moved by its Matrix, draws the inner one moved by cm.
    return page_file(b"q 1 0 0 1 20 30 cm /Outer Do Q", b"<< /XObject << /Outer 5 0 R >> >>", [
        stream(b"/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Matrix [1 0 0 1 10 10] "
               b"/Resources << /XObject << /Inner 6 0 R >> >>", b"q 0.5 0 0 1 40 20 cm /Inner Do Q"),
        stream(b"/Type /XObject /Subtype /Form /BBox [0 0 200 100] /Resources << /Pattern << /P 7 0 R >> >>",
               b"/Pattern cs /P scn 0 0 200 100 re f"),
        AXIAL,
    ])


def type3_pattern():
    # One glyph, a 100 x 100 box in a 1000-unit glyph space, filled with the
    # axial pattern of the font's resources.
    return page_file(b"BT /T3 1 Tf 1000 0 0 1000 50 50 Tm (a) Tj ET", b"<< /Font << /T3 5 0 R >> >>", [
        b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 100 100] /FontMatrix [0.01 0 0 0.01 0 0] "
        b"/CharProcs << /a 6 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 "
        b"/LastChar 97 /Widths [100] /Resources << /Pattern << /P 7 0 R >> >> >>",
        stream(b"", b"100 0 0 0 100 100 d1 /Pattern cs /P scn 0 0 100 100 re f"),
        AXIAL,
    ])


def annotation_pattern():
    return page_file(b"", b"<< >>", [
        b"<< /Type /Annot /Subtype /Square /Rect [50 50 150 150] /F 4 /AP << /N 6 0 R >> >>",
        stream(b"/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /Pattern << /P 7 0 R >> >>",
               b"/Pattern cs /P scn 0 0 100 100 re f"),
        AXIAL,
    ], page_entries=b"/Annots [5 0 R]")


def mask_stream():
    # Half a pixel off the grid at 72 dpi: readers differ on whether an
    # image edge on a pixel edge covers that pixel.
    return page_file(b"q 160 0 0 160 20.5 20.5 cm /Im Do Q", b"<< /XObject << /Im 5 0 R >> >>", [
        stream(b"/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
               b"/Mask 6 0 R", bytes([255, 0, 0]) * 64),
        stream(b"/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 1",
               bytes([0x0F]) * 8),
    ])


def long_off_list():
    # 1,039 entries: groups 6 on, each listed once, then a few listed again;
    # the hidden layer's group stands at entry 1,030.
    groups = 1030
    first = 6
    numbers = list(range(first, first + groups))
    off = numbers + numbers[:9]
    hidden = numbers[-1]
    content = (b"0 1 0 rg 20 20 160 160 re f /OC /Hidden BDC 1 0 0 rg 40 40 120 120 re f EMC "
               b"/OC /Shown BDC 0 0 1 rg 80 80 40 40 re f EMC")
    return page_file(content, b"<< /Properties << /Hidden %d 0 R /Shown 5 0 R >> >>" % hidden,
                     [b"<< /Type /OCG /Name (Shown) >>"] +
                     [b"<< /Type /OCG /Name (Layer %d) >>" % k for k in range(groups)],
                     catalog_entries=b"/OCProperties << /OCGs [" +
                     b" ".join(b"%d 0 R" % n for n in [5] + numbers) + b"] /D << /OFF [" +
                     b" ".join(b"%d 0 R" % n for n in off) + b"] >> >>")


def unclosed_saves():
    return page_file(b"q " * 50000 + b"0 0 1 rg 20 20 160 160 re f 1 0 0 rg 0 0 0 RG 4 w 60 60 80 80 re B "
                     b"q 0 1 0 rg 90 90 20 20 re f Q")


PAGES = {
    "stray-end-text": stray_end_text,
    "text-outside-object": text_outside_object,
    "recursing-glyph": recursing_glyph,
    "form-axial-pattern": lambda: form_with_pattern(AXIAL),
    "form-mesh-pattern": lambda: form_with_pattern(b"<< /PatternType 2 /Shading 7 0 R >>", mesh_shading()),
    "form-tiling-pattern": lambda: form_with_pattern(TILING),
    "form-sh": form_sh,
    "nested-form-pattern": nested_form_pattern,
    "type3-pattern": type3_pattern,
    "annotation-pattern": annotation_pattern,
    "mask-stream": mask_stream,
    "long-off-list": long_off_list,
    "unclosed-saves": unclosed_saves,
}

if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in PAGES:
        sys.exit("usage: lost_content_pages.py {%s} OUT.pdf" % ",".join(PAGES))
    with open(sys.argv[2], "wb") as out:
        out.write(PAGES[sys.argv[1]]())
