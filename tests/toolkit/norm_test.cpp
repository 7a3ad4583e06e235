#include <gtest/gtest.h>

#include "toolkit/My_Lib.h"
#include "toolkit/Stop.h"

using namespace w4;

TEST(PutSpan, ReplacesTheCheckedSpan) {
    EXPECT_EQ(put_Span("$v0 = #00000010", "#00000010", "16", 7, 15), "$v0 = 16");
    EXPECT_EQ(put_Span("a#12b", "#12", "#ABCDEF", 2, 4), "a#ABCDEFb");  // longer than the span
    EXPECT_EQ(put_Span("abc", "a", "", 1, 1), "bc");
    EXPECT_EQ(put_Span("abc", "", "X", 2, 1), "aXbc");  // an empty span inserts
    EXPECT_EQ(put_Span("abc", "abc", "z", 1, 3), "z");
}

TEST(PutSpan, HaltsWhenTheSpanDoesNotHoldTheOldText) {
    struct Row {
        const char* text;
        const char* old;
        size_t start, end;
    } rows[] = {
        {"abcdef", "cd", 2, 3},  // holds "bc"
        {"abcdef", "CD", 3, 4},  // case matters
        {"abc", "cde", 3, 5},    // runs past the end of the text
        {"abc", "abc", 0, 2},    // no column 0
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.text) + " / " + r.old);
        try {
            put_Span(r.text, r.old, "x", r.start, r.end);
            ADD_FAILURE() << "no halt";
        } catch (const Stop& s) {
            EXPECT_EQ(s.kind(), StopKind::halt);
        }
    }
}

TEST(DecConst, ShortForms) {
    struct Row {
        const char* in;
        const char* out;
    } rows[] = {
        {"$v0 = $a0 + #00000010", "$v0 = $a0 + 16"},
        {"$sp = $sp + #FFFFFFF0", "$sp = $sp - 16"},
        {"$v0 = #00012345", "$v0 = #12345"},
        {"$gp = #8C00A8C0", "$gp = #8C00A8C0"},
        {"$v0 = bin32($v1,&,#0000FFFF)", "$v0 = bin32($v1,&,#FFFF)"},
        {"$v0 = bin32($v1,&,#000000FF)", "$v0 = bin32($v1,&,#FF)"},
        {"$v0 = bin32($v1,&,#00000007)", "$v0 = bin32($v1,&,7)"},
        {"$v0 = bin32($v1,&,#1234)", "$v0 = bin32($v1,&,#1234)"},
        {"$v0 = bin32($v1,&,#0000)", "$v0 = bin32($v1,&,0)"},
        {"$v0 = $a0 + #0014", "$v0 = $a0 + 20"},
        {"$v0 = load_wd32($a0 + #0014)", "$v0 = load_wd32($a0 + #0014)"},
        {"save_wd32($sp + #FFFC),$ra", "save_wd32($sp + #FFFC),$ra"},  // no sign check in save_/load_
        {"$v0 = load_wd32(#00000010)", "$v0 = load_wd32(16)"},         // eight digits still fold
        {"CALL #8C001234 {$a0 = #00000005}", "CALL #8C001234 {$a0 = 5}"},
        {"", ""},
        {"$v0 = $a0", "$v0 = $a0"},
        {"$v0 = $a0 + -x", "$v0 = $a0 - x"},  // no "#", "+ -" still goes
        {"$v0 = #00000000", "$v0 = 0"},
        {"$v0 = bin32($v1,|,#00000000)", "$v0 = bin32($v1,|,0)"},
        {"$v0 = #0000FFFF", "$v0 = 65535"},
        {"$v0 = #00010000", "$v0 = #10000"},
        {"$v0 = #7FFFFFFF", "$v0 = #7FFFFFFF"},
        {"$v0 = #FFFF8000", "$v0 = -32768"},
        {"$v0 = #FFFF7FFF", "$v0 = #FFFF7FFF"},
        {"$v0 = #80000000", "$v0 = #80000000"},
        {"$v0 = #FFFFFFFF", "$v0 = -1"},
        {"$v0 = bin32($v1,&,#FFFFFFFF)", "$v0 = bin32($v1,&,#FFFFFFFF)"},
        {"$v0 = bin32($v1,&,#00001000)", "$v0 = bin32($v1,&,#1000)"},
        {"$v0 = iif($a0 < #FFFF,1,0) //(sign)", "$v0 = iif($a0 < -1,1,0) //(sign)"},
        {"$v0 = iif($a0 < #8000,1,0) //(sign)", "$v0 = iif($a0 < -32768,1,0) //(sign)"},
        {"$v0 = iif($a0 < #7FFF,1,0)", "$v0 = iif($a0 < 32767,1,0)"},
        // several constants, later ones found in the shortened text
        {"$v0 = #00000010 + #00000020 + #00001000", "$v0 = 16 + 32 + 4096"},
        // the short hex form is not taken as a constant again
        {"$v0 = #00012345 + #00000001", "$v0 = #12345 + 1"},
        {"$v0 = $a0 + -x + #FFFFFFFF", "$v0 = $a0 - x - 1"},
        {"$a0 = #FFFFFFFF + -$a1 + #0001", "$a0 = -1 - $a1 + 1"},
        {"break? #1C0", "break? #1C0"},
        {"ext? #1C0 #00000010", "ext? #1C0 #00000010"},
        {"ext?#12", "ext?#12"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.in);
        EXPECT_EQ(dec_Const(r.in), r.out);
    }
}

TEST(DecConst, HaltPoints) {
    struct Row {
        const char* line;
        const char* why;
    } rows[] = {
        {"$v0 = $a0 + #FFFF", "//(sign)"},
        {"$v0 = iif($a0 < #8000,1,0)", "//(sign)"},
        {"$v0 = $a0 < #FFFF //(sign)", "iif($"},
        {"ext? #FFFF", "//(sign)"},                  // the sign checks come before "ext?"
        {"break? #1C0 ", "neither eight nor four"},  // only the exact line passes
        {"$v0 = #1C0", "neither eight nor four"},
        {"$v0 = #000000100", "neither eight nor four"},
        {"$v0 = #0000000a", "neither eight nor four"},  // lower case ends the run
        {"$v0 = #abcd", "neither eight nor four"},
        {"$v0 = $a0 #", "neither eight nor four"},
        {"$v0 = #00000010 + #12", "neither eight nor four"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        try {
            dec_Const(r.line);
            ADD_FAILURE() << "no halt";
        } catch (const Stop& s) {
            EXPECT_EQ(s.kind(), StopKind::halt);
            EXPECT_NE(s.condition().find(r.why), std::string::npos) << s.condition();
        }
    }
}
