#include <gtest/gtest.h>

#include "toolkit/My_Lib.h"
#include "toolkit/Text.h"

using namespace w4;

TEST(MatchMask, Cases) {
    const std::string tab3 = "\t\t\t|";
    struct Row {
        std::string text, mask;
        bool match;
    } rows[] = {
        {"", "", true},
        {"$a0 = ", "$*@ = ", true},
        {"$at = ", "$*@ = ", false},  // "t" is no hex digit
        {"$ra = ", "$*@ = ", false},  // lower-case "a" is no hex digit
        {"$t9 = ", "$*@ = ", true},
        {"| $sp = $sp + #FFFFFFE8", "| $sp = $sp + #********", true},
        {"| $sp = $sp + #FFFFFFE8 ", "| $sp = $sp + #********", false},  // lengths differ
        {"$v0 = 0", "$** = 0", true},
        {"$$$ = 0", "$** = 0", true},
        {"CALL $t9,$ra", "CALL $**,$ra", true},
        {"CALL $t9 $ra", "CALL $**,$ra", false},
        {"T:000100 " + tab3, "T:****** " + tab3, true},
        {"T:000100 \t\t|", "T:****** " + tab3, false},
        {"*", "@", false},
        {"@", "@", false},  // "@" in a mask is never a literal
        {"x", "*", true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text + " ~ " + r.mask);
        EXPECT_EQ(match_Mask(r.text, r.mask), r.match);
    }
}

TEST(HasStr, FindsExactFragments) {
    EXPECT_TRUE(has_Str("CALL #8C001234", "CALL"));
    EXPECT_FALSE(has_Str("CALL", "call"));
    EXPECT_TRUE(has_Str("x $gp y", "$gp"));
    EXPECT_FALSE(has_Str("", "x"));
}

TEST(TextHelpers, ColumnsReplacementAndTrim) {
    EXPECT_EQ(instr("abcabc", "c"), 3u);
    EXPECT_EQ(instr("abcabc", "c", 4), 6u);
    EXPECT_EQ(instr("abc", "x"), 0u);
    EXPECT_EQ(instr("abc", "a", 9), 0u);
    EXPECT_EQ(mid("abcdef", 3, 2), "cd");
    EXPECT_EQ(mid("abc", 4), "");
    EXPECT_EQ(trim("  a b \t "), "a b \t");  // spaces only
    EXPECT_EQ(trim("   "), "");
    std::string s = "aaa";
    replace_all(s, "a", "aa");  // every occurrence, no rescan of the new text
    EXPECT_EQ(s, "aaaaaa");
    s = "Stek00Stek0000";
    replace_all(s, "Stek00", "Stek");
    EXPECT_EQ(s, "StekStek00");
}

TEST(ReplaceAll, EveryOccurrenceLeftToRight) {
    struct Case {
        const char *s, *from, *to, *want;
        bool found;
    };
    const Case cases[] = {
        {"///", "//", "'//", "'///", true},  // left to right, no second match inside the first
        {"a$b$$", "$", "R", "aRbRR", true},
        {"##1#", "#", "&h", "&h&h1&h", true},
        {"JUMP (return) //x", "JUMP (return)", "", " //x", true},
        {"xyz", "q", "r", "xyz", false},  // none: untouched
        {"", "$", "R", "", false},
        {"ab", "abc", "x", "ab", false},  // the text looked for longer than the line
        {"$$", "$$", "$", "$", true},
        {"ab", "", "x", "ab", false},  // nothing to look for
        {"m:0010 -----", " -----", ": ", "m:0010: ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.s);
        std::string s = c.s;
        EXPECT_EQ(replace_all(s, c.from, c.to), c.found);
        EXPECT_EQ(s, c.want);
    }
    // what is looked for, or put in, may be a part of the string itself
    std::string s = "ab-ab";
    replace_all(s, std::string_view(s).substr(0, 2), std::string_view(s).substr(2, 1));
    EXPECT_EQ(s, "---");
    s = "x+y";
    replace_all(s, "+", std::string_view(s));
    EXPECT_EQ(s, "xx+yy");
    s = "ab-ab-ab";  // each copy replaced, also after the one looked for by is gone
    replace_all(s, std::string_view(s).substr(0, 2), "X");
    EXPECT_EQ(s, "X-X-X");
    s = "a.a.a";  // the string grows out of its storage
    replace_all(s, std::string_view(s).substr(2, 1), "0123456789abcdefghij");
    EXPECT_EQ(s, "0123456789abcdefghij.0123456789abcdefghij.0123456789abcdefghij");
    s = "aaaaa";  // copies that overlap: left to right, the first one wins
    replace_all(s, std::string_view(s).substr(3, 2), "b");
    EXPECT_EQ(s, "bba");
}
