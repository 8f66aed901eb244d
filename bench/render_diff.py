#!/usr/bin/env python3
"""Every page of the corpus rendered by two builds of the probe, compared
pixel for pixel: the check that speed work changed no pixel.

Each corpus file is rendered whole ("probe render FILE all --dpi 72 -o
DIR") by both probes, and every page's picture of one is compared with the
other's. Printed: the pages whose pixels differ (with how many pixels), the
files one of the two could not render in the time allowed, and a summary.
The pictures are PNG files of the same encoder, so equal files mean equal
pixels; differing ones are decoded (pngtopnm) to count the pixels and the
largest difference of a sample.

With --mutool, a page whose pixels differ is also drawn by mutool at the
same resolution, and the mean difference of a sample from mutool's is
printed for the picture before and after: where a change is meant to move
pixels, it should leave them as close to the reference or closer.

    bench/render_diff.py BEFORE_PROBE AFTER_PROBE [--corpus DIR] [--dpi N] [--jobs N] [--mutool]
"""
import argparse
import concurrent.futures
import glob
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SECONDS_PER_FILE = 300


def render(probe, path, folder, dpi):
    os.makedirs(folder, exist_ok=True)
    try:
        subprocess.run([probe, "render", path, "all", "--dpi", str(dpi), "-o", folder], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=SECONDS_PER_FILE)
        return True
    except subprocess.TimeoutExpired:
        return False


def pixels(png):
    data = subprocess.run(["pngtopnm", png], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
    # "P6 W H 255" then the samples; the header's fields are separated by
    # single white-space characters as pngtopnm writes them.
    fields = data.split(maxsplit=4)
    if len(fields) < 5 or fields[0] not in (b"P6", b"P5"):
        return None, data
    channels = 3 if fields[0] == b"P6" else 1
    return (int(fields[1]), int(fields[2]), channels), fields[4]


def mutool_pixels(path, page, dpi, folder):
    out = os.path.join(folder, f"mutool-{page}.pnm")
    subprocess.run(["mutool", "draw", "-q", "-c", "rgb", "-r", str(dpi), "-o", out, path, str(page)], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    if not os.path.exists(out):
        return None, b""
    with open(out, "rb") as file:
        fields = file.read().split(maxsplit=4)
    os.remove(out)
    if len(fields) < 5 or fields[0] != b"P6":
        return None, b""
    return (int(fields[1]), int(fields[2]), 3), fields[4]


def mean_difference(shape_a, data_a, shape_b, data_b):
    """The mean absolute difference of a sample, or None for pictures of
    different sizes."""
    if shape_a is None or shape_a != shape_b or len(data_a) != len(data_b) or not data_a:
        return None
    return sum(abs(x - y) for x, y in zip(data_a, data_b)) / len(data_a)


def largest_difference(a, b):
    shape_a, data_a = pixels(a)
    shape_b, data_b = pixels(b)
    if shape_a is None or shape_a != shape_b or len(data_a) != len(data_b):
        return -1
    return max((abs(x - y) for x, y in zip(data_a, data_b)), default=0)


def reference_line(arguments, path, page_file, a, b, folder):
    """Before's and after's mean difference from mutool's drawing of the page."""
    page = int(os.path.splitext(page_file)[0].rsplit("-", 1)[1])
    shape_m, data_m = mutool_pixels(path, page, arguments.dpi, folder)
    shape_a, data_a = pixels(a)
    shape_b, data_b = pixels(b)
    before = mean_difference(shape_a, data_a, shape_m, data_m)
    after = mean_difference(shape_b, data_b, shape_m, data_m)
    if before is None or after is None:
        return "mutool's picture differs in size"
    return f"mean difference from mutool {before:.3f} before, {after:.3f} after"


def differing_pixels(a, b):
    shape_a, data_a = pixels(a)
    shape_b, data_b = pixels(b)
    if shape_a is None or shape_a != shape_b:
        return -1
    channels = shape_a[2]
    return sum(1 for i in range(0, len(data_a), channels) if data_a[i:i + channels] != data_b[i:i + channels])


def compare_file(arguments, path, out):
    name = os.path.relpath(path, arguments.corpus)
    before = os.path.join(out, "before", name)
    after = os.path.join(out, "after", name)
    finished = render(arguments.before, path, before, arguments.dpi) and render(arguments.after, path, after,
                                                                                 arguments.dpi)
    lines = []
    if not finished:
        lines.append(f"{name}: not finished within {SECONDS_PER_FILE} s")
    pages = sorted(set(os.listdir(before)) | set(os.listdir(after)))
    differing = 0
    for page in pages:
        a, b = os.path.join(before, page), os.path.join(after, page)
        if not os.path.exists(a) or not os.path.exists(b):
            lines.append(f"{name} {page}: written by one probe only")
            differing += 1
            continue
        with open(a, "rb") as file_a, open(b, "rb") as file_b:
            if file_a.read() == file_b.read():
                continue
        count = differing_pixels(a, b)
        line = f"{name} {page}: " + ("size differs" if count < 0 else f"{count} pixels differ")
        if count > 0:
            line += f", by up to {largest_difference(a, b)} levels"
            if arguments.mutool:
                line += "; " + reference_line(arguments, path, page, a, b, before)
        lines.append(line)
        differing += 1 if count != 0 else 0
    shutil.rmtree(before, ignore_errors=True)
    shutil.rmtree(after, ignore_errors=True)
    return len(pages), differing, lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--corpus", default=os.environ.get("FOLVANE_CORPUS_DIR",
                                                           os.path.join(ROOT, "..", "shared", "corpus")))
    parser.add_argument("--dpi", type=int, default=72)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--mutool", action="store_true", help="compare differing pages with mutool's drawing")
    arguments = parser.parse_args()
    if shutil.which("pngtopnm") is None:
        sys.exit("render_diff: needs pngtopnm (netpbm)")
    files = sorted(glob.glob(os.path.join(arguments.corpus, "**", "*.pdf"), recursive=True))
    out = tempfile.mkdtemp(prefix="folvane-diff-")
    total_pages = total_differing = 0
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=arguments.jobs) as pool:
            for pages, differing, lines in pool.map(lambda path: compare_file(arguments, path, out), files):
                total_pages += pages
                total_differing += differing
                for line in lines:
                    print(line, flush=True)
    finally:
        shutil.rmtree(out, ignore_errors=True)
    print(f"{len(files)} files, {total_pages} pages, {total_differing} pages differ")


if __name__ == "__main__":
    main()
