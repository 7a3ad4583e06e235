#!/usr/bin/env bash
# The check of the demo's BASIC against its firmware, as a golden file: builds the demo
# firmware, runs the whole chain on it (as tools/golden.sh --demo does), runs check-basic on
# both halves and compares what each prints (the summary and the list of losses) with
# tests/golden/demo.check. A change of the chain that changes what the BASIC means shows up
# here as a diff. --update rewrites the golden file on purpose.
#
#   tools/golden-check.sh [--update]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
update=""
for a in "$@"; do
  case "$a" in
    --update) update=1;;
    *) echo "usage: tools/golden-check.sh [--update]" >&2; exit 2;;
  esac
done
w4bin=${W4_BIN:-${W4_BUILD_DIR:-$root/build}/w4}
tmp=$(mktemp -d /tmp/w4-golden-check-XXXXXX)
trap 'case "$tmp" in /tmp/w4-golden-check-?*) rm -rf -- "$tmp";; esac' EXIT
mkdir -p "$tmp/w4"
"$root/tools/build-demo.sh" "$tmp/w4" >/dev/null
W4_BIN=$w4bin "$root/tools/run-chain.sh" "$tmp"
for half in --boot --main; do
  # the last line names the report file, which lives in the temporary folder
  "$w4bin" --dir "$tmp" --w4 "$tmp/w4" --cwd "$tmp/cwd" $half check-basic --support "$root/data/support.bas" |
    grep -v '^report: ' >>"$tmp/demo.check"
done
gold=$root/tests/golden/demo.check
if [ -n "$update" ]; then cp "$tmp/demo.check" "$gold"; echo "golden-check: rewrote $gold"; exit 0; fi
if ! diff -u "$gold" "$tmp/demo.check"; then
  echo "golden-check: the demo's check differs from tests/golden/demo.check (tools/golden-check.sh --update rewrites it)" >&2
  exit 1
fi
echo "golden-check: the check of both halves matches tests/golden/demo.check"
