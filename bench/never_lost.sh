#!/usr/bin/env bash
# Outputs that are never lost, in figures: two runs at once on one work folder, kills at random
# moments of the main half's chain, a kill injected at each rename (strace), and what putting
# a main-half stage file in place of its earlier file costs. Builds the full demo firmware in a
# temporary folder of its own; the outputs of one plain run are the known-good copies.
#
#   bench/never_lost.sh [--rounds N] [--kills N] [--both-rounds N] [--repeat N] [W4_BIN]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=340 kills=120 both_rounds=40 repeat=20 w4bin=""
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=$2; shift 2;;
    --kills) kills=$2; shift 2;;
    --both-rounds) both_rounds=$2; shift 2;;
    --repeat) repeat=$2; shift 2;;
    *) w4bin=$1; shift;;
  esac
done
w4bin=${w4bin:-${W4_BUILD_DIR:-$root/build}/w4}
[ -x "$w4bin" ] || { echo "never_lost: no $w4bin (build first: tools/build.sh)" >&2; exit 2; }
command -v strace >/dev/null || { echo "never_lost: strace is needed" >&2; exit 2; }

tmp=$(mktemp -d /tmp/w4-never-lost-XXXXXX)
trap 'case "$tmp" in /tmp/w4-never-lost-?*) rm -rf -- "$tmp";; esac' EXIT
W=$tmp/W
mkdir -p "$W/w4"
"$root/tools/build-demo.sh" "$W/w4" >/dev/null
W4_BIN=$w4bin "$root/tools/run-chain.sh" "$W"
mkdir -p "$tmp/good"
cp -a "$W/." "$tmp/good/"

folders=(--dir "$W" --w4 "$W/w4" --cwd "$W/cwd")
w4() { "$w4bin" "${folders[@]}" "$@"; }
main_outputs=(w4/8C000000.mem 10000.asm.1 10000.asm.2 10000.asm.3 10000.asm.4 10000.asm.5 10000.a cwd/all_out.bas)
# The side files in the work folder (only there: a path inside the temporary folder made above).
side_files() { find "$W" -name '.*.w4-??????' -type f; }
remove_side_files() { side_files | while read -r f; do case "$f" in "$tmp"/W/*) rm -f -- "$f";; esac; done; }
# A small earlier complete file at every main-half output's name.
plant_earlier() { for o in "${main_outputs[@]}"; do printf 'earlier %s\r\n' "$o" >"$W/$o"; done; }
# How each main-half output stands: "new" (the known-good file), "earlier", "missing" or "other".
state_of() {
  local o=$1
  if [ ! -e "$W/$o" ]; then echo missing
  elif cmp -s "$W/$o" "$tmp/good/$o"; then echo new
  elif [ "$(cat "$W/$o")" = "$(printf 'earlier %s\r' "$o")" ]; then echo earlier
  else echo other; fi
}
ms() { echo $(( ($2 - $1) / 1000000 )); }

echo "never_lost: $w4bin, demo firmware"

# 1. Two runs at once.
lost=0 wrong=0 failed=0
for i in $(seq "$rounds"); do
  rc_a=0 rc_b=0
  "$w4bin" "${folders[@]}" --boot dop-obr-1-2 >/dev/null 2>&1 & a=$!
  "$w4bin" "${folders[@]}" --boot dop-obr-1-2 >/dev/null 2>&1 & b=$!
  wait $a || rc_a=$?
  wait $b || rc_b=$?
  [ $rc_a -eq 0 ] && [ $rc_b -eq 0 ] || failed=$((failed + 1))
  if [ ! -e "$W/00000.asm.2" ]; then lost=$((lost + 1)); cp "$tmp/good/00000.asm.2" "$W/"
  elif ! cmp -s "$W/00000.asm.2" "$tmp/good/00000.asm.2"; then wrong=$((wrong + 1)); cp "$tmp/good/00000.asm.2" "$W/"; fi
done
echo "two --boot dop-obr-1-2 at once, $rounds rounds: output gone $lost, not complete $wrong, rounds with a run that did not finish $failed, side files left $(side_files | wc -l)"
remove_side_files

lost=0 failed=0
both=(00000.asm.1 00000.asm.2 00000.asm.3 00000.asm.4 00000.asm.5 00000.a "${main_outputs[@]}")
cp "$W/cwd/all_out.bas" "$tmp/main_all_out.bas"
w4 --boot to-basic-5 >/dev/null && cp "$W/cwd/all_out.bas" "$tmp/boot_all_out.bas"
for i in $(seq "$both_rounds"); do
  rc_a=0 rc_b=0
  "$w4bin" "${folders[@]}" --boot all >/dev/null 2>&1 & a=$!
  "$w4bin" "${folders[@]}" --main all >/dev/null 2>&1 & b=$!
  wait $a || rc_a=$?
  wait $b || rc_b=$?
  [ $rc_a -eq 0 ] && [ $rc_b -eq 0 ] || failed=$((failed + 1))
  for o in "${both[@]}"; do
    if [ "$o" = cwd/all_out.bas ]; then
      cmp -s "$W/$o" "$tmp/main_all_out.bas" || cmp -s "$W/$o" "$tmp/boot_all_out.bas" || lost=$((lost + 1))
    else
      cmp -s "$W/$o" "$tmp/good/$o" || lost=$((lost + 1))
    fi
  done
done
echo "--boot all beside --main all, $both_rounds rounds: outputs gone or not complete $lost (of $(( both_rounds * ${#both[@]} ))), rounds with a run that did not finish $failed, side files left $(side_files | wc -l)"
remove_side_files

# 2. Kills at random moments of the main half's chain.
t0=$(date +%s%N); w4 --main all >/dev/null; t1=$(date +%s%N)
span=$(( $(ms "$t0" "$t1") + 20 ))
lost=0 mid=0 stale=0
for i in $(seq "$kills"); do
  plant_earlier
  delay=$(( RANDOM % span ))
  "$w4bin" "${folders[@]}" --main all >/dev/null 2>&1 & p=$!
  sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
  kill -KILL $p 2>/dev/null || true
  wait $p 2>/dev/null || true
  n_new=0
  for o in "${main_outputs[@]}"; do
    case $(state_of "$o") in
      new) n_new=$((n_new + 1));;
      earlier) ;;
      *) lost=$((lost + 1));;
    esac
  done
  [ $n_new -gt 0 ] && [ $n_new -lt ${#main_outputs[@]} ] && mid=$((mid + 1))
  s=$(side_files | wc -l); stale=$((stale + s))
  remove_side_files
done
echo "SIGKILL at a random moment (0-$span ms) of --main all, $kills kills: outputs gone or not complete $lost (of $(( kills * ${#main_outputs[@]} ))); kills with the chain part-way $mid; stale side files left by the kills $stale"

# 3. A kill injected at each rename.
lost=0 renames=0 report=""
for n in 1 2 3 4 5 6 7 8 9; do
  plant_earlier
  (strace -f -o /dev/null -e trace=rename,renameat,renameat2 \
    -e inject=rename,renameat,renameat2:signal=SIGKILL:when=$n "$w4bin" "${folders[@]}" --main all) \
    >/dev/null 2>&1 || true
  line=""
  n_new=0
  for o in "${main_outputs[@]}"; do
    st=$(state_of "$o")
    case $st in new) n_new=$((n_new + 1));; earlier) ;; *) lost=$((lost + 1));; esac
    line+="${st:0:1}"
  done
  [ $n_new -lt ${#main_outputs[@]} ] && renames=$((renames + 1))
  report+=" $n:$line"
  remove_side_files
done 2>/dev/null  # the shell's own word on each killed run
echo "SIGKILL injected at rename N of --main all (n = new, e = earlier, per output in chain order):$report"
echo "  kills that landed at a rename $renames; outputs gone or not complete $lost"

# 4. What putting an output in place costs: a main-half stage file in place of its earlier file,
# and onto a name that is free, as strace -T times the calls that do it (the exchange or rename,
# and the removal of the earlier file; median of $repeat, ms).
place_calls=rename,renameat,renameat2,unlink
place_ms() {  # command output [--fresh]
  local cmd=$1 out=$2 fresh=${3:-} i t all=()
  for i in $(seq "$repeat"); do
    [ -n "$fresh" ] && rm -f -- "$W/$out"
    t=$(strace -T -e trace=$place_calls -o "$tmp/st" "$w4bin" "${folders[@]}" --main "$cmd" \
      >/dev/null 2>&1; sed -n 's/.*<\([0-9.]*\)>$/\1/p' "$tmp/st" | awk '{s += $1} END {print s}')
    all+=("$t")
  done
  printf '%s\n' "${all[@]}" | sort -n | awk '{a[NR]=$1} END {printf "%.2f", a[int((NR+1)/2)] * 1000}'
}
w4 --main all >/dev/null
echo "10000.asm.1 ($(stat -c %s "$W/10000.asm.1") bytes, disasm-1) put in place: of the earlier file $(place_ms disasm-1 10000.asm.1) ms, onto a free name $(place_ms disasm-1 10000.asm.1 --fresh) ms"
echo "10000.asm.2 ($(stat -c %s "$W/10000.asm.2") bytes, dop-obr-1-2) put in place: of the earlier file $(place_ms dop-obr-1-2 10000.asm.2) ms, onto a free name $(place_ms dop-obr-1-2 10000.asm.2 --fresh) ms"
# The whole main half's chain, over the earlier files (one run).
strace -T -e trace=$place_calls -o "$tmp/st" "$w4bin" "${folders[@]}" --main all >/dev/null 2>&1
sed -n 's/.*<\([0-9.]*\)>$/\1/p' "$tmp/st" | awk '{s += $1} END {printf "  putting the outputs of --main all in place: %.1f ms in all\n", s * 1000}'
