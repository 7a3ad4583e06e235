// Line translation: bit operations into support calls, and the final token translation.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "basic/AsmToBas.h"
#include "toolkit/Stop.h"
#include "toolkit/Text.h"

namespace w4 {
namespace {

struct Row {
    const char* in;
    const char* out;
};

TEST(ConvBin32, RewritesEachOperandForm) {
    const Row rows[] = {
        {"$v0 = bin32($a0,&,#FF)", "$v0 = and_FF($a0)"},
        {"$v0 = bin32($a0,&,#0F)", "$v0 = and_0F($a0)"},
        {"$v0 = bin32($a0,&,#FFFF)", "$v0 = and_FFFF($a0)"},
        {"$v0 = bin32($a0,|,#FF)", "$v0 = bin32s($a0,\"|\",\"FF\")"},
        {"$v0 = bin32($a0,|,#1234)", "$v0 = bin32s($a0,\"|\",\"1234\")"},
        {"$v0 = bin32($a0,&,#12340000)", "$v0 = bin32s($a0,\"&\",\"12340000\")"},
        {"$v0 = bin32($a1,|,$a0)", "$v0 = bin32r($a1,\"|\",$a0)"},
        {"$v0 = bin32($a1,^,$a0)", "$v0 = bin32r($a1,\"^\",$a0)"},
        {"$v0 = bin32($a0,&,7)", "$v0 = bin32($a0,\"&\",7)"},
        {"$v0 = bin32($00,&,$a0)", "$v0 = bin32r($00,\"&\",$a0)"},
        {"$v0 = bin32($fp,|,$at)", "$v0 = bin32r($fp,\"|\",$at)"},
        {"$v0 = bin32($a0,<<,2)", "$v0 = ($a0 * 4) : if($a0 < 0) then stop"},
        {"$v0 = bin32($a0,<<,16)", "$v0 = ($a0 * 65536) : if($a0 < 0) then stop"},
        {"$v0 = bin32($a0,<<,17)", "$v0 = bin32($a0,\"<<\",17)"},
        {"$v0 = bin32($a0,<<,24)", "$v0 = bin32($a0,\"<<\",24)"},
        {"$v0 = bin32($a0,>>,16)", "$v0 = int($a0 / 65536) : if($a0 < 0) then stop"},
        {"$v0 = bin32($a0,>>,31)", "$v0 = bin32($a0,\">>\",31)"},
        {"$v0 = bin32($a0,>>,2) //(sign)", "$v0 = int($a0 / 4) : if($a0 < 0) then stop"},
        {"$v0 = bin32($a0,>>,24) //(sign)", "$v0 = bin32($a0,\">>A\",24)"},
        {"$v0 = bin32($a1,>>,$a0) //(sign)", "$v0 = bin32r($a1,\">>A\",$a0)"},
        {"$v0 = bin32($a1,<<,$a0)", "$v0 = bin32r($a1,\"<<\",$a0)"},
        // a four-digit first operand turns decimal inside the parentheses only; no register left
        {"$v0 = bin32(#0010,<<,3)", "$v0 = (16 * 8) : if(#0010 < 0) then stop '//???"},
        // with a short constant second, every "#" of the line becomes a quote
        {"$v0 = bin32(#8C190000,|,#1C70)", "$v0 = bin32s(\"8C190000,\"|\",\"1C70\") '//???"},
        // with an eight-digit one, only the "#" after a comma
        {"$v0 = bin32(#8C190000,|,#00AB0000)", "$v0 = bin32s(#8C190000,\"|\",\"00AB0000\") '//???"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.in);
        EXPECT_EQ(conv_Bin32(r.in), r.out);
    }
}

TEST(ConvBin32, HaltsOnShapesItWasNotBuiltFor) {
    const char* rows[] = {
        "$v0 = bin32($a0,<<,2) sign",      // "sign" without the comment
        "$v0 = bin32($a0,<<,2) //(sign)",  // arithmetic mark on a left shift
        "$v0 = bin32 $a0,&,$a1",           // no parenthesis
        "$v0 = bin32($a0,&$a1)",           // one comma
        "$v0 = bin32($a0,&,$a1",           // no closing parenthesis
        "$v0 = bin32($sp,&,$a0)",          // $sp, $ra, $gp are no first operands
        "$v0 = bin32($ra,&,$a0)",         "$v0 = bin32($gp,&,$a0)",
        "$v0 = bin32(#8000,&,$a0)",  // negative four-digit first operand
        "$v0 = bin32(#FFFF,|,#00FF0000)",
        "$v0 = bin32($a0,&,#123)",    // three digits
        "$v0 = bin32($a0,&,#12345)",  // five digits
        "$v0 = bin32($a0,&,#ff)",     // lower-case digits
        "$v0 = bin32($a0,<<,100)",    // a three-character count
    };
    for (const char* r : rows) {
        SCOPED_TRACE(r);
        try {
            conv_Bin32(r);
            ADD_FAILURE() << "no halt";
        } catch (const Stop& s) {
            EXPECT_EQ(s.kind(), StopKind::halt);
        }
    }
}

// The table applied rule by rule, as the walk must give it, and the rare characters of the
// line as the emitter asks about them.
std::string by_rules(std::string_view in) {
    std::string want = trim(std::string(in));
    for (const auto& [from, to] : bas_tokens()) replace_all(want, from, to);
    trim_in_place(want);
    return want;
}
uint8_t rare_in(std::string_view in) {
    const std::string_view t = trim_view(in);
    uint8_t chars = 0;
    for (auto [c, bit] : {std::pair<std::string_view, uint8_t>{"~", kCharTilde},
                          {"/", kCharSlash},
                          {"x", kCharX},
                          {"rf", kCharF},
                          {"go", kCharGo},
                          {"c", kCharC}})
        if (t.find(c) != std::string_view::npos) chars |= bit;
    return chars;
}

TEST(AsmToBas, TranslatesTokensInOrder) {
    const Row rows[] = {
        {"S(s10),$ra", "Save_wd32(Rsp + &h10),Rra"},
        {"$ra = L(s14)", "Rra = Load_wd32(Rsp + &h14)"},
        {"$a0 = Stek18", "Ra0 = Rsp + &h18"},
        {"$sp -= 24", "Rsp = Rsp - 24"},
        {"$sp += 24", "Rsp = Rsp + 24"},
        {"m:001250 -----", "n_001250:"},
        {"M:001250 -----", "n_001250:"},
        {"t:001250 -----", "n_001250:"},
        {"n:001240 -----", "n:001240:"},  // n: and s: stay as they are
        {"s:001240 -----", "s:001240:"},
        {"T_0025D4 -----", "T_0025D4:"},
        {"JUMP #8C001250", "goto n_001250"},
        {"JUMP $v0", "stop 'goto_tabl Rv0"},
        {"CALL $t9", "stop 'call_tabl Rt9"},
        {"CALL #8C005678", "call s8C005678"},
        {"JUMP (return)", "exit sub"},
        {"break? #1C0", "stop 'break? &h1C0"},
        {"$v0 = $a0 + 16 //(overflow)", "Rv0 = Ra0 + 16 '//(overflow)"},
        {"'//$hi = 0 //$lo = $a0 * $a1", "''//Rhi = 0 '//Rlo = Ra0 * Ra1"},
        {"$v0 = $a0 '#001F", "Rv0 = Ra0 '#1F"},  // "#" right after an apostrophe stays
        {"$v0 = '#8C001234", "Rv0 = '#8C001234"},
        {"  $v0 = #12345  ", "Rv0 = &h12345"},
        {"     ", ""},
        {"", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.in);
        EXPECT_EQ(asm_to_Bas(r.in), r.out);
    }
}

// The quick character test before each rule must never skip a rule that would have matched,
// also where the match only comes from what an earlier rule put in ("#" -> "&h" after "'").
TEST(AsmToBas, AgreesWithTheTableAppliedRuleByRule) {
    const char* pieces[] = {"S(s", "L(s", "Stek", "$sp -=", "$sp +=", "//", "m:", "M:", "t:", " -----", "JUMP #8C",
                            "JUMP $", "CALL $", "JUMP (return)", "CALL #", "break", "$", "#", "'", "&h", "00", "1F",
                            " ", "sp", "(", "s", "=", "-", "v0", ":", "/", "S", "JUMP ", "CALL", "e", "k",
                            // what a put-in text may complete: "JUMP Stek", "$sp -=----", "JUMP (return)reak"
                            "----", "reak", "-=", "+=", "#8C", "(return)", "'#", "'&h", "CALL ",
                            // the rare characters the emitter asks about
                            "~", "x", "f", "r", "g", "A", "o", "c", "goto n_002484", "sAC", "call sAC",
                            // characters that share a class with an anchor or its neighbour
                            "Sx", "S$", "L,", "LH", "z ", "@U", "JP", "pU", "d:", "D:", "}:",
                            // long runs of plain text, for lines of more than sixteen characters
                            "$t0 = load_wd32(", "$a1 + #001C) ", "123456789012345"};
    std::mt19937 rng(12345);
    std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1), count(0, 7);
    for (int n = 0; n < 100000; ++n) {
        std::string in;
        for (size_t k = count(rng); k > 0; --k) in += pieces[pick(rng)];
        const std::string want = by_rules(in);
        ASSERT_EQ(asm_to_Bas(in), want) << "input \"" << in << "\"";
        // the rare characters come with the translation, for lines that take the walk or not
        const uint8_t chars = rare_in(in);
        std::string out = "kept ", scratch;
        uint8_t got = 0xFF;
        asm_to_Bas_append(in, out, scratch, &got);
        ASSERT_EQ(out, "kept " + want) << "input \"" << in << "\"";
        ASSERT_EQ(got, chars) << "input \"" << in << "\"";
    }
}

// Every rule and rare pair, at every column of a line, comes out as the table applied rule by
// rule makes it.
TEST(AsmToBas, AgreesWithTheTableAtEveryColumn) {
    const char* pieces[] = {"S(s",    "L(s",   "Stek",   "$sp -=",   "$sp +=", "//",     "m:",
                            "M:",     "t:",    " -----", "JUMP #8C", "JUMP $", "CALL $", "JUMP (return)",
                            "CALL #", "break", "'#00",   "'&h",      "#",      "$",      "go",
                            "sA",     "c",     "rf",     "~",      "x",        "--",     "p ",     "JU",
                            "ak",     "Sx",    "d:",     "z ",       " -",     "'"};
    for (size_t pad = 0; pad < 40; ++pad)
        for (const char* p : pieces)
            for (const char* after : {"", "y", "#0"}) {
                const std::string in = std::string(pad, 'a') + p + after;
                const std::string want = by_rules(in);
                const uint8_t chars = rare_in(in);
                std::string out, scratch;
                uint8_t got = 0xFF;
                asm_to_Bas_append(in, out, scratch, &got);
                ASSERT_EQ(out, want) << "input \"" << in << "\"";
                ASSERT_EQ(got, chars) << "input \"" << in << "\"";
                // inside a longer text: what follows the line (the start of a rule, a rare
                // pair) is never part of it
                for (const char* next : {"\n", "o", "-----", "S(s//~x", "Stek'#00"}) {
                    const std::string text = in + next;
                    const std::string_view line(text.data(), in.size());
                    out.clear();
                    got = 0xFF;
                    asm_to_Bas_append(line, out, scratch, &got);
                    ASSERT_EQ(out, want) << "input \"" << in << "\" before \"" << next << "\"";
                    ASSERT_EQ(got, chars) << "input \"" << in << "\" before \"" << next << "\"";
                }
            }
}

// Label lines, and the lines next to their shape, come out as the table makes them.
TEST(AsmToBas, LabelLinesAndTheirNeighbours) {
    const char* rows[] = {
        "m:001250 -----", "M:0114FC -----", "t:ABCDEF -----", "C:0114FC -----",     "n:001240 -----", "S:001240 -----",
        "x:001250 -----",  // a rare character first
        "$:001250 -----", "#:001250 -----", "':001250 -----", "~:001250 -----",     "9:001250 -----", " :001250 -----",
        "m:00125f -----",  // a lower-case digit: "rf" may follow
        "m:0012$0 -----", "m:0012#0 -----", "m:0012//0-----", "m:00 250 -----",     "m:001250 ----=", "m:001250 -----x",
        "m:00125 -----",  "m;001250 -----", "mm001250 -----", "  m:001250 -----  ", "m:sA1250 -----", "m:001250  ----",
    };
    for (const char* r : rows) {
        SCOPED_TRACE(r);
        std::string out, scratch;
        uint8_t got = 0xFF;
        const uint32_t fired = asm_to_Bas_append(r, out, scratch, &got);
        EXPECT_EQ(out, by_rules(r));
        EXPECT_EQ(got, rare_in(r));
        // the word rows told are those of the line (every row, for a line taken rule by rule)
        const std::string line = trim(std::string(r));
        if (fired != ~uint32_t{0}) {
            for (size_t k = 0; k < 16; ++k)
                EXPECT_EQ((fired >> k & 1) != 0, contains(line, bas_tokens()[k].first)) << "row " << k;
        }
    }
}

}  // namespace
}  // namespace w4
