#!/usr/bin/env bash
# Builds the Debian package disasm-w4_<version>_<arch>.deb from a Release build in build/
# (or $W4_BUILD_DIR), in its folder package/, copies it to OUT_DIR when one is given, and
# prints its path.
#
#   tools/package.sh [OUT_DIR]
#
# Install it with: sudo apt-get install ./disasm-w4_<version>_<arch>.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bdir=${W4_BUILD_DIR:-$root/build}
"$root/tools/build.sh" --target w4 disasm-w4 >/dev/null
# cpack builds what is still missing, installs into a staging folder of its own and packs it.
log=$bdir/package/cpack.log
mkdir -p "$bdir/package"
if ! (cd "$bdir" && cpack -G DEB -B "$bdir/package") >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
deb=$(ls -t "$bdir"/package/disasm-w4_*.deb | head -n 1)
if [ $# -ge 1 ]; then
  mkdir -p "$1"
  cp "$deb" "$1/"
  deb=$(cd "$1" && pwd)/$(basename "$deb")
fi
echo "$deb"
