#!/usr/bin/env bash
# Golden outputs: builds the small fixture firmware (or, with --demo, the full demo), runs the
# whole chain on it, and compares every output with the files checked in under
# tests/golden/small/ (for --demo: the digests in tests/golden/demo.sha256). A difference
# shows a unified diff. --update rewrites the golden files on purpose.
#
# Outputs larger than 256 KiB are kept as a digest (NAME.sha256) and, for stage files, the
# lines that carry code (NAME.code), so that a failure still shows which lines changed.
#
#   tools/golden.sh [--demo] [--update]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=small update=""
for a in "$@"; do
  case "$a" in
    --demo) mode=demo;;
    --update) update=1;;
    *) echo "usage: tools/golden.sh [--demo] [--update]" >&2; exit 2;;
  esac
done
tmp=$(mktemp -d /tmp/w4-golden-XXXXXX)
trap 'case "$tmp" in /tmp/w4-golden-?*) rm -rf -- "$tmp";; esac' EXIT
mkdir -p "$tmp/w4"
if [ $mode = small ]; then "$root/tools/build-demo.sh" --small "$tmp/w4" >/dev/null
else "$root/tools/build-demo.sh" "$tmp/w4" >/dev/null; fi
"$root/tools/run-chain.sh" "$tmp"

outputs=(w4/FW-W4-V1.BIN w4/8C000000.mem)
for p in 00000 10000; do
  for n in 1 2 3 4 5; do outputs+=("$p.asm.$n"); done
  outputs+=("$p.a" "cwd/$p.bas")
done
outputs+=(cwd/8C020344.bas)

if [ $mode = demo ]; then
  sums=$root/tests/golden/demo.sha256
  (cd "$tmp" && sha256sum "${outputs[@]}") >"$tmp/demo.sha256"
  if [ -n "$update" ]; then cp "$tmp/demo.sha256" "$sums"; echo "golden: rewrote $sums"; exit 0; fi
  if ! diff -u "$sums" "$tmp/demo.sha256"; then
    echo "golden: the demo's outputs differ from tests/golden/demo.sha256 (tools/golden.sh --demo --update rewrites it)" >&2
    exit 1
  fi
  echo "golden: all ${#outputs[@]} demo outputs match their digests"
  exit 0
fi

gold=$root/tests/golden/small
big=262144
status=0
[ -n "$update" ] && mkdir -p "$gold"
for o in "${outputs[@]}"; do
  name=$(basename "$o")
  f="$tmp/$o"
  if [ "$(stat -c %s "$f")" -gt $big ] || [[ "$name" == *.BIN || "$name" == *.mem ]]; then
    (cd "$(dirname "$f")" && sha256sum "$name") >"$tmp/$name.sha256"
    pairs=("$name.sha256")
    if [[ "$name" == *.asm.* ]]; then
      # the lines with code: those not ending in the empty code part
      tr -d '\r' <"$f" | grep -v -E '[|] ?$' >"$tmp/$name.code" || true
      pairs+=("$name.code")
    fi
    for g in "${pairs[@]}"; do
      if [ -n "$update" ]; then cp "$tmp/$g" "$gold/$g"
      elif ! cmp -s "$gold/$g" "$tmp/$g"; then
        echo "golden: $g differs:" >&2
        diff -u "$gold/$g" "$tmp/$g" | head -n 60 >&2 || true
        status=1
      fi
    done
  else
    if [ -n "$update" ]; then cp "$f" "$gold/$name"
    elif ! cmp -s "$gold/$name" "$f"; then
      echo "golden: $name differs:" >&2
      diff -u "$gold/$name" "$f" | head -n 60 >&2 || true
      status=1
    fi
  fi
done
if [ -n "$update" ]; then echo "golden: rewrote $gold"; exit 0; fi
[ $status -eq 0 ] && echo "golden: all ${#outputs[@]} outputs of the small fixture match" ||
  echo "golden: outputs differ (tools/golden.sh --update rewrites them on purpose)" >&2
exit $status
