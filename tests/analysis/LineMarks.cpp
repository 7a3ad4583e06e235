// The one look at a line that tells the annotation which rules can apply: what it finds, and
// that looking at whole pieces of the text gives what looking character by character gives,
// whatever stands after the line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/LineMarks.h"
#include "toolkit/My_Lib.h"

namespace w4 {
namespace {

using M = LineMarks;

// Both ways of looking at s give the same marks.
void expect_same(const LineMarks& a, const LineMarks& b) {
    EXPECT_EQ(a.bits, b.bits);
    EXPECT_EQ(a.saves, b.saves);
    EXPECT_EQ(a.loads, b.loads);
    EXPECT_EQ(a.first_firmware, b.first_firmware);
    EXPECT_EQ(a.firmware_at, b.firmware_at);
    EXPECT_EQ(a.first_save, b.first_save);
    EXPECT_EQ(a.first_load, b.first_load);
    EXPECT_EQ(a.constants_stay, b.constants_stay);
}

// s inside a block, followed by after (which the pieces may read, but must not count).
LineMarks marks_In_Block(const std::string& s, const std::string& after) {
    const std::string text = s + after + std::string(64, after.empty() ? ' ' : after.back());
    return line_Marks(std::string_view(text).substr(0, s.size()), TextBlock::of(text));
}

TEST(LineMarks, WhatALineHolds) {
    struct Row {
        const char* line;
        uint8_t bits;
        size_t first_firmware;  // npos: none
        int saves, loads;
    };
    constexpr size_t none = std::string_view::npos;
    const Row rows[] = {
        {"$v0 = $a0", 0, none, 0, 0},
        {"", 0, none, 0, 0},
        {"CALL #8C0284EC", M::hash | M::firmware, 5, 0, 0},
        {"$v0 = #00000010", M::hash, none, 0, 0},
        {"#8", M::hash, none, 0, 0},  // "#8C" cut by the end of the line
        {"$v0 = load_wd16($a0 + 4)", M::underscore | M::paren | M::plus | M::access, none, 0, 1},
        {"save_wd32($a0),$v0; $v1 = load_byte($a1)", M::underscore | M::paren | M::access, none, 1, 1},
        {"$v0 = load_c0(12) + load_wd16($a0) + load_wd16($a1)", M::underscore | M::paren | M::plus | M::access, none,
         0, 2},
        {"ave_x _load", M::underscore, none, 0, 0},  // a stem cut by the start of the line
        {"$v0 = bin32($a0,&,7)", M::paren | M::bin32, none, 0, 0},
        {"in32($a0)", M::paren, none, 0, 0},
        {"JUMP (return) //end_sub_0100A8", M::underscore | M::paren, none, 0, 0},
        {"$v0 = $a0 + -5", M::plus | M::plus_minus, none, 0, 0},
        {"$v0 = $a0 + - ", M::plus | M::plus_minus, none, 0, 0},
        {"$v0 = $a0 + ", M::plus, none, 0, 0},
        {"a + b + -", M::plus | M::plus_minus, none, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        const LineMarks m = line_Marks(r.line);
        EXPECT_EQ(m.bits, r.bits);
        EXPECT_EQ(m.first_firmware, r.first_firmware);
        EXPECT_EQ(m.saves, r.saves);
        EXPECT_EQ(m.loads, r.loads);
        expect_same(marks_In_Block(r.line, ""), m);
    }
    const LineMarks two = line_Marks("$a0 = #8C0F90C0 + #8C145D34");
    EXPECT_EQ(two.firmware_at, (uint64_t{1} << 6) | (uint64_t{1} << 18));
    const LineMarks access = line_Marks("$v0 = load_wd16($a0); save_byte($a1),$v0");
    EXPECT_EQ(access.first_load, 6u);
    EXPECT_EQ(access.first_save, 22u);
    EXPECT_TRUE(access.may_change());
    EXPECT_FALSE(line_Marks("JUMP (return)").may_change());
    EXPECT_TRUE(line_Marks("$v0 = #1").may_change());  // every "#" goes through dec_Const
}

// Every line of every length up to and past what the pieces reach, with the characters
// looked for right after its end, at its start and its end: both ways agree.
TEST(LineMarks, PiecesAgreeWithCharacters) {
    const std::vector<std::string> fills = {"$v0 = load_wd16($a0 + 4) ", "#8C0284EC bin32(+ -save_", "x"};
    const std::vector<std::string> afters = {"", "#8C_(+ -", "bin32(", "_"};
    for (const auto& fill : fills) {
        for (size_t n = 0; n <= 80; ++n) {
            std::string s;
            while (s.size() < n) s += fill;
            s.resize(n);
            for (std::string t : {s, n ? "#" + s.substr(1) : s, n ? s.substr(0, n - 1) + "+" : s}) {
                for (const auto& after : afters) {
                    SCOPED_TRACE(t + " | " + after);
                    expect_same(marks_In_Block(t, after), line_Marks(t));
                }
            }
        }
    }
}

// A line whose every "#" begins a kept constant goes past dec_Const: dec_Const must leave
// it as it stands (but for "+ -"), and halt nowhere. The other lines are not claimed.
TEST(LineMarks, ConstantsThatStay) {
    struct Row {
        const char* line;
        bool stay;
    };
    const Row rows[] = {
        {"$a0 = #8C0F90C0", true},
        {"CALL #8C0284EC {$a0 = #8C0025F0}", true},
        {"$v0 = load_byte(#A8002004)", true},
        {"$a0 = #E0000000 + -4", true},
        {"#8C000000#8C000001", true},
        {"$v0 = $a0", true},                // no "#" at all
        {"$v0 = #00000010", false},         // small: written in decimal
        {"$sp = $sp + #FFFFFFF0", false},   // F: may be a small negative number
        {"$v0 = #7FFFFFFF", false},
        {"$v0 = #8C0F90C", false},          // seven digits: a halt
        {"$v0 = #8C0F90C0A", false},        // nine digits: a halt
        {"$v0 = #8C0f90C0", false},         // lower case is no hex digit
        {"$v0 = #:C000000", false},         // nor what stands between "9" and "A"
        {"$v0 = #@C000000", false},
        {"$v0 = #8C0F90C0 + #0010", false},
        {"break? #1C0", false},
        {"#", false},
        {"$v0 = #8C0F90C0)", true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        EXPECT_EQ(constants_Stay(r.line), r.stay);
        EXPECT_EQ(line_Marks(r.line).constants_stay, r.stay);
        if (!r.stay) continue;
        std::string kept = r.line;
        for (size_t p = kept.find("+ -"); p != std::string::npos; p = kept.find("+ -", p + 2)) kept.replace(p, 3, "- ");
        EXPECT_EQ(dec_Const(r.line), kept);
    }
}

TEST(LineMarks, StackKinds) {
    struct Row {
        const char* line;
        StackKind kind;
    };
    const Row rows[] = {
        {"S(s10),$ra", StackKind::save},   {"S(s1C),$s0", StackKind::save},   {"S(s10),#8C00", StackKind::none},
        {"S(s10),$ra ", StackKind::none},  {"s(s10),$ra", StackKind::none},   {"$ra = L(s10)", StackKind::load},
        {"$ra = L(s10) ", StackKind::none}, {"$ra = w(s10)", StackKind::none}, {"", StackKind::none},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        EXPECT_EQ(stack_Kind(r.line), r.kind);
    }
}

// The eight-at-a-time test of the stack masks says what match_Mask says, whatever stands
// at each place of a line of the masks' lengths and around them.
TEST(LineMarks, StackKindsAgreeWithTheMasks) {
    auto plain = [](const std::string& s) {
        if (match_Mask(s, kStackSave)) return StackKind::save;
        if (match_Mask(s, kStackLoad)) return StackKind::load;
        return StackKind::none;
    };
    const std::string odd = std::string("S($s)=L ,*x@9") + '\0' + '\xFF' + '\x80';
    for (std::string base : {std::string("S(s10),$ra"), std::string("$ra = L(s10)"), std::string("$ra = L(s10),$")}) {
        for (size_t n = base.size() - 2; n <= base.size() + 1; ++n) {
            std::string line = base.substr(0, std::min(n, base.size()));
            line.resize(n, 'a');
            for (size_t i = 0; i < n; ++i) {
                for (char c : odd) {
                    std::string t = line;
                    t[i] = c;
                    SCOPED_TRACE(t);
                    EXPECT_EQ(stack_Kind(t), plain(t));
                }
            }
        }
    }
}

TEST(LineMarks, TextAt) {
    EXPECT_TRUE(text_At("CALL #8C", 5, "#8C"));
    EXPECT_FALSE(text_At("CALL #8", 5, "#8C"));
    EXPECT_FALSE(text_At("ab", 3, "b"));
    EXPECT_TRUE(text_At("ab", 2, ""));
}

}  // namespace
}  // namespace w4
