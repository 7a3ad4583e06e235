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
"$root/tools/build.sh" --target w4 disasm-w4
bdir=${W4_BUILD_DIR:-$root/build}
w4bin="$bdir/w4"

mkdir -p "$work/w4" "$work/cwd"
"$root/tools/build-demo.sh" "$work/w4" >/dev/null
cp "$root/data/instr.out" "$root/data/tabl_adr.boot" "$root/data/tabl_adr.main" "$work/"
cp "$root/data/list.sub" "$work/cwd/"

lines() { [ -f "$1" ] && wc -l <"$1" | tr -d ' ' || echo -; }
now() { date +%s%N; }
summary=()
run() {  # half command input output
  local half=$1 cmd=$2 in=$3 out=$4 t0 t1 rc=0
  shift 4
  t0=$(now)
  "$w4bin" --dir "$work" --w4 "$work/w4" --cwd "$work/cwd" "$half" "$@" "$cmd" >"$work/last-messages.txt" || rc=$?
  t1=$(now)
  if [ $rc -ne 0 ]; then
    echo "demo: $cmd ($half) did not finish (exit $rc); messages:" >&2
    cat "$work/last-messages.txt" >&2
    exit $rc
  fi
  local extra=""
  case "$cmd" in
    dop-obr-4-5) extra="routines $(grep -c '//end_sub_' "$out" || true)";;
    to-basic-5)  extra="subs $(grep -c '^sub ' "$out" || true)";;
    call-bas)    extra="subs $(grep -c '^sub ' "$out" || true)";;
  esac
  summary+=("$(printf '%-7s %-12s %9s -> %-9s %6s ms  %s' "${half#--}" "$cmd" "$(lines "$in")" "$(lines "$out")" \
    $(( (t1 - t0) / 1000000 )) "$extra")")
}

run --boot to-mem "" "$work/w4/8C000000.mem"
for half in --boot --main; do
  p=00000; [ $half = --main ] && p=10000
  run $half disasm-1 "" "$work/$p.asm.1"
  run $half dop-obr-1-2 "$work/$p.asm.1" "$work/$p.asm.2"
  run $half dop-obr-2-3 "$work/$p.asm.2" "$work/$p.asm.3"
  run $half dop-obr-3-4 "$work/$p.asm.3" "$work/$p.asm.4"
  run $half dop-obr-4-5 "$work/$p.asm.4" "$work/$p.asm.5"
  run $half analiz-5 "$work/$p.asm.5" "$work/$p.a"
  run $half to-basic-5 "$work/$p.asm.5" "$work/cwd/all_out.bas"
  cp "$work/cwd/all_out.bas" "$work/cwd/$p.bas"
done
run --main call-bas "$work/cwd/10000.bas" "$work/cwd/8C020344.bas" --text3 8C020344
str=$("$w4bin" --dir "$work" --w4 "$work/w4" --text3 8C0F9100 str-po-adr || true)

echo "Disasm W4 demo: every command finished on both halves."
echo
printf '%-7s %-12s %9s    %-9s %9s\n' half command "lines in" "lines out" time
printf '%s\n' "${summary[@]}"
echo
echo "Outputs (work folder $work):"
echo "  firmware and image:  $work/w4/FW-W4-V1.BIN, $work/w4/8C000000.mem"
echo "  stage files:         $work/00000.asm.1..5, $work/10000.asm.1..5"
echo "  annotated listings:  $work/00000.a, $work/10000.a"
echo "  BASIC:               $work/cwd/00000.bas, $work/cwd/10000.bas (all_out.bas = the main half)"
echo "  Call-Bas module:     $work/cwd/8C020344.bas"
echo "  str po adr 8C0F9100: $str"
echo
echo "The window on the same folders: $bdir/disasm-w4 --dir $work --w4 $work/w4 --cwd $work/cwd"
