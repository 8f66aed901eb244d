#!/usr/bin/python3
"""Writes resources/MultipleMasterFaces.cpp: the sans and serif
four-master CFF faces of the multiple-master substitute and their master
metric tables.

Sources: NimbusSans-Regular and NimbusRoman-Regular of fonts-urw-base35
(Debian), read with python3-fonttools. Each face holds the 230 standard
glyphs (StandardEncoding, standard charset order) as Type 2 charstrings
whose every coordinate is a 4-master blend:

  master 0 light narrow, 1 heavy narrow, 2 light wide, 3 heavy wide.

The weight axis offsets each contour along its normals (so stems grow by
twice the offset), the width axis scales horizontally, so the point
structure is shared and the source face is the point (u0, v0) inside the
unit square. Horizontal strokes take a share of the offset only
(Y_SHARE, more for capitals): a stroke under a zone edge grows inwards
alone, so it grows by twice its side's offset, and bold faces thicken
horizontals less than stems anyway. A glyph whose counter would close at the nominal heavy offset gets
a lighter heavy master of its own: the heaviest offset at which every
contour keeps its orientation and COUNTER_LEAST of its area at both widths
(the heavy faces' "e", "a" and "o" keep about 0.6 of theirs). The metric table is measured from what was written: master
stems are the nominal stem through the same offsets and scales, master
advance widths are each master's advance.

The serif face also gets a design region per glyph: how far beyond the
masters the glyph may be blended and still look right, as eight values in
1/1024 of the axes (an octagon around the unit square, see REGION_CORNERS).
Along the weight axis that is measured here on the glyph itself: lighter
or heavier offsets are tried in steps until a contour turns over or shrinks
below a third of its area (a hairline or a counter closing). Along the
width axis the glyph is only scaled, which holds everywhere between 0.65
and 1.4 of the source width.

Run: /usr/bin/python3 resources/fonts/make_mm_faces.py RESOURCES_DIR
"""
import io
import math
import os
import sys

from fontTools import cffLib
from fontTools.fontBuilder import FontBuilder
from fontTools.misc.psCharStrings import T2CharString
from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.ttLib import TTFont

URW_OTF = "/usr/share/fonts/opentype/urw-base35/"

# name, source, nominal stem of the source, offsets (light, heavy), scales
# (narrow, wide), master cap height, master x-height, default StemV, whether
# the face has a design-region table
FACES = [
    ("Sans", "NimbusSans-Regular", 88, (-32.0, 58.0), (0.8, 1.25), 718, 532, 88, False),
    ("Serif", "NimbusRoman-Regular", 84, (-28.0, 60.0), (0.8, 1.25), 662, 450, 95, True),
]
MITER_LIMIT = 2.0
# The share of the offset that moves points vertically, and the least
# share of its area a contour keeps in a glyph's heavy master.
Y_SHARE = 0.45
# Capitals have no counter as small as the eye of "e" and bold faces keep
# their bars and arms as heavy as their stems: they take a larger share.
Y_SHARE_CAPITALS = 0.6
COUNTER_LEAST = 0.45
HEAVY_STEPS = 32
# The serif face's design regions (see above): the weight steps tried, the
# least share of its area a contour must keep, and the width extension.
REGION_STEPS = 16
REGION_LEAST_AREA = 1 / 3
REGION_SCALES = (0.65, 1.4)


def standard_names():
    return list(cffLib.cffStandardStrings[:229]) + ["Euro"]


def contours_of(recording):
    """Pen operations to contours: lists of (kind, points) segments."""
    contours, current, start = [], None, None
    for op, args in recording:
        if op == "moveTo":
            current = [("move", [args[0]])]
            contours.append(current)
        elif op == "lineTo":
            current.append(("line", [args[0]]))
        elif op == "curveTo":
            current.append(("curve", list(args)))
        elif op in ("closePath", "endPath"):
            current = None
        else:
            raise SystemExit("unexpected pen operation " + op)
    return contours


def unit(dx, dy):
    n = math.hypot(dx, dy)
    return (dx / n, dy / n) if n > 1e-9 else None


def right_normal(t):
    return (t[1], -t[0])


def offset_normals(contour):
    """A normal (already scaled for the miter) for every point of a
    contour, pointing away from the ink for PostScript orientation."""
    pts = []  # (point, kind) in order; kind "on" or "off"
    for kind, args in contour:
        if kind == "curve":
            pts += [(args[0], "off"), (args[1], "off"), (args[2], "on")]
        else:
            pts.append((args[0], "on"))
    n = len(pts)
    # Drop a closing point equal to the start (the close is implicit).
    normals = []
    for i, (p, kind) in enumerate(pts):
        prev_p = pts[i - 1][0]
        next_p = pts[(i + 1) % n][0]
        if kind == "off":
            # A control point moves with the endpoint it belongs to.
            if pts[(i + 1) % n][1] == "on" and pts[i - 1][1] == "off":
                t = unit(next_p[0] - p[0], next_p[1] - p[1]) or unit(next_p[0] - prev_p[0], next_p[1] - prev_p[1])
            else:
                t = unit(p[0] - prev_p[0], p[1] - prev_p[1]) or unit(next_p[0] - prev_p[0], next_p[1] - prev_p[1])
            normals.append(right_normal(t) if t else (0.0, 0.0))
            continue
        # Incoming and outgoing tangents, skipping coincident neighbours.
        tin = None
        for k in range(1, n):
            q = pts[(i - k) % n][0]
            tin = unit(p[0] - q[0], p[1] - q[1])
            if tin:
                break
        tout = None
        for k in range(1, n):
            q = pts[(i + k) % n][0]
            tout = unit(q[0] - p[0], q[1] - p[1])
            if tout:
                break
        if not tin or not tout:
            normals.append((0.0, 0.0))
            continue
        n1, n2 = right_normal(tin), right_normal(tout)
        s = (n1[0] + n2[0], n1[1] + n2[1])
        dot = n1[0] * n2[0] + n1[1] * n2[1]
        k = 1.0 / max(1.0 + dot, 2.0 / (MITER_LIMIT * MITER_LIMIT)) if abs(1 + dot) > 1e-9 else 0.0
        normals.append((s[0] * k, s[1] * k))
    return pts, normals


def vertical_zones(contours, xheight):
    """Knots (source y, c) of the glyph's zone edges: c is -1 at a bottom
    edge (the lowest point, the baseline under a descender) and +1 at a top
    edge (the highest point, the x-height under an ascender)."""
    ys = [args[-1][1] for contour in contours for _, args in contour]
    if not ys:
        return []
    bottom, top = min(ys), max(ys)
    knots = [(bottom, -1.0)]
    if bottom < -20 and top > 20 and any(abs(y) <= 15 for y in ys):
        knots.append((0, -1.0))
    if top > xheight + 40 and any(abs(y - xheight) <= 25 for y in ys):
        knots.append((xheight, 1.0))
    if top > knots[-1][0]:
        knots.append((top, 1.0))
    return knots


def zone_of(knots, y):
    """c(y): linear between the knots, constant beyond them."""
    if not knots:
        return 0.0
    if y <= knots[0][0]:
        return knots[0][1]
    for (y0, c0), (y1, c1) in zip(knots, knots[1:]):
        if y <= y1:
            return c0 + (c1 - c0) * (y - y0) / (y1 - y0)
    return knots[-1][1]


def master_points(contours, offset, scale, xheight, stem, share):
    # The offset moves a point along its normal, except that the glyph's
    # zone edges keep their height: a bottom edge (c = -1, normal down) and
    # a top edge (c = +1, normal up) stay, so heavy and light masters keep
    # the baseline, x-height and cap height of the source and grow or thin
    # inwards. y moves by offset * (normal y - c(y)), linear in the offset,
    # so every blend of the masters keeps those heights too.
    #
    # The width axis scales x but keeps the stems: before the scale, an
    # extra horizontal offset thins (or fattens) a nominal stem by what the
    # scale adds to it (or takes from it), so a master's stem is the
    # source's plus twice the offset at either width, and the width axis
    # widens counters and side bearings alone.
    knots = vertical_zones(contours, xheight)
    across = offset + stem * (1 - scale) / (2 * scale)
    out = []
    for contour in contours:
        pts, normals = offset_normals(contour)
        moved = [((p[0] + across * nv[0]) * scale + across * scale,
                  p[1] + share * offset * (nv[1] - zone_of(knots, p[1])))
                 for (p, _), nv in zip(pts, normals)]
        out.append([(round(x), round(y)) for x, y in moved])
    return out


def contour_areas(points):
    """Signed areas (shoelace over every point) of a glyph's contours."""
    areas = []
    for contour in points:
        a = 0.0
        for (x0, y0), (x1, y1) in zip(contour, contour[1:] + contour[:1]):
            a += x0 * y1 - x1 * y0
        areas.append(a / 2)
    return areas


def keeps_contours(contours, offset, scales, xheight, stem, share, least):
    """Whether every contour keeps its orientation and `least` of its area
    at the weight offset, at each width scale."""
    for scale in scales:
        base = contour_areas(master_points(contours, 0.0, scale, xheight, stem, share))
        areas = contour_areas(master_points(contours, offset, scale, xheight, stem, share))
        if any(a * b <= 0 or abs(a) < least * abs(b) for a, b in zip(areas, base) if b != 0):
            return False
    return True


def glyph_offsets(contours, offsets, scales, xheight, stem, share):
    """The glyph's (light, heavy) offsets: the nominal ones or, where the
    heavy one closes a counter, both shortened alike to the heaviest that
    keeps them all (so the source stays where the stems put it, and the
    glyph only draws lighter than its neighbours at the heavy end)."""
    light, heavy = offsets
    for step in range(HEAVY_STEPS, 0, -1):
        fraction = step / HEAVY_STEPS
        if keeps_contours(contours, heavy * fraction, scales, xheight, stem, share, COUNTER_LEAST):
            return light * fraction, heavy * fraction
    return light / HEAVY_STEPS, heavy / HEAVY_STEPS


def weight_reach(contours, offsets, scale, xheight, stem, share, heavier):
    """How far past the light (or heavy) master, in 1/1024 of the weight
    axis, the glyph keeps every contour's orientation and a third of its
    area, at the width scale `scale`."""
    light, heavy = offsets
    base = contour_areas(master_points(contours, heavy if heavier else light, scale, xheight, stem, share))
    reach = 0
    for step in range(1, REGION_STEPS + 1):
        k = step / REGION_STEPS
        offset = heavy + k * (heavy - light) if heavier else light - k * (heavy - light)
        areas = contour_areas(master_points(contours, offset, scale, xheight, stem, share))
        if any(a * b <= 0 or abs(a) < REGION_LEAST_AREA * abs(b) for a, b in zip(areas, base) if b != 0):
            break
        reach = round(k * 1024)
    return reach


def design_region(contours, offsets, scales, xheight, stem, share):
    """r0..r7 of the octagon (-r0, 0), (-r1, 1), (0, 1 + r7), (1, 1 + r6),
    (1 + r2, 1), (1 + r3, 0), (1, -r5), (0, -r4), each in 1/1024."""
    narrow, wide = scales
    below = round((narrow - REGION_SCALES[0]) / (wide - narrow) * 1024)
    above = round((REGION_SCALES[1] - wide) / (wide - narrow) * 1024)
    if not contours:
        return [0, 0, 0, 0, below, below, above, above]
    return [
        weight_reach(contours, offsets, narrow, xheight, stem, share, False),
        weight_reach(contours, offsets, wide, xheight, stem, share, False),
        weight_reach(contours, offsets, wide, xheight, stem, share, True),
        weight_reach(contours, offsets, narrow, xheight, stem, share, True),
        below, below, above, above,
    ]


def blended_program(contours, masters):
    """One charstring whose operators blend the four masters' points."""
    program = []
    last = [(0, 0)] * 4
    for ci, contour in enumerate(contours):
        index = 0
        for kind, args in contour:
            count = 3 if kind == "curve" else 1
            values = [[] for _ in range(4)]
            for m in range(4):
                x0, y0 = last[m]
                for j in range(count):
                    x, y = masters[m][ci][index + j]
                    values[m] += [x - x0, y - y0]
                    x0, y0 = x, y
                last[m] = (x0, y0)
            index += count
            base = values[0]
            deltas = []
            for i in range(len(base)):
                deltas += [values[m][i] - base[i] for m in (1, 2, 3)]
            if any(deltas):
                program += base + deltas + [len(base), "blend"]
            else:
                program += base
            program.append({"move": "rmoveto", "line": "rlineto", "curve": "rrcurveto"}[kind])
    program.append("endchar")
    return program


def build_face(name, source, stem, offsets, scales, cap, xheight, default_stem, regions):
    font = TTFont(URW_OTF + source + ".otf")
    glyphset = font.getGlyphSet()
    hmtx = font["hmtx"].metrics
    names = standard_names()
    charstrings = {}
    widths = []
    region_table = []
    bbox = [0, 0, 0, 0]
    for gname in names:
        contours = []
        advance = 0
        if gname in glyphset:
            pen = DecomposingRecordingPen(glyphset)
            glyphset[gname].draw(pen)
            contours = contours_of(pen.value)
            advance = hmtx[gname][0]
        masters = []
        row = []
        share = Y_SHARE_CAPITALS if gname[0].isupper() else Y_SHARE
        offsets_of_glyph = glyph_offsets(contours, offsets, scales, xheight, stem, share) if contours else offsets
        # master order: 0 light narrow, 1 heavy narrow, 2 light wide, 3 heavy wide
        for vi, scale in enumerate(scales):
            for ui, offset in enumerate(offsets_of_glyph):
                masters.append(master_points(contours, offset, scale, xheight, stem, share))
                across = offset + stem * (1 - scale) / (2 * scale)
                row.append(round((advance + 2 * across) * scale) if advance else 0)
        widths.append(row)
        if regions:
            region_table += design_region(contours, offsets_of_glyph, scales, xheight, stem, share)
        for pts in masters:
            for contour in pts:
                for x, y in contour:
                    bbox = [min(bbox[0], x), min(bbox[1], y), max(bbox[2], x), max(bbox[3], y)]
        charstrings[gname] = T2CharString(program=blended_program(contours, masters))
    stems = [round(stem + 2 * o) for s in scales for o in offsets]
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({})
    ps_name = "VantrelMM" + name
    fb.setupCFF(ps_name, {"FullName": ps_name, "FontBBox": bbox}, charstrings, {})
    cff = fb.font["CFF "].cff
    top = cff.topDictIndex[0]
    top.Encoding = "StandardEncoding"
    top.FontBBox = bbox
    # The box is the union of the masters' boxes, computed above: fontTools
    # cannot run CFF1 blend charstrings to measure it.
    fb.font.recalcBBoxes = False
    buffer = io.BytesIO()
    cff.compile(buffer, fb.font)
    data = buffer.getvalue()
    metrics = [0] * (26 + 4 * len(names))
    metrics[8:12] = stems
    metrics[16] = cap
    metrics[17] = xheight
    metrics[20] = default_stem
    for g, row in enumerate(widths):
        metrics[26 + 4 * g: 30 + 4 * g] = row
    return data, metrics, region_table


def emit(lines, values, per_row):
    for i in range(0, len(values), per_row):
        lines.append("    " + " ".join("%d," % v for v in values[i:i + per_row]))


def main(out_dir):
    lines = [
        "// Generated by resources/fonts/make_mm_faces.py from fonts-urw-base35's",
        "// NimbusSans-Regular and NimbusRoman-Regular. Do not edit.",
        '#include "resources/MultipleMasterFaces.h"',
        "",
        "namespace resources {",
    ]
    for face in FACES:
        data, metrics, regions = build_face(*face)
        name = face[0]
        lines += ["", "const uint8_t kMultipleMaster%sProgram[%d] = {" % (name, len(data))]
        emit(lines, list(data), 24)
        lines += ["};", "const uint32_t kMultipleMaster%sProgramSize = %d;" % (name, len(data))]
        lines += ["", "const int16_t kMultipleMaster%sMetrics[kMultipleMasterMetricsCount] = {" % name]
        emit(lines, metrics, 16)
        lines.append("};")
        if regions:
            lines += ["", "const int16_t kMultipleMaster%sRegions[kMultipleMasterRegionsCount] = {" % name]
            emit(lines, regions, 16)
            lines.append("};")
        print(name, len(data), "bytes")
    lines += ["", "}  // namespace resources"]
    with open(os.path.join(out_dir, "MultipleMasterFaces.cpp"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
