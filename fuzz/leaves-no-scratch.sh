#!/bin/sh
# Runs a replay program with a temporary folder of its own and fails when anything is left
# in that folder afterwards.
#   leaves-no-scratch.sh REPLAY CORPUS
set -u
tmp=$(mktemp -d /tmp/w4-scratch-test-XXXXXX) || exit 2
TMPDIR=$tmp "$1" "$2" >/dev/null
rc=$?
left=$(ls -A "$tmp")
case "$tmp" in /tmp/w4-scratch-test-?*) rm -rf -- "$tmp";; esac
[ $rc -eq 0 ] || { echo "leaves-no-scratch: the replay failed ($rc)" >&2; exit 1; }
[ -z "$left" ] || { echo "leaves-no-scratch: left in the temporary folder: $left" >&2; exit 1; }
echo "leaves-no-scratch: nothing left"
