#!/usr/bin/env python3
"""Writes the MIPS32 (little-endian) assembly of the demo firmware FW-W4-V1.BIN.

Both halves come from one fixed seed, so every run writes the same text:
  boot.s / main.s   one instruction per line (.set noreorder/noat/nomacro),
                    data as .byte/.word/.ascii, fixed places held by .org
  main_res.bin      the resources of the main half (fonts, pictures, sounds),
                    pulled in by .incbin
  layout.txt        the addresses the chain relies on (checked after linking)
  tabl_adr.need     the address-table lines each half needs

Profiles: "full" fills the main half's code area as far as the later stage
files allow; "small" keeps only the skeleton (entry code, the known routines,
the two switch routines, the showcase of every template) for golden tests.

The rules the code is written to (each one keeps a later command from halting
on this input) are listed next to the generator that obeys them; the checker
at the end re-tests the structural ones on the placed code.
"""
import argparse
import os
import sys

BOOT_BASE = 0x8C000000
MAIN_BASE = 0x8C010000
BOOT_SIZE = 0x4000
MAIN_SIZE = 1603952 - BOOT_SIZE          # 1,587,568 bytes
BOOT_TEXT1 = (0x8C000080, 0x8C00009C)    # data words 32-38 (text)
BOOT_TEXT2 = 0x8C0025F0                  # data words 2428-2663 (text) start here
BOOT_DISASM_END = 0x8C00299C             # first address after the boot disassembly
MAIN_CODE_END = 0x8C0F90C0               # first address that is not disassembled
MAIN_END = MAIN_BASE + MAIN_SIZE

GP_BOOT = 0x8C00A8C0
GP_MAIN = 0x8C191C70

# The routines that the analysis knows, and the two labels of the boundary sweep.
WRITE_BYTE = 0x8C00183C
WRITE_STRING = 0x8C001860
PRINT_STRING = 0x8C020344
GET_ADR_STRING = 0x8C0284EC
VIEW_JPG = 0x8C05A44C
PLAY_WAV = 0x8C09C104
LOST_CASE_BOOT = 0x8C0025D4
LOST_CASE_MAIN = 0x8C0F6A5C

# Known resources: name, address (the analysis appends a comment for each).
RESOURCES = [
    ("font1", 0x8C0F90C0), ("font_simv", 0x8C0FD0D0), ("font2", 0x8C1010E0),
    ("font_per", 0x8C1037F0), ("font_16", 0x8C103940), ("font_simv_16", 0x8C108950),
    ("jpg_zast", 0x8C110F30), ("jpg_menu", 0x8C116FA8), ("jpg_menu_kit", 0x8C11C458),
    ("jpg_setup", 0x8C12AFFC), ("jpg_setup_kit", 0x8C12FBC0), ("jpg_game_kit", 0x8C1345D0),
    ("jpg_game", 0x8C139864), ("wav1", 0x8C1408FC), ("wav2", 0x8C142D38), ("wav3", 0x8C145D34),
]
FONTS = [r for r in RESOURCES if r[0].startswith("font")]
JPGS = [r for r in RESOURCES if r[0].startswith("jpg")]
WAVS = [r for r in RESOURCES if r[0].startswith("wav")]

# andi/ori/xori masks that every later pass accepts: 0..9 end up as one digit,
# 0x0100..0x7FFF as a positive four-digit constant.  0x0A..0xFF would become
# "#FF"-like and 0x8000..0xFFFF a negative four-digit one: both halt the analysis.
SAFE_MASKS = [1, 2, 3, 4, 7, 8, 0x100, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1000, 0x3F00, 0x7FFF, 0x0F0F]

MASK64 = (1 << 64) - 1


class Rng:
    """xorshift64*: the same numbers on every Python version."""

    def __init__(self, seed):
        self.x = (seed * 0x9E3779B97F4A7C15 + 0x632BE59BD9B4E019) & MASK64 or 1

    def next(self):
        x = self.x
        x ^= (x >> 12)
        x ^= (x << 25) & MASK64
        x ^= (x >> 27)
        self.x = x
        return (x * 0x2545F4914F6CDD1D) & MASK64

    def below(self, n):
        return (self.next() >> 11) % n

    def rng(self, a, b):
        return a + self.below(b - a + 1)

    def choice(self, seq):
        return seq[self.below(len(seq))]

    def chance(self, p):
        return self.below(1000000) < int(p * 1000000)

    def fork(self, salt):
        return Rng((self.next() ^ (salt * 0x100000001B3)) & MASK64)


def s16(v):
    v &= 0xFFFF
    return v - 0x10000 if v & 0x8000 else v


def addr_pair(r, reg, addr):
    """The two instructions that build a 32-bit address: lui/addiu (upper half
    adjusted for the signed low half) or lui/ori (the plain halves, joined by
    pass 3-4).  Both stay next to each other, so the pair is always folded."""
    if r.chance(0.35):
        return [f"lui {reg}, 0x{addr >> 16:04X}", f"ori {reg}, {reg}, 0x{addr & 0xFFFF:04X}"]
    hi, lo = hi_lo(addr)
    return [f"lui {reg}, 0x{hi:04X}", f"addiu {reg}, {reg}, {lo}"]


def hi_lo(addr):
    """lui/addiu pair for a 32-bit value: (upper half adjusted, signed low half)."""
    lo = s16(addr)
    hi = ((addr - lo) >> 16) & 0xFFFF
    return hi, lo


# ---------------------------------------------------------------------------
# Routine builder
# ---------------------------------------------------------------------------

TEMPS = ["$t0", "$t1", "$t2", "$t3", "$t4", "$t5", "$t6", "$t7", "$v1"]
ARGS = ["$a0", "$a1", "$a2", "$a3"]


class Fn:
    """One routine: items are ('lab', name, refkind) or ('ins', text, kind, info).

    Register bookkeeping follows the constant propagation of the passes: a
    register set to a constant stays "known" (its uses read as the constant in
    the stage files) until a label, a jump, a call or a reassignment.
    """

    def __init__(self, gen, name, nargs=0, returns=False):
        self.gen = gen
        self.r = gen.rng.fork(len(gen.names) + 1)
        self.name = name
        self.nargs = nargs
        self.returns = returns
        self.items = []
        self.nl = 0
        self.known = set()      # registers holding a constant in the text
        self.vals = []          # registers holding run-time values
        self.frame = 0
        self.saved = []
        self.addr = None
        self.fixed = None
        self.entry_kind = "call"   # call / table / pointer / none

    # -- emission ---------------------------------------------------------
    def ins(self, text, kind="op", **info):
        self.items.append(("ins", text, kind, info))

    def newlab(self):
        self.nl += 1
        return f".L{self.name}_{self.nl}"

    def place(self, lab):
        self.items.append(("lab", lab))
        self.known.clear()

    def size(self):
        return 4 * sum(1 for it in self.items if it[0] == "ins")

    # -- registers --------------------------------------------------------
    def setval(self, reg):
        self.known.discard(reg)
        if reg not in self.vals:
            self.vals.append(reg)

    def setconst(self, reg):
        if reg in self.vals:
            self.vals.remove(reg)
        self.known.add(reg)

    def val(self, exclude=()):
        cand = [v for v in self.vals if v not in self.known and v not in exclude]
        return self.r.choice(cand) if cand else None

    def tmp(self, exclude=()):
        free = [t for t in TEMPS if t not in self.vals and t not in self.known and t not in exclude]
        if not free:
            free = [t for t in TEMPS if t not in exclude]
        return self.r.choice(free)

    def after_call(self, result):
        # A call clobbers temporaries, arguments and $v0/$v1; only $s registers survive.
        self.vals = [v for v in self.vals if v.startswith("$s")]
        self.known = {k for k in self.known if k.startswith("$s")}
        if result:
            self.setval("$v0")

    # -- frame ------------------------------------------------------------
    def prologue(self, nsaved):
        self.saved = [f"$s{i}" for i in range(nsaved)]
        # $ra at the top, the $s registers below it; slot 0x10 stays free for a fifth argument.
        self.frame = (24 + 4 * nsaved + 7) // 8 * 8
        f = self.frame
        self.ins(f"addiu $sp, $sp, -{f}")
        self.ins(f"sw $ra, {f - 4}($sp)")
        for i, s in enumerate(self.saved):
            self.ins(f"sw {s}, {f - 8 - 4 * i}($sp)")
        for i in range(min(self.nargs, nsaved)):
            self.ins(f"or $s{i}, $a{i}, $zero")
            self.setval(f"$s{i}")
        for s in self.saved[self.nargs:]:
            pass

    def epilogue(self, delay_value=None):
        f = self.frame
        if self.returns and delay_value is None:
            v = self.val(exclude=("$v0",))
            if v is not None and not self.r.chance(0.3):
                self.ins(f"or $v0, {v}, $zero")
            else:
                self.ins(f"addiu $v0, $zero, {self.r.rng(0, 3)}")
        self.ins(f"lw $ra, {f - 4}($sp)")
        for i, s in enumerate(self.saved):
            self.ins(f"lw {s}, {f - 8 - 4 * i}($sp)")
        self.ins("jr $ra", "jr")
        self.ins(f"addiu $sp, $sp, {f}", "slot")

    def leaf_return(self):
        # The delay slot of a leaf return often sets the result: "JUMP (return) [$v0 = ...]".
        if self.returns and self.r.chance(0.5):
            self.ins("jr $ra", "jr")
            self.ins(f"addiu $v0, $zero, {self.r.rng(0, 9)}", "slot")
        else:
            if self.returns:
                v = self.val(exclude=("$v0",))
                if v:
                    self.ins(f"or $v0, {v}, $zero")
                else:
                    self.ins("addiu $v0, $zero, 1")
            self.ins("jr $ra", "jr")
            self.ins("nop", "slot")


# ---------------------------------------------------------------------------
# Statements: each keeps to the forms every pass accepts
# ---------------------------------------------------------------------------

def gp_offset(r, align=4):
    return r.rng(-0x7FF0 // align, 0x7FF0 // align) * align


class Gen:
    def __init__(self, profile, seed):
        self.profile = profile
        self.rng = Rng(seed)
        self.names = []
        self.boot = []     # routines of the boot half, in address order once placed
        self.main = []
        self.gp = GP_BOOT
        self.half = "boot"
        self.callees = []  # routines that generic code may call: (label, nargs, returns)
        self.strings = []  # addresses of strings in the current half
        self.io_base = 0xA8000000
        self.need_tab = {"boot": [BOOT_BASE], "main": [MAIN_BASE]}
        self.pointers = []  # routines reached through address constants

    def name(self, stem):
        n = f"{stem}_{len(self.names):04d}"
        self.names.append(n)
        return n

    # -- single statements ------------------------------------------------
    def st_load_global(self, f):
        r = f.tmp()
        op = f.r.choice(["lw", "lw", "lbu", "lhu", "lh", "lb"])
        al = {"lw": 4, "lbu": 1, "lb": 1, "lhu": 2, "lh": 2}[op]
        f.ins(f"{op} {r}, {gp_offset(f.r, al)}($gp)")
        f.setval(r)

    def st_store_global(self, f):
        v = f.val() or "$zero"
        op = f.r.choice(["sw", "sw", "sh", "sb"])
        al = {"sw": 4, "sh": 2, "sb": 1}[op]
        f.ins(f"{op} {v}, {gp_offset(f.r, al)}($gp)")

    def ptr(self, f):
        cand = [v for v in f.vals if v.startswith("$s") and v not in f.known]
        return f.r.choice(cand) if cand else None

    def st_load_field(self, f):
        # Offsets stay positive: the analysis reads a negative one as a stray signed constant.
        base = self.ptr(f) or f.val()
        if base is None:
            return self.st_load_global(f)
        r = f.tmp(exclude=(base,))
        op = f.r.choice(["lw", "lw", "lw", "lbu", "lhu", "lh", "lb"])
        al = {"lw": 4, "lbu": 1, "lb": 1, "lhu": 2, "lh": 2}[op]
        f.ins(f"{op} {r}, {f.r.rng(0, 60 // al) * al}({base})")
        f.setval(r)

    def st_store_field(self, f):
        base = self.ptr(f)
        v = f.val(exclude=(base,)) if base else None
        if base is None or v is None:
            return self.st_store_global(f)
        op = f.r.choice(["sw", "sw", "sh", "sb"])
        al = {"sw": 4, "sh": 2, "sb": 1}[op]
        f.ins(f"{op} {v}, {f.r.rng(0, 60 // al) * al}({base})")

    def st_arith(self, f):
        a = f.val()
        if a is None:
            return self.st_load_global(f)
        b = f.val() or a
        r = f.tmp()
        op = f.r.choice(["addu", "addu", "subu", "addiu", "addiu"])
        if op == "addiu":
            f.ins(f"addiu {r}, {a}, {f.r.rng(-64, 200)}")
        else:
            f.ins(f"{op} {r}, {a}, {b}")
        f.setval(r)

    def st_logic(self, f):
        a = f.val()
        if a is None:
            return self.st_load_global(f)
        r = f.tmp()
        k = f.r.below(3)
        if k == 0:
            b = f.val(exclude=(a,)) or a
            f.ins(f"{f.r.choice(['and', 'or', 'xor'])} {r}, {a}, {b}")
        else:
            f.ins(f"{f.r.choice(['andi', 'andi', 'ori', 'xori'])} {r}, {a}, {f.r.choice(SAFE_MASKS)}")
        f.setval(r)

    def st_shift(self, f):
        a = f.val()
        if a is None:
            return self.st_load_global(f)
        r = f.tmp()
        if f.r.chance(0.75):
            f.ins(f"{f.r.choice(['sll', 'sll', 'srl', 'sra'])} {r}, {a}, {f.r.choice([1, 2, 2, 3, 4, 5, 8, 16, 24])}")
        else:
            b = f.val(exclude=(a,)) or a
            f.ins(f"{f.r.choice(['sllv', 'srlv', 'srav'])} {r}, {a}, {b}")
        f.setval(r)

    def st_compare(self, f):
        a = f.val()
        if a is None:
            return self.st_load_global(f)
        r = f.tmp()
        k = f.r.below(4)
        if k == 0:
            f.ins(f"slt {r}, {a}, {f.val(exclude=(a,)) or '$zero'}")
        elif k == 1:
            f.ins(f"sltu {r}, {a}, {f.val(exclude=(a,)) or '$zero'}")
        elif k == 2:
            f.ins(f"slti {r}, {a}, {f.r.rng(-100, 1000)}")
        else:
            # sltiu: its constant carries no sign mark, so it must stay below 0x8000.
            f.ins(f"sltiu {r}, {a}, {f.r.rng(1, 0x7FFF)}")
        f.setval(r)

    def st_muldiv(self, f):
        a = f.val()
        b = f.val(exclude=(a,))
        if a is None or b is None:
            return self.st_arith(f)
        r = f.tmp()
        k = f.r.below(6)
        if k < 4:
            f.ins(f"{'mult' if k % 2 == 0 else 'multu'} {a}, {b}")
            f.ins(f"mflo {r}")
            f.setval(r)
            if f.r.chance(0.3):
                r2 = f.tmp(exclude=(r,))
                f.ins(f"mfhi {r2}")
                f.setval(r2)
        else:
            # Division with the divide-by-zero trap that compilers put after it.
            ok = f.newlab()
            f.ins(f"{'div' if k == 4 else 'divu'} $zero, {a}, {b}")
            f.ins(f"bne {b}, $zero, {ok}", "br", target=ok)
            f.ins("nop", "slot")
            f.ins("break 7")
            f.place(ok)
            f.ins(f"{f.r.choice(['mflo', 'mflo', 'mfhi'])} {r}")
            f.setval(r)

    def st_const(self, f):
        r = f.tmp()
        if f.r.chance(0.6):
            f.ins(f"addiu {r}, $zero, {f.r.rng(-200, 2000)}")
        else:
            f.ins(f"ori {r}, $zero, {f.r.rng(0, 0xFFFF)}")
        f.setconst(r)
        # use it at once, as compilers do
        if f.r.chance(0.6):
            v = f.val()
            if v:
                r2 = f.tmp(exclude=(r,))
                f.ins(f"{f.r.choice(['addu', 'subu'])} {r2}, {v}, {r}")
                f.setval(r2)
        else:
            f.ins(f"sw {r}, {gp_offset(f.r)}($gp)")

    def st_addr(self, f):
        # lui/addiu (or lui/ori) of a data address, then a load or store through it:
        # the passes fold the pair and the offset into one absolute address.
        if not self.strings:
            return self.st_load_global(f)
        target = f.r.choice(self.strings)
        r = f.tmp()
        for t in addr_pair(f.r, r, target):
            f.ins(t)
        f.setconst(r)
        r2 = f.tmp(exclude=(r,))
        f.ins(f"{f.r.choice(['lw', 'lbu', 'lhu'])} {r2}, {f.r.rng(0, 7) * 4}({r})")
        f.setval(r2)

    def st_io(self, f):
        # Memory-mapped port access: lui base, then a positive 16-bit offset.
        r = f.tmp()
        f.ins(f"lui {r}, 0x{self.io_base >> 16:04X}")
        f.setconst(r)
        off = f.r.choice([0x1000, 0x1004, 0x1010, 0x1015, 0x1016, 0x1020, 0x2000, 0x2004])
        v = f.val()
        if v and f.r.chance(0.5):
            f.ins(f"sb {v}, {off}({r})")
        else:
            r2 = f.tmp(exclude=(r,))
            f.ins(f"lbu {r2}, {off}({r})")
            f.setval(r2)

    def st_move(self, f):
        a = f.val()
        if a is None:
            return self.st_load_global(f)
        r = f.tmp()
        k = f.r.below(4)
        if k == 0:
            b = f.val(exclude=(a,))
            if b:
                f.ins(f"{f.r.choice(['movz', 'movn'])} {a}, {b}, {f.val(exclude=(a, b)) or b}")
                return
            f.ins(f"or {r}, {a}, $zero")
        elif k == 1:
            # "not": the passes take nor only with $zero as its first source.
            f.ins(f"nor {r}, $zero, {a}")
        else:
            f.ins(f"addu {r}, {a}, $zero")
        f.setval(r)

    def statement(self, f):
        k = f.r.below(100)
        if k < 14:
            self.st_load_global(f)
        elif k < 22:
            self.st_store_global(f)
        elif k < 36:
            self.st_load_field(f)
        elif k < 44:
            self.st_store_field(f)
        elif k < 56:
            self.st_arith(f)
        elif k < 63:
            self.st_logic(f)
        elif k < 69:
            self.st_shift(f)
        elif k < 74:
            self.st_compare(f)
        elif k < 77:
            self.st_muldiv(f)
        elif k < 83:
            self.st_const(f)
        elif k < 88:
            self.st_addr(f)
        elif k < 91:
            self.st_io(f)
        else:
            self.st_move(f)

    # -- calls --------------------------------------------------------------
    def set_arg(self, f, i, slot=False):
        kind = "slot" if slot else "op"
        a = f"$a{i}"
        k = f.r.below(10)
        v = f.val()
        if k < 4 and v is not None:
            f.ins(f"or {a}, {v}, $zero", kind)
        elif k < 5 and self.strings and not slot:
            first, second = addr_pair(f.r, a, f.r.choice(self.strings))
            f.ins(first)
            f.ins(second, kind)
        elif k < 6 and not slot:
            f.ins(f"addiu {a}, $sp, 16", kind)
        else:
            f.ins(f"addiu {a}, $zero, {f.r.rng(0, 255)}", kind)

    def st_call(self, f, target=None):
        if target is None:
            if not self.callees:
                return self.statement(f)
            target = f.r.choice(self.callees)
        lab, nargs, ret = target
        for i in range(nargs - 1):
            self.set_arg(f, i)
        f.ins(f"jal {lab}", "jal", target=lab)
        if nargs:
            self.set_arg(f, nargs - 1, slot=True)
        else:
            f.ins("nop", "slot")
        f.after_call(ret)

    def st_call_pointer(self, f):
        # A call through a table of routines: the passes leave it as a register call.
        base = self.ptr(f)
        if base is None:
            return self.st_call(f)
        f.ins(f"lw $t9, {f.r.rng(0, 15) * 4}({base})")
        f.ins("jalr $t9", "jalr")
        f.ins("nop", "slot")
        f.after_call(True)

    # -- blocks -----------------------------------------------------------
    def cond_branch(self, f, target, allow_swap=True):
        """A conditional branch with its delay slot.  The slot never writes a
        register the branch reads, except on purpose in the form that pass 2-3
        resolves through $at (the register's name then ends in a digit)."""
        a = f.val()
        if a is None:
            self.st_load_global(f)
            a = f.val()
        k = f.r.below(8)
        b = None
        if k == 0:
            b = f.val(exclude=(a,))
        if b:
            text = f"{f.r.choice(['beq', 'bne'])} {a}, {b}, {target}"
        elif k < 4:
            text = f"{f.r.choice(['beq', 'bne'])} {a}, $zero, {target}"
        else:
            text = f"{f.r.choice(['blez', 'bgtz', 'bltz', 'bgez'])} {a}, {target}"
        f.ins(text, "br", target=target)
        s = f.r.below(10)
        if s < 5:
            f.ins("nop", "slot")
        elif s < 6 and allow_swap and text.startswith("bne") and "$zero" in text:
            # "bne $t0,$zero,L ; addiu $t0,$t0,-1": the slot writes the tested register.
            f.ins(f"addiu {a}, {a}, -1", "slot")
            f.setval(a)
        else:
            r = f.tmp(exclude=(a, b))
            f.ins(f"addiu {r}, {a}, {f.r.rng(1, 64)}", "slot")
            f.setval(r)

    def body(self, f, n, depth, calls=True):
        for _ in range(n):
            k = f.r.below(100)
            if depth < 2 and k < 10:
                self.blk_if(f, depth, calls)
            elif depth < 2 and k < 16:
                self.blk_ifelse(f, depth, calls)
            elif depth < 2 and k < 20:
                self.blk_loop(f, depth, calls)
            elif depth < 1 and k < 22 and f.frame:
                self.blk_early_return(f)
            elif calls and k < 34:
                if f.r.chance(0.04):
                    self.st_call_pointer(f)
                else:
                    self.st_call(f)
            else:
                self.statement(f)

    def blk_if(self, f, depth, calls):
        skip = f.newlab()
        self.cond_branch(f, skip)
        self.body(f, f.r.rng(1, 4), depth + 1, calls)
        f.place(skip)

    def blk_ifelse(self, f, depth, calls):
        # The else label follows the unconditional branch and is reached by one
        # branch only, so the routine goes on after it.
        els, end = f.newlab(), f.newlab()
        self.cond_branch(f, els)
        self.body(f, f.r.rng(1, 4), depth + 1, calls)
        f.ins(f"beq $zero, $zero, {end}", "b", target=end)
        f.ins("nop" if f.r.chance(0.6) else f"addiu {f.tmp()}, $zero, {f.r.rng(0, 9)}", "slot")
        f.known.clear()
        f.place(els)
        self.body(f, f.r.rng(1, 4), depth + 1, calls)
        f.place(end)

    def blk_loop(self, f, depth, calls):
        counter = None
        if f.saved and calls:
            cand = [s for s in f.saved if s not in f.vals]
            counter = cand[0] if cand else None
        if counter is None:
            counter = f.tmp()
            calls = False
        f.ins(f"addiu {counter}, $zero, {f.r.rng(2, 64)}")
        if f.r.chance(0.5):
            # do { ... } while (--n)
            top = f.newlab()
            f.place(top)
            f.setval(counter)
            self.body(f, f.r.rng(1, 5), depth + 1, calls)
            if f.r.chance(0.3):
                f.ins(f"bne {counter}, $zero, {top}", "br", target=top)
                f.ins(f"addiu {counter}, {counter}, -1", "slot")
            else:
                f.ins(f"addiu {counter}, {counter}, -1")
                f.ins(f"bgtz {counter}, {top}", "br", target=top)
                f.ins("nop", "slot")
        else:
            # while (n) { ... }: jump to the test first
            bodyl, test = f.newlab(), f.newlab()
            f.ins(f"beq $zero, $zero, {test}", "b", target=test)
            f.ins("nop", "slot")
            f.known.clear()
            f.place(bodyl)
            f.setval(counter)
            self.body(f, f.r.rng(1, 5), depth + 1, calls)
            f.ins(f"addiu {counter}, {counter}, -1")
            f.place(test)
            f.setval(counter)
            f.ins(f"bne {counter}, $zero, {bodyl}", "br", target=bodyl)
            f.ins("nop", "slot")
        if counter in f.vals and counter.startswith("$t"):
            f.vals.remove(counter)

    def blk_early_return(self, f):
        cont = f.newlab()
        self.cond_branch(f, cont, allow_swap=False)
        if f.returns:
            f.ins(f"addiu $v0, $zero, {f.r.rng(-1, 1)}")
        save_known, save_vals = set(f.known), list(f.vals)
        fr = f.returns
        f.returns = False
        f.epilogue()
        f.returns = fr
        f.known, f.vals = set(), save_vals
        f.place(cont)

    # -- generic routines --------------------------------------------------
    def generic(self, stem, size_hint, calls=True, nargs=None, returns=None):
        name = self.name(stem)
        r = self.rng.fork(len(self.names))
        if nargs is None:
            nargs = r.below(4)
        if returns is None:
            returns = r.chance(0.6)
        f = Fn(self, name, nargs, returns)
        leaf = not calls or r.chance(0.25)
        if leaf:
            for i in range(nargs):
                f.setval(f"$a{i}")
            self.body(f, size_hint, 0, calls=False)
            f.leaf_return()
        else:
            f.prologue(r.rng(max(1, nargs), 4))
            self.body(f, size_hint, 0, calls=True)
            f.epilogue()
        return f


# ---------------------------------------------------------------------------
# Placement and output
# ---------------------------------------------------------------------------

class Half:
    def __init__(self, name, base, end):
        self.name = name
        self.base = base
        self.end = end
        self.chunks = []   # (addr, Fn) or (addr, 'data', lines, size)
        self.addr = base

    def put(self, f, addr=None):
        if addr is not None:
            assert addr >= self.addr, (f.name, hex(addr), hex(self.addr))
            self.addr = addr
        f.addr = self.addr
        self.chunks.append(f)
        self.addr += f.size()
        return f


class Data:
    """Bytes placed at a fixed address among the routines."""

    def __init__(self, name, addr, lines, size):
        self.name, self.addr, self.lines, self.nbytes = name, addr, lines, size
        self.items = []

    def size(self):
        return self.nbytes


def asm_text(half, sec, extra_data):
    out = [".set noreorder", ".set noat", ".set nomacro", f'.section {sec},"ax",@progbits', ""]
    for f in sorted(half.chunks, key=lambda c: c.addr):
        out.append(f"\t.org 0x{f.addr - half.base:X}")
        if isinstance(f, Data):
            out.extend(f.lines)
            out.append("")
            continue
        if f.name == "reset":
            out.append(f"\t.globl {f.name}")
        out.append(f"{f.name}:")
        for it in f.items:
            if it[0] == "lab":
                out.append(f"{it[1]}:")
            else:
                out.append(f"\t{it[1]}")
        out.append("")
    out.extend(extra_data)
    return "\n".join(out) + "\n"


def label_map(half):
    """Address of every item and label; used by the checker."""
    labs, words = {}, {}
    for f in half.chunks:
        a = f.addr
        labs[f.name] = a
        pend = []
        for it in f.items:
            if it[0] == "lab":
                labs[it[1]] = a
            else:
                words[a] = (f, it)
                a += 4
    return labs, words


def check_half(half, fixed_t, tab):
    """Structural rules of the later passes, tested on the placed code."""
    labs, words = label_map(half)
    entry = {f.addr: f for f in half.chunks}
    refs = {}
    calls = {}
    for a, (f, it) in words.items():
        kind, info = it[2], it[3]
        if kind in ("br", "b", "j"):
            refs[info["target"]] = refs.get(info["target"], 0) + 1
        if kind == "jal":
            calls[info["target"]] = calls.get(info["target"], 0) + 1
    bylab = {}
    for n, a in labs.items():
        bylab.setdefault(a, []).append(n)
    errors = []
    for n in calls:
        if refs.get(n):
            errors.append(f"{n}: called and jumped to")
        if n in labs and labs[n] in tab:
            errors.append(f"{n}: a call to an address-table line")
    for a, (f, it) in sorted(words.items()):
        kind = it[2]
        if kind in ("br", "b", "j", "jr", "jal", "jalr"):
            nxt = words.get(a + 4)
            if nxt is None or nxt[1][2] != "slot":
                errors.append(f"{f.name} {a:08X}: no delay slot after {it[1]}")
            if any(x for x in bylab.get(a + 4, []) if x != f.name):
                errors.append(f"{f.name} {a + 4:08X}: a label on a delay slot")
        if kind in ("j", "jr", "b"):
            after = a + 8
            names = bylab.get(after, [])
            if after in entry:
                continue
            if after in fixed_t or after in tab:
                continue
            if after not in words:
                continue  # padding follows
            loc = [n for n in names if n.startswith(".L")]
            if not loc:
                errors.append(f"{f.name} {a:08X}: code without a label after {it[1]}")
            elif sum(refs.get(n, 0) for n in loc) != 1:
                errors.append(f"{f.name} {after:08X}: label after {it[1]} has {sum(refs.get(n, 0) for n in loc)} references")
    return errors


# ---------------------------------------------------------------------------
# Fixed routines
# ---------------------------------------------------------------------------

def li_addr(f, reg, addr, slot_low=False):
    first, second = addr_pair(f.r, reg, addr)
    f.ins(first)
    f.ins(second, "slot" if slot_low else "op")
    f.setconst(reg)


def write_byte(g):
    # Waits for bit 6 of port p1016, then writes the byte in $a0 to port p1015.
    # The bit is tested by a shift and "andi 1": a mask such as 0x40 would reach
    # the analysis as "#40" and stop it.
    f = Fn(g, "Write_byte", 1, False)
    wait = f.newlab()
    f.ins(f"lui $t1, 0x{g.io_base >> 16:04X}")
    f.place(wait)
    f.ins("lbu $t0, 0x1016($t1)")
    f.ins("srl $t0, $t0, 6")
    f.ins("andi $t0, $t0, 1")
    f.ins(f"beq $t0, $zero, {wait}", "br", target=wait)
    f.ins("nop", "slot")
    f.ins("jr $ra", "jr")
    f.ins("sb $a0, 0x1015($t1)", "slot")
    return f


def write_string(g):
    # Writes the zero-ended string at $a0 byte by byte through Write_byte.
    f = Fn(g, "Write_string", 1, False)
    loop, done = f.newlab(), f.newlab()
    f.ins("addiu $sp, $sp, -24")
    f.ins("sw $ra, 20($sp)")
    f.ins("sw $s0, 16($sp)")
    f.ins("or $s0, $a0, $zero")
    f.ins("lbu $a0, 0($s0)")
    f.ins(f"beq $a0, $zero, {done}", "br", target=done)
    f.ins("nop", "slot")
    f.place(loop)
    f.ins("jal Write_byte", "jal", target="Write_byte")
    f.ins("addiu $s0, $s0, 1", "slot")
    f.ins("lbu $a0, 0($s0)")
    f.ins(f"bne $a0, $zero, {loop}", "br", target=loop)
    f.ins("nop", "slot")
    f.place(done)
    f.ins("lw $ra, 20($sp)")
    f.ins("lw $s0, 16($sp)")
    f.ins("jr $ra", "jr")
    f.ins("addiu $sp, $sp, 24", "slot")
    return f


def switch_routine(g, name, lost_case, table_addr, case_calls):
    """A switch through a jump table.  Cases 0, 1 and 3 are in the address
    table; case 2 is not, so its first line keeps the label kind of "the line
    after a jump" (T), and it lies inside the routine while the default branch
    is still pending: the label that the boundary sweep knows by its address.
    The shared exit sits between the cases, the default case comes last:
        head  (beq -> default)  jr $t9
        case0 .. j exit   case1 ..   exit: epilogue, jr $ra
        case3 .. j exit   case2 (the lost one) .. j exit   default: j exit
    """
    f = Fn(g, name, 1, True)
    r = Rng(0xC0DE ^ lost_case)
    f.r = r
    c = [f.newlab() for _ in range(4)]
    dflt, end = f.newlab(), f.newlab()
    f.prologue(2)
    f.ins("sltiu $t0, $s0, 4")
    f.ins(f"beq $t0, $zero, {dflt}", "br", target=dflt)
    f.ins("nop", "slot")
    f.ins("sll $t1, $s0, 2")
    li_addr(f, "$t2", table_addr)
    f.ins("addu $t2, $t2, $t1")
    f.ins("lw $t9, 0($t2)")
    f.ins("jr $t9", "jr")
    f.ins("nop", "slot")
    offsets = {}

    def case(i, last_jump=True):
        f.place(c[i])
        offsets[i] = f.size()
        f.vals = ["$s0", "$s1"]
        f.ins(f"addiu $s1, $s0, {i + 1}")
        callee = case_calls[i]
        if callee:
            f.ins(f"jal {callee[0]}", "jal", target=callee[0])
            f.ins(f"addiu $a0, $zero, {10 * i + 3}" if callee[1] else "nop", "slot")
        if last_jump:
            f.ins(f"j {end}", "j", target=end)
            f.ins(f"sw $s1, {gp_offset(r)}($gp)", "slot")
        else:
            f.ins(f"sw $s1, {gp_offset(r)}($gp)")

    case(0)
    case(1, last_jump=False)
    f.place(end)
    f.ins(f"lw $ra, {f.frame - 4}($sp)")
    f.ins(f"lw $s0, {f.frame - 8}($sp)")
    f.ins(f"lw $s1, {f.frame - 12}($sp)")
    f.ins("jr $ra", "jr")
    f.ins(f"addiu $sp, $sp, {f.frame}", "slot")
    case(3)
    case(2)
    f.place(dflt)
    f.ins(f"j {end}", "j", target=end)
    f.ins("addiu $v0, $zero, -1", "slot")
    f.case_offsets = offsets
    f.lost_index = 2
    return f


def showcase(g, stem, callee):
    """One routine that uses every template the chain accepts, on run-time values."""
    f = Fn(g, g.name(stem), 1, True)
    f.prologue(2)
    f.ins("lw $t0, 0($s0)")
    f.ins("lw $t1, 4($s0)")
    f.ins("lh $t2, 8($s0)")
    f.ins("lhu $t3, 10($s0)")
    f.ins("lb $t4, 12($s0)")
    f.ins("lbu $t5, 13($s0)")
    f.ins("addi $t6, $t0, 5")
    f.ins("sub $t7, $t0, $t1")
    f.ins("subu $t6, $t6, $t7")
    f.ins("addu $t7, $t2, $t3")
    f.ins("and $t2, $t0, $t1")
    f.ins("or $t3, $t0, $t1")
    f.ins("xor $t4, $t4, $t5")
    f.ins("nor $t5, $zero, $t4")
    f.ins("andi $t2, $t2, 7")
    f.ins("ori $t3, $t3, 0x100")
    f.ins("xori $t4, $t4, 0x3FF")
    f.ins("sll $t2, $t2, 2")
    f.ins("srl $t3, $t3, 16")
    f.ins("sra $t4, $t4, 3")
    f.ins("sllv $t5, $t0, $t1")
    f.ins("srlv $t6, $t0, $t1")
    f.ins("srav $t7, $t0, $t1")
    f.ins("slt $t2, $t0, $t1")
    f.ins("sltu $t3, $t0, $t1")
    f.ins("slti $t4, $t0, -5")
    f.ins("sltiu $t5, $t1, 100")
    f.ins("mult $t0, $t1")
    f.ins("mflo $t6")
    f.ins("mfhi $t7")
    f.ins("multu $t2, $t3")
    f.ins("madd $t0, $t1")
    f.ins("mflo $t2")
    f.ins("mthi $t4")
    f.ins("mtlo $t5")
    ok = f.newlab()
    f.ins("div $zero, $t6, $t7")
    f.ins(f"bne $t7, $zero, {ok}", "br", target=ok)
    f.ins("nop", "slot")
    f.ins("break 7")
    f.place(ok)
    f.ins("mflo $t3")
    f.ins("divu $zero, $t3, $t1")
    f.ins("mfhi $t4")
    f.ins("movz $t2, $t3, $t4")
    f.ins("movn $t3, $t4, $t5")
    f.ins("sb $t2, 16($s0)")
    f.ins("sh $t3, 18($s0)")
    f.ins("sw $t4, 20($s0)")
    f.ins("mfc0 $t0, $12")
    f.ins("ori $t0, $t0, 1")
    f.ins("mtc0 $t0, $12")
    # constants as the shifted operand: a four-digit one and a one-digit one
    f.ins("ori $t0, $zero, 0x100")
    f.ins("sll $t1, $t0, 3")
    f.ins("addiu $t0, $zero, 5")
    f.ins("srl $t2, $t0, 1")
    f.ins("addu $t2, $t2, $t1")
    # the zero register as a value, and the stack slot at offset 0
    f.ins("addu $t3, $zero, $zero")
    f.ins("sw $t3, 0($sp)")
    f.ins("lbu $t4, 0($sp)")
    f.ins("addiu $t5, $sp, 0")
    f.ins("sb $t4, 1($t5)")
    f.vals = ["$s0", "$t2", "$t3", "$t4", "$t5", "$t6", "$t7"]
    for op in ["blez", "bgtz", "bltz", "bgez"]:
        skip = f.newlab()
        f.ins(f"{op} $t6, {skip}", "br", target=skip)
        f.ins("nop", "slot")
        f.ins("addiu $t6, $t6, 1")
        f.place(skip)
    # A branch whose delay slot writes the register it tests.
    top = f.newlab()
    f.ins("addiu $s1, $zero, 8")
    f.place(top)
    f.ins("sw $s1, 24($s0)")
    f.ins(f"bne $s1, $zero, {top}", "br", target=top)
    f.ins("addiu $s1, $s1, -1", "slot")
    f.ins("lw $t9, 28($s0)")
    f.ins("jalr $t9", "jalr")
    f.ins("nop", "slot")
    f.ins(f"jal {callee}", "jal", target=callee)
    f.ins("addiu $a0, $zero, 13", "slot")
    f.after_call(True)
    f.epilogue()
    return f


# ---------------------------------------------------------------------------
# Data
# ---------------------------------------------------------------------------

BOOT_HEADER = b"Boot W4 loader v1.02 (c)06\0\0"      # words 32-38, 28 bytes
BOOT_MESSAGES = [
    "Boot W4 v1.02", "Checking flash ...", "Flash ok", "Flash error at block ",
    "Loading main image", "Main image ok", "Main image damaged", "Press any key",
    "Service mode", "Memory test ...", "Memory ok", "Memory fault at ",
    "Keyboard scan", "Display init", "Sound init", "Battery low", "Battery ok",
    "Clock set", "Language: en", "Language: ru", "Update mode", "Writing block ",
    "Erasing block ", "Verify ...", "Done", "Failed", "Retry", "Power off",
    "Copyright (c) 2006 W4 team", "Version 1.02 build 0417", "Serial number ",
    "Boot count ", "Last error ", "Watchdog reset", "Cold start", "Warm start",
]
MAIN_EN = [
    "Main menu", "New game", "Continue", "Settings", "Sound", "Music", "Language",
    "English", "Russian", "Brightness", "Contrast", "Back", "Exit", "High scores",
    "Game over", "Level ", "Score ", "Lives ", "Paused", "Press OK to start",
    "Loading ...", "Saving ...", "Saved", "Card error", "Time ", "Bonus", "Stage clear",
    "Are you sure?", "Yes", "No", "Volume", "Speed", "Easy", "Normal", "Hard",
    "Credits", "Thanks for playing", "Battery low", "Charging", "Clock", "Alarm",
]
MAIN_RU_LEN = len(MAIN_EN)


def check_text_word(w4):
    """The listing of a boot data word shows its characters: they must not spell
    a placeholder name, and no branch word may appear in them either."""
    chars = "".join(chr(b) if 32 <= b <= 127 else "." for b in w4).replace("|", "!")
    low = chars.lower()
    for bad in ("reg", "hex"):
        if bad in low:
            return False
    for bad in ("CALL", "JUMP", "JMP"):
        if bad in chars:
            return False
    return True


def pack_strings(msgs, start, limit, align=4):
    blob = bytearray()
    addrs = []
    for m in msgs:
        while len(blob) % align:
            blob.append(0)
        b = m.encode("latin-1") + b"\0"
        if start + len(blob) + len(b) > limit:
            break
        addrs.append(start + len(blob))
        blob += b
    return blob, addrs


def boot_data(g):
    """Bytes 0x25F0..0x3FFF of the boot half: messages, then the jump table."""
    start = BOOT_TEXT2
    blob, addrs = pack_strings(BOOT_MESSAGES * 3, start, BOOT_DISASM_END)
    blob = blob.ljust(BOOT_DISASM_END - start, b"\0")
    for i in range(0, len(blob), 4):
        if not check_text_word(blob[i:i + 4]):
            raise SystemExit(f"boot text word at {start + i:08X} reads {blob[i:i + 4]!r}")
    table = BOOT_DISASM_END + 0x64   # 0x8C002A00
    return bytearray(blob), addrs, table


def res_blob(r, name, size):
    b = bytearray()
    if name.startswith("font"):
        w, h = (8, 8) if "16" not in name else (16, 16)
        b += bytes([w, h, 0x20, 0xE0]) + (size // (w * h // 8 + 4)).to_bytes(2, "little") + b"\0\0"
        while len(b) < size:
            b.append(r.below(256) & r.below(256))
    elif name.startswith("jpg"):
        b += bytes.fromhex("FFD8FFE000104A46494600010101004800480000")
        while len(b) < size - 2:
            b.append(r.below(256))
        b += b"\xFF\xD9"
    else:
        data = size - 44
        b += b"RIFF" + (size - 8).to_bytes(4, "little") + b"WAVEfmt " + (16).to_bytes(4, "little")
        b += (1).to_bytes(2, "little") + (1).to_bytes(2, "little") + (8000).to_bytes(4, "little")
        b += (8000).to_bytes(4, "little") + (1).to_bytes(2, "little") + (8).to_bytes(2, "little")
        b += b"data" + data.to_bytes(4, "little")
        v = 128
        while len(b) < size:
            v = (v + r.rng(-9, 9)) & 0xFF
            b.append(v)
    return bytes(b[:size])


def main_data(g):
    """Bytes 0x8C0F90C0..the end of the main half: resources at their fixed
    addresses, then string tables, strings and jump tables."""
    r = Rng(0x5EED)
    base = MAIN_CODE_END
    blob = bytearray(MAIN_END - base)
    order = sorted(RESOURCES, key=lambda x: x[1])
    sizes = {}
    for i, (name, addr) in enumerate(order):
        nxt = order[i + 1][1] if i + 1 < len(order) else addr + 0x4000
        size = min(nxt - addr, 0xF000) & ~0xF
        size -= r.below(8) * 0x10
        sizes[name] = size
        blob[addr - base:addr - base + size] = res_blob(r, name, size)
    p = (WAVS[-1][1] + sizes["wav3"] + 0x1000) & ~0xFFF
    tab_en = p
    tab_ru = p + 4 * len(MAIN_EN)
    p = tab_ru + 4 * MAIN_RU_LEN
    ru_words = [bytes([0xC0 + (j * 7 + k) % 64 for k in range(3 + j % 9)]).decode("latin-1") for j in range(MAIN_RU_LEN)]
    en_blob, en_addrs = pack_strings(MAIN_EN, p, MAIN_END)
    blob[p - base:p - base + len(en_blob)] = en_blob
    p += len(en_blob)
    ru_blob, ru_addrs = pack_strings(ru_words, p, MAIN_END)
    blob[p - base:p - base + len(ru_blob)] = ru_blob
    p += len(ru_blob)
    for i, a in enumerate(en_addrs):
        blob[tab_en - base + 4 * i:tab_en - base + 4 * i + 4] = a.to_bytes(4, "little")
    for i, a in enumerate(ru_addrs):
        blob[tab_ru - base + 4 * i:tab_ru - base + 4 * i + 4] = a.to_bytes(4, "little")
    dbg, dbg_addrs = pack_strings(["main: start", "main: menu", "main: game", "main: error ",
                                   "main: save", "main: load", "main: sound off"], (p + 15) & ~15, MAIN_END)
    p = (p + 15) & ~15
    blob[p - base:p - base + len(dbg)] = dbg
    p += len(dbg)
    table = (p + 15) & ~15
    return blob, sizes, dict(tab_en=tab_en, tab_ru=tab_ru, strings=en_addrs + ru_addrs + dbg_addrs,
                             dbg=dbg_addrs, table=table)


def data_lines(blob, base_off, per=16):
    out = [f"\t.org 0x{base_off:X}"]
    for i in range(0, len(blob), per):
        chunk = blob[i:i + per]
        if not any(chunk):
            continue
        out.append(f"\t.org 0x{base_off + i:X}")
        out.append("\t.byte " + ", ".join(f"0x{b:02X}" for b in chunk))
    return out


# ---------------------------------------------------------------------------
# The two halves
# ---------------------------------------------------------------------------

def estimate_lines(f):
    """Stage-file-4 lines of a routine, roughly: statements plus label lines,
    less the constant assignments that the propagation moves into their uses."""
    n = 1
    for it in f.items:
        if it[0] == "lab":
            n += 1
        elif it[1] != "nop":
            n += 1
            if it[1].startswith("lui") or ", $zero, " in it[1] and it[1].startswith(("addiu", "ori")):
                n -= 0.7
    return n


def fill(g, h, limit, budget_words, stems, min_words=16):
    """Generic routines from h.addr up to limit, about budget_words of code, the
    rest zero padding between groups of routines."""
    made = []
    total = 0
    tries = 0
    while total < budget_words and tries < 50:
        hint = g.rng.rng(3, 28)
        f = g.generic(g.rng.choice(stems), hint)
        if f.size() // 4 < min_words and g.rng.chance(0.5):
            pass
        if total + f.size() // 4 > budget_words + 8 or h.addr + 4 * (total) + f.size() > limit:
            tries += 1
            continue
        made.append(f)
        total += f.size() // 4
        g.callees.append((f.name, f.nargs, f.returns))
    room = (limit - h.addr) // 4 - total
    assert room >= 0
    groups = max(1, len(made) // 24)
    pads = [room // groups] * groups
    pads[-1] += room - sum(pads)
    for i, f in enumerate(made):
        h.put(f)
        if (i + 1) % 24 == 0 and (i + 1) // 24 <= groups:
            h.addr += 4 * pads[(i + 1) // 24 - 1]
    return made


def build_boot(g, full):
    g.half = "boot"
    g.gp = GP_BOOT
    h = Half("boot", BOOT_BASE, BOOT_TEXT2)
    blob, msgs, table = boot_data(g)
    g.strings = msgs
    g.callees = []

    # Reset: $gp and $sp first (the passes leave the first lines alone), then on to start.
    f = Fn(g, "reset")
    f.entry_kind = "table"
    f.ins("lui $gp, 0x8C01")
    f.ins("addiu $gp, $gp, -22336")
    f.ins("lui $sp, 0x8C01")
    f.ins("addiu $sp, $sp, -16")
    f.ins("mtc0 $zero, $12")
    hi, lo = hi_lo(0x8C00009C)
    f.ins(f"lui $t9, 0x{hi:04X}")
    f.ins(f"addiu $t9, $t9, {lo}")
    f.ins("jr $t9", "jr")
    f.ins("nop", "slot")
    h.put(f)

    irq_off = Fn(g, "irq_off")
    irq_off.ins("mfc0 $t0, $12")
    irq_off.ins("addiu $t1, $zero, -2")
    irq_off.ins("and $t0, $t0, $t1")
    irq_off.ins("mtc0 $t0, $12")
    irq_off.ins("jr $ra", "jr")
    irq_off.ins("nop", "slot")
    h.put(irq_off)
    irq_on = Fn(g, "irq_on")
    irq_on.ins("mfc0 $t0, $12")
    irq_on.ins("ori $t0, $t0, 1")
    irq_on.ins("mtc0 $t0, $12")
    irq_on.ins("jr $ra", "jr")
    irq_on.ins("nop", "slot")
    h.put(irq_on)
    delay = Fn(g, "delay", 1)
    lp = delay.newlab()
    delay.ins("or $t0, $a0, $zero")
    delay.place(lp)
    delay.ins("addiu $t0, $t0, -1")
    delay.ins(f"bgtz $t0, {lp}", "br", target=lp)
    delay.ins("nop", "slot")
    delay.ins("jr $ra", "jr")
    delay.ins("nop", "slot")
    h.put(delay)
    assert h.addr <= BOOT_TEXT1[0]
    h.addr = BOOT_TEXT1[0]
    h.put(Data("boot_header", 0, ["\t.ascii \"" + BOOT_HEADER.decode().replace("\0", "\\0") + "\""], len(BOOT_HEADER)))

    wb, ws = write_byte(g), write_string(g)
    g.callees += [("Write_byte", 1, False), ("Write_string", 1, False), ("delay", 1, False)]
    show = showcase(g, "boot_selftest", "Write_byte")
    cmd = switch_routine(g, "boot_cmd", LOST_CASE_BOOT, table,
                         [("Write_byte", True), ("delay", True), None, ("Write_byte", True)])

    # start: reached through $t9 from reset, so only its address refers to it.
    st = Fn(g, "start", 0, False)
    st.entry_kind = "pointer"
    st.prologue(2)
    for callee, arg in [("irq_off", None), ("Write_string", (msgs[0],)), ("Write_byte", 13), ("Write_byte", 10),
                        (show.name, "sp"), ("Write_string", (msgs[1],)), ("delay", 1000), ("irq_on", None)]:
        if isinstance(arg, int) and arg > 0xFF:
            st.ins(f"jal {callee}", "jal", target=callee)
            st.ins(f"ori $a0, $zero, {arg}", "slot")
        elif isinstance(arg, int):
            st.ins(f"jal {callee}", "jal", target=callee)
            st.ins(f"addiu $a0, $zero, {arg}", "slot")
        elif arg == "sp":
            st.ins(f"jal {callee}", "jal", target=callee)
            st.ins("addiu $a0, $sp, 16", "slot")
        elif arg is None:
            st.ins(f"jal {callee}", "jal", target=callee)
            st.ins("nop", "slot")
        else:
            hi, lo = hi_lo(arg[0])
            st.ins(f"lui $a0, 0x{hi:04X}")
            st.ins(f"jal {callee}", "jal", target=callee)
            st.ins(f"addiu $a0, $a0, {lo}", "slot")
    loop = st.newlab()
    st.ins("addiu $s0, $zero, 3")
    st.place(loop)
    st.ins(f"jal {cmd.name}", "jal", target=cmd.name)
    st.ins("or $a0, $s0, $zero", "slot")
    st.ins("addiu $s0, $s0, -1")
    st.ins(f"bgez $s0, {loop}", "br", target=loop)
    st.ins("nop", "slot")
    # On to the main image through its uncached address; it does not come back.
    st.ins("lui $t9, 0xAC01")
    st.ins("jalr $t9", "jalr")
    st.ins("nop", "slot")
    hang = st.newlab()
    st.place(hang)
    st.ins(f"j {hang}", "j", target=hang)
    st.ins("nop", "slot")
    h.put(st)
    h.put(show)

    stems = ["flash", "uart", "mem", "crc", "boot", "key", "lcd"]
    if full:
        fill(g, h, WRITE_BYTE, (WRITE_BYTE - h.addr) // 4 - 24, stems)
    h.addr = WRITE_BYTE
    h.put(wb)
    h.put(ws)
    cmd_at = LOST_CASE_BOOT - cmd.case_offsets[cmd.lost_index]
    if full:
        fill(g, h, cmd_at, (cmd_at - h.addr) // 4 - 16, stems)
    h.put(cmd, cmd_at)
    assert h.addr <= BOOT_TEXT2, hex(h.addr)
    cases = [cmd.addr + cmd.case_offsets[i] for i in (0, 1, 3)]
    g.need_tab["boot"] += cases
    boot_tail = bytearray(blob) + bytearray(BOOT_BASE + BOOT_SIZE - BOOT_DISASM_END)
    tab_off = table - BOOT_TEXT2
    for i in range(4):
        a = cmd.addr + cmd.case_offsets[i]
        boot_tail[tab_off + 4 * i:tab_off + 4 * i + 4] = a.to_bytes(4, "little")
    extra = data_lines(boot_tail, BOOT_TEXT2 - BOOT_BASE)
    extra.append(f"\t.org 0x{BOOT_SIZE:X}")
    return h, extra, cmd


def build_main(g, full, line_budget):
    g.half = "main"
    g.gp = GP_MAIN
    h = Half("main", MAIN_BASE, MAIN_CODE_END)
    blob, sizes, d = main_data(g)
    g.strings = d["strings"]
    g.callees = []
    r = g.rng

    # Print_string's helpers call only each other, so that the module cut out
    # from Print_string stays small.
    font_h = Fn(g, "Font_height", 1, True)
    font_h.ins("lbu $v0, 1($a0)")
    font_h.ins("jr $ra", "jr")
    font_h.ins("nop", "slot")
    glyph = Fn(g, "Glyph_addr", 2, True)
    glyph.ins("lbu $t0, 0($a1)")
    glyph.ins("lbu $t1, 1($a1)")
    glyph.ins("mult $t0, $t1")
    glyph.ins("mflo $t2")
    glyph.ins("srl $t2, $t2, 3")
    glyph.ins("addiu $a0, $a0, -32")
    glyph.ins("mult $a0, $t2")
    glyph.ins("mflo $t3")
    glyph.ins("addu $v0, $a1, $t3")
    glyph.ins("jr $ra", "jr")
    glyph.ins("addiu $v0, $v0, 8", "slot")
    pixel = Fn(g, "Put_pixel", 3, False)
    pixel.ins("lui $t0, 0xA400")
    pixel.ins("sll $t1, $a1, 8")
    pixel.ins("sll $t2, $a1, 6")
    pixel.ins("addu $t1, $t1, $t2")
    pixel.ins("addu $t1, $t1, $a0")
    pixel.ins("sll $t1, $t1, 1")
    pixel.ins("addu $t1, $t1, $t0")
    pixel.ins("jr $ra", "jr")
    pixel.ins("sh $a2, 0($t1)", "slot")
    # Draw_char(a0 = char, a1 = x, a2 = y, a3 = font, stack 0x10 = colour): width in $v0.
    draw = Fn(g, "Draw_char", 0, True)
    draw.prologue(6)
    row, col, skip = draw.newlab(), draw.newlab(), draw.newlab()
    draw.ins("or $s0, $a1, $zero")
    draw.ins("or $s1, $a2, $zero")
    draw.ins("or $s5, $a3, $zero")
    draw.ins(f"lw $s2, {draw.frame + 16}($sp)")
    draw.ins("jal Glyph_addr", "jal", target="Glyph_addr")
    draw.ins("or $a1, $a3, $zero", "slot")
    draw.ins("or $s3, $v0, $zero")
    draw.ins("addiu $s4, $zero, 8")
    draw.place(row)
    draw.ins("lbu $t0, 0($s3)")
    draw.ins("or $a0, $s0, $zero")
    draw.place(col)
    draw.ins("andi $t1, $t0, 1")
    draw.ins(f"beq $t1, $zero, {skip}", "br", target=skip)
    draw.ins("sw $t0, 16($sp)", "slot")
    draw.ins("or $a1, $s1, $zero")
    draw.ins("jal Put_pixel", "jal", target="Put_pixel")
    draw.ins("or $a2, $s2, $zero", "slot")
    draw.place(skip)
    draw.ins("lw $t0, 16($sp)")
    draw.ins("addiu $a0, $a0, 1")
    draw.ins("srl $t0, $t0, 1")
    draw.ins(f"bne $t0, $zero, {col}", "br", target=col)
    draw.ins("nop", "slot")
    draw.ins("addiu $s3, $s3, 1")
    draw.ins("addiu $s1, $s1, 1")
    draw.ins("addiu $s4, $s4, -1")
    draw.ins(f"bgtz $s4, {row}", "br", target=row)
    draw.ins("nop", "slot")
    # Font_height is called through $t9 only: the passes see its address twice, as
    # calls, so its label keeps the kind of the line after a jump.
    draw.ins("lui $t9, %hi(Font_height)")
    draw.ins("addiu $t9, $t9, %lo(Font_height)")
    draw.ins("jalr $t9", "jalr")
    draw.ins("or $a0, $s5, $zero", "slot")
    draw.returns = False
    draw.ins("addiu $v0, $zero, 8")
    draw.epilogue()

    # Print_string(a0 = x, a1 = y, a2 = font, a3 = colour, stack 0x10 = the string):
    # echoes the string to the serial port through the boot routine, then draws it.
    pstr = Fn(g, "Print_string", 0, True)
    pstr.prologue(5)
    loop, done = pstr.newlab(), pstr.newlab()
    pstr.ins("or $s1, $a0, $zero")
    pstr.ins("or $s2, $a1, $zero")
    pstr.ins("or $s3, $a2, $zero")
    pstr.ins("or $s4, $a3, $zero")
    pstr.ins(f"lw $s0, {pstr.frame + 16}($sp)")
    hi, lo = hi_lo(WRITE_STRING)
    pstr.ins(f"lui $t9, 0x{hi:04X}")
    pstr.ins(f"addiu $t9, $t9, {lo}")
    pstr.ins("jalr $t9", "jalr")
    pstr.ins("or $a0, $s0, $zero", "slot")
    pstr.place(loop)
    pstr.ins("lbu $a0, 0($s0)")
    pstr.ins(f"beq $a0, $zero, {done}", "br", target=done)
    pstr.ins("nop", "slot")
    pstr.ins("sw $s4, 16($sp)")
    pstr.ins("or $a1, $s1, $zero")
    pstr.ins("or $a2, $s2, $zero")
    pstr.ins("or $a3, $s3, $zero")
    pstr.ins("jal Draw_char", "jal", target="Draw_char")
    pstr.ins("addiu $s0, $s0, 1", "slot")
    pstr.ins("addu $s1, $s1, $v0")
    pstr.ins(f"beq $zero, $zero, {loop}", "b", target=loop)
    pstr.ins("nop", "slot")
    pstr.place(done)
    pstr.ins("lui $t9, %hi(Font_height)")
    pstr.ins("addiu $t9, $t9, %lo(Font_height)")
    pstr.ins("jalr $t9", "jalr")
    pstr.ins("or $a0, $s3, $zero", "slot")
    pstr.returns = False
    pstr.ins("addu $v0, $s2, $v0")
    pstr.epilogue()

    gas = Fn(g, "Get_adr_string", 1, True)
    en = gas.newlab()
    gas.ins(f"lw $t0, {gp_offset(Rng(7))}($gp)")
    gas.ins("sll $t1, $a0, 2")
    li_addr(gas, "$t2", d["tab_en"])
    gas.ins(f"beq $t0, $zero, {en}", "br", target=en)
    gas.ins("nop", "slot")
    li_addr(gas, "$t2", d["tab_ru"])
    gas.place(en)
    gas.ins("addu $t2, $t2, $t1")
    gas.ins("lw $v0, 0($t2)")
    gas.ins("jr $ra", "jr")
    gas.ins("nop", "slot")

    def media(name, nargs, stems):
        f = Fn(g, name, nargs, True)
        f.prologue(4)
        g.body(f, 6, 0, calls=True)
        f.epilogue()
        return f

    # Menus: the known routines called with the arguments they describe.
    def call_print(f, strnum, x, y, font, color):
        f.ins("jal Get_adr_string", "jal", target="Get_adr_string")
        f.ins(f"addiu $a0, $zero, {strnum}", "slot")
        f.ins("sw $v0, 16($sp)")
        f.ins(f"addiu $a0, $zero, {x}")
        f.ins(f"addiu $a1, $zero, {y}")
        li_addr(f, "$a2", font)
        f.ins("jal Print_string", "jal", target="Print_string")
        f.ins(f"ori $a3, $zero, {color}", "slot")
        f.after_call(True)

    def call_view(f, jpg, x, y):
        f.ins("addiu $t0, $zero, 1")
        f.ins("sw $t0, 16($sp)")
        li_addr(f, "$a0", jpg[1])
        f.ins(f"ori $a1, $zero, {sizes[jpg[0]]}")
        f.ins(f"addiu $a2, $zero, {x}")
        f.ins("jal View_JPG", "jal", target="View_JPG")
        f.ins(f"addiu $a3, $zero, {y}", "slot")
        f.after_call(True)

    def call_wav(f, wav):
        li_addr(f, "$a0", wav[1])
        f.ins(f"ori $a1, $zero, {sizes[wav[0]]}")
        f.ins("jal Play_WAV", "jal", target="Play_WAV")
        f.ins("addiu $a2, $zero, 1", "slot")
        f.after_call(True)

    def call_boot(f, addr, arg):
        hi, lo = hi_lo(addr)
        f.ins(f"lui $t9, 0x{hi:04X}")
        f.ins(f"addiu $t9, $t9, {lo}")
        if isinstance(arg, int):
            f.ins("jalr $t9", "jalr")
            f.ins(f"addiu $a0, $zero, {arg}", "slot")
        else:
            ahi, alo = hi_lo(arg[0])
            f.ins(f"lui $a0, 0x{ahi:04X}")
            f.ins("jalr $t9", "jalr")
            f.ins(f"addiu $a0, $a0, {alo}", "slot")
        f.after_call(False)

    menus = []
    for i, (jpg, wav) in enumerate(zip(JPGS, WAVS * 3)):
        f = Fn(g, g.name("menu"), 1, True)
        f.prologue(2)
        call_boot(f, WRITE_STRING, (d["dbg"][i % len(d["dbg"])],))
        call_view(f, jpg, 0, 0)
        call_wav(f, wav)
        for j in range(3):
            font = FONTS[(i + j) % len(FONTS)][1]
            call_print(f, 3 * i + j, 16 + 8 * j, 40 + 20 * j, font, [65535, 0, 2016, 63488][j % 4])
            g.body(f, 2, 1, calls=False)
        call_boot(f, WRITE_BYTE, 10)
        f.epilogue()
        menus.append(f)

    view = media("View_JPG", 4, ["jpg"])
    play = media("Play_WAV", 3, ["snd"])
    ui = switch_routine(g, "ui_event", LOST_CASE_MAIN, d["table"],
                        [(menus[0].name, True), (menus[1].name, True), (menus[2].name, True), (menus[3].name, True)])

    # Callbacks: reached only through their address, handed to a registering routine.
    reg = Fn(g, "task_register", 2, False)
    reg.ins("sll $t0, $a0, 2")
    reg.ins(f"addiu $t1, $gp, {gp_offset(Rng(3))}")
    reg.ins("addu $t1, $t1, $t0")
    reg.ins("jr $ra", "jr")
    reg.ins("sw $a1, 0($t1)", "slot")
    cbs = [g.generic("task", 6, calls=False, nargs=1, returns=False) for _ in range(3)]
    run = Fn(g, "task_run", 0, False)
    run.prologue(2)
    lp = run.newlab()
    run.ins("addiu $s0, $zero, 3")
    run.place(lp)
    run.ins(f"addiu $t1, $gp, {gp_offset(Rng(3))}")
    run.ins("sll $t0, $s0, 2")
    run.ins("addu $t1, $t1, $t0")
    run.ins("lw $t9, 0($t1)")
    run.ins("jalr $t9", "jalr")
    run.ins("or $a0, $s0, $zero", "slot")
    run.ins("addiu $s0, $s0, -1")
    run.ins(f"bgez $s0, {lp}", "br", target=lp)
    run.ins("nop", "slot")
    run.epilogue()

    show = showcase(g, "main_selftest", "task_register")

    sys_init = Fn(g, "sys_init", 0, False)
    sys_init.prologue(1)
    sys_init.ins("mfc0 $t0, $12")
    sys_init.ins("addiu $t1, $zero, -2")
    sys_init.ins("and $t0, $t0, $t1")
    sys_init.ins("mtc0 $t0, $12")
    sys_init.ins("mfc0 $s0, $9")
    sys_init.ins(f"sw $s0, {gp_offset(Rng(11))}($gp)")
    for i, cb in enumerate(cbs):
        sys_init.ins(f"addiu $a0, $zero, {i}")
        hi, lo = hi_lo(0)   # filled in below once the callbacks are placed
        sys_init.ins(f"lui $a1, %hi({cb.name})")
        sys_init.ins("jal task_register", "jal", target="task_register")
        sys_init.ins(f"addiu $a1, $a1, %lo({cb.name})", "slot")
    sys_init.ins("jal main_selftest_dummy", "jal", target=show.name)
    sys_init.items[-1] = ("ins", f"jal {show.name}", "jal", {"target": show.name})
    sys_init.ins("addiu $a0, $sp, 16", "slot")
    sys_init.epilogue()

    app_init = Fn(g, "app_init", 1, False)
    app_init.prologue(1)
    call_print(app_init, 0, 8, 8, FONTS[0][1], 65535)
    # task_run is reached by one call through $t9: pass 4-5 gives it the kind of a called routine.
    app_init.ins("lui $t9, %hi(task_run)")
    app_init.ins("addiu $t9, $t9, %lo(task_run)")
    app_init.ins("jalr $t9", "jalr")
    app_init.ins("nop", "slot")
    app_init.epilogue()

    poll = Fn(g, "input_poll", 0, True)
    poll.ins(f"lui $t0, 0x{g.io_base >> 16:04X}")
    poll.ins("lbu $v0, 0x2004($t0)")
    poll.ins("jr $ra", "jr")
    poll.ins("andi $v0, $v0, 0x7FF", "slot")

    step = Fn(g, "app_step", 1, False)
    step.prologue(1)
    step.ins("jal ui_event", "jal", target="ui_event")
    step.ins("andi $a0, $s0, 7", "slot")
    for m in menus[4:]:
        step.ins(f"jal {m.name}", "jal", target=m.name)
        step.ins("or $a0, $s0, $zero", "slot")
    step.epilogue()

    entry = Fn(g, "main_entry")
    entry.ins("lui $gp, 0x8C19")
    entry.ins("addiu $gp, $gp, 7280")
    entry.ins("lui $sp, 0x8C20")
    entry.ins("addiu $sp, $sp, -16")
    entry.ins("mtc0 $zero, $12")
    entry.ins("jal sys_init", "jal", target="sys_init")
    entry.ins("nop", "slot")
    entry.ins("jal app_init", "jal", target="app_init")
    entry.ins("addiu $a0, $zero, 1", "slot")
    ml = entry.newlab()
    entry.place(ml)
    entry.ins("jal input_poll", "jal", target="input_poll")
    entry.ins("nop", "slot")
    entry.ins("jal app_step", "jal", target="app_step")
    entry.ins("or $a0, $v0, $zero", "slot")
    entry.ins(f"j {ml}", "j", target=ml)
    entry.ins("nop", "slot")

    skeleton = [entry, sys_init, poll, step, reg, run] + cbs + [show, font_h, glyph, pixel, draw, app_init] + menus
    for f in skeleton:
        h.put(f)
    lib = [(f.name, f.nargs, f.returns) for f in [glyph, pixel, reg] + menus[:2]]
    g.callees = list(lib)

    stems = ["gfx", "snd", "ui", "game", "file", "key", "util", "tmr", "str", "math"]
    ui_at = LOST_CASE_MAIN - ui.case_offsets[ui.lost_index]
    stops = [(PRINT_STRING, pstr), (GET_ADR_STRING, gas), (VIEW_JPG, view), (PLAY_WAV, play), (ui_at, ui)]
    region_words = sum((a - (h.addr if i == 0 else 0)) for i, (a, _) in enumerate(stops[:1]))
    starts = []
    total_region = (ui_at - h.addr) // 4
    used = sum(estimate_lines(f) for f in skeleton + [pstr, gas, view, play, ui])
    for a, f in stops:
        if full:
            room = (a - h.addr) // 4
            share = room / total_region
            target_lines = (line_budget - used) * share
            # about 0.95 stage lines per code word in generic code
            fill(g, h, a, int(target_lines / 0.95), stems)
        h.put(f, a)
    cases = [ui.addr + ui.case_offsets[i] for i in (0, 1, 3)]
    g.need_tab["main"] += cases
    tab_off = d["table"] - MAIN_CODE_END
    for i in range(4):
        a = ui.addr + ui.case_offsets[i]
        blob[tab_off + 4 * i:tab_off + 4 * i + 4] = a.to_bytes(4, "little")
    extra = [f"\t.org 0x{MAIN_CODE_END - MAIN_BASE:X}", '\t.incbin "main_res.bin"', f"\t.org 0x{MAIN_SIZE:X}"]
    return h, extra, blob, ui, sizes


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--profile", choices=["full", "small"], default="full")
    ap.add_argument("--seed", type=int, default=0x57A4)
    ap.add_argument("--out", required=True)
    ap.add_argument("--lines", type=int, default=212000,
                    help="estimated stage-file-4 lines to fill the main half to")
    a = ap.parse_args()
    full = a.profile == "full"
    g = Gen(a.profile, a.seed)
    boot, boot_extra, bcmd = build_boot(g, full)
    main_h, main_extra, res, ucmd, sizes = build_main(g, full, a.lines)
    errors = check_half(boot, {LOST_CASE_BOOT}, set(g.need_tab["boot"])) + \
        check_half(main_h, {LOST_CASE_MAIN}, set(g.need_tab["main"]))
    if errors:
        for e in errors[:40]:
            print("gen_demo: " + e, file=sys.stderr)
        raise SystemExit(f"gen_demo: {len(errors)} rule violations")
    os.makedirs(a.out, exist_ok=True)
    with open(os.path.join(a.out, "boot.s"), "w") as fh:
        fh.write(asm_text(boot, ".boot", boot_extra))
    with open(os.path.join(a.out, "main.s"), "w") as fh:
        fh.write(asm_text(main_h, ".main", main_extra))
    with open(os.path.join(a.out, "main_res.bin"), "wb") as fh:
        fh.write(res)
    with open(os.path.join(a.out, "tabl_adr.need"), "w") as fh:
        for half in ("boot", "main"):
            for addr in g.need_tab[half]:
                fh.write(f"{half} #{addr:08X}\n")
    with open(os.path.join(a.out, "layout.txt"), "w") as fh:
        for f in boot.chunks + main_h.chunks:
            fh.write(f"{f.name} {f.addr:08X}\n")
    est = sum(estimate_lines(f) for f in main_h.chunks)
    words = sum(f.size() // 4 for f in main_h.chunks)
    print(f"gen_demo: {a.profile}: boot {len(boot.chunks)} routines, main {len(main_h.chunks)} routines, "
          f"{words} code words, about {int(est)} stage-4 lines", file=sys.stderr)


if __name__ == "__main__":
    main()
