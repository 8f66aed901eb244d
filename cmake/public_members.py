#!/usr/bin/env python3
"""Fails when a class or struct in the given folders' headers has more
than 30 public members.

A class whose public face keeps growing turns into one object that does
everything, and every caller comes to depend on all of it. Counted are the
member functions and data members a class (or struct) declares public;
not counted are its constructors, destructor and assignment operators,
nested types, aliases, friends and static assertions, and the members of
its nested classes (each of those is counted as a class of its own).

A class that is still being split may stand in CEILINGS below with the
count it has; the check then fails when it grows past that count, and
when it has shrunk (lower the ceiling, or drop the line once it is at 30
or below), so that the list only ever gets shorter.

    public_members.py SOURCE_DIR FOLDER...
"""

import pathlib
import re
import sys

from cpp_text import drop_templates, strip

LIMIT = 30

# Classes above the limit while they are being split, with their count.
CEILINGS = {
    "platform/WindowSystemState.h:State": 33,
    "runtime/pixels/ResampleKernel.h:ResampleKernel": 43,
    "streams/jbig2/Jbig2Segment.h:Jbig2Segment": 49,
    "color/IccProfile.h:IccProfile": 36,
    "fonts/TrueTypeFont.h:TrueTypeFont": 41,
    "fonts/TtInterpreter.h:TtInstanceState": 36,
    "pdf/Document.h:Document": 44,
    "content/ContentHandler.h:ContentHandler": 79,
    "content/LoggingHandler.h:LoggingHandler": 39,
    "text/GlyphElement.h:GlyphElement": 50,
    "text/ReflowModel.h:ReflowModel": 33,
    "text/TextHandler.h:TextHandler": 42,
    "paint/Renderer.h:Renderer": 42,
}

CLASS_HEAD = re.compile(r"\b(class|struct)\s+([A-Za-z_]\w*)\s*(?:final\s*)?(?::[^;{}()]*)?\{")
ACCESS = re.compile(r"\b(public|private|protected)\s*:(?!:)")
NOT_MEMBERS = re.compile(r"^(friend|static_assert|using|typedef|class|struct|enum|union)\b")


def body_end(text, open_brace):
    """The index of the brace that closes the one at `open_brace`."""
    depth = 0
    for i in range(open_brace, len(text)):
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
            if depth == 0:
                return i
    return len(text)


def declarations(body):
    """The body's member-level declarations in order, each as
    (access-or-None, text); an access specifier comes as (name, None)."""
    items, current, depth, i = [], [], 0, 0
    while i < len(body):
        if depth == 0:
            access = ACCESS.match(body, i)
            if access and not "".join(current).strip():
                items.append((access.group(1), None))
                i = access.end()
                current = []
                continue
        c = body[i]
        if c == "{":
            depth += 1
        elif c == "}":
            depth -= 1
            if depth == 0:
                head = "".join(current).strip()
                # A function body ends its declaration; a nested type
                # still waits for its semicolon.
                if not re.match(r"(?:template\s*<.*>\s*)?(class|struct|enum|union)\b", head, re.S):
                    items.append((None, head))
                    current = []
                    i += 1
                    continue
        elif c == ";" and depth == 0:
            items.append((None, "".join(current).strip()))
            current = []
            i += 1
            continue
        if depth == 0 or c not in "{}":
            current.append(c if depth == 0 else " ")
        i += 1
    return items


def is_member(name, text):
    head = " ".join(drop_templates(text).split())
    if not head or NOT_MEMBERS.match(head):
        return False
    head = re.sub(r"^(explicit|constexpr|inline|virtual|static|\[\[[^\]]*\]\])\s+", "", head)
    # Constructors, the destructor and assignment: the class's life, not
    # what it offers.
    if re.match(rf"(explicit\s+)?~?{name}\s*\(", head) or re.search(r"\boperator\s*=\s*\(", head):
        return False
    return True


def public_counts(text):
    """(class name, public member count) for each class defined in `text`."""
    text = strip(text)
    out = []
    for head in CLASS_HEAD.finditer(text):
        # `enum class` names an enumeration, not a class.
        if re.search(r"\benum\s*$", text[: head.start()]):
            continue
        open_brace = head.end() - 1
        body = text[open_brace + 1 : body_end(text, open_brace)]
        access = "public" if head.group(1) == "struct" else "private"
        count = 0
        for specifier, declaration in declarations(body):
            if specifier is not None:
                access = specifier
            elif access == "public" and is_member(head.group(2), declaration):
                count += 1
        out.append((head.group(2), count))
    return out


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    source = pathlib.Path(sys.argv[1])
    problems, checked = [], 0
    seen = {}
    for folder in sys.argv[2:]:
        for header in sorted((source / folder).rglob("*.h")):
            relative = header.relative_to(source).as_posix()
            for name, count in public_counts(header.read_text(encoding="utf-8", errors="replace")):
                checked += 1
                key = f"{relative}:{name}"
                seen[key] = count
                ceiling = CEILINGS.get(key, LIMIT)
                if count > ceiling:
                    problems.append(f"{key}: {count} public members (at most {ceiling})")
                elif key in CEILINGS and count < ceiling:
                    problems.append(f"{key}: {count} public members, below its ceiling {ceiling}: lower it")
    for key in CEILINGS:
        if key not in seen:
            problems.append(f"{key}: in the ceilings but not found")
    for problem in problems:
        print(problem)
    print(f"{checked} classes checked, {len(problems)} above their limit")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
