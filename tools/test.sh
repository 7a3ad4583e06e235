#!/usr/bin/env bash
# The test command: installs what is missing, builds, runs every test; then builds the core
# and its tests with AddressSanitizer and UndefinedBehaviorSanitizer (in build-asan/, or
# $W4_ASAN_BUILD_DIR; set W4_ASAN=0 to leave it out) and runs them again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/deps.sh"
"$root/tools/build.sh"
bdir=${W4_BUILD_DIR:-$root/build}
# A short run of every fuzz target first (set W4_FUZZ_SECONDS=0 to leave it out), then the tests.
status=0
secs=${W4_FUZZ_SECONDS:-10}
if [ "$secs" != 0 ]; then
  "$root/tools/fuzz.sh" "$secs" || status=$?
fi
ctest --test-dir "$bdir" --output-on-failure -j"$(nproc)" || status=1
if [ "${W4_ASAN:-1}" != 0 ]; then
  adir=${W4_ASAN_BUILD_DIR:-$root/build-asan}
  cmake -S "$root" -B "$adir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DW4_SANITIZE=ON >/dev/null
  cmake --build "$adir" -j"$(nproc)"
  LSAN_OPTIONS="suppressions=$root/tests/lsan.supp" \
    ctest --test-dir "$adir" --output-on-failure -j"$(nproc)" || status=1
fi
exit $status
