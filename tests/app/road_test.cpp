// The road of one routine through the whole chain, on a boot half that holds only it and the
// routine it calls:
//   8C000A40 addiu $sp,$sp,-24 / sw $ra,0x14($sp) / jal 8C001234 / addiu $a0,$zero,5
//            lw $ra,0x14($sp) / jr $ra / addiu $sp,$sp,24
//   8C001234 jr $ra / nop
// with eight additions before it (no constant is propagated from the first six lines).
#include <gtest/gtest.h>

#include <sstream>

#include "TestSupport.h"
#include "app/Cli.h"
#include "disasm/MemImage.h"

using namespace w4;
using namespace w4::test;

namespace {

std::vector<std::string> lines_of(const fs::path& p) { return read_lines(p); }

// Compares whole lines, so a trailing comment or space that should not be there makes the check
// fail.
bool has_line(const std::vector<std::string>& lines, const std::string& l) {
    return std::find(lines.begin(), lines.end(), l) != lines.end();
}

}  // namespace

// Follows the same few instructions through the five stage files and the Basic text, so a failure
// shows the first stage where the form goes wrong.
TEST(Road, OneRoutineFromFirmwareToBasic) {
    TempDir d;
    fs::create_directories(d / "w4");
    fs::create_directories(d / "cwd");
    fs::copy_file(fs::path(W4_SOURCE_DIR) / "data" / "instr.out", d / "instr.out");
    write_file(d / "tabl_adr.boot", "#8C000000\r\n");
    std::string fw(kFirmwareSize, '\0');
    auto put = [&](uint32_t addr, uint32_t w) {
        // Stores the word with its low byte first, at the address less the base 8C000000: 27BDFFE8
        // at 8C000A40 becomes E8 FF BD 27 from offset 0xA40.
        for (int b = 0; b < 4; ++b) fw[addr - 0x8C000000u + b] = static_cast<char>((w >> (8 * b)) & 0xFF);
    };
    // The jal word 0F00048D carries 0300048D in its low 26 bits; times four that is 0C001234, and
    // the top four bits of the address make it 8C001234.
    const uint32_t routine[] = {0x27BDFFE8, 0xAFBF0014, 0x0F00048D, 0x24040005, 0x8FBF0014, 0x03E00008, 0x27BD0018};
    for (uint32_t i = 0; i < 8; ++i) put(0x8C000A20 + 4 * i, 0x00851021);  // addu $v0,$a0,$a1
    for (uint32_t i = 0; i < 7; ++i) put(0x8C000A40 + 4 * i, routine[i]);
    // The nop after this jr needs no put, since the firmware is zeros and a zero word is a nop.
    put(0x8C001234, 0x03E00008);
    write_file(d / "w4" / kFirmwareName, fw);

    std::ostringstream out, err;
    int rc = run_cli({"--dir", d.path().string(), "--cwd", (d / "cwd").string(), "all"}, out, err);
    ASSERT_EQ(rc, 0) << err.str();

    auto s1 = lines_of(d / "00000.asm.1");
    // Must hold before the lines are indexed. A line's index is its offset divided by four: 0xA40
    // / 4 is 656.
    ASSERT_EQ(s1.size(), 2663u);
    EXPECT_EQ(s1[0xA40 / 4], "8C000A40 addiu $sp $sp #FFE8\t| $sp = $sp + #FFFFFFE8");
    EXPECT_EQ(s1[0xA44 / 4], "8C000A44 sw $sp $ra #0014\t| save_wd32($sp + #0014),$ra");
    EXPECT_EQ(s1[0xA48 / 4], "8C000A48 jal #8C001234\t\t| CALL #8C001234 + NextInstr");
    EXPECT_EQ(s1[0xA4C / 4], "8C000A4C addiu $a0 $00 #0005\t| $a0 = #00000005");

    auto s2 = lines_of(d / "00000.asm.2");
    EXPECT_EQ(s2[0xA40 / 4], "::000A40 addiu $sp $sp #FFE8\t| $sp -= 24");
    EXPECT_EQ(s2[0xA44 / 4], "::000A44 sw $sp $ra #0014\t| S(s14),$ra");
    // The right-hand sides of the jal and its delay slot are exchanged here, while the left-hand
    // sides stay in address order. The processor runs the slot before the called routine, so the
    // argument has to be set before the CALL.
    EXPECT_EQ(s2[0xA48 / 4], "::000A48 jal #8C001234\t\t| $a0 = #00000005");
    EXPECT_EQ(s2[0xA4C / 4], "::000A4C addiu $a0 $00 #0005\t| CALL #8C001234");
    // Only the mark and the address are compared, nine characters with the space; "c:" stands at
    // the address the jal calls.
    EXPECT_EQ(s2[0x1234 / 4].substr(0, 9), "c:001234 ");

    auto s3 = lines_of(d / "00000.asm.3");
    auto at = std::find(s3.begin(), s3.end(), "$sp -= 24");
    ASSERT_NE(at, s3.end());
    // The four statements must follow one another directly; finding each somewhere in the file
    // would not prove their order.
    EXPECT_EQ(std::vector<std::string>(at, at + 4),
              (std::vector<std::string>{"$sp -= 24", "S(s14),$ra", "$a0 = #00000005", "CALL #8C001234"}));
    EXPECT_TRUE(has_line(s3, "c:001234 -----"));

    auto s4 = lines_of(d / "00000.asm.4");
    // The argument assignment has moved into braces on the call, still in hex; the next stage
    // turns #00000005 into 5.
    EXPECT_TRUE(has_line(s4, "CALL #8C001234 {$a0 = #00000005}"));
    auto s5 = lines_of(d / "00000.asm.5");
    EXPECT_TRUE(has_line(s5, "CALL #8C001234 {$a0 = 5}"));
    EXPECT_TRUE(has_line(s5, "JUMP (return) //end_sub_001234"));

    auto bas = lines_of(d / "cwd" / "all_out.bas");
    ASSERT_FALSE(bas.empty());
    EXPECT_EQ(bas.front(), "Option Explicit");
    EXPECT_EQ(bas.back(), "end sub");
    auto sub = std::find(bas.begin(), bas.end(), "Rsp = Rsp - 24");
    ASSERT_NE(sub, bas.end());
    // The braces are opened again into a statement before the call, and the stack offset s14 stays
    // hex as &h14.
    EXPECT_EQ(std::vector<std::string>(sub, sub + 4),
              (std::vector<std::string>{"Rsp = Rsp - 24", "Save_wd32(Rsp + &h14),Rra", ":Ra0 = 5:", "call s8C001234"}));
    EXPECT_TRUE(has_line(bas, "sub s8C001234()"));
    EXPECT_TRUE(has_line(bas, "end sub '001234"));
}
