#!/usr/bin/env python3
"""Lays the two linked halves out as FW-W4-V1.BIN and checks the result.

File layout: bytes 0..0x3FFF hold the boot half (0x8C000000..), the rest the
main half (0x8C010000..), 1,603,952 bytes in all.  Checks: each routine sits
at the address the generator placed it at, and the address tables in data/
list every address the demo's jump tables lead to.
"""
import argparse
import os
import sys

BOOT_SIZE = 0x4000
TOTAL = 1603952


def fail(msg):
    print("build-demo: " + msg, file=sys.stderr)
    raise SystemExit(1)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--work", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--tables", required=True)
    a = ap.parse_args()
    boot = open(os.path.join(a.work, "boot.bin"), "rb").read()
    main_ = open(os.path.join(a.work, "main.bin"), "rb").read()
    if len(boot) > BOOT_SIZE:
        fail(f"the boot half is {len(boot)} bytes, more than {BOOT_SIZE}")
    if len(main_) > TOTAL - BOOT_SIZE:
        fail(f"the main half is {len(main_)} bytes, more than {TOTAL - BOOT_SIZE}")
    syms = {}
    for line in open(os.path.join(a.work, "fw.sym")):
        parts = line.split()
        if len(parts) == 3:
            syms[parts[2]] = int(parts[0], 16)
    for line in open(os.path.join(a.work, "layout.txt")):
        name, addr = line.split()
        if name in syms and syms[name] != int(addr, 16):
            fail(f"{name} is at {syms[name]:08X}, the generator placed it at {addr}")
    for line in open(os.path.join(a.work, "tabl_adr.need")):
        half, addr = line.split()
        path = os.path.join(a.tables, "tabl_adr." + half)
        have = set()
        if os.path.exists(path):
            have = {l.strip()[3:9] for l in open(path, newline="") if len(l.strip()) >= 9}
        if addr[3:9] not in have:
            fail(f"{path} lacks the line {addr}: the demo's jump table leads there")
    data = boot.ljust(BOOT_SIZE, b"\0") + main_.ljust(TOTAL - BOOT_SIZE, b"\0")
    assert len(data) == TOTAL
    tmp = a.out + ".part"
    with open(tmp, "wb") as fh:
        fh.write(data)
    os.replace(tmp, a.out)


if __name__ == "__main__":
    main()
