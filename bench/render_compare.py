#!/usr/bin/env python3
"""Page rendering time against mutool, both writing binary PNM.

Two page sets are timed at 96 dpi:
  corpus   the 40 pages of the corpus that mutool takes longest to draw
           (every page of every corpus file is timed once with "mutool draw
           -s t" to find them);
  figures  the 40 consecutive pages of the manual in Debian's asymptote-doc
           package (196 pages of vector figures) that mutool takes longest
           to draw together; the script installs the package when it is
           missing and it may (root, or sudo);
  crafted  the pages bench/crafted_pages.py writes, of shapes that were
           once slow or ran out of memory (not part of "both").

Each page is drawn by the probe ("render FILE PAGE --dpi 96 --stats -o
X.ppm") and by "mutool draw -r 96 -o X.pnm FILE PAGE" in turns, three times
each, and the median of each is kept. Both are whole processes (start, open,
parse, render, PNM out), so the figures include what a user waits for on a
first page. Writing PNM keeps the image encoding out of the comparison,
which would otherwise dominate both sides.

Printed per set: each page's time for both and our time over mutool's, the
worst pages by that ratio, the total over the set, and the probe's peak
memory (its memory context, under the 10 MiB budget it renders with). The
machine's load average is printed first, since the ratios mean little on a
busy machine.

    bench/render_compare.py [--build DIR] [--corpus DIR] [--set corpus|figures|both|crafted] [--pages N]
"""
import argparse
import glob
import importlib.util
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DPI = "96"
REPEATS = 3
MANUAL = "/usr/share/doc/asymptote/asymptote.pdf"
PAGE_LINE = re.compile(r"^page (.*) (\d+) (\d+)ms")


def timed(command, timeout=300):
    start = time.perf_counter()
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, errors="replace",
                            timeout=timeout)
    return time.perf_counter() - start, result


def mutool_page_times(path, timeout=120):
    """Every page's drawing time in ms as mutool reports it: {page: ms}."""
    try:
        # mutool's warnings quote bytes of the file, which need not be UTF-8.
        result = subprocess.run(["mutool", "draw", "-q", "-s", "t", "-r", DPI, "-o", "/dev/null", "-F", "pnm", path],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace",
                                timeout=timeout)
    except subprocess.TimeoutExpired:
        return {}
    times = {}
    for line in result.stdout.splitlines():
        match = PAGE_LINE.match(line)
        if match:
            times[int(match.group(2))] = int(match.group(3))
    return times


def heaviest_corpus_pages(corpus, count):
    weights = []
    for path in sorted(glob.glob(os.path.join(corpus, "**", "*.pdf"), recursive=True)):
        for page, ms in mutool_page_times(path).items():
            weights.append((ms, path, page))
    weights.sort(reverse=True)
    return [(path, page) for _, path, page in weights[:count]]


def ensure_manual():
    if os.path.exists(MANUAL):
        return True
    command = ["apt-get", "install", "-y", "-qq", "asymptote-doc"]
    if os.geteuid() != 0:
        if shutil.which("sudo") is None:
            return False
        command = ["sudo"] + command
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return os.path.exists(MANUAL)


def heaviest_manual_run(count):
    times = mutool_page_times(MANUAL)
    if not times:
        return []
    last = max(times)
    best_first, best_total = 1, -1
    for first in range(1, max(last - count + 2, 2)):
        total = sum(times.get(page, 0) for page in range(first, min(first + count, last + 1)))
        if total > best_total:
            best_first, best_total = first, total
    return [(MANUAL, page) for page in range(best_first, min(best_first + count, last + 1))]


def crafted_pages(out):
    spec = importlib.util.spec_from_file_location("crafted_pages", os.path.join(ROOT, "bench", "crafted_pages.py"))
    crafted = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(crafted)
    pages = []
    for name, make in crafted.PAGES.items():
        path = os.path.join(out, name + ".pdf")
        with open(path, "wb") as file:
            file.write(make())
        pages.append((path, 1))
    return pages


def measure(probe, pages, out):
    ours_file = os.path.join(out, "ours.ppm")
    theirs_file = os.path.join(out, "theirs.pnm")
    rows = []
    for path, page in pages:
        ours, theirs = [], []
        peak = 0
        failed = False
        for _ in range(REPEATS):
            seconds, result = timed([probe, "render", path, str(page), "--dpi", DPI, "--stats", "-o", ours_file])
            ours.append(seconds)
            failed = failed or result.returncode != 0
            for line in result.stdout.splitlines():
                if line.startswith("peak memory:"):
                    peak = max(peak, int(line.split()[2]))
            seconds, _ = timed(["mutool", "draw", "-q", "-r", DPI, "-o", theirs_file, path, str(page)])
            theirs.append(seconds)
        rows.append((path, page, statistics.median(ours), statistics.median(theirs), peak, failed))
    return rows


def report(title, rows, root):
    print(f"\n== {title}: {len(rows)} pages at {DPI} dpi, medians of {REPEATS}")
    print(f"{'page':56} {'ours ms':>9} {'mutool ms':>9} {'ratio':>6} {'peak KiB':>9}")
    for path, page, ours, theirs, peak, failed in rows:
        name = f"{os.path.relpath(path, root) if path.startswith(root) else os.path.basename(path)}:{page}"
        note = "  (probe failed)" if failed else ""
        print(f"{name[-56:]:56} {ours * 1000:9.1f} {theirs * 1000:9.1f} {ours / theirs:6.2f} {peak / 1024:9.0f}{note}")
    if not rows:
        return
    total_ours = sum(row[2] for row in rows)
    total_theirs = sum(row[3] for row in rows)
    peak_max = max(row[4] for row in rows)
    print(f"{'total':56} {total_ours * 1000:9.1f} {total_theirs * 1000:9.1f} {total_ours / total_theirs:6.2f} "
          f"{peak_max / 1024:9.0f}")
    worst = sorted(rows, key=lambda row: row[2] / row[3], reverse=True)[:5]
    print("worst pages: " + ", ".join(f"{os.path.basename(r[0])}:{r[1]} {r[2] / r[3]:.2f}x" for r in worst))
    over_budget = [row for row in rows if row[4] > 10 * 1024 * 1024]
    print(f"pages above 2x mutool: {sum(1 for row in rows if row[2] > 2 * row[3])}; "
          f"peak above 10 MiB: {len(over_budget)}")


def start(build, program):
    """The probe of `build`, once both renderers are there; prints the
    machine's load, which the figures that follow depend on."""
    probe = os.path.join(build, "tools", "probe")
    if not os.access(probe, os.X_OK) or shutil.which("mutool") is None:
        sys.exit(f"{program}: needs the built probe and mutool")
    print("load average: " + " ".join(f"{value:.2f}" for value in os.getloadavg()) + f" on {os.cpu_count()} cores")
    return probe


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--corpus", default=os.environ.get("FOLVANE_CORPUS_DIR",
                                                           os.path.join(ROOT, "..", "shared", "corpus")))
    parser.add_argument("--set", choices=["corpus", "figures", "both", "crafted"], default="both")
    parser.add_argument("--pages", type=int, default=40)
    arguments = parser.parse_args()
    probe = start(arguments.build, "render_compare")
    out = tempfile.mkdtemp(prefix="folvane-bench-")
    try:
        if arguments.set in ("corpus", "both"):
            pages = heaviest_corpus_pages(arguments.corpus, arguments.pages)
            report("corpus, the pages mutool draws slowest", measure(probe, pages, out), arguments.corpus)
        if arguments.set in ("figures", "both"):
            if ensure_manual():
                pages = heaviest_manual_run(arguments.pages)
                report("figures, consecutive pages of the asymptote manual", measure(probe, pages, out), "/")
            else:
                print("\n== figures: asymptote-doc is not installed and cannot be installed here")
        if arguments.set == "crafted":
            report("crafted pages", measure(probe, crafted_pages(out), out), out)
    finally:
        shutil.rmtree(out, ignore_errors=True)


if __name__ == "__main__":
    main()
