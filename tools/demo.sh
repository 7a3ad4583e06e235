#!/usr/bin/env bash
# The main job: installs what is missing, builds, builds the demo firmware, lays out a work
# folder with the demo inputs and runs the whole chain for both halves, then says where each
# output is, with a short summary per command.
#
#   tools/demo.sh [WORK_DIR]        (default: work/ in the checkout)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-$root/work}
"$root/tools/deps.sh"
"$root/tools/build.sh" --target w4 disasm-w4 >/dev/null
bdir=${W4_BUILD_DIR:-$root/build}
mkdir -p "$work/w4" "$work/cwd"
"$root/tools/build-demo.sh" "$work/w4" >/dev/null

echo "Disasm W4 demo: the whole chain on both halves of the demo firmware"
echo
"$root/tools/run-chain.sh" "$work" --summary
str=$("$bdir/w4" --dir "$work" --w4 "$work/w4" --text3 "${W4_DEMO_STRING:-8C14A148}" str-po-adr)
# The call tree of the Call-Bas module, drawn when Graphviz is there.
svg=()
command -v dot >/dev/null && svg=(--svg)
"$bdir/w4" --cwd "$work/cwd" --text3 8C020344 call-graph "${svg[@]}" >/dev/null
tree="cwd/8C020344.dot"
[ ${#svg[@]} -gt 0 ] && tree="$tree, cwd/8C020344.svg" || tree="$tree (install graphviz for the picture)"
echo
echo "Outputs, in $work:"
echo "  firmware and image    w4/FW-W4-V1.BIN, w4/8C000000.mem"
echo "  stage files           00000.asm.1 .. 00000.asm.5, 10000.asm.1 .. 10000.asm.5"
echo "  annotated listings    00000.a, 10000.a"
echo "  BASIC                 cwd/00000.bas, cwd/10000.bas (cwd/all_out.bas: the main half)"
echo "  Call-Bas module       cwd/8C020344.bas"
echo "  its call tree         $tree"
echo "  str po adr ${W4_DEMO_STRING:-8C14A148}    \"$str\""
echo
echo "The window on the same folders:"
echo "  $bdir/disasm-w4 --dir $work --w4 $work/w4 --cwd $work/cwd"
