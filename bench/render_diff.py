#!/usr/bin/env python3
"""Every page of the corpus rendered by two builds of the probe, compared
pixel for pixel: the check that speed work changed no pixel.

Each corpus file is rendered whole ("probe render FILE all --dpi 72 -o
DIR") by both probes, and every page's picture of one is compared with the
other's. Printed: the pages whose pixels differ (with how many pixels), the
files one of the two could not render in the time allowed, and a summary.
The pictures are PNG files of the same encoder, so equal files mean equal
pixels; differing ones are decoded (pngtopnm) to count the pixels.

    bench/render_diff.py BEFORE_PROBE AFTER_PROBE [--corpus DIR] [--dpi N] [--jobs N]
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
        lines.append(f"{name} {page}: " + ("size differs" if count < 0 else f"{count} pixels differ"))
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
