#!/usr/bin/env bash
# The test command: installs what is missing, builds, runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/deps.sh"
"$root/tools/build.sh"
bdir=${W4_BUILD_DIR:-$root/build}
ctest --test-dir "$bdir" --output-on-failure -j"$(nproc)"
