// The sweeps of "dop obr 1-2" on line arrays built in the test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "passes/Pass12.h"
#include "toolkit/Stop.h"

using namespace w4;

namespace {

struct Boxes : Messenger {
    std::vector<std::string> shown;
    void message(std::string_view t) override { shown.emplace_back(t); }
};

const Half kBoot{true}, kMain{false};

std::string hex6(size_t v) {
    static const char d[] = "0123456789ABCDEF";
    std::string s(6, '0');
    for (int i = 5; i >= 0; --i, v >>= 4) s[i] = d[v & 15];
    return s;
}

// n lines of the half after the first sweep: zero words "::HHHHHH →→→|".
std::vector<std::string> zero_lines(size_t n, const Half& h = kBoot) {
    std::vector<std::string> v;
    for (size_t k = 0; k < n; ++k) v.push_back("::" + hex6((h.boot ? 0 : 0x10000) + 4 * k) + " \t\t\t|");
    return v;
}
// Line k of such an array with a listing and a code.
void put(std::vector<std::string>& v, size_t k, const std::string& listing_and_code) {
    v[k] = v[k].substr(0, 9) + listing_and_code;
}

// What a call raises: "halt", "runtime" or "none"; the 1-based line and file it names.
struct Raised {
    std::string kind = "none", file;
    long line = 0;
};
template <class F>
Raised raised(F&& f) {
    Raised r;
    try {
        f();
    } catch (const Stop& s) {
        r.kind = s.kind() == StopKind::halt ? "halt" : "runtime";
        r.file = s.file();
        r.line = s.line();
    }
    return r;
}

}  // namespace

// One line through the first sweep at index k of the array (the lines before it zero words).
TEST(RewriteFrame, Lines) {
    struct Row {
        bool boot;
        size_t k;
        std::string in, out;
    } rows[] = {
        {true, 11, "8C00002C addiu $sp $sp #FFE8\t| $sp = $sp + #FFFFFFE8",
         "::00002C addiu $sp $sp #FFE8\t| $sp -= 24"},
        {true, 10, "8C000028 addiu $sp $sp #FFE8\t| $sp = $sp + #FFFFFFE8",
         "::000028 addiu $sp $sp #FFE8\t| $sp = $sp + #FFFFFFE8"},
        {true, 11, "8C00002C x\t\t\t| $sp = $sp + #00000018", "::00002C x\t\t\t| $sp += 24"},
        {true, 11, "8C00002C x\t\t\t| $sp = $sp + #80000000", "::00002C x\t\t\t| $sp -= 2147483648"},
        {true, 11, "8C00002C x\t\t\t| $sp = $sp + #00000000", "::00002C x\t\t\t| $sp += 0"},
        {true, 11, "8C00002C x\t\t\t| $sp = $sp + #00000010 //x", "::00002C x\t\t\t| $sp = Stek000010 //x"},
        {true, 3, "8C00000C sw $sp $ra #0014\t| save_wd32($sp + #0014),$ra",
         "::00000C sw $sp $ra #0014\t| save_wd32(Stek14),$ra"},
        {true, 3, "8C00000C x\t\t\t| $a0 = $sp + #00000010", "::00000C x\t\t\t| $a0 = Stek000010"},
        {true, 3, "8C00000C x\t\t\t| $v0 = load_wd32($a0 + #0000)", "::00000C x\t\t\t| $v0 = load_wd32($a0)"},
        {true, 3, "8C00000C jal #8C001234\t\t| CALL #8C001234 + NextInstr",
         "::00000C jal #8C001234\t\t| CALL #8C001234"},
        // Several in one code, each rewritten once, left to right.
        {true, 3, "8C00000C x\t\t\t| $v0 = load_wd32($sp + #0000)", "::00000C x\t\t\t| $v0 = load_wd32(Stek00)"},
        {true, 3, "8C00000C x\t\t\t| f($sp + #0010,$a0 + #0000) + NextInstr + NextInstr",
         "::00000C x\t\t\t| f(Stek10,$a0)"},
        {true, 3, "8C00000C x\t\t\t| $sp + #00$sp + #00 + #0000)", "::00000C x\t\t\t| StekStek)"},
        {true, 3, "8C00000C x\t\t\t| $a0 = $a1 + $a2 +", "::00000C x\t\t\t| $a0 = $a1 + $a2 +"},
        {true, 3, "8C00000C x\t\t\t| + NextInstr", "::00000C x\t\t\t|"},
        {false, 11, "8C01002C x\t\t\t| CALL load_wd32($gp + #8010) + NextInstr",
         "::01002C x\t\t\t| CALL load_wd32(#8C189C80)"},
        {true, 3, "8C00000C \t\t\t| ", "::00000C \t\t\t|"},
        {true, 3, "8C00000C 1234ABCD abcd\t| ", "::00000C 1234ABCD abcd\t|"},
        {true, 3, "8C00000C no separator  ", "8C00000C no separator  "},  // left as it is
        {true, 3, "8C00000C x\t\t\t| $v0 = load_wd32($gp + #8010)", "::00000C x\t\t\t| $v0 = load_wd32($gp + #8010)"},
        {true, 11, "8C00002C x\t\t\t| $v0 = load_wd32($gp + #8010)", "::00002C x\t\t\t| $v0 = load_wd32(#8C0028D0)"},
        {false, 11, "8C01002C x\t\t\t| $v0 = load_wd32($gp + #8010)", "::01002C x\t\t\t| $v0 = load_wd32(#8C189C80)"},
        {false, 11, "8C01002C x\t\t\t| $v0 = load_wd32($gp + #0000)", "::01002C x\t\t\t| $v0 = load_wd32(#8C191C70)"},
        {false, 11, "8C01002C x\t\t\t| $a0 = $gp + #FFFF8010", "::01002C x\t\t\t| $a0 = #8C189C80"},
        {false, 11, "8C01002C x\t\t\t| $gp = $gp + #FFFF8010", "::01002C x\t\t\t| #8C191C70 = #8C189C80"},
        {false, 11, "8C01002C lw $gp $a0 #8014\t| save_wd32($gp + #8014),$a0",
         "::01002C lw $gp $a0 #8014\t| save_wd32(#8C189C84),$a0"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.in);
        Half h{r.boot};
        std::vector<std::string> v(r.k, "8C000000 \t\t\t| ");
        v.push_back(r.in);
        Boxes b;
        rewrite_frame(v, SweepContext{h, b, "t.asm.1", {}});
        EXPECT_EQ(v[r.k], r.out);
        EXPECT_EQ(v[0], "::000000 \t\t\t|");
        EXPECT_TRUE(b.shown.empty());
    }
}

TEST(RewriteFrame, StopsNameTheLineAsRead) {
    struct Row {
        std::string code;
        size_t k;
        std::string kind;
    } rows[] = {
        {"$v0 = bin32($gp + #0010)", 11, "halt"},  // a $gp pair outside save_/load_
        {"$v0 = $gp + #1C70", 11, "halt"},         // eight digits needed after "="
        {"$sp = $sp + #FFFFFFEX", 11, "halt"},     // the stack adjustment's digits
        {"$sp = $sp + #FFFFFFEX", 10, "none"},     // not read in the first eleven lines
        {"$v0 = bin32($gp + #0010)", 10, "none"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.code + " at " + std::to_string(r.k));
        std::vector<std::string> v(r.k, "8C000000 \t\t\t| ");
        std::string line = "8C00002C x\t\t\t| " + r.code;
        v.push_back(line);
        v.push_back("8C000030 \t\t\t| ");
        Boxes b;
        Raised x = raised([&] { rewrite_frame(v, SweepContext{kBoot, b, "00000.asm.1", {}}); });
        EXPECT_EQ(x.kind, r.kind);
        if (r.kind == "none") continue;
        EXPECT_EQ(x.file, "00000.asm.1");
        EXPECT_EQ(x.line, static_cast<long>(r.k) + 1);
    }
}

TEST(RewriteFrame, ProgressEveryHundredLines) {
    std::vector<std::string> v(250, "8C000000 \t\t\t| ");
    Boxes b;
    std::vector<long> seen;
    rewrite_frame(v, SweepContext{kBoot, b, "f", [&](long k) { seen.push_back(k); }});
    EXPECT_EQ(seen, (std::vector<long>{0, 100, 200}));
}

TEST(FinishLine, TrimsAndShortensStackSlots) {
    struct Row {
        std::string in, out;
    } rows[] = {
        {"  ::000150 lw $sp $ra #0014\t| $ra = load_wd32(Stek14)  ", "::000150 lw $sp $ra #0014\t| $ra = L(s14)"},
        {"::000154 x\t\t\t| save_wd32(Stek10),$ra", "::000154 x\t\t\t| S(s10),$ra"},
        {"::000154 x\t\t\t| save_wd32(Stek10),load_wd32(Stek14)", "::000154 x\t\t\t| S(s10),L(s14)"},
        {"::000154 x\t\t\t| $v0 = load_byte(Stek10)", "::000154 x\t\t\t| $v0 = load_byte(Stek10)"},
        {"::000154 x\t\t\t| save_wd16(Stek12),$a0", "::000154 x\t\t\t| save_wd16(Stek12),$a0"},
        {"::000154 x\t\t\t| $a0 = Stek000010", "::000154 x\t\t\t| $a0 = Stek000010"},
        // a width that is neither, before one that is; and one at the start of the line
        {"::000154 x\t\t\t| dump_wd32(Stek10),load_wd32(Stek14)", "::000154 x\t\t\t| dump_wd32(Stek10),L(s14)"},
        {"_wd32(Stek10) load_wd32(Stek14)", "_wd32(Stek10) L(s14)"},
        {"   ", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.in);
        std::string s = r.in;
        finish_line(s);
        EXPECT_EQ(s, r.out);
    }
}

// A branch and its delay slot through the exchange: {branch, slot} -> {branch, slot}.
TEST(SwapDelaySlots, ExchangeOrBraceForm) {
    struct Row {
        std::string p, r, p2, r2;
    } rows[] = {
        {"::000120 jal #8C001234\t\t| CALL #8C001234", "::000124 addiu $a0 $00 #0005\t| $a0 = #00000005",
         "::000120 jal #8C001234\t\t| $a0 = #00000005", "::000124 addiu $a0 $00 #0005\t| CALL #8C001234"},
        {"::000200 bne $v0 $00 #0010\t| JMP #8C000244 if($v0 <> 0)",
         "::000204 addiu $v0 $v0 #0001\t| $v0 = $v0 + #00000001", "::000200 bne $v0 $00 #0010\t|",
         "::000204 addiu $v0 $v0 #0001\t|{JMP #8C000244 if($v0 <> 0) ; $v0 = $v0 + #00000001"},
        // the second register of the branch
        {"::000200 bne $v0 $a0 #0010\t| JMP #8C000244 if($v0 <> $a0)", "::000204 x\t\t\t| $a0 = #00000001",
         "::000200 bne $v0 $a0 #0010\t|", "::000204 x\t\t\t|{JMP #8C000244 if($v0 <> $a0) ; $a0 = #00000001"},
        // a register the branch does not read
        {"::000200 bne $v1 $00 #0010\t| JMP #8C000244 if($v1 <> 0)", "::000204 x\t\t\t| $v0 = #00000001",
         "::000200 bne $v1 $00 #0010\t| $v0 = #00000001", "::000204 x\t\t\t| JMP #8C000244 if($v1 <> 0)"},
        // a return names $ra in its listing only
        {"::000300 jr $ra\t\t\t| JUMP (return)", "::000304 lw $sp $ra #0014\t| $ra = load_wd32(Stek14)",
         "::000300 jr $ra\t\t\t|", "::000304 lw $sp $ra #0014\t|{JUMP (return) ; $ra = load_wd32(Stek14)"},
        {"::000300 jr $ra\t\t\t| JUMP (return)", "::000304 x\t\t\t| $sp += 24", "::000300 jr $ra\t\t\t| $sp += 24",
         "::000304 x\t\t\t| JUMP (return)"},
        {"::000300 jalr $t9 $ra\t\t| CALL $t9,$ra", "::000304 x\t\t\t| $t9 = #00000001", "::000300 jalr $t9 $ra\t\t|",
         "::000304 x\t\t\t|{CALL $t9,$ra ; $t9 = #00000001"},
        {"::000300 jalr $t9 $ra\t\t| CALL $t9,$ra", "::000304 x\t\t\t| $ra = #00000001", "::000300 jalr $t9 $ra\t\t|",
         "::000304 x\t\t\t|{CALL $t9,$ra ; $ra = #00000001"},
        // a zero word as the slot: the branch keeps an empty code
        {"::000300 jr $ra\t\t\t| JUMP (return)", "::000304 \t\t\t|", "::000300 jr $ra\t\t\t|",
         "::000304 \t\t\t| JUMP (return)"},
        // the slot compares "$v0 =", not "$v0 ==" or a mere mention
        {"::000200 x\t\t\t| JMP #8C000244 if($v0 <> 0)", "::000204 x\t\t\t| $a0 = $v0", "::000200 x\t\t\t| $a0 = $v0",
         "::000204 x\t\t\t| JMP #8C000244 if($v0 <> 0)"},
        // a data word whose characters spell "JUMP" counts as a branch too: the whole line is read
        {"::000300 504D554A JUMP\t| ", "::000304 x\t\t\t| $v0 = #00000001", "::000300 504D554A JUMP\t| $v0 = #00000001",
         "::000304 x\t\t\t| "},
        // a slot that is exactly "." stays, and so does the branch
        {"::000300 jr $ra\t\t\t| JUMP (return)", ".", "::000300 jr $ra\t\t\t| JUMP (return)", "."},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.p + " / " + r.r);
        std::vector<std::string> v{r.p, r.r, "::000400 \t\t\t|"};
        Boxes b;
        swap_delay_slots(v, SweepContext{kBoot, b, "f", {}});
        EXPECT_EQ(v[0], r.p2);
        EXPECT_EQ(v[1], r.r2);
        EXPECT_EQ(v[2], "::000400 \t\t\t|");
    }
}

TEST(SwapDelaySlots, ABranchInTheSlotGoesWithIt) {
    std::vector<std::string> v{
        "::000000 jal #8C000100\t\t| CALL #8C000100",
        "::000004 jal #8C000200\t\t| CALL #8C000200",
        "::000008 jal #8C000300\t\t| CALL #8C000300",
        "::00000C x\t\t\t| $a0 = #00000001",
    };
    Boxes b;
    swap_delay_slots(v, SweepContext{kBoot, b, "f", {}});
    EXPECT_EQ(v, (std::vector<std::string>{
                     "::000000 jal #8C000100\t\t| CALL #8C000200",
                     "::000004 jal #8C000200\t\t| CALL #8C000100",
                     "::000008 jal #8C000300\t\t| $a0 = #00000001",
                     "::00000C x\t\t\t| CALL #8C000300",
                 }));
}

TEST(SwapDelaySlots, Halts) {
    Boxes b;
    std::vector<std::string> last{"::000000 x\t\t\t|", "::000004 jr $ra\t\t\t| JUMP (return)"};
    Raised r = raised([&] { swap_delay_slots(last, SweepContext{kBoot, b, "00000.asm.1", {}}); });
    EXPECT_EQ(r.kind, "halt");
    EXPECT_EQ(r.line, 2);  // the branch, the last line of the half
    EXPECT_EQ(r.file, "00000.asm.1");

    std::vector<std::string> bare{"::000000 j\t\t\t| JUMP #8C000010", "::000004 no separator", "x|"};
    r = raised([&] { swap_delay_slots(bare, SweepContext{kBoot, b, "00000.asm.1", {}}); });
    EXPECT_EQ(r.kind, "halt");
    EXPECT_EQ(r.line, 2);  // the slot
}

TEST(LineIndex, HalvesRoundingAndRange) {
    struct Row {
        bool boot;
        int32_t hhhhhh;
        long index;
    } rows[] = {
        {true, 0x000000, 0},       {true, 0x001234, 0x48D},   {false, 0x010000, 0},
        {false, 0x020344, 0x40D1}, {true, 0x000001, 0},        // 0.25
        {true, 0x000002, 0},                                   // 0.5: to the even neighbour
        {true, 0x000003, 1},                                   // 0.75
        {true, 0x000006, 2},                                   // 1.5
        {true, 0x00000A, 2},                                   // 2.5
        {true, 0x00000E, 4},                                   // 3.5
        {false, 0x010006, 2},                                  // the same rule in the main half
        {true, 0x0EA600, 240000},  {false, 0x0FA600, 240000},  // the array's last line
        {true, 0x0EA604, -1},      {false, 0x0FA604, -1},      // beyond the array
        {false, 0x00FFFC, -1},     {false, 0x001234, -1},      // below the main half
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.hhhhhh) + (r.boot ? " boot" : " main"));
        Half h{r.boot};
        if (r.index < 0)
            EXPECT_EQ(raised([&] { line_index(r.hhhhhh, h); }).kind, "runtime");
        else
            EXPECT_EQ(line_index(r.hhhhhh, h), static_cast<size_t>(r.index));
    }
}

TEST(MarkTablAdr, ListedLinesBecomeLocalLabels) {
    auto v = zero_lines(8);
    Boxes b;
    mark_tabl_adr(v, {"#8C000000", "#8C000008 the second routine", "xxx00001C"}, SweepContext{kBoot, b, "f", {}});
    EXPECT_EQ(v[0], "t:000000 \t\t\t|");
    EXPECT_EQ(v[2], "t:000008 \t\t\t|");
    EXPECT_EQ(v[7], "t:00001C \t\t\t|");  // columns 1 to 3 are not read
    EXPECT_EQ(v[1], "::000004 \t\t\t|");
    EXPECT_TRUE(b.shown.empty());

    // Six to eight characters hold fewer than six digits: "err hex_to_dec2", address 0.
    v = zero_lines(2);
    mark_tabl_adr(v, {"#8C0000"}, SweepContext{kBoot, b, "f", {}});
    EXPECT_EQ(b.shown, std::vector<std::string>{"err hex_to_dec2"});
    EXPECT_EQ(v[0][0], 't');
}

TEST(MarkTablAdr, Stops) {
    struct Row {
        bool boot;
        std::vector<std::string> table;
        std::string kind;
        long line;
    } rows[] = {
        {true, {"#8C000004", "#8C000004"}, "halt", 2},  // listed twice
        {true, {"#8C000000", "#8C00"}, "halt", 2},      // shorter than six characters
        {true, {"#8C000020"}, "halt", 1},               // beyond the last line
        {true, {"#8C00000G"}, "halt", 1},               // no hex digit
        {true, {"#8C0EA604"}, "runtime", 1},            // beyond the line array
        {false, {"#8C00FFFC"}, "runtime", 1},           // below the main half
        {false, {"#8C0000"}, "runtime", 1},             // address 0 is below the main half
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.table.back());
        Half h{r.boot};
        auto v = zero_lines(8, h);
        Boxes b;
        Raised x = raised([&] { mark_tabl_adr(v, r.table, SweepContext{h, b, "f", {}}); });
        EXPECT_EQ(x.kind, r.kind);
        EXPECT_EQ(x.file, r.boot ? "tabl_adr.boot" : "tabl_adr.main");
        EXPECT_EQ(x.line, r.line);
    }
    // A line that already carries a label.
    auto v = zero_lines(4);
    v[1][0] = 'T';
    Boxes b;
    EXPECT_EQ(raised([&] { mark_tabl_adr(v, {"#8C000004"}, SweepContext{kBoot, b, "f", {}}); }).kind, "halt");
}

TEST(MarkAfterJump, MarksTheLineAfterTheDelaySlot) {
    auto v = zero_lines(12);
    put(v, 0, "j #8C000010\t\t| JUMP #8C000010");
    put(v, 3, "jr $t9\t\t\t| JUMP $t9");
    put(v, 7, "jr $ra\t\t\t| JUMP (return)");
    put(v, 8, "jal #8C000010\t\t| CALL #8C000010");  // a call is no jump
    v[9][0] = 't';                                   // a local label stays one
    Boxes b;
    mark_after_jump(v, SweepContext{kBoot, b, "f", {}});
    std::string kinds;
    for (const auto& l : v) kinds += l[0];
    EXPECT_EQ(kinds, "::T::T:::t::");
}

TEST(MarkAfterJump, Halts) {
    Boxes b;
    auto v = zero_lines(4);
    put(v, 0, "jr $ra\t\t\t| JUMP (return)");
    v[2][0] = 'T';
    Raised r = raised([&] { mark_after_jump(v, SweepContext{kBoot, b, "00000.asm.1", {}}); });
    EXPECT_EQ(r.kind, "halt");
    EXPECT_EQ(r.line, 1);

    v = zero_lines(4);
    put(v, 2, "jr $ra\t\t\t| JUMP (return)");  // among the last two lines
    r = raised([&] { mark_after_jump(v, SweepContext{kBoot, b, "00000.asm.1", {}}); });
    EXPECT_EQ(r.kind, "halt");
    EXPECT_EQ(r.line, 3);
}

// The kind of a target line after references in the given order ("c" call, "j" jump,
// "b" branch, "{" branch in the brace form), starting from a given kind.
TEST(SetLabelKinds, KindTable) {
    struct Row {
        char before;
        std::string refs;
        char after;
    } rows[] = {
        {':', "c", 'c'},   {':', "j", 'm'},    {':', "b", 'm'},   {':', "{", 'm'},   {':', "cc", 'C'},
        {':', "ccc", 'C'}, {':', "jj", 'M'},   {':', "jb{", 'M'}, {':', "cj", 's'},  {':', "jc", 's'},
        {':', "cjj", 's'}, {':', "jjc", 's'},  {':', "jcj", 's'}, {':', "ccj", 'S'}, {':', "cjc", 'S'},
        {':', "jcc", 'S'}, {':', "cjcj", 'S'}, {'T', "c", 'c'},   {'T', "cc", 'C'},  {'T', "j", 'm'},
        {'T', "cj", 's'},  {'t', "j", 'M'},    {'t', "jj", 'M'},  {'t', "jc", 's'},  {'t', "jcc", 'S'},
        {'t', "c", '!'},   {'t', "cj", '!'},  // a call before any jump halts
        {'x', "c", '!'},   {'x', "j", '!'},   // a kind outside the table
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(1, r.before) + " " + r.refs);
        auto v = zero_lines(4 + r.refs.size());
        v[2][0] = r.before;  // the target, 0x8C000008
        for (size_t i = 0; i < r.refs.size(); ++i) {
            const char* code = r.refs[i] == 'c'   ? "jal #8C000008\t\t| CALL #8C000008"
                               : r.refs[i] == 'j' ? "j #8C000008\t\t| JUMP #8C000008"
                               : r.refs[i] == 'b' ? "beq $a0 $00 #0001\t| JMP #8C000008 if($a0 = 0)"
                                                  : "x\t\t\t|{JMP #8C000008 if($a0 = 0) ; $a0 = #00000001";
            put(v, 4 + i, code);
        }
        Boxes b;
        Raised x = raised([&] { set_label_kinds(v, SweepContext{kBoot, b, "f", {}}); });
        if (r.after == '!') {
            EXPECT_EQ(x.kind, "halt");
        } else {
            EXPECT_EQ(x.kind, "none");
            EXPECT_EQ(v[2][0], r.after);
            EXPECT_EQ(v[2].substr(1), ":000008 \t\t\t|");
        }
    }
}

TEST(SetLabelKinds, NotReferences) {
    auto v = zero_lines(6);
    put(v, 1, "jalr $t9 $ra\t\t| CALL $t9,$ra");
    put(v, 2, "jr $t9\t\t\t| JUMP $t9");
    put(v, 3, "jr $ra\t\t\t| JUMP (return)");
    put(v, 4, "x\t\t\t| $v0 = #8C000000");
    Boxes b;
    auto before = v;
    set_label_kinds(v, SweepContext{kBoot, b, "f", {}});
    EXPECT_EQ(v, before);
}

TEST(SetLabelKinds, TargetsMustBeWholeAddressesOfTheirLines) {
    struct Row {
        std::string code;
        std::string kind;
    } rows[] = {
        {"| CALL #8C000008 ; $a0 = #00000001", "halt"},  // the code goes on after the digits
        {"| CALL #8C00000A", "halt"},                    // rounds to line 2, whose digits differ
        {"| JUMP #8C0000", "halt"},                      // fewer than six digits
        {"| CALL #8C000040", "halt"},                    // beyond the last line
        {"| JMP #8C000008 if($a0 = 0) ; more", "none"},  // a branch reads six digits only
        {"| CALL #8C0EA604", "runtime"},                 // beyond the line array
        {"| CALL #8C00000G", "halt"},                    // not a hex digit
        {"| CALL #8C00000", "halt"},                     // five digits
        {"| JMP #8C00000a if($a0 = 0)", "halt"},         // read as hex (line 2), but not its digits
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.code);
        auto v = zero_lines(6);
        put(v, 4, "x\t\t\t" + r.code);
        Boxes b;
        Raised x = raised([&] { set_label_kinds(v, SweepContext{kBoot, b, "00000.asm.1", {}}); });
        EXPECT_EQ(x.kind, r.kind);
        if (r.kind != "none") {
            EXPECT_EQ(x.line, 5);
            EXPECT_EQ(x.file, "00000.asm.1");
        }
    }
}

TEST(SetLabelKinds, MainHalfTargets) {
    auto v = zero_lines(6, kMain);
    put(v, 1, "x\t\t\t| CALL #8C010010");
    Boxes b;
    set_label_kinds(v, SweepContext{kMain, b, "f", {}});
    EXPECT_EQ(v[4], "c:010010 \t\t\t|");
    // A call into the boot half lies below the main half's array.
    put(v, 2, "x\t\t\t| CALL #8C001234");
    EXPECT_EQ(raised([&] { set_label_kinds(v, SweepContext{kMain, b, "f", {}}); }).kind, "runtime");
}

// Whole routines through the address table, the jump-follow, the exchange and the kinds.
TEST(LabelKinds, TableAndBranches) {
    Boxes b;
    SweepContext s{kBoot, b, "f", {}};
    // Listed and reached by two branches: "M"; reached by one branch, never listed: "m".
    auto v = zero_lines(12);
    put(v, 4, "beq $a0 $00 #FFFB\t| JMP #8C000000 if($a0 = 0)");
    put(v, 6, "beq $a0 $00 #FFF9\t| JMP #8C000000 if($a0 = 0)");
    put(v, 8, "beq $a0 $00 #0001\t| JMP #8C000028 if($a0 = 0)");
    mark_tabl_adr(v, {"#8C000000"}, s);
    mark_after_jump(v, s);
    swap_delay_slots(v, s);
    set_label_kinds(v, s);
    EXPECT_EQ(v[0][0], 'M');
    EXPECT_EQ(v[10][0], 'm');

    // A jump to the line right after its own delay slot: "T", then "m".
    v = zero_lines(5);
    put(v, 1, "j #8C00000C\t\t| JUMP #8C00000C");
    mark_after_jump(v, s);
    EXPECT_EQ(v[3][0], 'T');
    swap_delay_slots(v, s);
    set_label_kinds(v, s);
    EXPECT_EQ(v[3][0], 'm');
}
