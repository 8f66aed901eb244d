#!/usr/bin/env python3
"""Crafted one-page files, 200 x 200 points, of colours that were once
painted wrong or ended the page.

  tint-divides-by-zero  fill, stroke and text colours of a Separation whose
                        calculator tint transform divides by zero, each
                        followed by paints in device colours
  tint-underflows       the same with a program that pops more than it has
  lab-range-100         Lab with a* and b* ranges of [-100 100]: three fills
                        and, in the bottom right quarter, an axial shading,
                        all within the ranges
  lab-range-50          the same with [-50 50]
  lab-range-0-127       the same with [0 127]
  indexed-lab           an Indexed space of three entries over Lab: each
                        entry filled on the left, and an image of the
                        three on the right
  indexed-lab-range-100 the same over Lab with a* and b* ranges of [-100 100]
  lab-image-range-100   an image of three Lab samples across the page, a*
                        and b* ranges of [-100 100]
  lab-image-range-0-127 the same with [0 127]
  lab-image-16-bit-range-100  the first with 16-bit samples
  none-separation       on a light blue page, a fill, a stroke, text, an
                        image and an axial shading in a Separation whose
                        colorant is None
  none-devicen          the same in a DeviceN whose colorants are both None

    tests/content/colour_pages.py NAME OUT.pdf
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from small_pdf import pdf_file  # noqa: E402


def stream(entries, data):
    return b"<< " + entries + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def page_file(content, resources, extra=()):
    """Objects 1-4 are the catalog, the page tree, the page and its
    content; `extra` are objects 5 on."""
    return pdf_file([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources " + resources + b" /Contents 4 0 R >>",
        stream(b"", content),
    ] + list(extra))


FONT = b"/Font << /F << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>"


def failing_tint(program):
    """The failing colour paints on the left (fill at y 60-100, stroke at
    y 120, text at y 150); device colours on the right and along the
    bottom."""
    resources = b"<< /ColorSpace << /T [/Separation /Spot /DeviceRGB 5 0 R] >> " + FONT + b" >>"
    content = (b"0 0 1 rg 10 10 180 40 re f "
               b"/T cs 0.5 scn 10 60 80 40 re f "
               b"0 1 0 rg 110 60 80 40 re f "
               b"/T CS 0.5 SCN 8 w 20 120 m 90 120 l S "
               b"1 0 0 RG 110 120 m 190 120 l S "
               b"/T cs 0.5 scn BT /F 30 Tf 10 150 Td (Ab) Tj ET "
               b"0 0 0 rg BT /F 30 Tf 110 150 Td (Ab) Tj ET")
    return page_file(content, resources,
                     [stream(b"/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]", program)])


def lab_ranges(ranges, fills, first, last):
    """Fills of the three `fills` colours (L*, a*, b*) at the top left, top
    right and bottom left; an axial shading from `first` to `last` across
    the bottom right."""
    lab = b"[/Lab << /WhitePoint [0.9505 1 1.089] /Range [" + ranges + b"] >>]"
    resources = b"<< /ColorSpace << /L " + lab + b" >> /Shading << /S 5 0 R >> >>"
    places = [b"0 100", b"100 100", b"0 0"]
    content = b"/L cs " + b"".join(
        colour + b" sc " + place + b" 100 100 re f " for colour, place in zip(fills, places))
    content += b"q 100 0 100 100 re W n /S sh Q"
    shading = (b"<< /ShadingType 2 /ColorSpace " + lab + b" /Coords [100 0 200 0] /Function << /FunctionType 2 "
               b"/Domain [0 1] /C0 [" + first + b"] /C1 [" + last + b"] /N 1 >> >>")
    return page_file(content, resources, [shading])


def indexed_lab(ranges):
    lab = b"[/Lab << /WhitePoint [0.9505 1 1.089] /Range [" + ranges + b"] >>]"
    indexed = b"[/Indexed " + lab + b" 2 <80C060 50 30D0 A040A0>]"
    resources = b"<< /ColorSpace << /I " + indexed + b" >> /XObject << /Im 5 0 R >> >>"
    content = (b"/I cs 0 sc 0 150 100 50 re f 1 sc 0 100 100 50 re f 2 sc 0 50 100 50 re f "
               b"q 100 0 0 150 100 50 cm /Im Do Q")
    image = stream(b"/Type /XObject /Subtype /Image /Width 1 /Height 3 /BitsPerComponent 8 /ColorSpace " + indexed,
                   b"\x00\x01\x02")
    return page_file(content, resources, [image])


def lab_image(ranges, bits=8):
    lab = b"[/Lab << /WhitePoint [0.9505 1 1.089] /Range [" + ranges + b"] >>]"
    samples = [150, 160, 100, 120, 90, 170, 90, 140, 140]
    data = bytes(samples) if bits == 8 else b"".join(bytes([v, 0]) for v in samples)
    image = stream(b"/Type /XObject /Subtype /Image /Width 3 /Height 1 /BitsPerComponent %d /ColorSpace " % bits + lab,
                   data)
    return page_file(b"q 200 0 0 200 0 0 cm /Im Do Q", b"<< /XObject << /Im 5 0 R >> >>", [image])


def none_colorants(space, count, transform):
    """Everything in the None space: a fill at the bottom left, a stroke at
    the top left, text at the top right, an image in the middle right and a
    shading at the bottom right."""
    resources = b"<< /ColorSpace << /N " + space + b" >> /XObject << /Im 5 0 R >> /Shading << /S 6 0 R >> " + FONT + b" >>"
    tints = b" ".join([b"0.7"] * count)
    content = (b"0.5 0.8 1 rg 0 0 200 200 re f "
               b"/N cs /N CS " + tints + b" sc " + tints + b" SC 10 10 80 80 re f 10 w 20 120 m 90 180 l S "
               b"BT /F 40 Tf 110 150 Td (Ab) Tj ET q 80 0 0 40 110 100 cm /Im Do Q q 110 10 80 80 re W n /S sh Q")
    image = stream(b"/Type /XObject /Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /N",
                   bytes([0] * count + [200] * count))
    zeros, ones = b" ".join([b"0"] * count), b" ".join([b"1"] * count)
    shading = (b"<< /ShadingType 2 /ColorSpace " + space + b" /Coords [110 0 190 0] /Function << /FunctionType 2 "
               b"/Domain [0 1] /C0 [" + zeros + b"] /C1 [" + ones + b"] /N 1 >> >>")
    return page_file(content, resources, [image, shading] + list(transform))


CMYK_TINT = b"<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 1 0] /N 1 >>"

PAGES = {
    "tint-divides-by-zero": lambda: failing_tint(b"{ 0 div dup dup }"),
    "tint-underflows": lambda: failing_tint(b"{ pop pop 1 1 }"),
    "lab-range-100": lambda: lab_ranges(b"-100 100 -100 100", [b"60 40 -30", b"60 -40 30", b"40 20 20"],
                                        b"50 -60 -60", b"70 60 60"),
    "lab-range-50": lambda: lab_ranges(b"-50 50 -50 50", [b"60 40 -30", b"60 -40 30", b"45 -20 45"],
                                       b"50 -45 -45", b"70 45 45"),
    "lab-range-0-127": lambda: lab_ranges(b"0 127 0 127", [b"60 40 30", b"70 10 60", b"40 60 5"],
                                          b"50 0 0", b"60 70 50"),
    "indexed-lab": lambda: indexed_lab(b"-128 127 -128 127"),
    "indexed-lab-range-100": lambda: indexed_lab(b"-100 100 -100 100"),
    "lab-image-range-100": lambda: lab_image(b"-100 100 -100 100"),
    "lab-image-range-0-127": lambda: lab_image(b"0 127 0 127"),
    "lab-image-16-bit-range-100": lambda: lab_image(b"-100 100 -100 100", 16),
    "none-separation": lambda: none_colorants(b"[/Separation /None /DeviceCMYK " + CMYK_TINT + b"]", 1, []),
    "none-devicen": lambda: none_colorants(
        b"[/DeviceN [/None /None] /DeviceCMYK 7 0 R]", 2,
        [stream(b"/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]", b"{ pop 0 exch 0 0 }")]),
}

if __name__ == "__main__":
    with open(sys.argv[2], "wb") as out:
        out.write(PAGES[sys.argv[1]]())
