#!/bin/sh
# Builds the demo firmware FW-W4-V1.BIN from the sources in demo/.
#   tools/build-demo.sh OUTDIR          the full demo
#   tools/build-demo.sh --small OUTDIR  the small fixture of the golden tests
# The same sources give the same bytes on every run.
set -eu

profile=full
if [ "${1:-}" = "--small" ]; then profile=small; shift; fi
if [ $# -ne 1 ] || [ -z "$1" ]; then
    echo "usage: tools/build-demo.sh [--small] OUTDIR" >&2
    exit 2
fi
out=$1
here=$(cd "$(dirname "$0")/.." && pwd)

need() {
    for t in "$@"; do
        if command -v "$t" >/dev/null 2>&1; then echo "$t"; return 0; fi
    done
    echo "build-demo: missing tool: $1 (install the LLVM tools: apt-get install llvm lld; python3 for the generator)" >&2
    exit 3
}
PY=$(need python3)
MC=$(need llvm-mc llvm-mc-14)
LD=$(need ld.lld ld.lld-14)
OC=$(need llvm-objcopy llvm-objcopy-14)
NM=$(need llvm-nm llvm-nm-14)

mkdir -p "$out"
tmproot=${TMPDIR:-/tmp}
work=$(mktemp -d "$tmproot/w4demo.XXXXXX")
cleanup() {
    # only the folder made above, and only when it is one
    case "$work" in
        "$tmproot"/w4demo.?*) [ -d "$work" ] && rm -rf -- "$work" ;;
    esac
}
trap cleanup EXIT INT TERM

"$PY" "$here/demo/gen_demo.py" --profile "$profile" --out "$work"
for h in boot main; do
    (cd "$work" && "$MC" -triple=mipsel -mcpu=mips32 -filetype=obj -o "$h.o" "$h.s")
done
"$LD" -T "$here/demo/fw.ld" --no-check-sections --build-id=none -o "$work/fw.elf" "$work/boot.o" "$work/main.o"
"$OC" -O binary --only-section=.boot "$work/fw.elf" "$work/boot.bin"
"$OC" -O binary --only-section=.main "$work/fw.elf" "$work/main.bin"
"$NM" "$work/fw.elf" > "$work/fw.sym"
"$PY" "$here/demo/layout_fw.py" --work "$work" --out "$out/FW-W4-V1.BIN" --tables "$here/data"
echo "build-demo: $out/FW-W4-V1.BIN ($profile)"
