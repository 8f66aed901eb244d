#!/usr/bin/env python3
"""Renders the first pages of every PDF file of a folder with two probe
programs and says whether every picture is the same to the byte: the check
that a change meant to keep behaviour (a move, a rename) kept the pixels.

    tools/compare_renders.py BEFORE_PROBE AFTER_PROBE [CORPUS_DIR]
                             [--pages 3] [--dpi 40] [--jobs 4]

Each file's first pages (up to --pages) are rendered by both probes into
folders of their own; the pictures, the exit status and the messages must
match. Exits 1 and lists the files that differ.
"""

import argparse
import concurrent.futures
import pathlib
import re
import subprocess
import sys
import tempfile


def run(probe, arguments):
    result = subprocess.run([probe, *arguments], capture_output=True, timeout=600)
    return result.returncode, result.stdout, result.stderr


def page_count(probe, path):
    status, out, _ = run(probe, ["pages", str(path), "--count"])
    match = re.search(rb"pages:\s*(\d+)", out)
    return int(match.group(1)) if status == 0 and match else 0


def render(probe, path, pages, dpi, folder):
    folder.mkdir()
    status, out, err = run(probe, ["render", str(path), pages, "--dpi", str(dpi), "-o", str(folder)])
    # The messages name the output folder: compare them without it.
    out = out.replace(str(folder).encode(), b"OUT")
    err = err.replace(str(folder).encode(), b"OUT")
    pictures = {picture.name: picture.read_bytes() for picture in sorted(folder.iterdir())}
    return status, out, err, pictures


def compare(before, after, path, page_limit, dpi, scratch):
    count = page_count(before, path)
    if count != page_count(after, path):
        return f"{path.name}: the page counts differ"
    if count == 0:
        return None
    pages = f"1-{min(count, page_limit)}"
    work = pathlib.Path(tempfile.mkdtemp(dir=scratch))
    first = render(before, path, pages, dpi, work / "before")
    second = render(after, path, pages, dpi, work / "after")
    if first[0] != second[0]:
        return f"{path.name}: exit status {first[0]} before, {second[0]} after"
    if first[1:3] != second[1:3]:
        return f"{path.name}: the messages differ"
    if first[3].keys() != second[3].keys():
        return f"{path.name}: pictures {sorted(first[3])} before, {sorted(second[3])} after"
    differing = [name for name in first[3] if first[3][name] != second[3][name]]
    if differing:
        return f"{path.name}: {', '.join(differing)} differ"
    return f"= {len(first[3])}"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("corpus", nargs="?",
                        default=str(pathlib.Path(__file__).resolve().parents[2] / "shared" / "corpus" / "pdf"))
    parser.add_argument("--pages", type=int, default=3)
    parser.add_argument("--dpi", type=int, default=40)
    parser.add_argument("--jobs", type=int, default=4)
    arguments = parser.parse_args()
    files = sorted(pathlib.Path(arguments.corpus).glob("*.pdf"))
    if not files:
        sys.exit(f"no PDF file in {arguments.corpus}")
    differences, pictures = [], 0
    with tempfile.TemporaryDirectory() as scratch, concurrent.futures.ThreadPoolExecutor(arguments.jobs) as pool:
        jobs = [pool.submit(compare, arguments.before, arguments.after, path, arguments.pages, arguments.dpi, scratch)
                for path in files]
        for job in jobs:
            outcome = job.result()
            if outcome and outcome.startswith("= "):
                pictures += int(outcome[2:])
            elif outcome:
                differences.append(outcome)
    if pictures == 0:
        sys.exit("no page was rendered")
    if differences:
        print(f"{len(differences)} of {len(files)} files differ:")
        print("\n".join("  " + difference for difference in differences))
        sys.exit(1)
    print(f"{len(files)} files, {pictures} pictures: every picture is the same to the byte")


if __name__ == "__main__":
    main()
