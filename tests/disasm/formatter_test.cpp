// Words -> exact lines of stage file 1, decoded through the shipped instr.out.
// "→" stands for one TAB.
#include <array>
#include <random>

#include "DisasmFixture.h"
#include "disasm/Templates.h"

using namespace w4;
using namespace w4::test;

namespace {

// Branch rows at this address can be worked out by hand: the next word is 8C000A44, so an offset
// of 3 leads to 8C000A44 + 12 = 8C000A50. Its word index is 0xA40 / 4 = 656, outside both data
// stretches (32 to 38 and 2428 to 2663), so a word placed here is read as an instruction.
constexpr uint32_t A = 0x8C000A40;  // an ordinary code address of the boot half

// One expected line. The same rows serve twice: the parameterised test compares them exactly, and
// WordLinesAreTheLinesMadeAfresh takes their words into its pool.
struct Row {
    // Becomes part of the test's name once every character other than a letter or digit is turned
    // into an underscore, so two names must still differ after that; gtest refuses duplicates.
    const char* name;
    // Needed in each row because the address decides branch targets and whether the word falls in
    // a data stretch, not just the first eight characters of the line.
    uint32_t addr;
    uint32_t word;
    // The whole line, compared character by character: address, space, listing, tabs, then the
    // bar, a space and the code part. Where the code part is empty, the space after the bar still
    // counts.
    const char* line;
};

// A flagged row loses its operands in the listing but keeps its full code part. Immediates differ
// by instruction: addi and addiu extend the sign (#FFE8 gives #FFFFFFE8), andi, ori and xori fill
// with zeros, and slti shows the sixteen bits as they are. The data rows sit on both sides of each
// edge, with the index being (address - 0x8C000000) / 4; 0x8C0025F0 gives 2428. Characters come
// out in memory order, so 0x746F6F42 reads "Boot".
const Row kRows[] = {
    // lui, flagged when rs is not 0
    {"lui", A, I(0xF, 0, 2, 0x8C01), "8C000A40 lui $v0 #8C01→→| $v0 = #8C01.0000"},
    {"lui rs 1", A, 0x3C228C01, "8C000A40 lui?→→→| $v0 = #8C01.0000"},
    {"addi", A, I(8, 4, 2, 0xFFFF), "8C000A40 addi $v0 $a0 #FFFF→| $v0 = $a0 + #FFFFFFFF //(overflow)"},
    {"addiu", A, 0x27BDFFE8, "8C000A40 addiu $sp $sp #FFE8→| $sp = $sp + #FFFFFFE8"},
    {"addiu rs 0", A, I(9, 0, 4, 5), "8C000A40 addiu $a0 $00 #0005→| $a0 = #00000005"},
    {"andi", A, I(0xC, 4, 2, 0x8000), "8C000A40 andi $v0 $a0 #8000→| $v0 = bin32($a0,&,#00008000)"},
    {"ori", A, I(0xD, 4, 2, 0xFFE8), "8C000A40 ori $v0 $a0 #FFE8→| $v0 = bin32($a0,|,#0000FFE8)"},
    {"ori rs 0", A, I(0xD, 0, 2, 0x1234), "8C000A40 ori $v0 $00 #1234→| $v0 = #00001234"},
    {"xori", A, I(0xE, 4, 2, 1), "8C000A40 xori $v0 $a0 #0001→| $v0 = bin32($a0,^,#00000001)"},
    // jump targets: 0x80000000 + 4 * index, whatever the current address
    {"jal", 0x8C000A48, J(3, 0x3002A30), "8C000A48 jal #8C00A8C0→→| CALL #8C00A8C0 + NextInstr"},
    {"j", A, J(2, 0x0004000), "8C000A40 j #80010000→→| JUMP #80010000 + NextInstr"},
    {"j index 0", 0x8C010000, J(2, 0), "8C010000 j #80000000→→| JUMP #80000000 + NextInstr"},
    {"jal top index", 0x8C010000, J(3, 0x3FFFFFF), "8C010000 jal #8FFFFFFC→→| CALL #8FFFFFFC + NextInstr"},
    {"jalr", A, R(0, 25, 0, 31, 0, 9), "8C000A40 jalr $t9 $ra→→| CALL $t9,$ra + NextInstr"},
    {"jalr.hb", A, R(0, 25, 0, 31, 16, 9), "8C000A40 jalr?→→→| CALL $t9,$ra + NextInstr"},
    {"jalr rt", A, R(0, 25, 1, 31, 0, 9), "8C000A40 jalr?→→→| CALL $t9,$ra + NextInstr"},
    {"jr ra", A, 0x03E00008, "8C000A40 jr $ra→→→| JUMP (return) + NextInstr"},
    {"jr t9", A, R(0, 25, 0, 0, 0, 8), "8C000A40 jr $t9→→→| JUMP $t9 + NextInstr"},
    {"jr rd", A, R(0, 31, 0, 1, 0, 8), "8C000A40 jr?→→→| JUMP (return) + NextInstr"},
    {"sw", A, I(0x2B, 29, 31, 0x14), "8C000A40 sw $sp $ra #0014→| save_wd32($sp + #0014),$ra"},
    {"sh", A, I(0x29, 4, 5, 2), "8C000A40 sh $a0 $a1 #0002→| save_wd16($a0 + #0002),$a1"},
    {"sb", A, I(0x28, 4, 5, 0xFFFF), "8C000A40 sb $a0 $a1 #FFFF→| save_byte($a0 + #FFFF),$a1"},
    {"lw", A, I(0x23, 28, 2, 0x8010), "8C000A40 lw $gp $v0 #8010→| $v0 = load_wd32($gp + #8010)"},
    {"lbu", A, I(0x24, 4, 2, 0), "8C000A40 lbu $a0 $v0 #0000→| $v0 = load_byte($a0 + #0000)"},
    {"lb", A, I(0x20, 4, 2, 7), "8C000A40 lb $a0 $v0 #0007→| $v0 = load_sign_byte($a0 + #0007)"},
    {"lh", A, I(0x21, 4, 2, 6), "8C000A40 lh $a0 $v0 #0006→| $v0 = load_sign_wd16($a0 + #0006)"},
    {"lhu", A, I(0x25, 4, 2, 6), "8C000A40 lhu $a0 $v0 #0006→| $v0 = load_wd16($a0 + #0006)"},
    // branch targets: next word + 4 * signed offset
    {"blez", A, I(6, 4, 0, 3), "8C000A40 blez $a0 #0003→→| JMP #8C000A50 if($a0 <= 0) + NextInstr"},
    {"blez rt", A, I(6, 4, 1, 3), "8C000A40 blez?→→→| JMP #8C000A50 if($a0 <= 0) + NextInstr"},
    {"bgez", A, I(1, 4, 1, 0xFFFF), "8C000A40 bgez $a0 #FFFF→→| JMP #8C000A40 if($a0 >= 0) + NextInstr"},
    {"bgtz", A, I(7, 4, 0, 0x10), "8C000A40 bgtz $a0 #0010→→| JMP #8C000A84 if($a0 > 0) + NextInstr"},
    {"bgtz rt", A, I(7, 4, 3, 0x10), "8C000A40 bgtz?→→→| JMP #8C000A84 if($a0 > 0) + NextInstr"},
    {"bltz back", 0x8C020000, I(1, 4, 0, 0x8000), "8C020000 bltz $a0 #8000→→| JMP #8C000004 if($a0 < 0) + NextInstr"},
    {"beq always", 0x8C010000, I(4, 0, 0, 0x7FFF), "8C010000 beq $00 $00 #7FFF→| JMP #8C030000 + NextInstr"},
    {"beq", 0x8C010000, I(4, 2, 4, 0x2000), "8C010000 beq $v0 $a0 #2000→| JMP #8C018004 if($v0 = $a0) + NextInstr"},
    {"beq rs 0", A, I(4, 0, 4, 1), "8C000A40 beq $00 $a0 #0001→| JMP #8C000A48 if($00 = $a0) + NextInstr"},
    {"bne rt 0", 0x8C010000, I(5, 2, 0, 0xFFFF), "8C010000 bne $v0 $00 #FFFF→| JMP #8C010000 if($v0 <> 0) + NextInstr"},
    {"bne rs 0", A, I(5, 0, 4, 1), "8C000A40 bne $00 $a0 #0001→| JMP #8C000A48 if($a0 <> 0) + NextInstr"},
    {"bne both 0", A, I(5, 0, 0, 1), "8C000A40 bne $00 $00 #0001→| JMP #8C000A48 if($00 <> 0) + NextInstr"},
    {"bne", A, I(5, 2, 4, 1), "8C000A40 bne $v0 $a0 #0001→| JMP #8C000A48 if($v0 <> $a0) + NextInstr"},
    // register forms: rs = 0 is tried before rt = 0
    {"or rs 0", A, R(0, 0, 4, 2, 0, 0x25), "8C000A40 or $v0 $00 $a0→→| $v0 = $a0"},
    {"or rt 0", A, R(0, 4, 0, 2, 0, 0x25), "8C000A40 or $v0 $a0 $00→→| $v0 = $a0"},
    {"or both 0", A, R(0, 0, 0, 2, 0, 0x25), "8C000A40 or $v0 $00 $00→→| $v0 = $00"},
    {"or", A, R(0, 4, 5, 2, 0, 0x25), "8C000A40 or $v0 $a0 $a1→→| $v0 = bin32($a0,|,$a1)"},
    {"or sa", A, R(0, 4, 5, 2, 1, 0x25), "8C000A40 or?→→→| $v0 = bin32($a0,|,$a1)"},
    {"xor", A, R(0, 4, 5, 2, 0, 0x26), "8C000A40 xor $v0 $a0 $a1→| $v0 = bin32($a0,^,$a1)"},
    {"xor rs 0", A, R(0, 0, 5, 2, 0, 0x26), "8C000A40 xor $v0 $00 $a1→| $v0 = $a1"},
    {"nor", A, R(0, 0, 4, 2, 0, 0x27), "8C000A40 nor $v0 $00 $a0→| $v0 = ~$a0"},
    {"and", A, R(0, 0, 4, 2, 0, 0x24), "8C000A40 and $v0 $00 $a0→| $v0 = bin32($00,&,$a0)"},
    {"and rt 0", A, R(0, 4, 0, 2, 0, 0x24), "8C000A40 and $v0 $a0 $00→| $v0 = bin32($a0,&,$00)"},
    {"addu", A, R(0, 4, 5, 2, 0, 0x21), "8C000A40 addu $v0 $a0 $a1→| $v0 = $a0 + $a1"},
    {"addu rs 0", A, R(0, 0, 4, 2, 0, 0x21), "8C000A40 addu $v0 $00 $a0→| $v0 = $a0"},
    {"addu rt 0", A, R(0, 4, 0, 2, 0, 0x21), "8C000A40 addu $v0 $a0 $00→| $v0 = $a0"},
    {"sub", A, R(0, 4, 5, 2, 0, 0x22), "8C000A40 sub $v0 $a0 $a1→| $v0 = $a0 - $a1 //(overflow)"},
    {"sub rs 0", A, R(0, 0, 4, 2, 0, 0x22), "8C000A40 sub $v0 $00 $a0→| $v0 = -$a0"},
    {"sub rt 0", A, R(0, 4, 0, 2, 0, 0x22), "8C000A40 sub $v0 $a0 $00→| $v0 = $a0"},
    {"subu", A, R(0, 4, 5, 2, 0, 0x23), "8C000A40 subu $v0 $a0 $a1→| $v0 = $a0 - $a1"},
    {"subu rs 0", A, R(0, 0, 5, 2, 0, 0x23), "8C000A40 subu $v0 $00 $a1→| $v0 = -$a1"},
    {"subu sa", A, R(0, 0, 5, 2, 3, 0x23), "8C000A40 subu?→→→| $v0 = -$a1"},
    // shifts: sa in decimal
    {"sll", A, R(0, 0, 4, 2, 2, 0), "8C000A40 sll $v0 $a0 2→→| $v0 = bin32($a0,<<,2)"},
    {"sll rs", A, R(0, 1, 4, 2, 2, 0), "8C000A40 sll?→→→| $v0 = bin32($a0,<<,2)"},
    {"ehb is sll", A, R(0, 0, 0, 0, 3, 0), "8C000A40 sll $00 $00 3→→| $00 = bin32($00,<<,3)"},
    {"sllv", A, R(0, 6, 4, 2, 0, 4), "8C000A40 sllv $v0 $a0 $a2→| $v0 = bin32($a0,<<,$a2)"},
    {"srlv", A, R(0, 6, 4, 2, 0, 6), "8C000A40 srlv $v0 $a0 $a2→| $v0 = bin32($a0,>>,$a2)"},
    {"sra", A, R(0, 0, 4, 2, 31, 3), "8C000A40 sra $v0 $a0 31→→| $v0 = bin32($a0,>>,31) //(sign)"},
    {"sra rs", A, R(0, 2, 4, 2, 31, 3), "8C000A40 sra?→→→| $v0 = bin32($a0,>>,31) //(sign)"},
    {"srav", A, R(0, 6, 4, 2, 0, 7), "8C000A40 srav $v0 $a0 $a2→| $v0 = bin32($a0,>>,$a2) //(sign)"},
    {"srl", A, R(0, 0, 4, 2, 12, 2), "8C000A40 srl $v0 $a0 12→→| $v0 = bin32($a0,>>,12)"},
    {"slt", A, R(0, 4, 5, 2, 0, 0x2A), "8C000A40 slt $v0 $a0 $a1→| $v0 = iif($a0 < $a1,1,0) //(sign)"},
    {"sltu", A, R(0, 4, 5, 2, 0, 0x2B), "8C000A40 sltu $v0 $a0 $a1→| $v0 = iif($a0 < $a1,1,0)"},
    {"slti", A, I(0xA, 4, 2, 0xFFFF), "8C000A40 slti $v0 $a0 #FFFF→| $v0 = iif($a0 < #FFFF,1,0) //(sign)"},
    {"sltiu", A, I(0xB, 4, 2, 0x10), "8C000A40 sltiu $v0 $a0 #0010→| $v0 = iif($a0 < #0010,1,0)"},
    {"mult", A, R(0, 4, 5, 0, 0, 0x18), "8C000A40 mult $a0 $a1→→| $hl = $a0 * $a1 //(sign)"},
    {"mult rd", A, R(0, 4, 5, 2, 0, 0x18), "8C000A40 mult?→→→| $hl = $a0 * $a1 //(sign)"},
    {"multu", A, R(0, 4, 5, 0, 0, 0x19), "8C000A40 multu $a0 $a1→→| $hl = $a0 * $a1"},
    {"div", A, R(0, 4, 5, 0, 0, 0x1A), "8C000A40 div $a0 $a1→→| $hl = $a0 / $a1 //(sign)"},
    {"divu", A, R(0, 4, 5, 0, 0, 0x1B), "8C000A40 divu $a0 $a1→→| $hl = $a0 / $a1"},
    {"madd", A, R(0x1C, 4, 5, 0, 0, 0), "8C000A40 madd $a0 $a1→→| $hl = $hl + $a0 * $a1 //(sign)"},
    {"movz", A, R(0, 4, 5, 2, 0, 0xA), "8C000A40 movz $v0 $a0 $a1→| $v0 = iif($a1 = 0,$a0,$v0)"},
    {"movn", A, R(0, 4, 5, 2, 0, 0xB), "8C000A40 movn $v0 $a0 $a1→| $v0 = iif($a1 <> 0,$a0,$v0)"},
    {"mthi", A, R(0, 4, 0, 0, 0, 0x11), "8C000A40 mthi $a0→→| $hi = $a0"},
    {"mfhi", A, R(0, 0, 0, 2, 0, 0x10), "8C000A40 mfhi $v0→→| $v0 = $hi"},
    {"mfhi rs", A, R(0, 1, 0, 2, 0, 0x10), "8C000A40 mfhi?→→→| $v0 = $hi"},
    {"mtlo", A, R(0, 4, 0, 0, 0, 0x13), "8C000A40 mtlo $a0→→| $lo = $a0"},
    {"mflo", A, R(0, 0, 0, 2, 0, 0x12), "8C000A40 mflo $v0→→| $v0 = $lo"},
    {"mtc0", A, R(0x10, 4, 8, 12, 0, 0), "8C000A40 mtc0 $t0 $12→→| $c0[12] = $t0"},
    {"mtc0 sel", A, R(0x10, 4, 8, 12, 0, 1), "8C000A40 mtc0?→→→| $c0[12] = $t0"},
    {"mfc0", A, R(0x10, 0, 2, 12, 0, 0), "8C000A40 mfc0 $v0 $12→→| $v0 = $c0[12]"},
    {"mfc0 sel", A, R(0x10, 0, 2, 9, 0, 3), "8C000A40 mfc0 $v0 $9→→| $v0 = $c0[9]"},
    {"rfe", A, 0x42000010, "8C000A40 rfe→→→| rfe?"},
    {"break 1C0", A, 0x0007000D, "8C000A40 break 1C0→→| break? #1C0"},
    {"break other", A, 0x0000000D, "8C000A40 break????→→| "},
    {"ext", A, R(0x1F, 4, 2, 7, 4, 0), "8C000A40 ext $a0 $v0 $a3 $a0 00→| ext? $a0 $v0 $a3 #04 #00"},
    {"rdhwr", A, R(0x1F, 0, 3, 29, 0, 0x3B), "8C000A40 ext $00 $v1 $sp $00 3B→| ext? $00 $v1 $sp #00 #3B"},
    {"zero word", A, 0, "8C000A40 →→→| "},
    // data stretches of the boot half, by word index, and their edges
    {"index 31", 0x8C00007C, 0x03E00008, "8C00007C jr $ra→→→| JUMP (return) + NextInstr"},
    {"index 32", 0x8C000080, 0x746F6F42, "8C000080 746F6F42 Boot→→| "},
    {"index 38", 0x8C000098, 0x7C00000A, "8C000098 7C00000A ...!→→| "},
    {"index 39", 0x8C00009C, 0x03E00008, "8C00009C jr $ra→→→| JUMP (return) + NextInstr"},
    {"index 2427", 0x8C0025EC, 0x03E00008, "8C0025EC jr $ra→→→| JUMP (return) + NextInstr"},
    {"index 2428", 0x8C0025F0, 0x03E00008, "8C0025F0 03E00008→→| "},
    {"index 2608", 0x8C0028C0, 0x746F6F42, "8C0028C0 746F6F42→→| "},
    {"index 2609", 0x8C0028C4, 0x746F6F42, "8C0028C4 746F6F42 Boot→→| "},
    {"index 2663", 0x8C00299C, 0x20202061, "8C00299C 20202061 a→→| "},  // trailing spaces trimmed
    {"index 2664", 0x8C0029A0, 0x03E00008, "8C0029A0 jr $ra→→→| JUMP (return) + NextInstr"},
    {"zero as data", 0x8C000090, 0, "8C000090 00000000 ....→→| "},
    {"zero as hex data", 0x8C002700, 0, "8C002700 00000000→→| "},
    {"main: no data", 0x8C010080, 0x27BDFFE8, "8C010080 addiu $sp $sp #FFE8→| $sp = $sp + #FFFFFFE8"},
};

}  // namespace

// Empty on purpose: it only ties the row type to the tests, so that each row passes or fails under
// its own name.
class Lines : public ::testing::TestWithParam<Row> {};

// Every row gets a new Bench, so neither an earlier word in the image nor an earlier message can
// influence the result. The word goes through the shipped table first, which means a change there
// can fail a row even if the formatter is untouched.
TEST_P(Lines, Exact) {
    const Row& r = GetParam();
    Bench b;
    // The expected text is written with arrows to keep the tab count visible in the source; tabs()
    // turns them into real TABs before the comparison.
    EXPECT_EQ(b.line(r.addr, r.word), tabs(r.line));
}

// The lambda builds the last part of each test's name from the row, in place of the running number
// that gtest would use.
INSTANTIATE_TEST_SUITE_P(Formatter, Lines, ::testing::ValuesIn(kRows), [](const auto& info) {
    std::string n = info.param.name;
    // gtest takes only letters, digits and underscores here, so "jalr.hb" becomes "jalr_hb" and
    // "main: no data" becomes "main__no_data". The cast to unsigned char matters because isalnum
    // is undefined for negative values.
    for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
});

// Variants and flags that no entry of the shipped table leads to, given by mnemonic.
TEST(Formatter, ByMnemonicOnly) {
    struct Case {
        const char* mnemonic;
        uint32_t word;
        const char* line;
    } cases[] = {
        {"bltz", I(1, 4, 1, 2), "8C000A40 bltz?→→→| JMP #8C000A4C if($a0 < 0) + NextInstr"},
        {"bgez", I(1, 4, 0, 2), "8C000A40 bgez?→→→| JMP #8C000A4C if($a0 >= 0) + NextInstr"},
        {"sll", R(0, 0, 4, 2, 2, 1), "8C000A40 sll?→→→| $v0 = bin32($a0,<<,2)"},
        {"mtc0", R(0x10, 0, 8, 12, 0, 0), "8C000A40 mtc0?→→→| $c0[12] = $t0"},
        {"mfc0", R(0x10, 4, 2, 12, 0, 0), "8C000A40 mfc0?→→→| $v0 = $c0[12]"},
        {"srl", R(0, 1, 4, 2, 12, 2), "8C000A40 srl?→→→| $v0 = bin32($a0,>>,12)"},
        {"srlv", R(0, 6, 4, 2, 1, 6), "8C000A40 srlv?→→→| $v0 = bin32($a0,>>,$a2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mnemonic);
        Bench b;
        b.d.set_word(int32_t(A), int32_t(c.word));
        EXPECT_EQ(b.d.exe_Bin(c.mnemonic), tabs(c.line));
        EXPECT_TRUE(b.msgs.got.empty());
    }
}

// Each field that flags a listing flags it alone; the fields a mnemonic uses, or that it
// leaves free, do not. Only the listing part is looked at: the code part is kept either way.
TEST(Formatter, FlaggingFields) {
    struct Case {
        const char* name;
        uint32_t word;
        bool flagged;
    } cases[] = {
        {"jr rt", R(0, 25, 1, 0, 0, 8), true},       {"jr sa", R(0, 25, 0, 0, 1, 8), true},
        {"jalr rd", R(0, 25, 0, 2, 0, 9), false},    {"mthi rt", R(0, 4, 1, 0, 0, 0x11), true},
        {"mthi rd", R(0, 4, 0, 1, 0, 0x11), true},   {"mthi sa", R(0, 4, 0, 0, 1, 0x11), true},
        {"mtlo rt", R(0, 4, 1, 0, 0, 0x13), true},   {"mtlo rd", R(0, 4, 0, 1, 0, 0x13), true},
        {"mtlo sa", R(0, 4, 0, 0, 1, 0x13), true},   {"mfhi rt", R(0, 0, 1, 2, 0, 0x10), true},
        {"mfhi sa", R(0, 0, 0, 2, 1, 0x10), true},   {"mflo rs", R(0, 1, 0, 2, 0, 0x12), true},
        {"mflo rt", R(0, 0, 1, 2, 0, 0x12), true},   {"mflo sa", R(0, 0, 0, 2, 1, 0x12), true},
        {"mult sa", R(0, 4, 5, 0, 1, 0x18), true},   {"multu rd", R(0, 4, 5, 1, 0, 0x19), true},
        {"multu sa", R(0, 4, 5, 0, 1, 0x19), true},  {"div rd", R(0, 4, 5, 1, 0, 0x1A), true},
        {"div sa", R(0, 4, 5, 0, 1, 0x1A), true},    {"divu rd", R(0, 4, 5, 1, 0, 0x1B), true},
        {"divu sa", R(0, 4, 5, 0, 1, 0x1B), true},   {"movz sa", R(0, 4, 5, 2, 1, 0xA), true},
        {"movn sa", R(0, 4, 5, 2, 1, 0xB), true},    {"slt sa", R(0, 4, 5, 2, 1, 0x2A), true},
        {"sltu sa", R(0, 4, 5, 2, 1, 0x2B), true},   {"sllv sa", R(0, 6, 4, 2, 1, 4), true},
        {"srav sa", R(0, 6, 4, 2, 1, 7), true},      {"and sa", R(0, 4, 5, 2, 1, 0x24), true},
        {"xor sa", R(0, 4, 5, 2, 1, 0x26), true},    {"nor sa", R(0, 0, 5, 2, 1, 0x27), true},
        {"addu sa", R(0, 4, 5, 2, 1, 0x21), true},   {"sub sa", R(0, 4, 5, 2, 1, 0x22), true},
        {"srl rs 2", R(0, 2, 4, 2, 12, 2), true},    {"srl sa", R(0, 0, 4, 2, 1, 2), false},
        {"sra sa", R(0, 0, 4, 2, 1, 3), false},      {"mtc0 sa", R(0x10, 4, 8, 12, 1, 0), true},
        {"mtc0 rd", R(0x10, 4, 8, 31, 0, 0), false}, {"mfc0 sa", R(0x10, 0, 2, 12, 1, 0), true},
        {"bgtz rs", I(7, 31, 0, 1), false},          {"blez rs", I(6, 31, 0, 1), false},
        {"lui rt", I(0xF, 0, 31, 1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        const std::string line = b.line(A, c.word);
        const std::string mnemonic(b.d.decode_Instr(int32_t(A)));
        const std::string listing = line.substr(9, line.find('\t') - 9);
        ASSERT_EQ(mnemonic, std::string(c.name).substr(0, std::string(c.name).find(' ')));
        if (c.flagged)
            EXPECT_EQ(listing, mnemonic + "?");
        else
            EXPECT_EQ(listing.find('?'), std::string::npos) << listing;
        EXPECT_NE(line.substr(line.find("| ") + 2), "");  // the code part stays
        EXPECT_TRUE(b.msgs.got.empty());
    }
}

TEST(Formatter, HaltPoints) {
    struct Case {
        const char* name;
        uint32_t addr;
        uint32_t word;
    } cases[] = {
        {"addi rs 0", A, I(8, 0, 2, 1)},
        {"nor rs not 0", A, R(0, 4, 5, 2, 0, 0x27)},
        {"add", A, R(0, 4, 5, 2, 0, 0x20)},
        {"add rs 0", A, R(0, 0, 5, 2, 0, 0x20)},
        {"data spelling hex", 0x8C000080, 0x21786548},   // "Hex!"
        {"data spelling reg", 0x8C0028C4, 0x20474552},   // "REG "
        {"data ending in hex", 0x8C000084, 0x78654821},  // "!Hex": the last three characters
        {"data ending in reg", 0x8C002990, 0x67655220},  // " Reg"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        auto s = stop_of([&] { b.line(c.addr, c.word); });
        ASSERT_TRUE(s);
        EXPECT_EQ(s->kind(), StopKind::halt);
    }
    // rfe: only the one encoding
    Bench b;
    b.d.set_word(int32_t(A), 0x42000410);
    auto s = stop_of([&] { b.d.exe_Bin("rfe"); });
    ASSERT_TRUE(s);
    EXPECT_EQ(s->kind(), StopKind::halt);
    // the same characters outside the data stretches are only an unknown word
    Bench ok;
    EXPECT_NO_THROW(ok.line(0x8C000A40, 0x20474552));
}

TEST(Formatter, UnknownTextsGiveTwoMessagesAndAQuestionMark) {
    struct Case {
        uint32_t word;
        const char* text;
    } cases[] = {
        {0xFC000001, "FC000001"},       // no entry matches
        {0x0000000C, "syscall"},        // an entry without a template
        {R(0, 1, 4, 2, 3, 2), "rotr"},  // rotr comes before srl in the table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Bench b;
        EXPECT_EQ(b.line(A, c.word), tabs("8C000A40 ?→→→| "));
        EXPECT_EQ(b.msgs.got,
                  (std::vector<std::string>{std::string("непонятно=") + c.text, std::string("???") + c.text}));
    }
    // the zero word and data words are never reported, whatever the table says
    Bench b;
    b.line(A, 0);
    b.line(0x8C000080, 0xFC000001);
    EXPECT_TRUE(b.msgs.got.empty());
}

// The separator: 3 TABs for listings of 0-6 characters, 2 for 7-14, 1 from 15 on.
TEST(Formatter, SeparatorByListingLength) {
    Bench b;
    struct Case {
        uint32_t word;
        size_t listing, tab_count;
    } cases[] = {
        {0, 0, 3},
        {0x03E00008, 6, 3},               // jr $ra
        {R(0, 4, 0, 0, 0, 0x11), 8, 2},   // mthi $a0
        {I(6, 4, 0, 3), 14, 2},           // blez $a0 #0003
        {R(0, 0, 4, 2, 0, 0x27), 15, 1},  // nor $v0 $00 $a0
    };
    for (const Case& c : cases) {
        std::string l = b.line(A, c.word);
        size_t bar = l.find("| ");
        ASSERT_NE(bar, std::string::npos);
        size_t first_tab = l.find('\t');
        EXPECT_EQ(first_tab - 9, c.listing) << l;
        EXPECT_EQ(bar - first_tab, c.tab_count) << l;
    }
}

TEST(Formatter, RegisterNames) {
    const char* all =
        "$00$at$v0$v1$a0$a1$a2$a3$t0$t1$t2$t3$t4$t5$t6$t7"
        "$s0$s1$s2$s3$s4$s5$s6$s7$t8$t9$k0$k1$gp$sp$fp$ra";
    std::string joined;
    for (int n = 0; n < 32; ++n) joined += name_Reg(n);
    EXPECT_EQ(joined, all);
    Recorder r;
    EXPECT_EQ(name_Reg(32, &r), "");
    EXPECT_TRUE(r.got.empty());
    EXPECT_EQ(name_Reg(33, &r), "");
    EXPECT_EQ(r.got, std::vector<std::string>{"err name_reg"});
}

// The template table holds each mnemonic once, in the order the formatter tests them.
// The line put_word writes for a word is the line put_line makes of it: words laid out again
// and again over the boot half with its data stretches and over the start of the main half,
// through one decoder that puts words and one that formats every decoded word anew. The words:
// the rows above, every encoding of the shipped table with its free fields filled at random
// (flagging fields, two-digit shifts and registers, both signs of an offset), zero, random
// words, an entry without a template and a branch to itself.
TEST(Formatter, WordLinesAreTheLinesMadeAfresh) {
    std::mt19937 rng(11);
    std::vector<uint32_t> pool;
    for (const Row& r : kRows) pool.push_back(r.word);
    for (const auto& l : shipped_table()) {
        ParsedMask p = parse_mask(l.substr(42, 12));
        uint32_t base = uint32_t(p.pair[0]) << 26, fixed = 0xFC000000u;
        const int shift[6] = {26, 21, 16, 11, 6, 0}, top[6] = {63, 31, 31, 31, 31, 63};
        for (int k = 1; k < 6; ++k)
            if (p.pair[k] != 255) {
                base |= uint32_t(p.pair[k]) << shift[k];
                fixed |= uint32_t(top[k]) << shift[k];
            }
        pool.push_back(base);
        for (int v = 0; v < 12; ++v) pool.push_back(base | (rng() & ~fixed));
    }
    for (int i = 0; i < 64; ++i) pool.push_back(rng());
    pool.push_back(0);
    pool.push_back(0x0000000C);          // syscall: an entry without a template
    pool.push_back(I(4, 2, 0, 0xFFFF));  // a branch to itself

    Bench fresh, by_word;
    std::array<char, Disasm::kLineMax> buf{};
    auto run = [&](uint32_t addr) {
        const uint32_t w = pool[rng() % pool.size()];
        fresh.put(addr, w);
        by_word.put(addr, w);
        std::string a, b;
        auto sa = stop_of([&] { a = fresh.d.exe_Bin(fresh.d.decode_Instr(int32_t(addr))); });
        auto sb = stop_of([&] { b.assign(buf.data(), by_word.d.put_word(buf.data(), int32_t(addr))); });
        ASSERT_EQ(bool(sa), bool(sb)) << std::hex << addr << " " << w;
        if (sa) {
            ASSERT_EQ(sb->condition(), sa->condition()) << std::hex << addr << " " << w;
        }
        ASSERT_EQ(b, a) << std::hex << addr << " " << w;
        ASSERT_EQ(by_word.msgs.got, fresh.msgs.got) << std::hex << addr << " " << w;
    };
    for (uint32_t addr = 0x8C000000; addr < 0x8C002A00; addr += 4) ASSERT_NO_FATAL_FAILURE(run(addr));
    for (uint32_t addr = 0x8C010000; addr < 0x8C014000; addr += 4) ASSERT_NO_FATAL_FAILURE(run(addr));
}

// The search for a placeholder left unfilled is skipped for templates that cannot spell one
// whatever the word: none of the table can; these could, or could not.
TEST(Formatter, TemplatesThatCouldSpellAPlaceholder) {
    for (const Template& t : templates())
        for (std::string_view text : {t.listing, t.code, t.alt1, t.alt2, t.listing_alt}) {
            SCOPED_TRACE(std::string(t.mnemonic) + ": " + std::string(text));
            EXPECT_FALSE(may_spell_reg_hex(text));
        }
    struct Case {
        const char* tmpl;
        bool may;
    } cases[] = {
        {"x reg y", true},    {"HeX", true},
        {"h{T}x", true},  // a target without leading zeros may be the one digit E
        {"R{B}g", true},      {"h#{T}x", false},
        {"hhex4_n2x", false},                     // four digits: an E always has a digit beside it
        {"h{sa2}x", false},   {"r{sa}g", false},  // decimal digits hold no E
        {"Reg(p1)eg", false},                     // no register name ends in r
        {"heReg(p2)", false},                     // every register name begins with $
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tmpl);
        EXPECT_EQ(may_spell_reg_hex(c.tmpl), c.may);
    }
}
