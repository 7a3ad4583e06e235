// dop obr 3-4: normalisation while loading, constant propagation, halts and limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "TestSupport.h"
#include "app/Chain.h"
#include "passes/Pass34.h"
#include "passes/Pass34Walk.h"
#include "toolkit/File_IO.h"
#include "toolkit/My_Lib.h"
#include "toolkit/Stop.h"
#include "toolkit/Text.h"

using w4::test::stop_from;

namespace w4 {
namespace {

using test::RecordingHost;
using test::SwitchingHost;
using Lines = std::vector<std::string>;

// The root is the tests folder and not this pass's own, because the road test takes its input from
// the expected output of pass 2-3. A change to that fixture therefore changes the input here as
// well.
const std::string kSrc = std::string(W4_SOURCE_DIR) + "/tests/";

using test::expect_lines;

// Six lines that no propagation starts from, so that a body begins at line 7.
const Lines kPad = {"t:000000 -----", "$sp -= 24", "S(s14),$ra", "S(s10),$s0", "S(s0C),$s1", "$ra = L(s14)"};

Lines padded(const Lines& body) {
    Lines l = kPad;
    l.insert(l.end(), body.begin(), body.end());
    return l;
}

// The pass over a body that starts at line 7; the pad lines must come back unchanged.
Lines run_body(const Lines& body, RecordingHost& host) {
    // The size is checked twice on purpose: the expectation records the failure but lets the
    // function go on, and the early return then keeps the iterators below from running past the
    // end of a short result.
    Lines out = pass34_lines(padded(body), host);
    EXPECT_GE(out.size(), kPad.size());
    if (out.size() < kPad.size()) return out;
    EXPECT_EQ(Lines(out.begin(), out.begin() + kPad.size()), kPad);
    return Lines(out.begin() + kPad.size(), out.end());
}

// The routine of the chain's road: the output of dop obr 2-3 taken on through this pass.
TEST(Pass34Command, RoadThroughThePass) {
    RecordingHost host;
    test::write_file(host.program("00000.asm.3"), test::crlf(test::read_lines(kSrc + "pass23/road.asm.3")));
    ASSERT_TRUE(call_command(cmd_dop_obr_3_4, host));
    expect_lines(test::read_lines(host.program("00000.asm.4")), test::read_lines(kSrc + "pass34/road.asm.4"));
    // The 16 characters are the label line and its CR LF, which the comparison of split lines does
    // not cover.
    EXPECT_EQ(test::read_file(host.program("00000.asm.4")).substr(0, 16), "t:000A00 -----\r\n");
    EXPECT_EQ(host.messages, Lines{"ok-4"});
}

// Empty input must still create an empty output and report ok-4. The second block fixes the whole
// sequence of Text1 for 2000 lines without a constant: reading shows 0 to 1900, propagation shows
// each thousand, and writing shows 0 to 2000 with both ends, 44 entries in all.
TEST(Pass34Command, MainHalfEmptyInputAndProgress) {
    {
        RecordingHost host;
        host.boot = false;
        test::write_file(host.program("10000.asm.3"), "");
        ASSERT_TRUE(call_command(cmd_dop_obr_3_4, host));
        EXPECT_EQ(test::read_file(host.program("10000.asm.4")), "");
        EXPECT_EQ(host.messages, Lines{"ok-4"});
    }
    {
        RecordingHost host;
        test::write_file(host.program("00000.asm.3"), test::crlf(Lines(2000, "$v0 = $a0")));
        ASSERT_TRUE(call_command(cmd_dop_obr_3_4, host));
        Lines expected;
        for (int i = 0; i < 2000; i += 100) expected.push_back(std::to_string(i));  // lines read
        expected.push_back("1000");                                                 // propagation
        expected.push_back("2000");
        expected.push_back("saving..");
        for (int i = 0; i <= 2000; i += 100) expected.push_back(std::to_string(i));  // written
        EXPECT_EQ(host.text1_history, expected);
        EXPECT_TRUE(host.text2_history.empty());
    }
}

// The input's number decides the output's name, so 00000.asm.3 gives 00000.asm.4 and no
// 10000.asm.4 may appear. The line also shows that loading has normalised the lone 0 to eight
// digits.
TEST(Pass34Command, OutputBelongsToTheHalfThatWasRead) {
    SwitchingHost host;
    test::write_file(host.program("00000.asm.3"), test::crlf({"$v0 = 0"}));
    ASSERT_TRUE(call_command(cmd_dop_obr_3_4, host));
    EXPECT_EQ(test::read_lines(host.program("00000.asm.4")), Lines{"$v0 = #00000000"});
    EXPECT_FALSE(std::filesystem::exists(host.program("10000.asm.4")));
}

// Stops name the input file and line: the array index is the line number.
TEST(Pass34Command, StopsNameTheLine) {
    struct Row {
        const char* name;
        Lines body;
        long line;
        StopKind kind;
    };
    const Row rows[] = {
        {"loading: a label of kind S", {"$v0 = $a0", "S:001234 -----"}, 8, StopKind::halt},
        {"a call after a constant in $gp", {"$gp = #8C191C70", "$v0 = $a0", "CALL #8C001234"}, 9, StopKind::halt},
        {"a folded pair outside save_/load_", {"$a0 = #8C191C70", "$v0 = iif($a0 + #0010,1,0)"}, 8, StopKind::halt},
        {"overflow while folding", {"$a0 = #7FFFFFFF", "$v0 = $a0 + #00000001"}, 8, StopKind::runtime},
        {"a four-digit constant", {"$v0 = $a0", "$v0 = #1234"}, 8, StopKind::halt},
        {"loading: a bracket left after the coprocessor form, named as read",
         {"$v0 = $a0", "$v0 = $c0[12] + $c0[13]"},
         8,
         StopKind::halt},
        {"loading: a stack slot outside save_/load_", {"$v0 = $a0", "$v0 = Stek10"}, 8, StopKind::halt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        RecordingHost host;
        test::write_file(host.program("00000.asm.3"), test::crlf(padded(r.body)));
        Stop s = stop_from([&] { call_command(cmd_dop_obr_3_4, host); });
        EXPECT_EQ(s.kind(), r.kind);
        EXPECT_EQ(s.file(), "00000.asm.3");
        EXPECT_EQ(s.line(), r.line);
        // The text must be the line as it stood in the input, even where loading had already
        // rewritten part of it, as with the first of two coprocessor reads. Line numbers start at
        // 1, hence the minus one.
        EXPECT_EQ(s.text(), padded(r.body)[r.line - 1]);
        // Loading and propagation are both finished before the output is opened, so a stop in
        // either leaves no file and no ok message.
        EXPECT_FALSE(std::filesystem::exists(host.program("00000.asm.4")));
        EXPECT_TRUE(host.messages.empty());
    }
}

TEST(Pass34Load, NormalisedLines) {
    // Several rewrites depend on the whole line. ",$ra" is dropped from a call just when it ends
    // the line, 0 becomes #00000000 when it is the entire right side, and JMP becomes JUMP when
    // there is no condition. $c0[12] turns into a save on the left of the assignment and a load on
    // the right.
    const std::pair<const char*, const char*> rows[] = {
        {"$a0 = Stek000010", "$a0 = Stek0010"},
        {"$v0 = load_byte(Stek10)", "$v0 = load_byte(Stek10)"},
        {"save_wd16(Stek12),$a0", "save_wd16(Stek12),$a0"},
        {"CALL $t9,$ra", "CALL $t9"},
        {"CALL $t9,$ra //x", "CALL $t9,$ra //x"},
        {"$v0 = #8C19.0000", "$v0 = #8C190000"},
        {"$v0 = 0", "$v0 = #00000000"},
        {"$v0 = 0 + $a0", "$v0 = 0 + $a0"},
        {"JMP #8C000244", "JUMP #8C000244"},
        {"JMP #8C000244 if($at <> 0)", "JMP #8C000244 if($at <> 0)"},
        {"$c0[12] = $a0", "save_c0(12), $a0"},
        {"$v0 = $c0[12]", "$v0 = load_c0(12)"},
        {"s:001234 -----", "s:001234 -----"},
    };
    for (const auto& [in, out] : rows) {
        SCOPED_TRACE(in);
        EXPECT_EQ(norm_line(in), out);
    }
    // One coprocessor form per line is rewritten, so the second in "$c0[12] + $c0[13]" leaves a
    // bracket behind, and a leftover bracket halts. A label of kind "S" halts while the lower-case
    // "s" above passes.
    const char* halts[] = {"$v0 = Stek10", "$v0 = $c0[12] + $c0[13]", "$v0 = a[1]", "$v0 = [", "S:001234 -----"};
    for (const char* in : halts) {
        SCOPED_TRACE(in);
        EXPECT_EQ(stop_from([&] { norm_line(in); }).kind(), StopKind::halt);
    }
}

// A line said to be untouched must come through loading as it stands and without a halt;
// plain statements, saves, branches with a condition and returns are untouched.
TEST(Pass34Load, UntouchedLinesComeThroughAsTheyStand) {
    // norm_untouched has to answer false for lines that would halt as well as for those that get
    // rewritten; a wrong true would let a bad line slip past norm_line. The last entry shows that
    // ".0000" counts even when it stands apart from the constant.
    const char* touched[] = {
        "$a0 = Stek000010", "$v0 = load_byte(Stek10)",
        "$v0 = Stek10",     "CALL $t9,$ra",
        "$v0 = #8C19.0000", "$v0 = 0",
        "JMP #8C000244",    "$c0[12] = $a0",
        "$v0 = $c0[12]",    "$v0 = a[1]",
        "$v0 = [",          "$v0 = ]",
        "S:001234 -----",   "save_wd32(#8C191C70),$a0 .0000",
    };
    // Most of these are near misses of a rewritten form: three zeros after the dot instead of
    // four, 1 instead of 0, an "S" that does not start the line, ",$ra" with text after it. Each
    // is also put through norm_line, which must agree that nothing changes.
    const char* untouched[] = {
        "$v0 = $a0",
        "S(s14),$ra",
        "$ra = L(s14)",
        "JMP #8C000244 if($v0 <> 0)",
        "JUMP (return)",
        "JUMP #8C000244",
        "CALL $t9",
        "CALL $t9,$ra //x",
        "$v0 = 0 + $a0",
        "$v0 = 1",
        "m:000100 -----",
        "s:001234 -----",
        "$v0 = #8C19.000",
        "$v0 = $a0 // S",
        "",
        "CALL #8C001234",
    };
    for (const char* in : touched) {
        SCOPED_TRACE(in);
        EXPECT_FALSE(norm_untouched(in));
    }
    for (const char* in : untouched) {
        SCOPED_TRACE(in);
        EXPECT_TRUE(norm_untouched(in));
        EXPECT_EQ(norm_line(in), in);
    }
    // A NUL inside a line hides nothing after it.
    const std::string with_nul = std::string("$v0 = $a0") + '\0' + "$c0[12]";
    EXPECT_FALSE(norm_untouched(with_nul));
}

// The line array holds indices 0 to 280,000; the first line is stored at index 1.
TEST(Pass34Load, Capacity) {
    // With 280,000 lines the array has 280,001 entries, since index 0 stays empty to make index
    // and line number equal. The rewritten first line at index 1 proves the shift. One line more
    // would need index 280,001 and stops with that number.
    Lines in(kPass34LastIndex, "$v0 = $a0");
    in[0] = "$v0 = 0";
    Lines a = load_lines(in);
    ASSERT_EQ(a.size(), kPass34LastIndex + 1);
    EXPECT_EQ(a[0], "");
    EXPECT_EQ(a[1], "$v0 = #00000000");
    in.push_back("$v0 = $a1");
    Stop s = stop_from([&] { load_lines(in, "10000.asm.3"); });
    EXPECT_EQ(s.kind(), StopKind::runtime);
    EXPECT_EQ(s.line(), static_cast<long>(kPass34LastIndex + 1));
}

// Both lists leave out the pad lines, which run_body adds and takes off again. The Halts test
// leaves out empty, as nothing is compared there.
struct Case {
    const char* name;
    Lines in, out;
};

// In the first case #8C190000 joined with #00001C70 gives #8C191C70, and adding #0010 gives
// #8C191C80. Four-digit offsets are signed: $gp + #8010 is #8C191C70 minus #7FF0, so #8C189C80.
// What ends a scan decides the constant's fate: a label keeps the assignment, a jump or call may
// carry it in braces, a return carries $v0 or $v1 in brackets, and a reassignment or the end of
// the lines deletes it.
const Case kPropagation[] = {
    {"a constant pair joined, folded into a load and passed to a call",
     {"$a0 = #8C19.0000", "$a0 = bin32($a0,|,#00001C70)", "$v0 = load_wd32($a0 + #0010)", "$a1 = #00000005",
      "CALL #8C001234", "JUMP (return)"},
     {"$v0 = load_wd32(#8C191C80)", "CALL #8C001234 {$a0 = #8C191C70} {$a1 = #00000005}", "JUMP (return)"}},
    {"a label line ends the scan and keeps the assignment",
     {"$v0 = #00000001", "$a0 = load_wd32($v0)", "m:000100 -----", "$a1 = $v0", "JUMP (return)"},
     {"$v0 = #00000001", "$a0 = load_wd32(#00000001)", "m:000100 -----", "$a1 = $v0", "JUMP (return)"}},
    {"a $v constant goes onto the return in brackets",
     {"$v0 = #00000001", "JUMP (return)"},
     {"JUMP (return) [$v0 = #00000001]"}},
    {"any other constant is dropped at a return", {"$t0 = #00000001", "JUMP (return)"}, {"JUMP (return)"}},
    {"$s0 passes a call and is put into uses after it",
     {"$s0 = #8C191C70", "CALL #8C001234", "$a0 = load_wd32($s0 + #0010)", "m:000200 -----"},
     {"$s0 = #8C191C70", "CALL #8C001234", "$a0 = load_wd32(#8C191C80)", "m:000200 -----"}},
    {"$t0 is dropped at a call without trace",
     {"$t0 = #00000003", "CALL #8C001234", "$v0 = $t0"},
     {"CALL #8C001234", "$v0 = $t0"}},
    {"$a2 is written onto the call", {"$a2 = #00000010", "CALL $t9"}, {"CALL $t9 {$a2 = #00000010}"}},
    {"two branches get the braces, a reassignment deletes",
     {"$v1 = #00000002", "JMP #8C000300 if($v0 <> 0)", "JMP #8C000310 if($v1 <> $v0)", "$v1 = $v0"},
     {"JMP #8C000300 if($v0 <> 0) {$v1 = #00000002}", "JMP #8C000310 if(#00000002 <> $v0) {$v1 = #00000002}",
      "$v1 = $v0"}},
    {"two branches and a jump get the braces",
     {"$a3 = #00000004", "JMP #8C000300 if($v0 <> 0)", "JMP #8C000310 if($v0 = 0)", "JUMP #8C000400"},
     {"JMP #8C000300 if($v0 <> 0) {$a3 = #00000004}", "JMP #8C000310 if($v0 = 0) {$a3 = #00000004}",
      "JUMP #8C000400 {$a3 = #00000004}"}},
    {"a constant with only statements after it to the end is deleted", {"$t1 = #00000007", "$v0 = $a0"}, {"$v0 = $a0"}},
    {"$sp passes a call like $s0",
     {"$sp = #8C1FFFF0", "CALL #8C001234", "$v0 = load_wd32($sp + #0010)"},
     {"CALL #8C001234", "$v0 = load_wd32(#8C200000)"}},
    {"$fp passes a call like $s0",
     {"$fp = #00000010", "CALL #8C001234", "$v0 = load_wd32($fp + #0010)"},
     {"CALL #8C001234", "$v0 = load_wd32(#00000020)"}},
    {"$a3 is the last argument register written onto a call",
     {"$a3 = #00000004", "CALL #8C001234"},
     {"CALL #8C001234 {$a3 = #00000004}"}},
    {"$v1 goes onto the return like $v0", {"$v1 = #00000002", "JUMP (return)"}, {"JUMP (return) [$v1 = #00000002]"}},
    {"a jump ends the scan of a call-surviving register",
     {"$s0 = #00000001", "JUMP #8C000400", "$v0 = $s0"},
     {"JUMP #8C000400 {$s0 = #00000001}", "$v0 = $s0"}},
    {"$gp reaches its uses when no call comes",
     {"$gp = #8C191C70", "$v0 = load_wd32($gp + #8010)", "JUMP (return)"},
     {"$v0 = load_wd32(#8C189C80)", "JUMP (return)"}},
    {"a folded result is followed in its turn",
     {"$a0 = #00000005", "$a0 = $a0 + #00000001", "CALL #8C001234"},
     {"CALL #8C001234 {$a0 = #00000006}"}},
    {"a jump through a register gets the target and the braces",
     {"$t9 = #8C001234", "JUMP $t9"},
     {"JUMP #8C001234 {$t9 = #8C001234}"}},
    {"an equality test in a branch is no reassignment",
     {"$v0 = #00000001", "JMP #8C000244 if($v0 = 0)", "$a0 = $v0", "JUMP (return)"},
     {"JMP #8C000244 if(#00000001 = 0) {$v0 = #00000001}", "JUMP (return) [$v0 = #00000001]"}},
    {"only the exact joined form is joined",
     {"$a0 = bin32(#8C191C70,|,#00001C70)", "CALL #8C001234"},
     {"$a0 = bin32(#8C191C70,|,#00001C70)", "CALL #8C001234"}},
};

// Each case runs through loading and propagation together, so inputs may use unnormalised forms
// such as "#8C19.0000". The host must get no message, since ok-4 comes from the command and not
// from pass34_lines.
TEST(Pass34Propagation, Fixtures) {
    for (const Case& c : kPropagation) {
        SCOPED_TRACE(c.name);
        RecordingHost host;
        expect_lines(run_body(c.in, host), c.out);
        EXPECT_TRUE(host.messages.empty());
    }
}

// Nothing starts in the first six lines, not even a halt.
TEST(Pass34Propagation, FirstSixLinesAreNoStart) {
    RecordingHost host;
    Lines in = {"$v0 = #1234", "$a0 = #00000001", "CALL #8C001234", "$s0 = #00000002",
                "$a1 = $s0",   "$v0 = #00000003", "JUMP (return)"};
    expect_lines(pass34_lines(in, host), in);
}

TEST(Pass34Propagation, Halts) {
    // The last two rows mark the limits of folding: an operand must be clean hex digits, and the
    // four-digit offset that is accepted inside load_wd32 is refused in a plain sum after "=".
    const Case rows[] = {
        {"a four-digit constant", {"$v0 = #1234"}, {}},
        {"$gp into a call", {"$gp = #8C191C70", "CALL #8C001234"}, {}},
        {"an operand with a dot", {"$a0 = #8C191C70", "$v0 = load_wd32($a0 + #00.1)"}, {}},
        {"a right operand of four digits after =", {"$a0 = #8C191C70", "$v0 = $a0 + #1C70"}, {}},
    };
    for (const Case& c : rows) {
        SCOPED_TRACE(c.name);
        RecordingHost host;
        // Loading stays outside stop_from, so a halt there would fail the test instead of being
        // taken for one from propagate_const.
        std::vector<std::string> a = load_lines(padded(c.in));
        EXPECT_EQ(stop_from([&] { propagate_const(a, host, "00000.asm.3"); }).kind(), StopKind::halt);
    }
}

TEST(Pass34Walk, WhatAWalkFinds) {
    using namespace pass34;
    // The result is a set of flags, so a return carries kJump as well as kReturn. The cut-off
    // words matter as much as the full ones: "JUMP (retur" is still a jump but no return, and
    // "CAL" and "Ste" must give 0 without matching past the end of the line.
    const std::pair<const char*, uint8_t> rows[] = {
        {"JUMP (return)", kJump | kReturn},
        {"JUMP #8C000244", kJump},
        {"JMP #8C000244 if($v0 = 0)", kBranch},
        {"CALL $t9", kCall},
        {"c:000100 -----", kLabel},
        {"$v0 = #8C19.0000", kHigh},
        {"$a0 = Stek10", kTrigger},
        {"$v0 = $c0[12]", kTrigger},
        {"JUMP (retur", kJump},
        {"CAL", 0},
        {"$v0 = #8C19.000", 0},
        {"Ste", 0},
    };
    for (const auto& [line, code] : rows) {
        SCOPED_TRACE(line);
        EXPECT_EQ(walk_line(line), code);
    }
    // has_reg compares the full register name, so $a1 is no match for $a0, and a line shorter than
    // the name has none.
    EXPECT_TRUE(has_reg("$v0 = load_wd32($a0)", "$a0"));
    EXPECT_FALSE(has_reg("$v0 = load_wd32($a1)", "$a0"));
    EXPECT_FALSE(has_reg("$a", "$a0"));
}

// The command over the stage text and pass34_lines over lines as strings: over a mixed input
// of every form the pass rewrites, both give the same lines.
TEST(Pass34Command, SameLinesAsTheLineFunction) {
    // No form sets $gp or uses a refused constant, so the mixed lines run through without a stop.
    // A form added here must keep to that, or the command no longer returns normally. The words
    // CALL and JUMP behind "//" and the lines with outer spaces or no text are there to make the
    // two ways of reading differ if they can.
    const char* forms[] = {
        "$a0 = #8C19.0000",
        "$a0 = bin32($a0,|,#00001C70)",
        "$v0 = load_wd32($a0 + #0010)",
        "$a1 = #00000005",
        "$a1 = $a1 + #00000004",
        "CALL #8C001234",
        "CALL $t9,$ra",
        "JMP #8C000244",
        "JMP #8C000244 if($v0 <> 0)",
        "JUMP (return)",
        "m:000100 -----",
        "$a1 = Stek000010",
        "save_wd16(Stek12),$a0",
        "$t0 = $c0[12]",
        "$c0[12] = $t0",
        "$v0 = 0",
        "S(s14),$ra",
        "  $v0 = $a0  ",
        "$s0 = #00000010",
        "$v0 = load_byte($s0 + #0004)",
        "$t9 = #8C001234",
        "JUMP $t9",
        "$v1 = #00000002",
        "save_wd32($s0 + #0008),$v1",
        "$v0 = $a0 // CALL",
        "$a2 = #8C1A.0000",
        "$a3 = #00000001 // JUMP (return)",
        "c:000200 -----",
        "",
    };
    Lines in = kPad;
    // A fixed seed repeats the same input on each run, and separate bits of r choose the form and
    // the tail.
    uint32_t r = 12345;
    for (int i = 0; i < 6000; ++i) {
        r = r * 1103515245u + 12345u;
        std::string line = forms[(r >> 8) % std::size(forms)];
        if ((r >> 20) % 5 == 0) line += " //" + std::string((r >> 4) % 37, 'x');  // lengths across 16
        in.push_back(line);
    }
    RecordingHost host;
    test::write_file(host.program("00000.asm.3"), test::crlf(in));
    ASSERT_TRUE(call_command(cmd_dop_obr_3_4, host));
    // The reference run gets its own host, so its progress does not mix with that of the command.
    RecordingHost lines_host;
    expect_lines(test::read_lines(host.program("00000.asm.4")), pass34_lines(in, lines_host));
}

// A long stage file: the lines, the stop and Text1 of the command must be those of the sweeps
// on their own over the lines as read, wherever a halt lies (in loading or in following).
TEST(Pass34Command, ALongStageFileAsTheSweepsOnTheirOwnMakeIt) {
    const char* forms[] = {
        "$a0 = #8C19.0000",
        "$a0 = bin32($a0,|,#00001C70)",
        "$v0 = load_wd32($a0 + #0010)",
        "$a1 = #00000005",
        "$a1 = $a1 + #00000004",
        "CALL #8C001234",
        "CALL $t9,$ra",
        "JMP #8C000244",
        "JMP #8C000244 if($v0 <> 0)",
        "JUMP (return)",
        "m:000100 -----",
        "$a1 = Stek000010",
        "$v0 = 0",
        "S(s14),$ra",
        "$s0 = #00000010",
        "$v0 = load_byte($s0 + #0004)",
        "$t9 = #8C001234",
        "JUMP $t9",
        "$v1 = #00000002",
        "c:000200 -----",
        "save_wd32($s0 + #0008),$v1",
        "$v0 = $a0 // CALL",
        "",
    };
    // The base has 50,000 lines, pad included, and comes from a fixed seed, so the positions in
    // the table below mean the same lines on each run.
    Lines base = kPad;
    uint32_t r = 54321;
    while (base.size() < 50000) {
        r = r * 1103515245u + 12345u;
        base.push_back(forms[(r >> 8) % std::size(forms)]);
    }
    // A constant folded into a new constant, which is then followed on its own.
    const size_t edge = base.size() - 100;
    const Lines folded = {"$a0 = #00000005", "$v0 = $a1", "$a0 = $a0 + #00000001", "CALL #8C001234"};
    struct Row {
        const char* name;
        // For inserted lines this is the number of lines left in front, so 20 makes the new line
        // number 21. For lines put in place it is the number of the first line replaced. Zero
        // comes with an empty list, and so inserts nothing.
        size_t at;    // where the lines go (0 for nowhere)
        Lines lines;  // put in, or put in place of as many lines when over is set
        bool over = false;
    };
    const Row rows[] = {
        {"no stop", 0, {}},
        {"a constant folded into another", edge - 2, folded, true},
        {"loading halts early", 20, {"S:001234 -----"}},
        {"loading halts late", base.size() - 40, {"S:001234 -----"}},
        {"following halts in the middle", base.size() / 2, {"$v0 = #1234"}},
        {"following stops late", base.size() - 30, {"$gp = #7FFFFFFF", "$v0 = $gp + #00000001"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Lines in = base;
        if (row.over)
            std::copy(row.lines.begin(), row.lines.end(), in.begin() + static_cast<long>(row.at - 1));
        else
            in.insert(in.begin() + static_cast<long>(row.at), row.lines.begin(), row.lines.end());
        const std::string text = test::crlf(in);

        // the sweeps on their own, over the lines as the command reads them
        RecordingHost single;
        // The views made below point into the text held by l, so l has to live until the expected
        // lines have been copied out of l.a near the end of the loop.
        Lines34 l;
        l.text = FileText::copy_of(text);
        std::vector<std::string_view> views;
        split_Text_Lines(l.text->view(), kPass34MaxRead, views);
        auto shown = [&](long n) { single.progress(n); };
        // The reference runs the two sweeps one after the other, loading first because propagation
        // works on normalised lines. A stop is kept as a value, so that its kind, line and message
        // can be compared with the command's.
        const auto want_stop = test::stop_of([&] {
            load_lines(l, views, "00000.asm.3", shown);
            propagate_const(l, single, "00000.asm.3", shown);
        });
        // The reference is checked against the table first: just the rows that insert lines may
        // stop. Otherwise a reference that failed to stop could agree with a command that fails in
        // the same way.
        EXPECT_EQ(want_stop.has_value(), row.at != 0 && !row.over);

        {
            RecordingHost host;
            test::write_file(host.program("00000.asm.3"), text);
            // An older output is put in place to see what a stop does to it: it has to survive
            // byte for byte, while a full run replaces it.
            test::write_file(host.program("00000.asm.4"), "earlier\r\n");
            const auto stop = test::stop_of([&] { call_command(cmd_dop_obr_3_4, host); });
            // This has to be an assertion, since below both stops are dereferenced after testing
            // just one of them.
            ASSERT_EQ(stop.has_value(), want_stop.has_value());
            // The three-iterator std::equal reads as many entries from the host as the reference
            // has, so the length must be assured first. A full run may show more, as the command
            // also reports its writing; after a stop the two lengths must be the same.
            ASSERT_GE(host.text1_history.size(), single.text1_history.size());
            EXPECT_TRUE(
                std::equal(single.text1_history.begin(), single.text1_history.end(), host.text1_history.begin()));
            if (stop) {
                EXPECT_EQ(stop->kind(), want_stop->kind());
                EXPECT_EQ(stop->line(), want_stop->line());
                // Making one side a std::string compares the characters of the two messages, not
                // their addresses.
                EXPECT_EQ(stop->what(), std::string(want_stop->what()));
                EXPECT_EQ(test::read_file(host.program("00000.asm.4")), "earlier\r\n");
                EXPECT_EQ(host.text1_history.size(), single.text1_history.size());
            } else {
                // The expected file is built from the array as the command should write it: outer
                // spaces trimmed and blank entries left out, among them the unused index 0.
                Lines want;
                for (std::string_view t : l.a)
                    if (!trim_view(t).empty()) want.emplace_back(trim_view(t));
                expect_lines(test::read_lines(host.program("00000.asm.4")), want);
            }
        }
    }
}

}  // namespace
}  // namespace w4
