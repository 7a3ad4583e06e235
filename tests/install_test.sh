#!/usr/bin/env bash
# Installs the build into a scratch root (DESTDIR, prefix /usr, as the package lays it out)
# and runs the installed programs from there: --version, init of a work folder, then to-mem
# call-graph and run-basic inside it. Nothing may be written where the programs are installed.
#
#   tests/install_test.sh BUILD_DIR VERSION WITH_WINDOW(0|1)
set -euo pipefail
bdir=$1 version=$2 window=$3
base=${TMPDIR:-/tmp}
tmp=$(mktemp -d "$base/w4-install.XXXXXX")
cleanup() {
  case "$tmp" in
    "$base"/w4-install.?*) rm -rf -- "$tmp" ;;
  esac
}
trap cleanup EXIT
fail() { echo "install test: $*" >&2; exit 1; }

DESTDIR=$tmp/root cmake --install "$bdir" --prefix /usr >"$tmp/install.log" || { cat "$tmp/install.log" >&2; fail "cmake --install failed"; }
usr=$tmp/root/usr
want=(bin/w4 share/disasm-w4/instr.out share/disasm-w4/tabl_adr.boot share/disasm-w4/tabl_adr.main
      share/disasm-w4/list.sub share/disasm-w4/support.bas share/man/man1/w4.1)
[ "$window" = 1 ] && want+=(bin/disasm-w4 share/applications/disasm-w4.desktop)
for f in "${want[@]}"; do [ -f "$usr/$f" ] || fail "not installed: /usr/$f"; done
(cd "$tmp/root" && find . | sort) >"$tmp/installed.txt"

# The versions, and the manual page's.
v=$("$usr/bin/w4" --version)
[ "$v" = "w4 (Disasm W4) $version" ] || fail "w4 --version says \"$v\", the project is $version"
if [ "$window" = 1 ]; then
  v=$(env -u DISPLAY -u WAYLAND_DISPLAY "$usr/bin/disasm-w4" --version)
  [ "$v" = "disasm-w4 (Disasm W4) $version" ] || fail "disasm-w4 --version says \"$v\""
fi
grep -q "^\.TH W4 1 \"[^\"]*\" \"Disasm W4 $version\"" "$usr/share/man/man1/w4.1" ||
  fail "the manual page does not name version $version in its .TH line"
if command -v groff >/dev/null; then
  warnings=$(groff -man -ww -z "$usr/share/man/man1/w4.1" 2>&1)
  [ -z "$warnings" ] || fail "groff warns about w4.1: $warnings"
fi
if [ "$window" = 1 ] && command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$usr/share/applications/disasm-w4.desktop" || fail "the desktop entry is not valid"
fi

# A work folder, laid out by the installed w4 from its shipped tables.
cd "$tmp"
"$usr/bin/w4" init work >init.txt 2>&1 || fail "init ended with $?: $(cat init.txt)"
for f in instr.out tabl_adr.boot tabl_adr.main list.sub; do
  cmp -s "$usr/share/disasm-w4/$f" "work/$f" || fail "init did not copy the shipped $f"
done
[ -d work/w4 ] || fail "init made no w4/ folder"
grep -q '^  w4 --main all ' init.txt || fail "init does not tell an installed w4 by its name: $(cat init.txt)"
printf '#8C001234\r\n' >work/tabl_adr.boot
"$usr/bin/w4" init work >init2.txt 2>&1 || fail "a second init ended with $?: $(cat init2.txt)"
grep -q 'kept    tabl_adr.boot' init2.txt || fail "a second init does not say what it keeps"
[ "$(cat work/tabl_adr.boot)" = $'#8C001234\r' ] || fail "a second init overwrote tabl_adr.boot"

# Commands in it, with no folder option: the work folder is the program folder.
cd work
head -c 4096 /dev/zero >w4/FW-W4-V1.BIN
"$usr/bin/w4" to-mem >to-mem.txt 2>&1 || fail "to-mem ended with $?: $(cat to-mem.txt)"
[ -f w4/8C000000.mem ] || fail "to-mem wrote no w4/8C000000.mem in the work folder: $(cat to-mem.txt)"
printf 'sub s8C020344()\r\ncall s8C001860\r\nend sub '"'"'020344\r\n' >10000.bas
"$usr/bin/w4" call-graph >graph.txt 2>&1 || fail "call-graph ended with $?: $(cat graph.txt)"
grep -q '"8C020344" -> "8C001860";' 8C020344.dot || fail "call-graph wrote no graph: $(cat graph.txt)"
# run-basic finds the shipped support module.
printf 'Option Explicit\r\nsub s8C020350()\r\nRv0 = load_byte(&h8C000000) + 7\r\nend sub\r\n' >10000.bas
"$usr/bin/w4" --main run-basic --sub 8C020350 >run.txt 2>&1 || fail "run-basic ended with $?: $(cat run.txt)"
grep -q "Rv0 = &h00000007" run.txt || fail "run-basic did not run with the shipped support.bas: $(cat run.txt)"

(cd "$tmp/root" && find . | sort) | cmp -s - "$tmp/installed.txt" || fail "something was written where w4 is installed"
echo "installed into $tmp/root and ran from there: w4 $version"
