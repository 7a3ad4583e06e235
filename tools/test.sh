#!/usr/bin/env bash
# The test command: installs what is missing, builds, runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/deps.sh"
"$root/tools/build.sh"
bdir=${W4_BUILD_DIR:-$root/build}
# A short run of every fuzz target first (set W4_FUZZ_SECONDS=0 to leave it out), then the tests.
fuzz_status=0
secs=${W4_FUZZ_SECONDS:-10}
if [ "$secs" != 0 ]; then
  "$root/tools/fuzz.sh" "$secs" || fuzz_status=$?
fi
ctest --test-dir "$bdir" --output-on-failure -j"$(nproc)"
exit $fuzz_status
