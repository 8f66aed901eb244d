#!/usr/bin/env bash
# Makes the small seed corpora of the fuzz entries in fuzz/seeds/ from
# the shared corpus of public PDF files (../shared/corpus): the smallest
# whole files for the entries that read a whole document, and font programs
# taken out of small files by mutool for the font entries. Run it again
# to remake the seeds; the fuzzers then start from these and grow their own
# corpus elsewhere (tools/dev test hands them a scratch folder first).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
corpus=${1:-"$here/../../shared/corpus/pdf"}
seeds="$here/seeds"
# Whole files no larger than this go in, this many per entry.
max_bytes=6000
count=12

rm -rf "$seeds"
mkdir -p "$seeds"
mapfile -t small < <(find "$corpus" -maxdepth 1 -name '*.pdf' -size -"${max_bytes}"c -printf '%s %p\n' |
  sort -n | awk '{print $2}' | awk -v n="$count" 'NR % 3 == 1 && NR <= 3 * n')
# One folder serves every entry that reads a whole document.
mkdir -p "$seeds/documents"
for file in "${small[@]}"; do cp "$file" "$seeds/documents/"; done

# Font programs: TrueType, Type 1 and CFF fonts embedded in small corpus
# files, the smallest few of each kind.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
find "$corpus" -maxdepth 1 -name '*.pdf' -size -60000c -print0 | sort -z | head -z -n 200 |
  while IFS= read -r -d '' file; do
    name=$(basename "$file" .pdf)
    mkdir -p "$work/$name"
    (cd "$work/$name" && timeout 10 mutool extract "$file" >/dev/null 2>&1) || true
  done
pick() {  # folder, name patterns...
  local entry=$1
  shift
  mkdir -p "$seeds/$entry"
  find "$work" \( "$@" \) -size -20000c -printf '%s %p\n' | sort -n | awk -v n=6 'NR <= n {print $2}' |
    while read -r font; do cp "$font" "$seeds/$entry/$(basename "$(dirname "$font")")-$(basename "$font")"; done
}
pick truetype -name '*.ttf'
pick type1 -name '*.pfa' -o -name '*.pfb'
pick cff -name '*.cff'
du -sh "$seeds"

# Bytecode programs for the interpreter's own entry, from those TrueType
# fonts: three header bytes (pixels per em, the font program's and the
# control value program's lengths in 4-byte units), both programs cut to
# whole units, and the instructions of the first glyph that has some.
mkdir -p "$seeds/bytecode"
python3 - "$seeds/truetype" "$seeds/bytecode" <<'PYTHON'
import os, sys
from fontTools.ttLib import TTFont
source, target = sys.argv[1], sys.argv[2]
for name in sorted(os.listdir(source)):
    try:
        font = TTFont(os.path.join(source, name))
        def program(tag):
            if tag not in font:
                return b""
            code = font[tag].program.getBytecode()
            return code[: min(len(code), 255 * 4) // 4 * 4]
        fpgm, prep = program("fpgm"), program("prep")
        glyph = b""
        if "glyf" in font:
            for glyph_name in font.getGlyphOrder():
                g = font["glyf"][glyph_name]
                if hasattr(g, "program") and g.program.getBytecode():
                    glyph = g.program.getBytecode()
                    break
    except Exception:
        continue
    if not (fpgm or prep or glyph):
        continue
    with open(os.path.join(target, os.path.splitext(name)[0] + ".bin"), "wb") as out:
        out.write(bytes([16, len(fpgm) // 4, len(prep) // 4]) + fpgm + prep + glyph)
PYTHON
