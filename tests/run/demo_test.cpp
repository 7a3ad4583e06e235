// Routines of the demo's BASIC output run with fixed inputs. demo_slice.bas holds eight subs
// copied unchanged from the 10000.bas that tools/demo.sh writes; each expected value below is
// worked out from the routine's assembly in 10000.asm.1 ($gp = 8C191C70 in the main half):
//
//   8C0100F8  sll $t0,$a0,2 / addiu $t1,$gp,#44DC / addu $t1,$t1,$t0 / jr $ra / sw $a1,0($t1)
//   8C0100A8  lui $t0,#A800 / lbu $v0,#2004($t0) / jr $ra / andi $v0,$v0,#07FF
//   8C047D74  lw $t1,#14($a0) / lb $t2,#0450($gp) / mult $t2,$a1 / mflo $t6 / or $v0,$t2,$0
//   8C066A44  sb $a2,#F0AE($gp) / addiu $t5,$a1,-7 / lbu $t6,#35($a2) / div $t6,$t5 /
//             bne $t5,$0 / break / mflo $v1 / sw $t6,#910C($gp) / lbu $t7,#1020(#A800..) /
//             sh $t6,#9636($gp) / jr $ra / addiu $v0,$0,8
//   8C0B1D1C  lw $t6,#84A8($gp) / slti $t2,$a1,655 / addiu $t7,$0,38 /
//             L: addiu $t0,$0,1287 / addu $t4,$t7,$t0 / bne $t7,$0,L / addiu $t7,$t7,-1
//   8C039354  $t7 = 8C14A4A0 / lw $t6,#14($t7) / $v1 = 8C14A35A / lhu $t2,#0C($v1) /
//             bne $a0,$0,+2 / addiu $t4,$a1,30 / sra $t0,$t6,24 / or $v0,$t6,$0
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "run/BasicRun.h"

using namespace w4::run;

namespace {

std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

enum : int {
    at = 1,
    v0 = 2,
    v1 = 3,
    a0 = 4,
    a1 = 5,
    a2 = 6,
    t0 = 8,
    t1 = 9,
    t2 = 10,
    t4 = 12,
    t5 = 13,
    t6 = 14,
    t7 = 15,
    s0 = 16,
    s1 = 17,
    sp = 29,
    ra = 31
};

int32_t w(uint32_t v) { return static_cast<int32_t>(v); }

class Demo : public ::testing::Test {
protected:
    Demo()
        : program_(Program::load(std::string(W4_SOURCE_DIR) + "/tests/run/demo_slice.bas",
                                 std::string(W4_SOURCE_DIR) + "/data/support.bas")) {}

    void put_word(uint32_t address, uint32_t value) {
        const uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
        memory_.load(address, b);
    }
    void put_byte(uint32_t address, uint8_t value) { memory_.load(address, std::span<const uint8_t>(&value, 1)); }

    RunEnd run(uint32_t sub) { return run_sub(program_, sub, regs_, memory_, 100000); }

    // The registers the run wrote, and no other.
    void expect_written(std::initializer_list<std::pair<int, int32_t>> want) {
        Registers only;
        for (const auto& [reg, value] : want) {
            EXPECT_TRUE(regs_.set[static_cast<size_t>(reg)]) << "R" << reg_name(reg) << " was not written";
            EXPECT_EQ(regs_.r[static_cast<size_t>(reg)], value) << "R" << reg_name(reg);
            only.set[static_cast<size_t>(reg)] = true;
        }
        for (int i = 0; i < kRegCount; ++i)
            EXPECT_EQ(regs_.set[static_cast<size_t>(i)], only.set[static_cast<size_t>(i)]) << "R" << reg_name(i);
    }

    Program program_;
    Registers regs_;
    Memory memory_;
};

TEST_F(Demo, TheSliceIsTheShippedText) {
    EXPECT_EQ(program_.subs(), (std::vector<uint32_t>{0x8C0100A8, 0x8C0100F8, 0x8C01A964, 0x8C039354, 0x8C047D74,
                                                      0x8C066A44, 0x8C08FDCC, 0x8C0B1D1C}));
    const std::string text = read(std::string(W4_SOURCE_DIR) + "/tests/run/demo_slice.bas");
    EXPECT_NE(text.find("sub s8C0100F8()\r\nRt0 = (Ra0 * 4) : if(Ra0 < 0) then stop\r\n"), std::string::npos);
}

TEST_F(Demo, TableEntryStore_8C0100F8) {
    regs_.r[a0] = 3;
    regs_.r[a1] = 0x12345678;
    EXPECT_EQ(run(0x8C0100F8).kind, EndKind::returned);
    expect_written({{t0, 12}, {t1, w(0x8C19614Cu + 12)}});
    EXPECT_EQ(memory_.written(), (std::map<uint32_t, uint8_t>{
                                     {0x0C196158, 0x78}, {0x0C196159, 0x56}, {0x0C19615A, 0x34}, {0x0C19615B, 0x12}}));
}

TEST_F(Demo, TableEntryStoreWithANegativeIndexStops_8C0100F8) {
    // sll of a negative value: the BASIC's small-shift form stops where MIPS would go on
    regs_.r[a0] = -1;
    const RunEnd end = run(0x8C0100F8);
    EXPECT_EQ(end.kind, EndKind::stopped);
    EXPECT_EQ(end.line, 8);
    EXPECT_EQ(regs_.r[t0], -4);
}

TEST_F(Demo, DeviceRegisterThroughKseg1_8C0100A8) {
    put_byte(0x08002004, 0xC3);  // the physical byte behind A8002004
    EXPECT_EQ(run(0x8C0100A8).kind, EndKind::returned);
    expect_written({{v0, 0xC3}});
}

TEST_F(Demo, SignedByteTimesArgument_8C047D74) {
    regs_.r[a0] = w(0x8C100000u);
    put_word(0x8C100014, 0xCAFEBABE);
    put_byte(0x8C1920C0, 0xFE);  // $gp + #0450: -2 as a signed byte
    regs_.r[a1] = 0x40000000;
    EXPECT_EQ(run(0x8C047D74).kind, EndKind::returned);
    // -2 * 2^30 = -2^31: lo 80000000, hi FFFFFFFF
    expect_written({{t1, w(0xCAFEBABEu)}, {t2, -2}, {t6, w(0x80000000u)}, {v0, -2}, {32, -1}, {33, w(0x80000000u)}});
}

TEST_F(Demo, DivisionAndItsBreak_8C066A44) {
    regs_.r[a1] = 10;  // $t5 = 3
    regs_.r[a2] = w(0x8C100000u);
    put_byte(0x8C100035, 200);
    put_byte(0xA8001020, 0x5A);
    EXPECT_EQ(run(0x8C066A44).kind, EndKind::returned);
    expect_written({{t5, 3}, {t6, 200}, {32, 200 % 3}, {33, 200 / 3}, {v1, 66}, {t7, 0x5A}, {v0, 8}});
    EXPECT_EQ(memory_.written(), (std::map<uint32_t, uint8_t>{{0x0C190D1E, 0x00},  // sb $a2
                                                              {0x0C18AD7C, 200},
                                                              {0x0C18AD7D, 0},
                                                              {0x0C18AD7E, 0},
                                                              {0x0C18AD7F, 0},  // sw $t6
                                                              {0x0C18B2A6, 200},
                                                              {0x0C18B2A7, 0}}));  // sh $t6
}

TEST_F(Demo, DivisionByZeroEndsBeforeTheBreak_8C066A44) {
    // MIPS divides (the result is left undefined) and then reaches "break"; the BASIC works
    // out the remainder first, which is VB's run-time error 11.
    regs_.r[a1] = 7;
    const RunEnd end = run(0x8C066A44);
    EXPECT_EQ(end.kind, EndKind::error);
    EXPECT_EQ(end.vb_error, 11);
    EXPECT_EQ(end.text, "Division by zero");
    EXPECT_EQ(end.line, 54) << "Rhi = Rt6 mod Rt5";
}

TEST_F(Demo, CountingLoop_8C0B1D1C) {
    put_word(0x8C18A118, 0x11223344);
    regs_.r[a1] = 1000;
    EXPECT_EQ(run(0x8C0B1D1C).kind, EndKind::returned);
    // 39 passes, $t7 from 38 down; the last one adds 0 + 1287 and leaves $t7 at -1. (The
    // assembly's $t0 = 1287 went into the addition and is not written; $at is the BASIC's.)
    expect_written({{t6, 0x11223344}, {t2, 0}, {t7, -1}, {t4, 1287}, {at, 0}});
}

TEST_F(Demo, ArithmeticShiftOfAWord_8C039354) {
    put_word(0x8C14A4B4, 0x87654321);
    memory_.load(0x8C14A366, std::vector<uint8_t>{0xEF, 0xBE});
    regs_.r[a0] = 0;
    regs_.r[a1] = 12;
    EXPECT_EQ(run(0x8C039354).kind, EndKind::returned);
    expect_written({{t7, w(0x8C14A4A0u)},
                    {t6, w(0x87654321u)},
                    {v1, w(0x8C14A35Au)},
                    {t2, 0xBEEF},
                    {t4, 42},
                    {t0, w(0xFFFFFF87u)},
                    {v0, w(0x87654321u)}});

    Registers fresh;
    regs_ = fresh;
    regs_.r[a0] = 1;  // bne taken: $t4 is not written
    EXPECT_EQ(run(0x8C039354).kind, EndKind::returned);
    EXPECT_FALSE(regs_.set[t4]);
}

TEST_F(Demo, StackFrameSavedAndRestored_8C01A964) {
    regs_.r[sp] = w(0x8C1F0000u);
    regs_.r[a0] = 5;
    regs_.r[ra] = w(0x8C010020u);
    regs_.r[s0] = 0x11;
    regs_.r[s1] = 0x22;
    EXPECT_EQ(run(0x8C01A964).kind, EndKind::returned);
    EXPECT_EQ(regs_.r[sp], w(0x8C1F0000u));
    EXPECT_EQ(regs_.r[s0], 0x11);
    EXPECT_EQ(regs_.r[s1], 0x22);
    EXPECT_EQ(regs_.r[ra], w(0x8C010020u));
    EXPECT_EQ(regs_.r[t6], 5 + 1893);
    EXPECT_EQ(regs_.r[t0], 1893);
    const auto bytes = memory_.written();
    EXPECT_EQ(bytes.at(0x0C1EFFFC), 0x20);  // $ra at $sp - 32 + #1C
    EXPECT_EQ(bytes.at(0x0C1EFFF8), 0x11);  // $s0 at + #18
    EXPECT_EQ(bytes.at(0x0C1EFFF4), 0x22);  // $s1 at + #14
    EXPECT_EQ(bytes.at(0x0C198068), 5);     // sw $s0 to its global
    EXPECT_EQ(bytes.size(), 16u);
}

TEST_F(Demo, AMisalignedWordStopsInsideTheSupportModule_8C08FDCC) {
    // The loop loads words at $t0 + #38 with $t0 from 8 down: #40 is a word's address,
    // #3F is not (an address error on MIPS).
    const RunEnd end = run(0x8C08FDCC);
    EXPECT_EQ(end.kind, EndKind::stopped);
    EXPECT_EQ(end.file, "support.bas");
    EXPECT_EQ(end.bas_line, 69) << "Rt1 = load_wd32(Rt0 + &h0038)";
    EXPECT_EQ(regs_.r[t0], 7);
    EXPECT_EQ(regs_.r[v1], 8 + 37);
}

}  // namespace
