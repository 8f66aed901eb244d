#!/usr/bin/env python3
"""Times chosen pages the way render_compare.py does, with more repeats.

A page flagged by the benchmark is often a spike of one run: the kernel
clearing fresh memory when the heap first grows into it, or a cache purge
that happened to fall on the page before. Only the range the benchmark
renders in one process reproduces the state the page is drawn in, so each
PAGES item renders its whole range ("probe render FILE RANGE --dpi D
--stats -o -" against "mutool draw -s t ... FILE RANGE"), in turns, each
process on one core, and prints for the pages asked for the median of both
renderers' own timing of the page, their ratio, and every run's time of
ours sorted, so that a page slow in some runs only shows as such.

    bench/page_times.py [--build DIR | --probe PATH] [--core 7] [--repeats 7] FILE:RANGE:DPI:PAGE[,PAGE...]...

RANGE is FIRST-LAST or "all" (a corpus file, as the corpus set renders it).
"""
import argparse
import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import render_compare  # noqa: E402


def parse_item(text):
    path, pages_range, dpi, pages = text.rsplit(":", 3)
    return path, pages_range, int(dpi), [int(page) for page in pages.split(",")]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(render_compare.ROOT, "build"))
    parser.add_argument("--probe", help="the probe to time (default: BUILD/tools/probe)")
    parser.add_argument("--core", default="7")
    parser.add_argument("--repeats", type=int, default=7)
    parser.add_argument("items", nargs="+", type=parse_item, metavar="FILE:RANGE:DPI:PAGES")
    arguments = parser.parse_args()
    probe = arguments.probe or os.path.join(arguments.build, "tools", "probe")
    for path, pages_range, dpi, pages in arguments.items:
        runs_ours, runs_theirs = [], []
        for _ in range(arguments.repeats):
            runs_ours.append(render_compare.ours(probe, arguments.core, path, pages_range, dpi)[2])
            runs_theirs.append(render_compare.theirs(arguments.core, path, pages_range, dpi)[2])
        print(f"{os.path.basename(path)} {pages_range} at {dpi} dpi, {arguments.repeats} runs (load {render_compare.load()})")
        for page in pages:
            ours = sorted(run[page] for run in runs_ours if page in run)
            theirs = [run[page] for run in runs_theirs if page in run]
            if not ours or not theirs:
                print(f"  p{page}: not drawn by both")
                continue
            mine, other = statistics.median(ours), statistics.median(theirs)
            each = " ".join(f"{value:.1f}" for value in ours)
            print(f"  p{page}: {mine:.2f} / {other:.0f} ms ({render_compare.page_ratio(mine, other):.2f}x); ours per run: {each}")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
