// Folding of constant pairs: add_Hex8, add_Hex4, fold_Const, subst_Reg.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/My_Lib.h"
#include "toolkit/Stop.h"

using namespace w4;

namespace {

struct Boxes : Messenger {
    std::vector<std::string> shown;
    void message(std::string_view t) override { shown.emplace_back(t); }
};

// The kind of stop a call raises, "none" when it returns.
template <class F>
std::string stop_of(F&& f) {
    try {
        f();
    } catch (const Stop& s) {
        return s.kind() == StopKind::halt ? "halt" : "runtime";
    }
    return "none";
}

}  // namespace

TEST(FoldConst, Folds) {
    struct Row {
        const char* line;
        const char* folded;
    } rows[] = {
        {"$v0 = load_wd32(#8C191C70 + #8010)", "$v0 = load_wd32(#8C189C80)"},
        {"save_wd32(#8C00A8C0 + #8010),$a0", "save_wd32(#8C0028D0),$a0"},
        {"$a0 = #8C191C70 + #FFFF8010", "$a0 = #8C189C80"},
        {"$v0 = #00000010", "$v0 = #00000010"},                                           // one constant only
        {"$v0 = $a0 + $a1", "$v0 = $a0 + $a1"},                                           // no "#" at all
        {"$at = #8C19.0000", "$at = #8C19.0000"},                                         // no pair: "." is harmless
        {"load_byte(#00000000 + #8000),$a0", "load_byte(#FFFF8000),$a0"},                 // four digits are signed
        {"$v0 = load_wd32(x#8C000000 + #0010)", "$v0 = load_wd32(#8C000010)"},            // all of the inner text
        {"save_wd32($a0),(#8C000000 + #0010)", "save_wd32($a0),(#8C000000 + #0010)"},     // first group only
        {"$a0 = #00000010 + #00000001 //x", "$a0 = #00000011"},                           // the whole tail is replaced
        {"$v0 = load_wd32(#8C000000 + #0010) + #00000001", "$v0 = load_wd32(#8C000011"},  // both pairs
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        Boxes b;
        std::string line = r.line;
        fold_Const(line, b);
        EXPECT_EQ(line, r.folded);
        EXPECT_TRUE(b.shown.empty());
    }
}

TEST(FoldConst, Stops) {
    struct Row {
        const char* line;
        const char* stop;
    } rows[] = {
        {"$v0 = bin32(#8C000000 + #0010)", "halt"},  // a pair in parentheses outside save_/load_
        {"$v0 = #8C19.0000 + #00000010", "halt"},    // "." in an operand
        {"$v0 = load_wd32(#8C19.0000 + #0010)", "halt"},
        {"$v0 = #8C191C70 + #1C70", "halt"},              // after "=" the right needs eight digits
        {"$v0 = #8c191c70 + #00000010", "halt"},          // lower case ends the digit run
        {"$v0 = load_wd32(#8C191C70 + #80100)", "halt"},  // five digits on the right
        {"$v0 = load_wd32(#8C19 + #8010)", "halt"},       // four digits on the left
        {"$v0 = #8C000000 + #8C000000", "runtime"},       // below the signed 32-bit range
        {"$v0 = #7FFFFFFF + #00000001", "runtime"},       // above it
        {"$v0 = load_wd32(#80000000 + #FFFF)", "runtime"},
        {"$v0 = load_wd32(#7FFFFFFF + #0001)", "runtime"},
        {"$v0 = #80000000 + #00000000", "none"},  // the range ends are still inside
        {"$v0 = load_wd32(#7FFFFFFE + #0001)", "none"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        Boxes b;
        std::string line = r.line;
        EXPECT_EQ(stop_of([&] { fold_Const(line, b); }), r.stop);
    }
}

TEST(AddHex, SumsAndOperands) {
    Boxes b;
    EXPECT_EQ(add_Hex8("#8C191C70 + #FFFF8010", "#FFFF8010", b), "#8C189C80");
    EXPECT_EQ(add_Hex8("#FFFFFFFF", "#00000001", b), "#00000000");
    EXPECT_EQ(add_Hex4("#8C191C70", "#FFFF", b), "#8C191C6F");
    EXPECT_EQ(add_Hex4("#8C191C70 + #0010)", "#0010)", b), "#8C191C80");
    EXPECT_TRUE(b.shown.empty());

    // An operand without "#" shows "не hex" and the sum goes on with the digits after its
    // first character.
    EXPECT_EQ(add_Hex8("#00000001", "$00000002", b), "#00000003");
    EXPECT_EQ(b.shown, std::vector<std::string>{"не hex"});
    b.shown.clear();
    EXPECT_EQ(stop_of([&] { add_Hex8("00000001", "#00000001", b); }), "halt");  // seven digits left
    EXPECT_EQ(b.shown, std::vector<std::string>{"не hex"});

    EXPECT_EQ(stop_of([&] { add_Hex4("#8C191C70", "#00000010", b); }), "halt");  // eight on the right
    EXPECT_EQ(stop_of([&] { add_Hex8("#8C191C70", "#0010.", b); }), "halt");
    EXPECT_EQ(stop_of([&] { add_Hex8("#", "#00000001", b); }), "halt");
}

TEST(SubstReg, PutsTheValueAndFolds) {
    struct Row {
        const char* line;
        const char* reg;
        const char* value;
        const char* result;
    } rows[] = {
        {"$a0 = $a0 + #00000001", "$a0", "#00000005", "$a0 = #00000006"},
        {"$v0 = load_wd32($a0 + #0010)", "$a0", "#8C191C70", "$v0 = load_wd32(#8C191C80)"},
        {"JUMP $t9", "$t9", "#8C001234", "JUMP #8C001234"},
        {"$v0 = $v0", "$v0", "#00000002", "$v0 = #00000002"},
        {"S(s10),$a0", "$a0", "#00000005", "S(s10),#00000005"},
        {"$a0 =   $a0  ", "$a0", "#00000001", "$a0 = #00000001"},  // the right side is trimmed
        {"$a0 = $v0 + $v0", "$v0", "#00000002", "$a0 = #00000004"},
        {"save_wd32($a0),$a0", "$a0", "#8C000000", "save_wd32(#8C000000),#8C000000"},  // every one
        {"$a00 = $a0", "$a0", "#00000001", "#000000010 = #00000001"},                  // no " = " after the name
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        Boxes b;
        EXPECT_EQ(subst_Reg(r.line, r.reg, r.value, b), r.result);
    }
    Boxes b;
    EXPECT_EQ(stop_of([&] { subst_Reg("$v0 = #00000001", "$a0", "#00000005", b); }), "halt");
    // The fold after the substitution stops as fold_Const does.
    EXPECT_EQ(stop_of([&] { subst_Reg("$a0 = $a0 + #00000001", "$a0", "#7FFFFFFF", b); }), "runtime");
}
