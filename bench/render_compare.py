#!/usr/bin/env python3
"""Rendering time against mutool, rendering as the viewer does.

The viewer keeps its document open and draws page after page, so both
renderers draw whole page ranges in one process: "probe render FILE
FIRST-LAST --dpi D --stats -o -" (binary PNM on standard output, sent to
/dev/null) against "mutool draw -s t -c rgb -F pnm -r D -o /dev/null FILE
FIRST-LAST". Each run is repeated (three times by default), ours and
mutool's in turns, every process pinned to one core (taskset -c CORE); the
medians are kept. Sets:

  manual   1,000 pages of R's reference manual (Debian's r-doc-pdf)
  docs     100 pages each of six Debian documents chosen for weight:
           figures (gnuplot-doc), vector plots with transparency and
           shadings (texlive-pictures-doc: pgfplots), images and figures
           (VisualPSTricks), photographs (hvfloat), CJK text
           (texlive-lang-chinese: impatient-cn) and music notation
           (lilypond-doc-pdf)
  zoomed   two documents whose pages a reader zooms into: the slides of
           texlive-base's dvipdfmx/tug2005.pdf (an ICC photograph behind
           each, images with soft masks) and texlive-pictures-doc's
           mercatormap.pdf (pages of map tiles, indexed Flate images)
  corpus   every page of every corpus file, a file per process
  single   one page per process as a first page is shown: the corpus
           pages mutool draws slowest (--pages of them), start-up
           included
With --files, the corpus and single sets take only the files it names: a
change measured on the pages it is meant to speed up, before and after
(--build of each).
  crafted  the pages bench/crafted_pages.py writes, one per process
  resolution  five varied pages, one per process, at 600 dpi (--high-dpi),
           where per-pixel work outweighs all else: text (R's manual),
           vector plots (pgfplots), a photograph (hvfloat), transparency
           and a shading (the corpus's alphatrans.pdf and S2.pdf)

Documents that are not installed are skipped with a line saying which
package holds them (the script installs nothing). Printed per set and
resolution: the processor time (user + system) of both and its ratio, the
wall time of both over their processor time (which shows a machine's load
stalling one more than the other), the probe's peak memory against the
10 MiB budget, and both processes' peak resident sets (what the machine
gave each, which the budget alone does not show); then, per page, the ratio of the two renderers' own timing
of the page (the probe's --stats and mutool's -s t, both wall clock, the
median over the repeats; pages both draw in under 3 ms are not ranked,
and as mutool reports whole milliseconds, a page it draws in under 3 ms is
weighed against its reading plus one), the pages above 1.5x, and the worst
pages. A page above 1.5x in a set's runs is timed again before it is
named: its whole range five more times (--retime), as bench/page_times.py
does, and it is named with the median of all its runs. The machine's load
average is printed before and after each set.

    bench/render_compare.py [--build DIR] [--corpus DIR] [--sets manual,docs,zoomed,corpus,single,resolution]
                            [--dpi 40,96,150] [--high-dpi 600] [--repeats 3] [--core 7] [--pages 40]
                            [--retime 5] [--files NAME,...]
"""
import argparse
import fnmatch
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
BUDGET = 10 * 1024 * 1024
SLOW_RATIO = 1.5
RANKED_MS = 3.0
SECONDS_PER_RUN = 900

MANUAL = ("R reference manual", "r-doc-pdf", "/usr/share/R/doc/manual/refman.pdf", "1-1000")
DOCUMENTS = [
    ("gnuplot manual (figures)", "gnuplot-doc", "/usr/share/doc/gnuplot/gnuplot.pdf", "1-100"),
    ("pgfplots manual (vector plots, transparency)", "texlive-pictures-doc",
     "/usr/share/doc/texlive-doc/latex/pgfplots/pgfplots.pdf", "1-100"),
    ("VisualPSTricks (images, figures)", "texlive-pictures-doc",
     "/usr/share/doc/texlive-doc/latex/visualpstricks/VisualPSTricks.pdf", "140-239"),
    ("hvfloat manual (photographs)", "texlive-pictures-doc",
     "/usr/share/doc/texlive-doc/latex/hvfloat/hvfloat.pdf", "1-100"),
    ("impatient-cn (CJK text)", "texlive-lang-chinese",
     "/usr/share/doc/texlive-doc/plain/impatient-cn/cnbook.pdf", "1-100"),
    ("lilypond notation manual (music)", "lilypond-doc-pdf",
     "/usr/share/doc/lilypond/html/Documentation/notation.pdf", "831-930"),
]

ZOOMED = [
    ("dvipdfmx slides (ICC photograph, soft-masked images)", "texlive-base",
     "/usr/share/doc/texlive-doc/dvipdfmx/tug2005.pdf", "1-19"),
    ("mercatormap manual (map tiles)", "texlive-pictures-doc",
     "/usr/share/doc/texlive-doc/latex/mercatormap/mercatormap.pdf", "1-95"),
]

# (name, package, path, page); a path without a folder is the corpus's.
RESOLUTION_PAGES = [
    ("text", "r-doc-pdf", "/usr/share/R/doc/manual/refman.pdf", 100),
    ("vector plots", "texlive-pictures-doc", "/usr/share/doc/texlive-doc/latex/pgfplots/pgfplots.pdf", 60),
    ("photograph", "texlive-pictures-doc", "/usr/share/doc/texlive-doc/latex/hvfloat/hvfloat.pdf", 22),
    ("transparency", "corpus", "alphatrans.pdf", 1),
    ("shading", "corpus", "S2.pdf", 1),
]

OUR_PAGE = re.compile(r"^page (\d+): ([0-9.]+) ms")
OUR_PEAK = re.compile(r"^peak memory: (\d+)")
THEIR_PAGE = re.compile(r"^page .* (\d+) (\d+)ms")


def load():
    return " ".join(f"{value:.2f}" for value in os.getloadavg()) + f" on {os.cpu_count()} cores"


GNU_TIME = "/usr/bin/time"
RESIDENT = re.compile(r"^resident (\d+)$")


def run(command, stdout=subprocess.DEVNULL):
    """Runs a command; answers its wall seconds, its standard error, its status and the largest
    resident set it held, in KiB. GNU time measures that: a child forked from this script would
    count the script's own pages from before its exec, so its usage from wait4 overstates a
    small renderer."""
    start = time.perf_counter()
    process = subprocess.Popen([GNU_TIME, "-f", "resident %M"] + command, stdout=stdout, stderr=subprocess.PIPE)
    try:
        _, err = process.communicate(timeout=SECONDS_PER_RUN)
    except subprocess.TimeoutExpired:
        process.kill()
        _, err = process.communicate()
    wall = time.perf_counter() - start
    # The child is reaped: its usage is what the children's grew by.
    lines, resident = [], 0
    for line in err.decode("utf-8", "replace").splitlines():
        match = RESIDENT.match(line)
        if match:
            resident = int(match.group(1))
        else:
            lines.append(line)
    return wall, "\n".join(lines), process.returncode, resident


class Usage:
    """Processor time of the children started between its creation and now."""

    def __init__(self):
        self.before = os.times()

    def seconds(self):
        after = os.times()
        return (after.children_user - self.before.children_user) + (after.children_system - self.before.children_system)


def ours(probe, core, path, pages, dpi):
    usage = Usage()
    wall, err, status, resident = run(["taskset", "-c", core, probe, "render", path, pages, "--dpi", str(dpi), "--stats",
                                       "-o", "-"])
    times, peak = {}, 0
    for line in err.splitlines():
        match = OUR_PAGE.match(line)
        if match:
            times[int(match.group(1))] = float(match.group(2))
        match = OUR_PEAK.match(line)
        if match:
            peak = int(match.group(1))
    return usage.seconds(), wall, times, peak, status == 0, resident


def theirs(core, path, pages, dpi):
    usage = Usage()
    command = ["taskset", "-c", core, "mutool", "draw", "-q", "-s", "t", "-c", "rgb", "-F", "pnm", "-r", str(dpi), "-o",
               "/dev/null", path]
    wall, err, status, resident = run(command + ([pages] if pages != "all" else []))
    times = {}
    for line in err.splitlines():
        match = THEIR_PAGE.match(line)
        if match:
            times[int(match.group(1))] = float(match.group(2))
    return usage.seconds(), wall, times, status == 0, resident


def measure(probe, arguments, path, pages, dpi, repeats=None, earlier=None):
    """Both renderers over one range, in turns: medians and per-page times.
    `earlier` is a result of the same range whose runs count too."""
    runs_ours, runs_theirs = (list(earlier["runs"][0]), list(earlier["runs"][1])) if earlier else ([], [])
    for _ in range(arguments.repeats if repeats is None else repeats):
        runs_ours.append(ours(probe, arguments.core, path, pages, dpi))
        runs_theirs.append(theirs(arguments.core, path, pages, dpi))
    page_ours = {page: statistics.median(r[2][page] for r in runs_ours if page in r[2])
                 for page in set().union(*(r[2] for r in runs_ours))}
    page_theirs = {page: statistics.median(r[2][page] for r in runs_theirs if page in r[2])
                   for page in set().union(*(r[2] for r in runs_theirs))}
    return {
        "cpu": (statistics.median(r[0] for r in runs_ours), statistics.median(r[0] for r in runs_theirs)),
        "wall": (statistics.median(r[1] for r in runs_ours), statistics.median(r[1] for r in runs_theirs)),
        "pages": {page: (page_ours[page], page_theirs[page]) for page in page_ours if page in page_theirs},
        "peak": max(r[3] for r in runs_ours),
        "resident": (max(r[5] for r in runs_ours), max(r[4] for r in runs_theirs)),
        "failed": not all(r[4] for r in runs_ours),
        "runs": (runs_ours, runs_theirs),
        "range": (path, pages, dpi),
    }


def ratio(a, b):
    return a / b if b > 0 else float("inf")


def page_ratio(ours_ms, theirs_ms):
    """Ours over mutool's time of a page. mutool reports whole milliseconds:
    a reading under RANKED_MS is taken as one millisecond more, the most it
    can hide, so that a short page only shows as slow when it is slow
    against any time the reading may stand for."""
    return ratio(ours_ms, theirs_ms if theirs_ms >= RANKED_MS else theirs_ms + 1)


def ranked_pages(measured):
    """(ratio, name, page, ours, theirs) of every page either renderer
    took RANKED_MS or more on, slowest first: a page mutool draws in 2 ms
    and ours in 7 is slow, whatever the rounding."""
    pages = [(name, page, o, t) for name, m in measured for page, (o, t) in m["pages"].items()]
    ranked = [(page_ratio(o, t), name, page, o, t) for name, page, o, t in pages if max(o, t) >= RANKED_MS]
    ranked.sort(reverse=True)
    return ranked


def retime_slow(probe, arguments, measured):
    """Times the range of every page above SLOW_RATIO again, --retime more
    runs, so that a page is named slow on the median of them all and not on
    a spike of a few runs (a purge or fresh memory falling on it)."""
    if arguments.retime <= 0:
        return measured
    slow_names = {name for r, name, _, _, _ in ranked_pages(measured) if r > SLOW_RATIO}
    retimed = []
    for name, result in measured:
        if name in slow_names:
            path, pages, dpi = result["range"]
            result = measure(probe, arguments, path, pages, dpi, arguments.retime, result)
        retimed.append((name, result))
    if slow_names:
        print(f"  (timed again, {arguments.retime} more runs: {', '.join(sorted(slow_names))})")
    return retimed


def report_set(title, dpi, measured):
    """Prints one set at one resolution: `measured` is [(name, result)]."""
    cpu_ours = sum(m["cpu"][0] for _, m in measured)
    cpu_theirs = sum(m["cpu"][1] for _, m in measured)
    wall_ours = sum(m["wall"][0] for _, m in measured)
    wall_theirs = sum(m["wall"][1] for _, m in measured)
    peak = max((m["peak"] for _, m in measured), default=0)
    resident = [max((m["resident"][side] for _, m in measured), default=0) for side in (0, 1)]
    pages = [(name, page, o, t) for name, m in measured for page, (o, t) in m["pages"].items()]
    ranked = ranked_pages(measured)
    slow = [r for r in ranked if r[0] > SLOW_RATIO]
    failed = [name for name, m in measured if m["failed"]]
    print(f"{title} at {dpi} dpi: {len(pages)} pages; processor {cpu_ours:.2f} s against {cpu_theirs:.2f} s = "
          f"{ratio(cpu_ours, cpu_theirs):.2f}x; wall/processor {ratio(wall_ours, cpu_ours):.2f} against "
          f"{ratio(wall_theirs, cpu_theirs):.2f}; peak {peak / 1024:.0f} KiB"
          f"{' (above the budget)' if peak > BUDGET else ''}; process peak {resident[0] / 1024:.1f} MB "
          f"against {resident[1] / 1024:.1f} MB")
    if ranked:
        ratios = sorted(r[0] for r in ranked)
        print(f"  per page ({len(ranked)} ranked): median {statistics.median(ratios):.2f}x, "
              f"90% {ratios[int(0.9 * (len(ratios) - 1))]:.2f}x, above {SLOW_RATIO}x: {len(slow)}")
        print("  worst: " + ", ".join(f"{name}:{page} {r:.2f}x ({o:.1f}/{t:.0f} ms)"
                                      for r, name, page, o, t in ranked[:6]))
        if len(slow) > 6:
            # Every page above the bound, so the ones the worst list leaves out can be looked at too.
            print(f"  above {SLOW_RATIO}x: " + ", ".join(f"{name}:{page} {r:.2f}x ({o:.1f}/{t:.0f} ms)"
                                                        for r, name, page, o, t in slow))
    if failed:
        print("  probe failed on: " + ", ".join(failed))
    return cpu_ours, cpu_theirs


def range_sets(probe, arguments, documents, title):
    print(f"\n== {title} (load {load()})")
    present = []
    for name, package, path, pages in documents:
        if os.path.exists(path):
            present.append((name, path, pages))
        else:
            print(f"{name}: {path} is absent (apt-get install {package}); skipped")
    if not present:
        return
    for dpi in arguments.dpi:
        measured = []
        for name, path, pages in present:
            result = measure(probe, arguments, path, pages, dpi)
            measured.append((os.path.basename(path), result))
            if len(present) > 1:
                print(f"  {name} pp. {pages}: {result['cpu'][0]:.2f} s against {result['cpu'][1]:.2f} s = "
                      f"{ratio(*result['cpu']):.2f}x, wall {result['wall'][0]:.2f} s against "
                      f"{result['wall'][1]:.2f} s, peak {result['peak'] / 1024:.0f} KiB, process {result['resident'][0] / 1024:.1f} MB "
                      f"against {result['resident'][1] / 1024:.1f} MB", flush=True)
        report_set(title, dpi, retime_slow(probe, arguments, measured))
        sys.stdout.flush()
    print(f"(load {load()})")


def corpus_files(arguments):
    """The corpus's files, only those --files names when it is given."""
    files = sorted(glob.glob(os.path.join(arguments.corpus, "**", "*.pdf"), recursive=True))
    if not arguments.files:
        return files
    patterns = arguments.files.split(",")
    return [path for path in files
            if any(fnmatch.fnmatch(os.path.relpath(path, arguments.corpus), pattern) or
                   fnmatch.fnmatch(os.path.basename(path), pattern) for pattern in patterns)]


def corpus_set(probe, arguments):
    print(f"\n== corpus, every page, a file per process (load {load()})")
    files = corpus_files(arguments)
    for dpi in arguments.dpi:
        measured = [(os.path.relpath(path, arguments.corpus), measure(probe, arguments, path, "all", dpi))
                    for path in files]
        report_set("corpus", dpi, retime_slow(probe, arguments, measured))
        sys.stdout.flush()
    print(f"(load {load()})")


# ---- one page per process ----

def mutool_page_times(path, dpi):
    try:
        result = subprocess.run(["mutool", "draw", "-q", "-s", "t", "-r", str(dpi), "-o", "/dev/null", "-F", "pnm", path],
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=120)
    except subprocess.TimeoutExpired:
        return {}
    times = {}
    for line in result.stderr.decode("utf-8", "replace").splitlines():
        match = THEIR_PAGE.match(line)
        if match:
            times[int(match.group(1))] = int(match.group(2))
    return times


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


def single_pages(probe, arguments, title, pages, dpi=96):
    print(f"\n== {title}: one page per process at {dpi} dpi, start-up included (load {load()})")
    rows = []
    for path, page in pages:
        result = measure(probe, arguments, path, str(page), dpi)
        rows.append((os.path.basename(path), result))
    rows = retime_slow(probe, arguments, rows)
    print(f"{'page':48} {'ours ms':>9} {'mutool ms':>9} {'ratio':>6} {'peak KiB':>9} {'process MB':>10}")
    for name, result in rows:
        print(f"{(name + ':' + str(next(iter(result['pages']), '')))[-48:]:48} {result['cpu'][0] * 1000:9.1f} {result['cpu'][1] * 1000:9.1f} "
              f"{ratio(*result['cpu']):6.2f} {result['peak'] / 1024:9.0f} {result['resident'][0] / 1024:10.1f}")
    report_set(title, dpi, rows)
    print(f"(load {load()})")


def start(arguments, program):
    """The probe of arguments.build, once both renderers and taskset are
    there; prints how the runs are made and the machine's load."""
    probe = os.path.join(arguments.build, "tools", "probe")
    for tool in ("mutool", "taskset"):
        if shutil.which(tool) is None:
            sys.exit(f"{program}: needs {tool}")
    if not os.access(GNU_TIME, os.X_OK):
        sys.exit(f"{program}: needs GNU time ({GNU_TIME}; apt-get install time)")
    if not os.access(probe, os.X_OK):
        sys.exit(f"{program}: needs the built probe ({probe})")
    print(f"pinned to core {arguments.core}; medians of {arguments.repeats}, ours and mutool's in turns; "
          f"load {load()}")
    return probe


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--corpus", default=os.environ.get("FOLVANE_CORPUS_DIR",
                                                           os.path.join(ROOT, "..", "shared", "corpus")))
    parser.add_argument("--sets", default="manual,docs,zoomed,corpus,single,resolution")
    parser.add_argument("--dpi", default="40,96,150")
    parser.add_argument("--high-dpi", type=int, default=600)
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--core", default="7")
    parser.add_argument("--pages", type=int, default=40)
    parser.add_argument("--retime", type=int, default=5, help="runs more of a range with a page above "
                        f"{SLOW_RATIO}x before the page is named (0: none)")
    parser.add_argument("--files", default="", help="corpus and single sets: only these files (comma-separated "
                        "patterns of a name or a path below the corpus, as issue5801.pdf or pdf/issue19*)")
    arguments = parser.parse_args()
    arguments.dpi = [int(value) for value in arguments.dpi.split(",")]
    sets = arguments.sets.split(",")
    probe = start(arguments, "render_compare")
    if "manual" in sets:
        range_sets(probe, arguments, [MANUAL], "R reference manual pp. " + MANUAL[3])
    if "docs" in sets:
        range_sets(probe, arguments, DOCUMENTS, "six documents, 100 pages each")
    if "zoomed" in sets:
        range_sets(probe, arguments, ZOOMED, "slides and maps, every page")
    if "corpus" in sets:
        corpus_set(probe, arguments)
    if "single" in sets:
        weights = []
        for path in corpus_files(arguments):
            for page, ms in mutool_page_times(path, 96).items():
                weights.append((ms, path, page))
        weights.sort(reverse=True)
        single_pages(probe, arguments, "corpus, the pages mutool draws slowest",
                     [(path, page) for _, path, page in weights[:arguments.pages]])
    if "resolution" in sets:
        pages = []
        for name, package, path, page in RESOLUTION_PAGES:
            if os.path.dirname(path) == "":
                path = os.path.join(arguments.corpus, "pdf", path)
            if os.path.exists(path):
                pages.append((path, page))
            else:
                print(f"{name}: {path} is absent ({package}); skipped")
        single_pages(probe, arguments, "five varied pages", pages, arguments.high_dpi)
    if "crafted" in sets:
        out = tempfile.mkdtemp(prefix="folvane-bench-")
        try:
            single_pages(probe, arguments, "crafted pages", crafted_pages(out))
        finally:
            shutil.rmtree(out, ignore_errors=True)


if __name__ == "__main__":
    main()
