#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour sanitizers) and
# runs each for SECONDS (default 10) on its saved corpus. New inputs go to a scratch folder;
# a crash leaves its input in fuzz/crashes/.
#
#   tools/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
secs=${1:-10}
shift || true
bdir=${W4_FUZZ_BUILD_DIR:-$root/build-fuzz}
CC=clang CXX=clang++ cmake -S "$root" -B "$bdir" -DW4_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$root"/fuzz/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
cmake --build "$bdir" -j"$(nproc)" --target "${targets[@]}" >/dev/null
scratch=$(mktemp -d /tmp/w4-fuzz-XXXXXX)
trap 'case "$scratch" in /tmp/w4-fuzz-?*) rm -rf -- "$scratch";; esac' EXIT
mkdir -p "$root/fuzz/crashes"
status=0
for t in "${targets[@]}"; do
  name=${t#fuzz_}
  mkdir -p "$scratch/$name"
  echo "fuzz: $t for ${secs}s" >&2
  if ! "$bdir/fuzz/$t" "$scratch/$name" "$root/fuzz/corpus/$name" -max_total_time="$secs" -timeout=20 \
       -rss_limit_mb=4096 -max_len=65536 -artifact_prefix="$root/fuzz/crashes/$t-" \
       >"$scratch/$name.log" 2>&1; then
    echo "fuzz: $t FAILED; see the input in fuzz/crashes/ and the log:" >&2
    tail -n 40 "$scratch/$name.log" >&2
    status=1
  else
    grep -E '^#[0-9]+.*DONE' "$scratch/$name.log" >&2 || tail -n 1 "$scratch/$name.log" >&2
  fi
done
exit $status
