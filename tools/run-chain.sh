#!/usr/bin/env bash
# Runs the whole chain on a work folder whose w4/ holds FW-W4-V1.BIN: the shipped inputs are
# laid out beside it, then every command for both halves and Call-Bas from 8C020344 on the
# main half's BASIC stored as 10000.bas. With --summary, one line per command: lines in and
# out, routines found, time.
#
#   tools/run-chain.sh WORK [--summary]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$1
summary_wanted=${2:-}
w4bin=${W4_BIN:-${W4_BUILD_DIR:-$root/build}/w4}
[ -x "$w4bin" ] || { echo "run-chain: no $w4bin (build first: tools/build.sh)" >&2; exit 2; }
[ -f "$work/w4/FW-W4-V1.BIN" ] || { echo "run-chain: no $work/w4/FW-W4-V1.BIN" >&2; exit 2; }
mkdir -p "$work/cwd"
cp "$root/data/instr.out" "$root/data/tabl_adr.boot" "$root/data/tabl_adr.main" "$work/"
cp "$root/data/list.sub" "$work/cwd/"

lines() { if [ -f "$1" ]; then wc -l <"$1" | tr -d ' '; else echo -; fi; }
now() { date +%s%N; }
run() {  # half command input output [options...]
  local half=$1 cmd=$2 in=$3 out=$4 t0 t1 rc=0
  shift 4
  t0=$(now)
  "$w4bin" --dir "$work" --w4 "$work/w4" --cwd "$work/cwd" "$half" "$@" "$cmd" >"$work/messages.txt" \
    2>"$work/errors.txt" || rc=$?
  t1=$(now)
  if [ $rc -ne 0 ]; then
    echo "run-chain: $cmd (${half#--} half) did not finish (exit $rc):" >&2
    cat "$work/messages.txt" "$work/errors.txt" >&2
    exit $rc
  fi
  [ -n "$summary_wanted" ] || return 0
  local extra=""
  case "$cmd" in
    dop-obr-4-5) extra="routines $(grep -c '//end_sub_' "$out" || true)";;
    to-basic-5|call-bas) extra="subs $(grep -c '^sub ' "$out" || true)";;
  esac
  printf '%-5s %-12s %9s %9s %7s ms  %s\n' "${half#--}" "$cmd" "$(lines "$in")" "$(lines "$out")" \
    $(( (t1 - t0) / 1000000 )) "$extra"
}

[ -n "$summary_wanted" ] && printf '%-5s %-12s %9s %9s %10s\n' half command "lines in" "lines out" time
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
rm -f "$work/messages.txt" "$work/errors.txt"
