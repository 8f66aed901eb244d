#!/usr/bin/env python3
"""Crafted pages of the shapes that were slow or ran out of memory.

  shared-mask  a 2 x 2 image drawn 40 times, each with the same
               34,862 x 4,332 1-bit soft mask (stripes and a disc),
               which the painter should decode once per page;
  dense        16,384 short strokes, each inside its own q/clip/Q, and
               16,385 one-glyph text shows, each its own BT/Tf/Tj/ET with
               one of 12 standard-font objects, in a file of 65,000
               objects: the content in 64 streams, and the fonts' Widths
               and descriptors as objects of their own;
  translucent  60 overlapping rectangles (some of them rotated) filled at
               a constant fill alpha of 0.5;
  tiling       60 fills, each through its own 280 x 200 clip, of a
               coloured tiling pattern whose page-sized cell holds one
               diagonal line;
  calculator   the page filled by a function-based shading whose colour
               is a calculator program of both coordinates (smooth waves,
               with a step where a band is cut out), as plotting tools
               write them.
  clipped-chart
               a bar chart in a form whose box is off the pixel grid,
               drawn scaled as papers place figures: 60 bars, each filled
               inside its own clip to the plot area, and 20 legend marks,
               each inside a clip along the box's edges;
  office-plain, office-icc, office-cmyk
               an ordinary office page (50 lines of text, a coloured
               table, rules and a photo-sized image) without a page
               group, with a transparency group in an ICCBased RGB space
               (the sRGB profile of /usr/share/color/icc) and with one in
               DeviceCMYK, as office and authoring tools write them.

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
    # Vertical stripes 2,048 pixels wide, with a disc cut out of them.
    stripes = bytes([0xFF if (k // 256) % 2 == 0 else 0x00 for k in range(row_bytes)])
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


def dense_page():
    strokes, shows, fonts, streams = 16384, 16385, 12, 64
    names = [b"Helvetica", b"Times-Roman", b"Courier", b"Helvetica-Bold", b"Times-Italic", b"Courier-Oblique"]
    # Objects 1-3 the catalog, the page tree and the page; then the fonts
    # (font, Widths, descriptor), then the content streams, then unused
    # objects up to the count.
    first_font = 4
    first_content = first_font + 3 * fonts
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", None]
    for k in range(fonts):
        number = first_font + 3 * k
        objects.append(b"<< /Type /Font /Subtype /Type1 /BaseFont /%s /FirstChar 32 /LastChar 126 /Widths %d 0 R "
                       b"/FontDescriptor %d 0 R /Encoding /WinAnsiEncoding >>"
                       % (names[k % len(names)], number + 1, number + 2))
        objects.append(b"[" + b" ".join(b"%d" % (500 + (c * 37 + k) % 200) for c in range(95)) + b"]")
        objects.append(b"<< /Type /FontDescriptor /FontName /%s /Flags 32 /FontBBox [-200 -250 1100 950] "
                       b"/ItalicAngle 0 /Ascent 750 /Descent -250 /CapHeight 700 /StemV 80 >>"
                       % names[k % len(names)])
    operations = []
    for k in range(strokes + shows):
        i = k // 2
        x, y = 20 + (i % 128) * 4.5, 30 + (i // 128) * 2.8
        if k % 2 == 0 and i < strokes:
            operations.append(b"q %.2f %.2f 3 2 re W n 0.%d 0 0.5 RG 0.6 w %.2f %.2f m %.2f %.2f l S Q"
                              % (x, y, k % 10, x - 1, y - 1, x + 4, y + 3))
        else:
            operations.append(b"BT /F%d 3 Tf 0 0.%d 0 rg %.2f %.2f Td (%c) Tj ET"
                              % (k % fonts, k % 10, x, y + 1, 65 + k % 26))
    per_stream = (len(operations) + streams - 1) // streams
    for k in range(streams):
        objects.append(stream(b"", b"\n".join(operations[k * per_stream:(k + 1) * per_stream])))
    fonts_entry = b" ".join(b"/F%d %d 0 R" % (k, first_font + 3 * k) for k in range(fonts))
    objects[2] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << " + fonts_entry +
                  b" >> >> /Contents [" + b" ".join(b"%d 0 R" % (first_content + k) for k in range(streams)) +
                  b"] >>")
    while len(objects) < 65000:
        objects.append(b"<< /Unused %d >>" % len(objects))
    return pdf_file(objects)


def translucent_page():
    colours = [b"0.9 0.1 0.1", b"0.1 0.6 0.2", b"0.2 0.3 0.9", b"0.9 0.8 0.1"]
    rects = []
    for k in range(60):
        # Every third one turned a little, so its edges are partial coverage.
        turn = b"q 0.97 0.24 -0.24 0.97 %d %d cm " % (k * 3, 0) if k % 3 == 0 else b"q "
        rects.append(turn + colours[k % 4] + b" rg %d %d 380 520 re f Q\n" % (20 + 3 * k, 30 + 4 * k))
    return pdf_file([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /ExtGState << /Half 5 0 R >> >> "
        b"/Contents 4 0 R >>",
        stream(b"", b"/Half gs\n" + b"".join(rects)),
        b"<< /Type /ExtGState /ca 0.5 >>",
    ])


def tiling_page():
    fills = []
    for k in range(60):
        x, y = 10 + (k % 6) * 50, 10 + (k // 6) * 55
        fills.append(b"q %d %d 280 200 re W n /Pattern cs /P scn 0 0 612 792 re f Q\n" % (x, y))
    return pdf_file([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Pattern << /P 5 0 R >> >> "
        b"/Contents 4 0 R >>",
        stream(b"", b"".join(fills)),
        stream(b"/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 612 792] /XStep 612 "
               b"/YStep 792 /Resources << >>", b"0.8 0.2 0.1 RG 2 w 0 0 m 612 792 l S"),
    ])


def calculator_page():
    # x y -> red: a wave along x, green: a wave along y, blue: 0.8 inside a
    # diagonal band and 0.2 outside it.
    program = (b"{ 2 copy add 1 gt { 0.8 } { 0.2 } ifelse 3 1 roll "
               b"360 mul sin 1 add 2 div exch 540 mul cos 1 add 2 div exch 3 2 roll }")
    return pdf_file([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Shading << /S 5 0 R >> >> "
        b"/Contents 4 0 R >>",
        stream(b"", b"/S sh"),
        b"<< /ShadingType 1 /ColorSpace /DeviceRGB /Matrix [612 0 0 792 0 0] /Function 6 0 R >>",
        stream(b"/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", program),
    ])


def clipped_chart_page():
    bars = []
    for k in range(60):
        y = 100.4 + k * 7.93
        bars.append(b"q 172.86 98.95 309.4 489.46 re W n 0.%d 0.3 0.6 rg 172.86 %.2f %.2f 5.9 re f Q\n"
                    % (k % 10, y, 20.5 + (k * 37) % 290))
    for k in range(20):
        bars.append(b"q 54.96 31.2 445.63 587.84 re W n 0 0 0 RG 0.6 w %.2f 40.3 5.49 5.49 re S Q\n" % (60.3 + k * 21.7))
    chart = stream(b"/Type /XObject /Subtype /Form /BBox [55.117 31.347 500.415 619.063]", b"".join(bars))
    return pdf_file([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Chart 5 0 R >> >> "
        b"/Contents 4 0 R >>",
        stream(b"", b"q 1 0 0 1 54 105.76 cm 0.55 0 0 0.55 0 0 cm 1 0 0 1 -55.117 -31.347 cm /Chart Do Q "
                    b"q 1 0 0 1 310 105.76 cm 0.55 0 0 0.55 0 0 cm 1 0 0 1 -55.117 -31.347 cm /Chart Do Q\n"),
        chart,
    ])


def office_page(group):
    lines = []
    for k in range(50):
        words = b" ".join(b"word%d" % ((k * 7 + j) % 13) for j in range(11))
        lines.append(b"BT /F1 10 Tf 60 %d Td (%s) Tj ET\n" % (740 - 13 * k, words))
    cells = []
    for row in range(6):
        for column in range(4):
            shade = (b"0.85 0.9 1 rg", b"1 0.95 0.8 rg", b"0.9 1 0.9 rg")[(row + column) % 3]
            cells.append(shade + b" %d %d 110 18 re f\n" % (60 + 112 * column, 60 + 20 * row))
    rules = b"0.2 0.2 0.4 RG 0.8 w " + b"".join(b"60 %d m 508 %d l S " % (y, y) for y in range(58, 182, 20)) + b"\n"
    size = 96
    pixels = bytes((x * 255 // size) if c == 0 else (y * 255 // size) if c == 1 else 128
                   for y in range(size) for x in range(size) for c in range(3))
    image = stream(b"/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
                   b"/BitsPerComponent 8" % (size, size), pixels)
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        None,
        stream(b"", b"".join(lines) + b"".join(cells) + rules + b"q 160 0 0 120 400 200 cm /Im Do Q\n"),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        image,
    ]
    group_entry = b""
    if group == "icc":
        with open("/usr/share/color/icc/sRGB.icc", "rb") as profile:
            objects.append(stream(b"/N 3", profile.read()))
        group_entry = b"/Group << /S /Transparency /CS [/ICCBased 7 0 R] >> "
    elif group == "cmyk":
        group_entry = b"/Group << /S /Transparency /CS /DeviceCMYK >> "
    objects[2] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + group_entry +
                  b"/Resources << /Font << /F1 5 0 R >> /XObject << /Im 6 0 R >> >> /Contents 4 0 R >>")
    return pdf_file(objects)


PAGES = {"shared-mask": shared_mask_page, "dense": dense_page, "translucent": translucent_page,
         "tiling": tiling_page, "calculator": calculator_page, "clipped-chart": clipped_chart_page,
         "office-plain": lambda: office_page(None),
         "office-icc": lambda: office_page("icc"), "office-cmyk": lambda: office_page("cmyk")}


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in PAGES:
        sys.exit(__doc__)
    with open(sys.argv[2], "wb") as out:
        out.write(PAGES[sys.argv[1]]())


if __name__ == "__main__":
    main()
