#!/usr/bin/env python3
"""Writes the two built-in ICC profiles (version 2.1.0) as a C++ byte array.

  make_profiles.py TI3 OUT.cpp          the source file the build compiles
  make_profiles.py --icc TI3 DIR        the two profiles as .icc files (for a look)

TI3 is the press characterisation the CMYK tables are filled from
(FOGRA39L.ti3 of Debian's icc-profiles-free).

Display RGB (3,144 bytes): the sRGB colour space of IEC 61966-2.1. The
1,024-entry tone curve is that standard's decoding formula; the colorants
are the standard's primaries and D65 white adapted to the D50 connection
space with the Bradford transform, stored as the usual published
s15Fixed16 values (the script checks them against its own derivation).

Printer CMYK: tables filled from a published press characterisation (the
measured patches of FOGRA39L), see README.md beside this script.
"""
import math
import struct
import sys

D50 = (0.9642, 1.0, 0.8249)
BRADFORD = ((0.8951, 0.2664, -0.1614), (-0.7502, 1.7135, 0.0367), (0.0389, -0.0685, 1.0296))


def s15(v):
    return struct.pack(">i", int(round(v * 65536)))


def xyz_tag(x, y, z, raw=False):
    if raw:
        return b"XYZ " + bytes(4) + struct.pack(">3i", x, y, z)
    return b"XYZ " + bytes(4) + s15(x) + s15(y) + s15(z)


def desc_tag(text):
    ascii_bytes = text.encode("ascii") + b"\0"
    return (b"desc" + bytes(4) + struct.pack(">I", len(ascii_bytes)) + ascii_bytes
            + struct.pack(">II", 0, 0) + struct.pack(">HB", 0, 0) + bytes(67))


def text_tag(text, length=None):
    body = text.encode("ascii") + b"\0"
    if length is not None:
        assert len(body) + 8 <= length, "text does not fit"
        body += bytes(length - 8 - len(body))
    return b"text" + bytes(4) + body


def pad4(data):
    return data + bytes(-len(data) % 4)


def assemble(header_fields, tags, size=None, filler=None):
    """tags: list of (signature, body or alias signature). A filler tag (its
    signature, a function of the free length) makes the total exact."""
    bodies = {}
    order = []
    for sig, body in tags:
        order.append(sig)
        if isinstance(body, bytes):
            bodies[sig] = body
    table_len = 128 + 4 + 12 * len(tags)
    if filler is not None:
        used = table_len + sum(len(pad4(b)) for s, b in bodies.items() if s != filler[0])
        bodies[filler[0]] = filler[1](size - used)
    offsets = {}
    data = b""
    entries = b""
    for sig, body in tags:
        key = body if isinstance(body, str) else sig
        if key not in offsets:
            offsets[key] = table_len + len(data)
            data += pad4(bodies[key])
        entries += sig.encode("ascii") + struct.pack(">II", offsets[key], len(bodies[key]))
    total = table_len + len(data)
    if size is not None:
        assert total == size, (total, size)
    header = struct.pack(">I", total) + header_fields
    assert len(header) == 128
    return header + struct.pack(">I", len(tags)) + entries + data


def header(cmm, device_class, space, pcs, date, manufacturer, creator):
    h = cmm + struct.pack(">I", 0x02100000) + device_class + space + pcs
    h += struct.pack(">6H", *date) + b"acsp" + b"\0\0\0\0" + struct.pack(">I", 0)
    h += manufacturer + bytes(4) + bytes(8) + struct.pack(">I", 0)
    h += struct.pack(">3i", 63190, 65536, 54061) + creator + bytes(44)
    assert len(h) == 124, len(h)
    return h


# ---------------------------------------------------------------- display RGB

def mat_mul(a, b):
    return [[sum(a[r][k] * b[k][c] for k in range(3)) for c in range(3)] for r in range(3)]


def mat_vec(a, v):
    return [sum(a[r][k] * v[k] for k in range(3)) for r in range(3)]


def mat_inv(m):
    (a, b, c), (d, e, f), (g, h, i) = m
    det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g)
    return [[(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det],
            [(f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det],
            [(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det]]


def srgb_colorants():
    """Columns of the D50-adapted RGB-to-XYZ matrix of IEC 61966-2.1."""
    primaries = ((0.64, 0.33), (0.30, 0.60), (0.15, 0.06))
    white = (0.3127 / 0.3290, 1.0, (1 - 0.3127 - 0.3290) / 0.3290)
    p = [[x / y for x, y in primaries], [1.0] * 3, [(1 - x - y) / y for x, y in primaries]]
    s = mat_vec(mat_inv(p), white)
    m = [[p[r][c] * s[c] for c in range(3)] for r in range(3)]
    cs, cd = mat_vec(BRADFORD, white), mat_vec(BRADFORD, D50)
    scale = [[cd[r] / cs[r] if r == c else 0.0 for c in range(3)] for r in range(3)]
    adapted = mat_mul(mat_inv(BRADFORD), mat_mul(scale, BRADFORD))
    ma = mat_mul(adapted, m)
    return white, [[ma[r][c] for r in range(3)] for c in range(3)]


# The s15Fixed16 colorants as sRGB profiles have published them since the
# standard appeared; within 2e-4 of the derivation above.
SRGB_COLORANTS = ((28578, 14581, 912), (25241, 46981, 6362), (9376, 3972, 46799))


def srgb_curve(n=1024):
    out = []
    for i in range(n):
        v = i / (n - 1)
        lin = v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
        out.append(int(round(lin * 65535)))
    return b"curv" + bytes(4) + struct.pack(">I", n) + struct.pack(">%dH" % n, *out)


def display_profile():
    white, derived = srgb_colorants()
    for got, want in zip(derived, SRGB_COLORANTS):
        for g, w in zip(got, want):
            assert abs(g - w / 65536) < 2e-4, (got, want)
    curve = srgb_curve()
    meas = b"meas" + bytes(4) + struct.pack(">I", 1) + bytes(12) + struct.pack(">III", 2, 0x10000, 2)
    view = (b"view" + bytes(4) + xyz_tag(19.6445, 20.3718, 16.8089)[8:]
            + xyz_tag(3.92889, 4.07439, 3.36179)[8:] + struct.pack(">I", 1))
    tags = [
        ("cprt", None),
        ("desc", desc_tag("sRGB IEC61966-2.1")),
        ("wtpt", xyz_tag(white[0], white[1], white[2])),
        ("bkpt", xyz_tag(0, 0, 0)),
        ("rXYZ", xyz_tag(*SRGB_COLORANTS[0], raw=True)),
        ("gXYZ", xyz_tag(*SRGB_COLORANTS[1], raw=True)),
        ("bXYZ", xyz_tag(*SRGB_COLORANTS[2], raw=True)),
        ("dmnd", desc_tag("IEC 61966-2.1 default RGB")),
        ("dmdd", desc_tag("sRGB display, IEC 61966-2.1")),
        ("vued", desc_tag("Viewing conditions of IEC 61966-2.1")),
        ("view", view),
        ("lumi", xyz_tag(76.0365, 80.0, 87.1246)),
        ("meas", meas),
        ("tech", b"sig " + bytes(4) + b"CRT "),
        ("rTRC", curve),
        ("gTRC", "rTRC"),
        ("bTRC", "rTRC"),
    ]
    tags[0] = ("cprt", b"")
    h = header(bytes(4), b"mntr", b"RGB ", b"XYZ ", (2026, 1, 1, 0, 0, 0), bytes(4), bytes(4))
    note = "No copyright. Made by the project from IEC 61966-2.1."
    return assemble(h, tags, 3144, ("cprt", lambda free: text_tag(note, free)))


# --------------------------------------------------------------- printer CMYK

# Grid points per input of the CMYK-to-Lab table (one count for all four
# inputs in this tag type, the nodes placed by the input curves) and per
# input of the Lab-to-CMYK table. Larger grids gain nothing measurable
# against the patches (the table's 8-bit Lab limits it) and cost memory the
# device's 10 MiB budget needs for the page: every intent reads its own
# copy of the tables.
A2B_GRID = 9
B2A_GRID = 16


def read_ti3(path):
    """The patches as {(c, m, y, k) in percent: XYZ on a 0..1 scale},
    repeated patches averaged."""
    fields, rows, state = [], [], None
    with open(path) as data:
        for line in data:
            word = line.split()[0] if line.split() else ""
            if word == "BEGIN_DATA_FORMAT":
                state = "format"
            elif word == "END_DATA_FORMAT":
                state = None
            elif word == "BEGIN_DATA":
                state = "data"
            elif word == "END_DATA":
                state = None
            elif state == "format":
                fields += line.split()
            elif state == "data" and word:
                rows.append(dict(zip(fields, line.split())))
    sums = {}
    for row in rows:
        key = tuple(float(row["CMYK_" + ink]) for ink in "CMYK")
        xyz = [float(row["XYZ_" + axis]) / 100 for axis in "XYZ"]
        total, count = sums.get(key, ([0.0, 0.0, 0.0], 0))
        sums[key] = ([t + v for t, v in zip(total, xyz)], count + 1)
    return {key: [t / count for t in total] for key, (total, count) in sums.items()}


def bracket(levels, v):
    """The cell of sorted `levels` holding v and the fraction in it."""
    v = min(max(v, levels[0]), levels[-1])
    for i in range(len(levels) - 1):
        if v <= levels[i + 1]:
            span = levels[i + 1] - levels[i]
            return i, (v - levels[i]) / span
    return len(levels) - 2, 1.0


class PressModel:
    """CMYK (percent) to XYZ of the characterised press, relative to
    nothing (the paper is about 0.84 0.88 0.75).

    The chart holds full CMY grids on the black planes 0, 20, 40, 60, 80
    and 100 % (9, 6, 5, 5, 4 and 3 levels) and a fine black ramp. Black
    darkens multiplicatively, so the model works in logarithms: the
    colour of the CMY mix without black (trilinear on the 9-level plane),
    plus the black ramp's darkening at k, plus a correction for how the
    mix and the black combine, known on each black plane (trilinear on
    its grid, 0 without CMY) and linear in k between the planes."""

    def __init__(self, patches):
        self.patches = patches
        self.paper = patches[(0.0, 0.0, 0.0, 0.0)]
        self.planes = []
        for k in (0.0, 20.0, 40.0, 60.0, 80.0, 100.0):
            at_k = [key for key in patches if key[3] == k]
            levels = self.full_grid([key[:3] for key in at_k])
            self.planes.append((k, levels))
        ramp = sorted(key[3] for key in patches if key[:3] == (0.0, 0.0, 0.0))
        self.ramp = [(k, [math.log(v) for v in patches[(0.0, 0.0, 0.0, k)]]) for k in ramp]
        self.corrections = []
        for k, levels in self.planes:
            table = {}
            for c in levels:
                for m in levels:
                    for y in levels:
                        own = [math.log(v) for v in patches[(c, m, y, k)]]
                        mix = self.mix_log(c, m, y)
                        black = self.ramp_log(k)
                        table[(c, m, y)] = [own[i] - mix[i] - black[i] + math.log(self.paper[i]) for i in range(3)]
            self.corrections.append(table)

    @staticmethod
    def full_grid(points):
        """The largest set of levels (with 0 and 100) whose every CMY
        combination is measured."""
        present = set(points)
        levels = sorted(set(v for p in points for v in p))
        while levels:
            missing = {}
            for c in levels:
                for m in levels:
                    for y in levels:
                        if (c, m, y) not in present:
                            for v in (c, m, y):
                                missing[v] = missing.get(v, 0) + 1
            if not missing:
                return levels
            worst = max((v for v in missing if v not in (0.0, 100.0)), key=lambda v: missing[v])
            levels.remove(worst)
        raise ValueError("no full CMY grid on a black plane")

    def trilinear(self, levels, lookup, c, m, y):
        (ci, cf), (mi, mf), (yi, yf) = bracket(levels, c), bracket(levels, m), bracket(levels, y)
        out = [0.0, 0.0, 0.0]
        for dc, wc in ((0, 1 - cf), (1, cf)):
            for dm, wm in ((0, 1 - mf), (1, mf)):
                for dy, wy in ((0, 1 - yf), (1, yf)):
                    w = wc * wm * wy
                    if w:
                        v = lookup(levels[ci + dc], levels[mi + dm], levels[yi + dy])
                        for i in range(3):
                            out[i] += w * v[i]
        return out

    def mix_log(self, c, m, y):
        levels = self.planes[0][1]
        linear = self.trilinear(levels, lambda a, b, d: self.patches[(a, b, d, 0.0)], c, m, y)
        return [math.log(v) for v in linear]

    def ramp_log(self, k):
        ks = [r[0] for r in self.ramp]
        i, f = bracket(ks, k)
        return [self.ramp[i][1][n] * (1 - f) + self.ramp[i + 1][1][n] * f for n in range(3)]

    def xyz(self, c, m, y, k):
        mix = self.mix_log(c, m, y)
        black = self.ramp_log(k)
        ks = [plane[0] for plane in self.planes]
        i, f = bracket(ks, k)
        correction = [0.0, 0.0, 0.0]
        for plane, w in ((i, 1 - f), (i + 1, f)):
            if w:
                table = self.corrections[plane]
                v = self.trilinear(self.planes[plane][1], lambda a, b, d: table[(a, b, d)], c, m, y)
                for n in range(3):
                    correction[n] += w * v[n]
        return [math.exp(mix[n] + black[n] + correction[n] - math.log(self.paper[n])) for n in range(3)]

    def relative_lab(self, c, m, y, k):
        """Lab with the paper scaled to the connection space's white, as
        the tables of a profile hold it."""
        xyz = self.xyz(c, m, y, k)
        return xyz_to_lab([xyz[i] * D50[i] / self.paper[i] for i in range(3)])


def lab_to_xyz(lab):
    l, a, b = lab
    fy = (l + 16) / 116
    fx, fz = fy + a / 500, fy - b / 200

    def finv(t):
        return t ** 3 if t > 6 / 29 else 3 * (6 / 29) ** 2 * (t - 4 / 29)
    return [D50[0] * finv(fx), D50[1] * finv(fy), D50[2] * finv(fz)]


def xyz_to_lab(xyz):
    def f(t):
        return t ** (1 / 3) if t > (6 / 29) ** 3 else t / (3 * (6 / 29) ** 2) + 4 / 29
    fx, fy, fz = (f(xyz[i] / D50[i]) for i in range(3))
    return (116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz))


def encode_lab8(lab):
    l, a, b = lab
    clamp = lambda v: max(0, min(255, int(round(v))))
    return (clamp(l * 255 / 100), clamp(a + 128), clamp(b + 128))


def ramp8():
    return bytes(range(256))


def mft1(inputs, outputs, grid, clut, curves=None):
    body = b"mft1" + bytes(4) + struct.pack(">BBBB", inputs, outputs, grid, 0)
    for r in range(3):
        for c in range(3):
            body += s15(1.0 if r == c else 0.0)
    body += b"".join(curves) if curves else ramp8() * inputs
    body += bytes(clut) + ramp8() * outputs
    return body


def input_curves(model):
    """Per ink, the curve that spaces the table's nodes along the ink's
    own colour change: half by ink amount, half by the Delta E walked
    along the single-ink ramp, so that light tints (where dot gain moves
    the colour fastest) get more nodes. As 256 bytes per ink, and the
    node positions in percent."""
    curves, nodes = [], []
    for ink in range(4):
        def lab(v):
            amounts = [0.0] * 4
            amounts[ink] = v
            return model.relative_lab(*amounts)
        samples = [lab(100.0 * b / 255) for b in range(256)]
        walked = [0.0]
        for b in range(1, 256):
            walked.append(walked[-1] + math.dist(samples[b], samples[b - 1]))
        phi = [0.5 * b / 255 + 0.5 * walked[b] / walked[-1] for b in range(256)]
        curves.append(bytes(int(round(255 * v)) for v in phi))
        positions = []
        for j in range(A2B_GRID):
            target = j / (A2B_GRID - 1)
            b = max(i for i in range(256) if phi[i] <= target + 1e-12)
            if b == 255:
                positions.append(100.0)
            else:
                f = (target - phi[b]) / (phi[b + 1] - phi[b])
                positions.append(100.0 * (b + f) / 255)
        nodes.append(positions)
    return curves, nodes


def a2b_table(model):
    curves, nodes = input_curves(model)
    clut = []
    for c in nodes[0]:
        for m in nodes[1]:
            for y in nodes[2]:
                for k in nodes[3]:
                    clut.extend(encode_lab8(model.relative_lab(c, m, y, k)))
    return curves, clut


def gcr_black(lab):
    """Grey-component replacement: black starts where the colour is dark
    and nearly neutral."""
    l, a, b = lab
    darkness = max(0.0, min(1.0, (100 - l) / 100))
    chroma = min(1.0, math.hypot(a, b) / 60)
    return max(0.0, (darkness - 0.35) / 0.65) * (1 - chroma)


def solve_cmy(model, target, k, start):
    """CMY (0..1) at black k whose colour is nearest `target` (Lab):
    damped Gauss-Newton steps from `start`, kept inside the unit cube."""
    def lab(cmy):
        return model.relative_lab(cmy[0] * 100, cmy[1] * 100, cmy[2] * 100, k * 100)

    def error(v):
        return sum((v[i] - target[i]) ** 2 for i in range(3))
    cmy = list(start)
    here = lab(cmy)
    best = error(here)
    for _ in range(12):
        h = 1e-3
        jac = []
        for j in range(3):
            probe = list(cmy)
            probe[j] = probe[j] + h if probe[j] + h <= 1 else probe[j] - h
            moved = lab(probe)
            step = probe[j] - cmy[j]
            jac.append([(moved[i] - here[i]) / step for i in range(3)])
        # Normal equations (J^T J + damping) d = J^T r.
        r = [target[i] - here[i] for i in range(3)]
        jtj = [[sum(jac[a][i] * jac[b][i] for i in range(3)) + (1e-2 if a == b else 0) for b in range(3)]
               for a in range(3)]
        jtr = [sum(jac[a][i] * r[i] for i in range(3)) for a in range(3)]
        d = solve3(jtj, jtr)
        if d is None:
            break
        trial = [min(1.0, max(0.0, cmy[j] + d[j])) for j in range(3)]
        moved = lab(trial)
        e = error(moved)
        if e >= best:
            break
        cmy, here, best = trial, moved, e
        if best < 1e-4:
            break
    return cmy


def solve3(m, v):
    (a, b, c), (d, e, f), (g, h, i) = m
    det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g)
    if abs(det) < 1e-12:
        return None
    inv = [[(e * i - f * h), (c * h - b * i), (b * f - c * e)],
           [(f * g - d * i), (a * i - c * g), (c * d - a * f)],
           [(d * h - e * g), (b * g - a * h), (a * e - b * d)]]
    return [sum(inv[r][n] * v[n] for n in range(3)) / det for r in range(3)]


def b2a_axes():
    """The Lab-to-CMYK table's input curves and the Lab value of each node
    along L*, a* and b*. Neutral colours (a* = b* = 0, byte 128 of the
    8-bit encoding) must meet nodes exactly, so that paper takes no ink
    and greys no colour cast from their coloured neighbours: the a* and b*
    curves bend at 128 onto the node at 8/15 of the way."""
    assert (B2A_GRID - 1) * 17 == 255, "nodes on whole bytes need a grid of 16"
    step = 255 // (B2A_GRID - 1)
    bend = step * ((B2A_GRID - 1) * 128 // 255 + 1)  # the node byte 128 lands on

    def bent(x):
        return x * bend / 128 if x <= 128 else bend + (x - 128) * (255 - bend) / 127

    def unbent(p):
        return p * 128 / bend if p <= bend else 128 + (p - bend) * 127 / (255 - bend)
    curve = bytes(int(round(bent(x))) for x in range(256))
    lightness = [100.0 * step * j / 255 for j in range(B2A_GRID)]
    opponent = [unbent(step * j) - 128 for j in range(B2A_GRID)]
    return [ramp8(), curve, curve], lightness, opponent


def b2a_table(model):
    curves, lightness, opponent = b2a_axes()
    clut = []
    previous = {}
    for li, l in enumerate(lightness):
        for ai, a in enumerate(opponent):
            for bi, b in enumerate(opponent):
                lab = (l, a, b)
                k = gcr_black(lab)
                # Start from the neighbour solved before (one step lighter),
                # else from the middle of the cube.
                start = previous.get((li - 1, ai, bi), (0.5, 0.5, 0.5))
                cmy = solve_cmy(model, lab, k, start)
                previous[(li, ai, bi)] = cmy
                clut.extend(int(round(v * 255)) for v in (*cmy, k))
    return curves, clut


def gamut_tag():
    body = b"mft2" + bytes(4) + struct.pack(">BBBB", 3, 1, 2, 0)
    for r in range(3):
        for c in range(3):
            body += s15(1.0 if r == c else 0.0)
    body += struct.pack(">HH", 2, 2)
    body += struct.pack(">6H", 0, 0xFFFF, 0, 0xFFFF, 0, 0xFFFF)
    body += bytes(8 * 2)
    body += struct.pack(">2H", 0, 0xFFFF)
    return body


def cmyk_profile(characterisation):
    model = PressModel(read_ti3(characterisation))
    curves, clut = a2b_table(model)
    a2b = mft1(4, 3, A2B_GRID, clut, curves)
    b2a_curves, b2a_clut = b2a_table(model)
    b2a = mft1(3, 4, B2A_GRID, b2a_clut, b2a_curves)
    paper = [int(round(v * 65536)) for v in model.paper]
    tags = [
        ("desc", desc_tag("Pelorvantix CMYK")),
        ("cprt", b""),
        ("wtpt", xyz_tag(*paper, raw=True)),
        ("A2B0", a2b), ("A2B1", "A2B0"), ("A2B2", "A2B0"),
        ("B2A0", b2a), ("B2A1", "B2A0"), ("B2A2", "B2A0"),
        ("gamt", gamut_tag()),
    ]
    h = header(b"QRVM", b"prtr", b"CMYK", b"Lab ", (2005, 2, 12, 0, 0, 0), b"QRVM", b"QRVM")
    note = "Tables from the FOGRA39L characterisation data (icc-profiles-free, zlib licence)."
    tags[1] = ("cprt", text_tag(note))
    return assemble(h, tags)


def write_cpp(path, profiles):
    lines = ["// Generated by resources/profiles/make_profiles.py; do not edit.",
             '#include "resources/EmbeddedProfiles.h"', "", "namespace resources {", ""]
    for name, data in profiles:
        lines.append("const uint8_t %s[%d] = {" % (name, len(data)))
        for i in range(0, len(data), 16):
            lines.append("    " + ", ".join("0x%02x" % b for b in data[i:i + 16]) + ",")
        lines.append("};")
        lines.append("const uint32_t %sSize = %d;" % (name, len(data)))
        lines.append("")
    lines.append("}  // namespace resources")
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")


def main(argv):
    icc = len(argv) == 4 and argv[1] == "--icc"
    if not icc and len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    characterisation = argv[2] if icc else argv[1]
    profiles = [("kDisplayRgbProfile", display_profile()), ("kPrinterCmykProfile", cmyk_profile(characterisation))]
    if icc:
        for (name, data), file in zip(profiles, ("display-rgb.icc", "printer-cmyk.icc")):
            with open("%s/%s" % (argv[3], file), "wb") as out:
                out.write(data)
        return 0
    write_cpp(argv[2], profiles)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
