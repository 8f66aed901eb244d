#!/usr/bin/env python3
"""Fails when a source of a library folder does not live in its folder's
namespace.

Each library folder is one namespace of its own name, so that a qualified
name says where its type lives: text/ is namespace text, runtime/ and all
of its sub-folders are namespace runtime. The rule, for every .h and .cpp
under FOLDER (sub-folders included):

- the file opens namespace FOLDER, or a namespace nested in it
  (`namespace FOLDER::detail`), at its outermost level;
- any other named namespace it opens at its outermost level holds
  forward declarations only (`class X;`, `struct X;`, `enum class X : T;`),
  which C++ requires in the namespace of the type declared; it defines
  nothing there;
- a program's entry file (it defines `main`, which lives in no namespace)
  is exempt from the first rule, not from the second.

Namespaces opened inside the folder's own (anonymous ones, or
`namespace detail` within `namespace raster`) are the folder's and not
looked at.

    folder_namespaces.py SOURCE_DIR FOLDER...
"""

import pathlib
import re
import sys

from cpp_text import drop_templates, strip

NAMESPACE = re.compile(r"\bnamespace\s+([A-Za-z_][\w:]*)?\s*\{")
FORWARD = re.compile(r"(?:class|struct|union|enum\s+class|enum\s+struct)\s+\w+\s*(?::\s*[\w:\s]+)?;")
MAIN = re.compile(r"\bint\s+main\s*\(")


def outer_namespaces(code):
    """(name, body) of each namespace block opened at the file's outermost
    level; an anonymous namespace has the name ''."""
    blocks, depth, i = [], 0, 0
    while i < len(code):
        match = NAMESPACE.match(code, i) if depth == 0 and code[i] == "n" else None
        if match and (i == 0 or not (code[i - 1].isalnum() or code[i - 1] == "_")):
            inner, j = 1, match.end()
            while j < len(code) and inner:
                inner += {"{": 1, "}": -1}.get(code[j], 0)
                j += 1
            blocks.append((match.group(1) or "", code[match.end():j - 1]))
            i = j
            continue
        depth += {"{": 1, "}": -1}.get(code[i], 0)
        i += 1
    return blocks


def forward_declarations_only(body):
    declarations = [part.strip() for part in body.split(";") if part.strip()]
    return all(FORWARD.fullmatch(drop_templates(declaration).strip() + ";") for declaration in declarations)


def problems_of(path, folder):
    code = strip(path.read_text(encoding="utf-8", errors="replace"))
    blocks = outer_namespaces(code)
    own = [name for name, _ in blocks if name == folder or name.startswith(folder + "::")]
    problems = []
    if not own and not MAIN.search(code):
        opened = sorted({name or "(anonymous)" for name, _ in blocks})
        problems.append(f"opens no namespace {folder} (opens: {', '.join(opened) or 'none'})")
    for name, body in blocks:
        if name and name != folder and not name.startswith(folder + "::") and not forward_declarations_only(body):
            problems.append(f"defines code in namespace {name}, not {folder}")
    return problems


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    source = pathlib.Path(sys.argv[1])
    failures, checked = [], 0
    for folder in sys.argv[2:]:
        paths = sorted(path for path in (source / folder).rglob("*") if path.suffix in (".h", ".cpp"))
        for path in paths:
            checked += 1
            for problem in problems_of(path, folder):
                failures.append(f"{path.relative_to(source).as_posix()}: {problem}")
    for failure in failures:
        print(failure)
    print(f"{checked} files checked, {len(failures)} outside their folder's namespace")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
