// The runner on small hand-written subs: VB's Long rules, labels and loops, calls and early
// exits, stops, overflows and the other ends of a run, and input it does not know.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "run/BasicRun.h"
#include "toolkit/Stop.h"

using namespace w4;
using namespace w4::run;

namespace {

// Opens the module in binary, so its line ends reach the parser exactly as stored. The path is
// built from W4_SOURCE_DIR, which makes the tests independent of the directory they are started
// in. A file that cannot be opened gives an empty string here, not an exception.
std::string support_text() {
    std::ifstream in(std::string(W4_SOURCE_DIR) + "/data/support.bas", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The order of the two sources fixes their file numbers: t.bas is file 0 and support.bas is file
// 1, which the trace test and the file_name checks rely on. Line numbers count from 1 within each
// source.
Program program_of(const std::string& bas) { return Program::parse(bas, "t.bas", support_text(), "support.bas"); }

// Indexes into Registers::r, in MIPS numbering. Rt1 and Rt2 have no constant, so the cases below
// write them as 9 and 10, the two after t0.
constexpr int v0 = 2, v1 = 3, a0 = 4, a1 = 5, t0 = 8;
constexpr int32_t kMin = INT32_MIN, kMax = INT32_MAX;

// One statement (or a few, on lines of their own) as the body of sub s00000001, whose first
// body line is line 2.
struct Case {
    const char* name;
    const char* body;
    // Put into Ra0 and Ra1 before the run. The other registers keep the 0 they start with, which
    // cases such as the For loop use when they add to Rv0 without setting it first.
    int32_t in_a0, in_a1;
    EndKind kind;
    long line;                                 // where it ended (0 for a return)
    std::vector<std::pair<int, int32_t>> out;  // registers after the run
};

// Builds a new program, register set and memory for each case, so no case can see what an earlier
// one left behind and their order does not matter.
void run_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The newline before end sub is needed: several bodies end in a ' comment, which would
        // otherwise swallow the end sub and leave the sub open.
        Program p = program_of(std::string("sub s00000001()\n") + c.body + "\nend sub\n");
        Registers r;
        r.r[a0] = c.in_a0;
        r.r[a1] = c.in_a1;
        Memory m;
        // The step limit turns a loop that fails to end into EndKind::step_limit, which shows up
        // as a wrong kind instead of a test that hangs.
        RunEnd end = run_sub(p, 1, r, m, 100000);
        EXPECT_EQ(end.kind, c.kind) << describe(end) << " " << end.text;
        EXPECT_EQ(end.line, c.line) << describe(end);
        // Compares just the registers a case lists, so an empty list says nothing about them.
        // Overflow cases that list Rv0 use this to show that the failed assignment left the
        // register as it was.
        for (const auto& [reg, value] : c.out) EXPECT_EQ(r.r[static_cast<size_t>(reg)], value) << "R" << reg_name(reg);
    }
}

// Results must fit a signed 32-bit Long; VB raises Overflow where C or MIPS would wrap. The edges
// are met from both sides: -46341 * 46340 = -2147441940 still fits, while 46341 * 46341 =
// 2147488281 is past 2147483647. In the shift cases 0x1FFFFFFF * 4 = 0x7FFFFFFC fits and
// 0x20000000 * 4 does not; a negative input passes the multiplication and is then caught by the
// stop, so Rv0 already holds -16.
TEST(Runner, LongArithmeticFollowsVb) {
    run_cases({
        {"add", "Rv0 = Ra0 + Ra1", 5, 7, EndKind::returned, 0, {{v0, 12}}},
        {"add at the top", "Rv0 = Ra0 + Ra1", kMax - 1, 1, EndKind::returned, 0, {{v0, kMax}}},
        {"add overflows", "Rv0 = Ra0 + Ra1", kMax, 1, EndKind::overflow, 2, {{v0, 0}}},
        {"sub overflows", "Rv0 = Ra0 - Ra1", kMin, 1, EndKind::overflow, 2, {}},
        {"address plus offset",
         "Rv0 = &h8C19614C + Ra0",
         8,
         0,
         EndKind::returned,
         0,
         {{v0, static_cast<int32_t>(0x8C196154u)}}},
        {"negation of the lowest", "Rv0 = -Ra0", kMin, 0, EndKind::overflow, 2, {}},
        {"multiplication", "Rv0 = Ra0 * Ra1", -46341, 46340, EndKind::returned, 0, {{v0, -46341 * 46340}}},
        {"multiplication overflows", "Rv0 = Ra0 * Ra1", 46341, 46341, EndKind::overflow, 2, {}},
        {"a small shift left",
         "Rv0 = (Ra0 * 4) : if(Ra0 < 0) then stop",
         0x1FFFFFFF,
         0,
         EndKind::returned,
         0,
         {{v0, 0x7FFFFFFC}}},
        {"a small shift left overflows",
         "Rv0 = (Ra0 * 4) : if(Ra0 < 0) then stop",
         0x20000000,
         0,
         EndKind::overflow,
         2,
         {}},
        {"a small shift left of a negative stops",
         "Rv0 = (Ra0 * 4) : if(Ra0 < 0) then stop",
         -4,
         0,
         EndKind::stopped,
         2,
         {{v0, -16}}},
        {"int floors the quotient",
         "Rv0 = int(Ra0 / 4) : if(Ra0 < 0) then stop",
         7,
         0,
         EndKind::returned,
         0,
         {{v0, 1}}},
        {"int floors toward minus infinity", "Rv0 = int(Ra0 / Ra1)", -7, 2, EndKind::returned, 0, {{v0, -4}}},
        {"/ assigned rounds half to even", "Rv0 = Ra0 / Ra1", 5, 2, EndKind::returned, 0, {{v0, 2}}},
        {"/ assigned rounds half to even, up", "Rv0 = Ra0 / Ra1", 7, 2, EndKind::returned, 0, {{v0, 4}}},
        {"int of a quotient beyond a Long", "Rv0 = int(Ra0 / Ra1)", kMin, -1, EndKind::overflow, 2, {}},
        {"\\ truncates", "Rv0 = Ra0 \\ Ra1", -7, 2, EndKind::returned, 0, {{v0, -3}}},
        {"mod takes the sign of the dividend",
         "Rv0 = Ra0 mod Ra1\nRv1 = Ra1 mod Ra0",
         -7,
         2,
         EndKind::returned,
         0,
         {{v0, -1}, {v1, 2}}},
        {"mod of the lowest by -1", "Rv0 = Ra0 mod Ra1", kMin, -1, EndKind::returned, 0, {{v0, 0}}},
        {"mod by zero", "Rhi = Ra0 mod Ra1 '//(sign)", 5, 0, EndKind::error, 2, {}},
        {"/ by zero", "Rlo = int(Ra0 / Ra1)", 5, 0, EndKind::error, 2, {}},
        {"0 / 0 is Overflow", "Rlo = int(Ra0 / Ra1)", 0, 0, EndKind::overflow, 2, {}},
        {"precedence",
         "Rv0 = 2 + 3 * 4 - 6 / 3\nRv1 = 7 mod 4 * 2\nRt0 = -2 ^ 2\nRt1 = 2 ^ 3 ^ 2\nRt2 = 2 * -Ra0 + 1",
         3,
         0,
         EndKind::returned,
         0,
         {{v0, 12}, {v1, 7}, {t0, -4}, {9, 64}, {10, -5}}},
    });
}

// True is -1, all bits set, so comparison results can go straight into the bit operators.
// Comparison is signed: &h80000000 < 1 holds because the left side is the lowest Long, where an
// unsigned compare would say no.
TEST(Runner, ComparisonsAndBitOperators) {
    // iif is an ordinary function in VB, so both values are worked out before one is picked. With
    // Ra0 = 1 the result would be 1, yet Ra1 + 1 still overflows for the highest Long and ends the
    // run.
    run_cases({
        {"comparisons give -1 and 0",
         "Rv0 = Ra0 < Ra1\nRv1 = Ra0 = Ra1\nRt0 = Ra0 <> Ra1",
         -1,
         1,
         EndKind::returned,
         0,
         {{v0, -1}, {v1, 0}, {t0, -1}}},
        {"comparisons are signed",
         "Rv0 = iif(Ra0 < Ra1,1,0)",
         static_cast<int32_t>(0x80000000u),
         1,
         EndKind::returned,
         0,
         {{v0, 1}}},
        {"And Or Xor Not on Long",
         "Rv0 = Ra0 And Ra1\nRv1 = Ra0 Or Ra1\nRt0 = Ra0 Xor Ra1\nRt1 = Not Ra0",
         0x0F0F,
         0x00FF,
         EndKind::returned,
         0,
         {{v0, 0x000F}, {v1, 0x0FFF}, {t0, 0x0FF0}, {9, ~0x0F0F}}},
        {"Not is below comparisons", "Rv0 = Not Ra0 = Ra1", 1, 1, EndKind::returned, 0, {{v0, 0}}},
        {"iif",
         "Rv0 = iif(Ra1 = 0,Ra0,Rv0)\nRv1 = iif(Ra0 <> 0,Ra0,Ra1)",
         5,
         0,
         EndKind::returned,
         0,
         {{v0, 5}, {v1, 5}}},
        {"iif works out both values, as VB does", "Rv0 = iif(Ra0 <> 0,1,Ra1 + 1)", 1, kMax, EndKind::overflow, 2, {}},
    });
}

// The type of a literal follows from its digits and decides both its sign and the range that
// arithmetic on it is checked against. &hFFFF is the Integer -1, while &hFFFF& is the Long 65535.
// Two Integers are computed in 16 bits even when the target is a Long, so 200 * 200 = 40000
// overflows, whereas Ra0 * 200 with 200 in Ra0 does not.
TEST(Runner, HexLiteralsAreTypedAsInVb) {
    // The sign of a four-digit literal is what makes offsets work: 0x100 + &hFFF0 is 256 - 16 =
    // 0xF0, as with a signed 16-bit MIPS offset. -&h8000 overflows because it negates -32768 and
    // 32768 is no Integer. 2147483648 is held as a Double, so it may appear within an expression
    // as long as the final value fits a Long again.
    run_cases({
        {"one to four digits are an Integer",
         "Rv0 = &hFFFF\nRv1 = &h8000\nRt0 = &h7FFF",
         0,
         0,
         EndKind::returned,
         0,
         {{v0, -1}, {v1, -32768}, {t0, 32767}}},
        {"a trailing & makes a Long",
         "Rv0 = &hFFFF&\nRv1 = &h8000&",
         0,
         0,
         EndKind::returned,
         0,
         {{v0, 65535}, {v1, 32768}}},
        {"five to eight digits are a Long",
         "Rv0 = &h10000\nRv1 = &h8C000000\nRt0 = &hFFFFFFFF",
         0,
         0,
         EndKind::returned,
         0,
         {{v0, 65536}, {v1, static_cast<int32_t>(0x8C000000u)}, {t0, -1}}},
        {"a 16-bit offset as the stage file writes it",
         "Rv0 = Ra0 + &hFFF0\nRv1 = Ra0 + &h0014",
         0x100,
         0,
         EndKind::returned,
         0,
         {{v0, 0xF0}, {v1, 0x114}}},
        {"decimal",
         "Rv0 = -16\nRv1 = 65536\nRt0 = 2147483647",
         0,
         0,
         EndKind::returned,
         0,
         {{v0, -16}, {v1, 65536}, {t0, kMax}}},
        {"Integer with Integer is checked against 16 bits",
         "Rv0 = (256 * 8)\nRv1 = 32767 + 1",
         0,
         0,
         EndKind::overflow,
         3,
         {{v0, 2048}}},
        {"200 * 200 overflows as in VB", "Rv0 = 200 * 200", 0, 0, EndKind::overflow, 2, {}},
        {"an Integer's negation", "Rv0 = -&h8000", 0, 0, EndKind::overflow, 2, {}},
        {"a Long on either side makes a Long",
         "Rv0 = Ra0 * 200\nRv1 = 32768 + 1\nRt0 = 32767& + 1\nRt1 = &hFFFF + 1",
         200,
         0,
         EndKind::returned,
         0,
         {{v0, 40000}, {v1, 32769}, {t0, 32768}, {9, 0}}},
        {"a decimal beyond a Long is a Double",
         "Rv0 = 2147483648 - 1\nRv1 = -2147483648",
         0,
         0,
         EndKind::returned,
         0,
         {{v0, kMax}, {v1, kMin}}},
    });
}

// The loop case adds 4 + 3 + 2 + 1 = 10 and leaves when Ra0 reaches 0. Colons part statements, and
// empty parts between them are skipped. A stop ends the run at its own line, so a goto after it on
// that line does not run. What follows the ' is a comment, even where it looks like a call.
TEST(Runner, LabelsLoopsExitsAndStops) {
    // In a one-line If, the statements after a colon belong to the branch they follow. With Ra0 =
    // 0, "Then Rv0 = 1: Rv1 = 3" therefore sets neither register, and in the Else form both Rv0 =
    // 2 and Rv1 = 3 run.
    run_cases({
        {"a loop",
         "Rv0 = 0\nn_000010:\nRv0 = Rv0 + Ra0\nRa0 = Ra0 - 1\nif(Ra0 > 0)then goto n_000010 '//LOOP?",
         4,
         0,
         EndKind::returned,
         0,
         {{v0, 10}, {a0, 0}}},
        {"a label and a statement on one line",
         "goto n_2\nRv0 = 1\nn_2: Rv1 = 2",
         0,
         0,
         EndKind::returned,
         0,
         {{v0, 0}, {v1, 2}}},
        {"an early exit sub", "Rv0 = 1\nif(Ra0 = 0)then exit sub\nRv0 = 2", 0, 0, EndKind::returned, 0, {{v0, 1}}},
        {"no early exit", "Rv0 = 1\nif(Ra0 = 0)then exit sub\nRv0 = 2", 1, 0, EndKind::returned, 0, {{v0, 2}}},
        {"the parts of a brace",
         ":Ra0 = 1: :Ra1 = &h8C010158:",
         0,
         0,
         EndKind::returned,
         0,
         {{a0, 1}, {a1, static_cast<int32_t>(0x8C010158u)}}},
        {"a stop", "Rv0 = 1\nstop 'break? &h1C0\nRv0 = 2", 0, 0, EndKind::stopped, 3, {{v0, 1}}},
        {"a stop before a goto", "n_000118:\nstop: goto n_000118 '//STOP?", 0, 0, EndKind::stopped, 3, {}},
        {"a stop with its line kept as a comment",
         "stop: 'call sAC010000\nRv0 = 1",
         0,
         0,
         EndKind::stopped,
         2,
         {{v0, 0}}},
        {"a jump through a register", "stop 'goto_tabl Rv0", 0, 0, EndKind::stopped, 2, {}},
        {"comments",
         "''//Rhi = 0 '//Rlo = Ra0 * Ra1\n' a comment\nRv0 = 3 '//(overflow)",
         0,
         0,
         EndKind::returned,
         0,
         {{v0, 3}}},
        {"one-line If with Else",
         "If Ra0 > 1 Then Rv0 = 1 Else Rv0 = 2: Rv1 = 3",
         0,
         0,
         EndKind::returned,
         0,
         {{v0, 2}, {v1, 3}}},
        {"the colon-separated Then part",
         "If Ra0 > 1 Then Rv0 = 1: Rv1 = 3",
         0,
         0,
         EndKind::returned,
         0,
         {{v0, 0}, {v1, 0}}},
        {"block If",
         "If Ra0 = 1 Then\nRv0 = 1\nElseIf Ra0 = 2 Then\nRv0 = 2\nElse\nRv0 = 3\nEnd If",
         2,
         0,
         EndKind::returned,
         0,
         {{v0, 2}}},
        {"For Next", "Dim i As Long\nFor i = 1 To Ra0\nRv0 = Rv0 + i\nNext i", 4, 0, EndKind::returned, 0, {{v0, 10}}},
    });
}

// The case test would give 0 if N_1 failed to find n_1:, since the goto is what skips Rv0 = 0.
// With the jump taken, Rv0 stays 2 + 3 = 5.
TEST(Runner, NamesAreCaseInsensitiveAndRegisterZeroStaysZero) {
    run_cases({
        {"case", "rV0 = RA0 + ra1\nIF rv0 > 0 THEN GoTo N_1\nRv0 = 0\nn_1:", 2, 3, EndKind::returned, 0, {{v0, 5}}},
        {"R00", "R00 = 5\nRv0 = R00 + 1", 0, 0, EndKind::returned, 0, {{v0, 1}, {0, 0}}},
    });
    // R00 is also passed as an argument here, so the discarded 5 must not turn up inside the
    // support function either: 0 | 6 gives 6, while 5 | 6 would give 7.
    Program p = program_of("sub s00000001()\nR00 = 5\nRv0 = bin32r(R00,\"|\",Ra0)\nend sub\n");
    Registers r;
    // A direct store into r.r goes past the runner and leaves the set flag alone, which the check
    // on a0 below depends on.
    r.r[a0] = 6;
    Memory m;
    EXPECT_EQ(run_sub(p, 1, r, m, 1000).kind, EndKind::returned);
    // A write to R00 must leave no mark as well as no value.
    EXPECT_FALSE(r.set[0]);
    EXPECT_EQ(r.r[v0], 6);
    EXPECT_TRUE(r.set[v0]);
    EXPECT_FALSE(r.set[a0]) << "only written registers are marked";
}

// Subs take no arguments and share one register set, so what s00000002 adds to Rv1 is visible to
// its caller. Call targets are matched without regard to case.
TEST(Runner, CallsBetweenSubs) {
    // The numbers in the // notes are the program lines that the checks below name. The spare end
    // sub after the last sub must be accepted by the parser.
    Program p = program_of(
        "Option Explicit\n"
        "sub s00000001()\n"  // 2
        "Rv0 = 1\n"
        "call s00000002\n"
        "Rv0 = Rv0 + Rv1\n"  // 5
        "call S00000002\n"
        "end sub '000001\n"
        "'------------------\n"
        "sub s00000002()\n"  // 9
        "Rv1 = Rv1 + 10\n"
        "exit sub\n"
        "Rv1 = 0\n"
        "end sub '000002\n"
        "sub s00000003()\n"  // 14
        "call s00000003\n"
        "end sub\n"
        "sub s00000004()\n"  // 17
        "Rv0 = 1\n"
        "call s8C999999\n"
        "end sub\n"
        "end sub\n");
    Registers r;
    Memory m;
    RunEnd end = run_sub(p, 1, r, m, 1000);
    EXPECT_EQ(end.kind, EndKind::returned);
    // The first call makes Rv1 10, so Rv0 becomes 1 + 10 = 11; the second call runs after that sum
    // and only raises Rv1 to 20.
    EXPECT_EQ(r.r[v0], 11);
    EXPECT_EQ(r.r[v1], 20);
    // Two assignments and two calls in the first sub, plus an assignment and an exit sub for each
    // of the two calls. The end sub and comment lines are not counted.
    EXPECT_EQ(end.steps, 8u);

    Registers r3;
    // The sub calls itself without end. The high step limit lets the nesting limit be met first;
    // otherwise the end would be step_limit and not VB error 28.
    end = run_sub(p, 3, r3, m, 1000000);
    EXPECT_EQ(end.kind, EndKind::error);
    EXPECT_EQ(end.vb_error, 28) << "Out of stack space";
    EXPECT_EQ(end.line, 15);

    Registers r4;
    // An undefined target is found when the call runs, not when the file is parsed, so this
    // program loads and its other subs work.
    end = run_sub(p, 4, r4, m, 1000);
    EXPECT_EQ(end.kind, EndKind::error);
    EXPECT_EQ(end.line, 19);
    EXPECT_EQ(end.text, "Sub or Function not defined: s8C999999");
    EXPECT_EQ(r4.r[v0], 1) << "what ran before stays";
}

TEST(Runner, WhatTheBasicFileCannotMeanEndsTheRunAtItsLine) {
    run_cases({
        {"madd writes a name nothing defines", "mult64 Rhl + Rt0, Rt1 '//(sign)", 0, 0, EndKind::error, 2, {}},
        {"a variable nothing defines", "Rv0 = 1\nRv0 = Rxx + 1", 0, 0, EndKind::error, 3, {{v0, 1}}},
        {"a label the sub does not have", "goto n_00009C", 0, 0, EndKind::error, 2, {}},
    });
    Program p = program_of("sub s00000001()\nRv0 = Rhl\nend sub\n");
    Registers r;
    Memory m;
    EXPECT_EQ(run_sub(p, 1, r, m, 10).text, "Variable not defined: Rhl");
    // Asking for a sub that does not exist comes back as an ordinary RunEnd, so a caller has no
    // exception to catch here.
    EXPECT_EQ(run_sub(p, 2, r, m, 10).kind, EndKind::error) << "a sub the file does not have";
}

TEST(Runner, StepLimitAndTrace) {
    // Collects the file number and line of each statement reported, so order and count can be
    // compared with RunEnd::steps.
    struct Lines : Trace {
        std::vector<std::pair<int, long>> seen;
        void on_line(int file, long line) override { seen.emplace_back(file, line); }
    };
    Program p = program_of("sub s00000001()\nn_1:\nRv0 = Rv0 + 1\ngoto n_1\nend sub\n");
    Registers r;
    Memory m;
    Lines lines;
    RunEnd end = run_sub(p, 1, r, m, 7, &lines);
    EXPECT_EQ(end.kind, EndKind::step_limit);
    EXPECT_EQ(end.steps, 7u);
    EXPECT_EQ(end.line, 4) << "the statement that did not run: 3 4 3 4 3 4 3 ran";
    EXPECT_EQ(r.r[v0], 4);
    ASSERT_EQ(lines.seen.size(), 7u);
    EXPECT_EQ(lines.seen[0], (std::pair<int, long>{0, 3}));
    EXPECT_EQ(lines.seen[1], (std::pair<int, long>{0, 4}));

    // statements inside the support module count and are traced with their file
    Program q = program_of("sub s00000001()\nRv0 = and_FF(Ra0)\nend sub\n");
    Lines in_support;
    Registers r2;
    // The calling line is reported first, then the one statement inside and_FF, which gives two
    // steps and puts file 1 in the second entry.
    end = run_sub(q, 1, r2, m, 100, &in_support);
    EXPECT_EQ(end.kind, EndKind::returned);
    EXPECT_EQ(end.steps, 2u);
    ASSERT_EQ(in_support.seen.size(), 2u);
    EXPECT_EQ(in_support.seen[1].first, 1);
    EXPECT_EQ(q.file_name(1), "support.bas");
}

// The eight hex digits after s are the sub's number, the same number run_sub takes.
TEST(Program, SubsOfTheBasicFile) {
    Program p = program_of(
        "Option Explicit\nsub s8C0100F8()\nend sub\nsub t8C00009C()\nend sub\nsub s8C000050()\nend sub\nend sub\n");
    // The list keeps the order of the file, not of the addresses: 0x8C0100F8 stands before
    // 0x8C000050.
    EXPECT_EQ(p.subs(), (std::vector<uint32_t>{0x8C0100F8u, 0x8C000050u}));
    EXPECT_TRUE(p.has_sub(0x8C000050u));
    EXPECT_FALSE(p.has_sub(0x8C00009Cu)) << "t8C subs are not s8C subs";
    EXPECT_FALSE(p.has_sub(0x8C000051u));
    EXPECT_EQ(p.sub_line(0x8C000050u), 6);
    EXPECT_EQ(p.file_name(0), "t.bas");
}

TEST(Program, InputItDoesNotKnowIsAHaltWithFileAndLine) {
    struct Row {
        const char* name;
        const char* bas;
        long line;
    } rows[] = {
        {"two equals", "sub s1()\nRv0 = = 1\nend sub\n", 2},
        {"a string joined", "sub s1()\nRv0 = Ra0 & Ra1\nend sub\n", 2},
        {"an unclosed parenthesis", "sub s1()\nRv0 = (Ra0 + 1\nend sub\n", 2},
        {"a statement it does not know", "sub s1()\nWhile Ra0\nend sub\n", 2},
        {"a label twice", "sub s1()\nn_1:\nn_1:\nend sub\n", 3},
        {"a block If left open", "sub s1()\nIf Ra0 Then\nend sub\n", 2},
        {"no End Sub", "sub s1()\nRv0 = 1\n", 1},
        {"a sub inside a sub", "sub s1()\nsub s2()\nend sub\n", 2},
        {"a parameter by reference", "sub s1(x As Long)\nend sub\n", 1},
        {"two subs of one name", "sub s1()\nend sub\nsub S1()\nend sub\n", 3},
        {"a string without its end", "sub s1()\nRv0 = bin32s(Ra0,\"&\",\"FF)\nend sub\n", 2},
        {"a character it does not know", "sub s1()\nRv0 = Ra0 # 1\nend sub\n", 2},
        {"a label inside the brace form", "sub s1()\nn:001240:\nend sub\n", 2},
        {"the wrong number of arguments", "sub s1()\nRv0 = and_FF(Ra0, Ra1)\nend sub\n", 2},
        {"a string where a number goes", "sub s1()\nRv0 = \"12\"\nend sub\n", 2},
        {"a hex literal of nine digits", "sub s1()\nRv0 = &h123456789\nend sub\n", 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            program_of(row.bas);
            // Reached only when parsing accepted the text. An exception of another type is not
            // caught here and fails the test through gtest.
            ADD_FAILURE() << "no halt";
        } catch (const Stop& s) {
            EXPECT_EQ(s.kind(), StopKind::halt);
            EXPECT_EQ(s.file(), "t.bas");
            EXPECT_EQ(s.line(), row.line) << s.what();
        }
    }
}

// Bad text is a halt, but a file that cannot be read is a runtime stop, and the stop carries the
// bare file name without its directory.
TEST(Program, AMissingFileIsARunTimeStopNamingIt) {
    test::TempDir dir;
    const std::string support = std::string(W4_SOURCE_DIR) + "/data/support.bas";
    try {
        Program::load(dir / "10000.bas", support);
        ADD_FAILURE() << "no stop";
    } catch (const Stop& s) {
        EXPECT_EQ(s.kind(), StopKind::runtime);
        EXPECT_EQ(s.file(), "10000.bas");
    }
    // The BASIC file has to exist before the next attempt, so that the missing support module is
    // what stops the load. Its \r\n line ends also check that load accepts them.
    test::write_file(dir / "10000.bas", "sub s8C000000()\r\nRv0 = 1\r\nend sub\r\n");
    try {
        Program::load(dir / "10000.bas", dir / "support.bas");
        ADD_FAILURE() << "no stop";
    } catch (const Stop& s) {
        EXPECT_EQ(s.file(), "support.bas");
    }
    // With both files present the same load succeeds, so the two stops above came from the missing
    // files.
    Program p = Program::load(dir / "10000.bas", support);
    EXPECT_TRUE(p.has_sub(0x8C000000u));
}

// Names are given without the leading R and matched without regard to case. Register 0 answers to
// both 00 and zero. An unknown name gives -1, including the empty one and v00, which merely begins
// like a register.
TEST(Registers, NamesAfterR) {
    struct Row {
        const char* name;
        int index;
    } rows[] = {{"00", 0},   {"zero", 0}, {"at", 1},  {"v0", 2},   {"A0", 4},  {"t7", 15}, {"s0", 16},
                {"t8", 24},  {"k1", 27},  {"gp", 28}, {"sp", 29},  {"fp", 30}, {"ra", 31}, {"hi", kHi},
                {"lo", kLo}, {"hl", -1},  {"x", -1},  {"v00", -1}, {"", -1}};
    for (const Row& row : rows) EXPECT_EQ(reg_index(row.name), row.index) << row.name;
    // Whatever spelling reg_name picks for an index must lead back to that index, so names can be
    // printed and read again without loss.
    for (int i = 0; i < kRegCount; ++i) EXPECT_EQ(reg_index(reg_name(i)), i);
}

// kseg0 (0x8...) and kseg1 (0xA...) are two views of the same physical memory, so addresses there
// are reduced to the physical one before use. 0xCC000001 lies in kseg2 and is kept as it is.
TEST(MemoryBytes, FoldingLoggingAndRestore) {
    Memory m;
    const uint8_t image[] = {1, 2, 3, 4};
    m.load(0x8C000000u, image);
    EXPECT_EQ(m.read_byte(0x8C000001u), 2);
    EXPECT_EQ(m.read_byte(0xAC000001u), 2) << "kseg1 folds onto the same byte";
    EXPECT_EQ(m.read_byte(0x0C000001u), 2) << "the physical address";
    EXPECT_EQ(m.read_byte(0xCC000001u), 0) << "kseg2 does not fold";
    EXPECT_EQ(m.read_byte(0x12345678u), 0) << "nothing loaded reads 0";
    EXPECT_TRUE(m.written().empty()) << "the base contents are not logged";

    // The first two writes reach one byte through different segments. The later one wins, and the
    // log holds a single entry under the physical address 0x0C000001, while 0xFFFFFFFF is logged
    // unchanged.
    m.write_byte(0xAC000001u, 9);
    m.write_byte(0x8C000001u, 8);
    m.write_byte(0xFFFFFFFFu, 7);
    EXPECT_EQ(m.read_byte(0x8C000001u), 8);
    EXPECT_EQ(m.written(), (std::map<uint32_t, uint8_t>{{0x0C000001u, 8}, {0xFFFFFFFFu, 7}}));

    Memory copy = m;  // a copy of its own
    copy.write_byte(0x8C000000u, 5);
    EXPECT_EQ(m.read_byte(0x8C000000u), 1);

    // Goes back to the loaded image, not to zero: the byte at offset 1 is 2 again, while the
    // address that was never loaded reads 0. The log is emptied too, and the copy made earlier
    // keeps its 8.
    m.restore();
    EXPECT_EQ(m.read_byte(0x8C000001u), 2);
    EXPECT_EQ(m.read_byte(0xFFFFFFFFu), 0);
    EXPECT_TRUE(m.written().empty());
    EXPECT_EQ(copy.read_byte(0x8C000001u), 8);
}

}  // namespace
