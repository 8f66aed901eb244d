#!/usr/bin/env python3
"""Fails when two sources compiled as one unit of a library's unity build
declare the same file-local name.

A unity build pastes a few sources into one translation unit, so the
helpers that each source keeps to itself (static functions and variables,
names in an anonymous namespace, namespace-scope constants) share one
scope there: two of one name either break the build or, worse, overload
each other silently and the call picks the other file's helper. The check
reads the batches CMake generated (build/<folder>/CMakeFiles/<target>.dir/
Unity/unity_*), finds each source's file-local names with a light C++
scanner, and lists every name that more than one source of a batch
declares in the same namespace.

    unity_names.py BUILD_DIR LIBRARY_FOLDER...
"""

import pathlib
import re
import sys

IDENTIFIER = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
KEYWORDS = {
    "alignas", "auto", "bool", "char", "class", "const", "constexpr", "consteval", "constinit",
    "decltype", "double", "enum", "extern", "float", "inline", "int", "long", "noexcept",
    "operator", "short", "signed", "static", "struct", "template", "thread_local", "typename",
    "union", "unsigned", "using", "void", "volatile", "override", "final", "mutable",
}


def strip(text):
    """The source with comments, string and character literals and
    preprocessor lines blanked, newlines kept."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == "#":
            # A directive runs to the end of the line, with continuations.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    i += 1
                    out.append("\n")
                i += 1
            continue
        if c == "\n":
            line_start = True
            out.append(c)
            i += 1
            continue
        if not c.isspace():
            line_start = False
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("\n" * text.count("\n", i, end))
            i = end
            continue
        raw = re.match(r'(?:u8|u|U|L)?R"([^(\s]*)\(', text[i:i + 24])
        if raw and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            close = ")" + raw.group(1) + '"'
            end = text.find(close, i + raw.end())
            end = n if end < 0 else end + len(close)
            out.append('""' + "\n" * text.count("\n", i, end))
            i = end
            continue
        if c in "\"'":
            # A digit separator (1'000) is no character literal.
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum():
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
            continue
        out.append(c)
        i += 1
    return "".join(out)


def drop_templates(head):
    """The declaration head without its template<...> prefixes."""
    while True:
        match = re.match(r"\s*template\s*<", head)
        if not match:
            return head
        depth, i = 1, match.end()
        while i < len(head) and depth:
            depth += {"<": 1, ">": -1}.get(head[i], 0)
            i += 1
        head = head[i:]


def top_level(head):
    """The head with everything inside (), [] and <> removed, and the index
    of the first '(' at depth 0 (or -1)."""
    out, depth, first_paren = [], 0, -1
    for i, c in enumerate(head):
        if c in "([":
            if c == "(" and depth == 0 and first_paren < 0:
                first_paren = len(out)
            depth += 1
            out.append(" ")
        elif c in ")]":
            depth = max(0, depth - 1)
            out.append(" ")
        else:
            out.append(c if depth == 0 else " ")
    return "".join(out), first_paren


def declared_name(head, file_local_scope):
    """The file-local name a namespace-scope declaration head introduces,
    or None. `file_local_scope` says the head stands in an anonymous
    namespace, where every name is file-local."""
    head = drop_templates(head).strip()
    if not head:
        return None
    words = IDENTIFIER.findall(head)
    if not words:
        return None
    first = words[0]
    if first in ("using", "typedef"):
        if re.match(r"using\s+namespace\b", head):
            return None
        if first == "using":
            match = re.match(r"using\s+([A-Za-z_]\w*)\s*=", head)
            return match.group(1) if match and file_local_scope else None
        return words[-1] if file_local_scope else None
    if first in ("namespace", "extern", "friend", "static_assert", "export", "module", "import"):
        return None
    type_match = re.match(r"(?:class|struct|union|enum(?:\s+class|\s+struct)?)\s+(?:alignas\s*\([^)]*\)\s*)?"
                          r"([A-Za-z_]\w*)", head)
    if type_match:
        return type_match.group(1) if file_local_scope else None
    leading = IDENTIFIER.findall(head.split("=", 1)[0].split("(", 1)[0])
    is_static = "static" in leading
    flat, paren = top_level(head)
    before = flat[:paren] if paren >= 0 else flat.split("=", 1)[0]
    # A qualified name defines what a header declared: never file-local.
    name_match = re.search(r"(::\s*)?(~?\s*[A-Za-z_]\w*)\s*(<[^<>]*>)?\s*$", before)
    if not name_match or name_match.group(1):
        return None
    name = name_match.group(2).replace(" ", "")
    if name in KEYWORDS or name.startswith("~"):
        return None
    if re.search(r"\boperator\b", before):
        return None
    if file_local_scope or is_static:
        return name
    # A const or constexpr variable at namespace scope is file-local too,
    # unless extern or inline.
    is_variable = paren < 0 or "=" in flat[:paren]
    if is_variable and re.search(r"\b(const|constexpr)\b", before) and not re.search(r"\b(inline|extern)\b", before):
        # `const T* p` points at const data: the pointer itself has external linkage.
        if not re.search(r"\bconst\b[^*&]*[*&]\s*[A-Za-z_]\w*\s*$", before) or "constexpr" in leading:
            return name
    return None


def file_local_names(text):
    """(namespace, name) pairs a source declares for itself, with the line
    of the first declaration of each."""
    text = strip(text)
    names = {}
    # Each open brace: ("ns", name) for a named namespace, ("anon", None),
    # ("extern", None) for a linkage block, ("other", None) for anything else.
    stack = []
    head_start = 0
    skip_to_semicolon = False

    def at_namespace_scope():
        return all(kind != "other" for kind, _ in stack)

    def record(head, position):
        path = "::".join(name for kind, name in stack if kind == "ns")
        anonymous = any(kind == "anon" for kind, _ in stack)
        name = declared_name(head, anonymous)
        if name:
            names.setdefault((path, name), text.count("\n", 0, position) + 1)

    for i, c in enumerate(text):
        if c == "{":
            head = text[head_start:i]
            if at_namespace_scope():
                namespace = re.search(r"(?:^|[;\s])(inline\s+)?namespace\s*([A-Za-z_][\w:]*)?\s*$", head)
                if namespace:
                    if namespace.group(2):
                        for part in namespace.group(2).split("::"):
                            stack.append(("ns", part))
                        # A nested name opens several scopes with one brace.
                        stack.append(("close", len(namespace.group(2).split("::"))))
                    else:
                        stack.append(("anon", None))
                    head_start = i + 1
                    continue
                if re.match(r'\s*extern\s*""\s*$', head):
                    stack.append(("extern", None))
                    head_start = i + 1
                    continue
                if not skip_to_semicolon:
                    record(head, i)
                stack.append(("other", "body" if re.search(r"\)[^=]*$", head) and "=" not in head else "value"))
            else:
                stack.append(("other", None))
            head_start = i + 1
        elif c == "}":
            if not stack:
                continue
            kind, detail = stack.pop()
            if kind == "close":
                for _ in range(detail):
                    stack.pop()
            if at_namespace_scope():
                # After a function body the next declaration starts; after
                # a class or an initialiser the statement runs on to ';'.
                skip_to_semicolon = kind == "other" and detail == "value"
            head_start = i + 1
        elif c == ";":
            if at_namespace_scope():
                if not skip_to_semicolon:
                    record(text[head_start:i], i)
                skip_to_semicolon = False
            head_start = i + 1
    # The "close" markers count as namespaces for the scope test above.
    return names


def batches(build_dir, folders):
    for folder in folders:
        base = build_dir / folder
        if not base.is_dir():
            continue
        units = list(base.glob("**/CMakeFiles/*.dir/Unity/unity_*_cxx.cxx"))
        units += base.glob("**/CMakeFiles/*.dir/Unity/unity_*_c.c")
        for unity in sorted(units):
            sources = re.findall(r'#include\s+"([^"]+)"', unity.read_text())
            yield unity, [pathlib.Path(source) for source in sources]


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    build_dir = pathlib.Path(sys.argv[1])
    folders = sys.argv[2:]
    collisions = []
    batch_count = source_count = name_count = 0
    for unity, sources in batches(build_dir, folders):
        batch_count += 1
        seen = {}
        for source in sources:
            source_count += 1
            names = file_local_names(source.read_text(errors="replace"))
            name_count += len(names)
            for key, line in names.items():
                seen.setdefault(key, []).append(f"{source}:{line}")
        for (path, name), places in sorted(seen.items()):
            if len(places) > 1:
                scope = f"{path}::{name}" if path else name
                collisions.append(f"{scope} in {unity.relative_to(build_dir)}:\n    " + "\n    ".join(places))
    if batch_count == 0 or name_count == 0:
        sys.exit(f"no unity batch with file-local names found under {build_dir} for {' '.join(folders)}")
    if collisions:
        print("file-local names declared twice in one unity batch (rename one of each):")
        print("\n".join("  " + collision for collision in collisions))
        sys.exit(1)
    print(f"{batch_count} unity batches, {source_count} sources, {name_count} file-local names: no name twice in a batch")


if __name__ == "__main__":
    main()
