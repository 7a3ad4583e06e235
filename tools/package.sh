#!/usr/bin/env bash
# Builds the Debian package disasm-w4_<version>_<arch>.deb from a Release build in build/
# (or $W4_BUILD_DIR) and puts it in OUT_DIR (default: the build folder); prints its path.
#
#   tools/package.sh [OUT_DIR]
#
# Install it with: sudo apt-get install ./disasm-w4_<version>_<arch>.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bdir=${W4_BUILD_DIR:-$root/build}
out=${1:-$bdir}
"$root/tools/build.sh" --target w4 disasm-w4 >/dev/null
mkdir -p "$out"
out=$(cd "$out" && pwd)
# cpack builds what is still missing, installs into its own staging folder and packs that.
(cd "$bdir" && cpack -G DEB -B "$out" >/dev/null)
deb=$(ls -t "$out"/disasm-w4_*.deb | head -n 1)
echo "$deb"
