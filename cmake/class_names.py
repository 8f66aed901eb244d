#!/usr/bin/env python3
"""Fails when two headers of the libraries define a class or struct of the
same name, in whatever namespaces.

A reader who meets `HostWindow` or `Renderer` should not have to look up
which namespace is meant: an interface and its implementation, or two
unrelated classes, carry names of their own. The check reads every header
under the given library folders and takes the classes and structs defined
at the start of a line (the way this tree writes every namespace-scope
class); forward declarations, explicit specialisations of one template
(`struct Traits<uint8_t> {`) and nested classes defined out of line
(`class Outer::Inner {`, which count as `Outer::Inner`) are not new names.

    class_names.py SOURCE_DIR LIBRARY_FOLDER...
"""

import pathlib
import re
import sys

# A definition: the keyword at the start of a line, optional attributes,
# the (possibly qualified) name, then anything but a semicolon up to the
# opening brace, which may sit on a later line.
DEFINITION = re.compile(
    r"^(?:class|struct)\s+(?:\[\[[^\]]*\]\]\s*)*([A-Za-z_]\w*(?:::[A-Za-z_]\w*)*)(\s*<)?([^;{]*)\{",
    re.MULTILINE)


def definitions(text):
    """The class names a header defines, one per definition."""
    names = []
    for match in DEFINITION.finditer(text):
        name, specialisation = match.group(1), match.group(2)
        if specialisation:
            continue
        names.append(name)
    return names


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 2
    source = pathlib.Path(argv[1])
    seen = {}
    headers = 0
    for folder in argv[2:]:
        root = source / folder
        if not root.is_dir():
            print(f"library folder {folder}/ is missing under {source}", file=sys.stderr)
            return 2
        for header in sorted(root.rglob("*.h")):
            headers += 1
            relative = header.relative_to(source).as_posix()
            for name in definitions(header.read_text(encoding="utf-8", errors="replace")):
                seen.setdefault(name, []).append(relative)
    clashes = {name: files for name, files in seen.items() if len(files) > 1}
    if headers == 0 or not seen:
        print("no class definitions found: the check reads nothing", file=sys.stderr)
        return 1
    for name in sorted(clashes):
        print(f"{name} is defined in {len(clashes[name])} places: {', '.join(clashes[name])}")
    if clashes:
        print(f"{len(clashes)} class names are defined more than once; give each its own name")
        return 1
    print(f"{len(seen)} class names in {headers} headers, each defined once")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
