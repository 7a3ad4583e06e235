// "to basic 5": brace parts, subs and their closing lines, line rules, halts, files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "app/Chain.h"
#include "basic/BasicEmit.h"
#include "toolkit/Stop.h"

namespace w4 {
namespace {

using Lines = std::vector<std::string>;
using test::crlf;
using test::read_file;
using test::read_lines;
using test::RecordingHost;
using test::stop_of;
using test::write_file;

// Output lines between "Option Explicit" and the final "end sub", checked to be there.
Lines body(const Lines& stage) {
    Lines out = to_basic(stage);
    EXPECT_GE(out.size(), 2u);
    if (out.size() < 2) return {};
    EXPECT_EQ(out.front(), "Option Explicit");
    EXPECT_EQ(out.back(), "end sub");
    return Lines(out.begin() + 1, out.end() - 1);
}

TEST(SplitLine, BracePartGoesFirstWithItsCommentMoved) {
    struct Row {
        const char* in;
        Lines entries;
    };
    const Row rows[] = {
        {"CALL #8C001234 {$a0 = 5}", {":$a0 = 5:", "CALL #8C001234"}},
        {"JUMP (return) [$v0 = 1] //end_sub_001234", {":$v0 = 1: ", "JUMP (return) //end_sub_001234"}},
        {"CALL #8C001234   {$a0 = 5} {$a1 = 6}  ", {":$a0 = 5: :$a1 = 6:", "CALL #8C001234"}},
        {"CALL #8C001234 {$a0 = 5 //x} //y", {":$a0 = 5 ", "CALL #8C001234 //x: //y"}},
        {"$v0 = $a0 ]", {"$v0 = $a0 ]"}},                                        // "]" alone is left alone
        {"$v0 = $a0 ] x [$v1 = 1] //c]", {":$v1 = 1: ", "$v0 = $a0 } x //c:"}},  // with a "[", "]" reads as "}"
        {"{$a0 = 5}", {":$a0 = 5:", ""}},
        {"", {""}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.in);
        BasEntries e;
        split_line(e, r.in, 7);
        Lines got(e.text.begin() + 1, e.text.end());
        EXPECT_EQ(got, r.entries);
        for (size_t i = 1; i < e.from.size(); ++i) EXPECT_EQ(e.from[i], 7);
    }
}

TEST(ToBasic, WritesTheRoutineOfTheWorkedExample) {
    const Lines stage = {
        "C:001234 -----", "$v0 = bin32($a0,&,#FF)", "JMP #8C001250 if($v0 <> 0)",     "CALL #8C005678",
        "m:001250 -----", "$hl = $a0 * $a1",        "JUMP (return) //end_sub_001234",
    };
    const Lines want = {
        "sub s8C001234()",     "Rv0 = and_FF(Ra0)", "if(Rv0 <> 0)then goto n_001250", "call s8C005678",
        "n_001250:",           "mult64 Ra0, Ra1",   "''//Rhi = 0 '//Rlo = Ra0 * Ra1", "end sub '001234",
        "'------------------",
    };
    EXPECT_EQ(body(stage), want);
}

TEST(ToBasic, LineRules) {
    struct Row {
        const char* name;
        Lines stage;  // inside a routine 001000 that the test opens and closes
        Lines basic;
    };
    const Row rows[] = {
        {"stack and call with brace part",
         {"$sp -= 24", "S(s14),$ra", "CALL #8C001234 {$a0 = 5}"},
         {"Rsp = Rsp - 24", "Save_wd32(Rsp + &h14),Rra", ":Ra0 = 5:", "call s8C001234"}},
        {"complement", {"$v0 = ~$a0"}, {"Rv0 = bin_dop(Ra0)"}},
        {"unsigned divide", {"$hl = $a0 / $a1"}, {"Rhi = Ra0 mod Ra1", "Rlo = int(Ra0 / Ra1)"}},
        {"signed divide keeps the parenthesis",
         {"$hl = $a0 / $a1 //(sign)"},
         {"Rhi = Ra0 mod Ra1 '//(sign)", "Rlo = int(Ra0 / Ra1) '//(sign)"}},
        {"signed multiply",
         {"$hl = $a0 * $a1 //(sign)"},
         {"mult64 Ra0, Ra1 '//(sign)", "''//Rhi = 0 '//Rlo = Ra0 * Ra1 '//(sign)"}},
        {"loop mark on a conditional jump",
         {"JMP #8C001000 if($v0 = 0) //LOOP?"},
         {"if(Rv0 = 0)then goto n_001000 '//LOOP?"}},
        {"every jump mark of a conditional jump turned",
         {"JMP #8C001000 if($v0 = 0) //JMP #8C002000 J"},
         {"if(Rv0 = 0)then goto n_001000 '//then goto n_002000 J"}},
        {"conditional jump with its condition at column 10",
         {"JMP #8C00if($v0)1000"},
         {"if(Rv0)then goto n_00if(R1000"}},
        {"stop mark on a conditional jump",
         {"JMP #8C001000 if($v0 = 0) //STOP?"},
         {"stop: if(Rv0 = 0)then goto n_001000 '//STOP?"}},
        {"stop mark stays live", {"JUMP #8C001040 //STOP?"}, {"stop: goto n_001040 '//STOP?"}},
        {"rfe", {"rfe?"}, {"stop: 'rfe?"}},
        {"ext anywhere", {"$v0 = L(s10) //text"}, {"stop: 'Rv0 = Load_wd32(Rsp + &h10) '//text"}},
        {"ext and rfe both", {"ext? rfe"}, {"stop: 'stop: 'ext? rfe"}},
        {"jump to 002484", {"JUMP #8C002484"}, {"stop: 'goto n_002484"}},
        {"call into AC010000", {"CALL #AC010000"}, {"stop: 'call sAC010000"}},
        {"call into AC010000 written out", {"$v0 = 1 : call sAC010000"}, {"stop: 'Rv0 = 1 : call sAC010000"}},
        {"labels that are no headers",
         {"n:001240 -----", "s:001244 -----", "T_0025D4 -----"},
         {"n:001240:", "s:001244:", "T_0025D4:"}},
        {"an empty entry writes nothing, one of spaces an empty line", {"", "   "}, {""}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Lines stage = {"c:001000 -----"};
        stage.insert(stage.end(), r.stage.begin(), r.stage.end());
        stage.push_back("JUMP (return) //end_sub_001000");
        Lines want = {"sub s8C001000()"};
        want.insert(want.end(), r.basic.begin(), r.basic.end());
        want.insert(want.end(), {"end sub '001000", "'------------------"});
        EXPECT_EQ(body(stage), want);
    }
}

TEST(ToBasic, SubsAndClosingLines) {
    struct Row {
        const char* name;
        Lines stage, basic;
    };
    const Row rows[] = {
        {"empty input", {}, {}},
        {"no header at all",
         {"$v0 = 1", "$v1 = 2"},
         {"Rv0 = 1", "end sub '", "'------------------", "Rv1 = 2", "end sub '", "'------------------"}},
        {"T and S headers open t subs",
         {"T:002000 -----", "JUMP (return) //end_sub_002000", "S:002100 -----", "JUMP (return) //end_sub_002100"},
         {"sub t8C002000()", "end sub '002000", "'------------------", "sub t8C002100()", "end sub '002100",
          "'------------------"}},
        {"the address is the six characters after the prefix", {"C:0012AB whatever"}, {"sub s8C0012AB()"}},
        {"an end mark behind a jump leaves the jump",
         {"c:001234 -----", "JUMP #8C001240 //end_sub_001234"},
         {"sub s8C001234()", "goto n_001240", "end sub '001234", "'------------------"}},
        {"a bracketed return value before the closing lines",
         {"c:001234 -----", "JUMP (return) [$v0 = 1] //end_sub_001234"},
         {"sub s8C001234()", ":Rv0 = 1:", "end sub '001234", "'------------------"}},
        {"an end mark between a conditional jump's address and its condition closes the routine",
         {"c:001234 -----", "JMP #8C001240 //end_sub_001234 if($v0 = 0)"},
         {"sub s8C001234()", "if(Rv0 = 0)then goto n_001240", "end sub '001234", "'------------------"}},
        {"a doubtful end keeps its mark",
         {"C:002000 -----", "JUMP #8C002300 //???002000 //end_sub_002000"},
         {"sub s8C002000()", "goto n_002300 '//???002000", "end sub '002000", "'------------------"}},
        {"lines between routines get closing lines of the last one",
         {"c:001000 -----", "JUMP (return) //end_sub_001000", "$v0 = 1", "c:001100 -----", "$v1 = 2"},
         {"sub s8C001000()", "end sub '001000", "'------------------", "Rv0 = 1", "end sub '001000",
          "'------------------", "sub s8C001100()", "Rv1 = 2"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(body(r.stage), r.basic);
    }
}

TEST(ToBasic, HaltPointsNameTheStageLine) {
    struct Row {
        const char* name;
        Lines stage;
        long line;  // 1-based stage line of the stop
        StopKind kind;
    };
    const Row rows[] = {
        {"header while a routine is open", {"c:001000 -----", "$v0 = 1", "c:001100 -----"}, 3, StopKind::halt},
        {"end mark of another routine", {"c:001000 -----", "JUMP (return) //end_sub_001100"}, 2, StopKind::halt},
        {"complement of another form", {"c:001000 -----", "$v0 = ~$a0 + 1"}, 2, StopKind::halt},
        {"complement between a conditional jump's address and its condition",
         {"c:001000 -----", "JMP #8C001000 ~ if($v0 = 0)"},
         2,
         StopKind::halt},
        {"hl pair without an operator", {"c:001000 -----", "$hl = $a0"}, 2, StopKind::halt},
        {"bit operation of an unknown form",
         {"c:001000 -----", "CALL #8C001234 {$a0 = 5}", "$v0 = bin32($sp,&,#FF)"},
         3,
         StopKind::halt},
        {"conditional jump without condition", {"c:001000 -----", "JMP #8C001000 $v0"}, 2, StopKind::runtime},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        BasEntries e = split_braces(r.stage);
        Lines out;
        auto s = stop_of([&] {
            rewrite_bin32(e, nullptr, "10000.asm.5");
            write_basic(e, out, nullptr, "10000.asm.5");
        });
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->kind(), r.kind);
        EXPECT_EQ(s->file(), "10000.asm.5");
        EXPECT_EQ(s->line(), r.line);
    }
}

TEST(ToBasic, LineArrayHasItsCapacity) {
    BasEntries e;
    for (size_t i = 1; i < kBasEntriesMax; ++i) split_line(e, "", static_cast<long>(i));
    // one entry left: a line with a brace part needs two, and stays as it was read
    std::string line = "CALL #8C001234 {$a0 = 5}";
    auto s = stop_of([&] { split_line(e, line, 250000); });
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->kind(), StopKind::runtime);
    EXPECT_EQ(line, "CALL #8C001234 {$a0 = 5}");
    EXPECT_EQ(e.text.size(), kBasEntriesMax);
    split_line(e, "$v0 = 1", 250000);  // entry 250000: the last one
    EXPECT_EQ(e.text.back(), "$v0 = 1");
    s = stop_of([&] { split_line(e, "$v0 = 1", 250001); });
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->kind(), StopKind::runtime);
}

// add() joins its pieces into one line and ends it with CR LF, and lines() cuts at that pair only.
// So "x\r" is stored as "x\r\r\n" and comes back with its own CR.
TEST(BasText, KeepsLinesAsTheBytesOfTheFile) {
    BasText t;
    t.add("Option Explicit");
    t.add("sub s8C", "001234", "()");
    t.add("");
    t.add("x\r");  // a CR of its own stays part of the line
    EXPECT_EQ(t.bytes(), "Option Explicit\r\nsub s8C001234()\r\n\r\nx\r\r\n");
    EXPECT_EQ(t.lines(), (Lines{"Option Explicit", "sub s8C001234()", "", "x\r"}));
    EXPECT_TRUE(BasText{}.lines().empty());
}

TEST(PlainFileName, RefusesEverythingThatCouldLeaveTheFolder) {
    for (const char* ok : {"10000.asm.5", "my.asm", "a..b"}) EXPECT_TRUE(plain_file_name(ok)) << ok;
    for (const char* bad : {"", ".", "..", "../10000.asm.5", "/etc/passwd", "sub/x.asm", "..\\x", "c:x", "d:\\w4\\x"})
        EXPECT_FALSE(plain_file_name(bad)) << bad;
}

class ToBasicCommand : public ::testing::Test {
protected:
    RecordingHost host;
    const Lines stage = {"C:000A40 -----", "$sp -= 24", "CALL #8C001234 {$a0 = 5}", "JUMP (return) //end_sub_000A40"};
    const Lines basic = {"Option Explicit", "sub s8C000A40()", "Rsp = Rsp - 24",      ":Ra0 = 5:",
                         "call s8C001234",  "end sub '000A40", "'------------------", "end sub"};
};

TEST_F(ToBasicCommand, WritesAllOutInTheCurrentFolder) {
    for (bool boot : {true, false}) {
        SCOPED_TRACE(boot);
        host.boot = boot;
        host.messages.clear();
        write_file(host.program(boot ? "00000.asm.5" : "10000.asm.5"), crlf(stage));
        write_file(host.program(boot ? "10000.asm.5" : "00000.asm.5"), crlf({"$v0 = 1"}));
        EXPECT_TRUE(call_command(cmd_to_basic_5, host));
        EXPECT_EQ(read_file(host.cwd("all_out.bas")), crlf(basic));
        EXPECT_EQ(host.messages, Lines{"ok to basic"});
    }
}

// Text1 counts the read sweep every 500 lines, the rewrite sweep every 1000 entries (from
// entry 0) and the write sweep every 200 (from entry 1).
TEST_F(ToBasicCommand, ShowsProgressOfEachSweep) {
    write_file(host.program("00000.asm.5"), crlf(Lines(1200, "$v0 = 1")));
    EXPECT_TRUE(call_command(cmd_to_basic_5, host));
    EXPECT_EQ(host.text1_history, (Lines{"0", "500", "1000", "0", "1000", "200", "400", "600", "800", "1000", "1200"}));
}

TEST_F(ToBasicCommand, AnEmptyStageFileGivesTheFrameAlone) {
    write_file(host.program("00000.asm.5"), "");
    EXPECT_TRUE(call_command(cmd_to_basic_5, host));
    EXPECT_EQ(read_file(host.cwd("all_out.bas")), crlf({"Option Explicit", "end sub"}));
    EXPECT_EQ(host.text1_history, (Lines{"0", "0"}));
}

// The command finds brace parts and bit operations in the whole text at once: at every
// column, and in a last line without its end, it must find what the line by line sweeps find
// (the text long enough that its line ends are counted in more than one round).
TEST_F(ToBasicCommand, FindsBracePartsAndBitOperationsAnywhereInTheText) {
    Lines stage = {"c:001000 -----"};
    for (size_t k = 0; k < 120; ++k) {
        stage.push_back("$v0 = " + std::string(k, '1'));  // moves what follows along the text
        stage.push_back(k % 2 ? "$v1 = bin32($a0,&,#FF)" : "CALL #8C001234 {$a0 = 5}");
        stage.push_back(k % 3 ? "$a1 = bin32($a1,<<,2) [$v0 = 1]" : "$v0 = 1");
    }
    stage.push_back("JUMP (return) //end_sub_001000");
    stage.push_back("$v0 = bin32($a0,|,$a1) {");  // a brace as the very last character
    std::string text = crlf(stage);
    text.erase(text.size() - 2);  // the last line without its end
    write_file(host.program("00000.asm.5"), text);
    EXPECT_TRUE(call_command(cmd_to_basic_5, host));
    EXPECT_EQ(read_lines(host.cwd("all_out.bas")), to_basic(stage));
}

// The command reads its lines inside the stage text, looking past their ends a chunk at a
// time: every kind of line the writer tells apart, at every column and right at the end of the
// text, must come out as the sweeps over separate lines make it.
TEST_F(ToBasicCommand, ReadingInsideTheTextChangesNoLine) {
    const Lines kinds = {"JMP #8C001000 if($v0 = 0) //LOOP?",
                         "JMP #8C001000 if($v0 = 0) //STOP?",
                         "JMP #8C001000 if($v0 = 0) //JMP #8C002000",
                         "JMP #8C001000 if($v0 = 0) J",
                         "JMP #8C002484 if($v0 = 0)",
                         "JUMP #8C002484",
                         "CALL #AC010000",
                         "$v0 = L(s10) //text",
                         "rfe?",
                         "$v0 = 1 //JM",
                         "JUMP #8C001040 //STOP?",
                         "$v0 = bin32($a0,&,#FF) //x"};
    for (const std::string& last : kinds) {
        SCOPED_TRACE(last);
        Lines stage = {"c:001000 -----"};
        for (size_t k = 0; k < 24; ++k)
            for (const std::string& l : kinds)
                stage.push_back(k % 2 ? l : l + std::string(k, ' ') + "//" + std::string(k, 'J'));
        stage.push_back("JUMP (return) //end_sub_001000");
        stage.push_back(last);  // the last characters of the text, without a line end
        std::string text = crlf(stage);
        text.erase(text.size() - 2);
        write_file(host.program("00000.asm.5"), text);
        ASSERT_TRUE(call_command(cmd_to_basic_5, host));
        EXPECT_EQ(read_lines(host.cwd("all_out.bas")), to_basic(stage));
    }
}

// A long stage file: the output, the stop and the progress of the write sweep must be those of
// the sweeps over the stored line array, wherever a halt lies or a routine is left open.
TEST_F(ToBasicCommand, ALongTextComesOutAsASingleSweepWritesIt) {
    auto routine = [](Lines& out, size_t i) {  // 19 lines
        char a[8];
        std::snprintf(a, sizeof a, "%06zX", 0x1000 + 0x100 * i);
        const std::string addr = a;
        out.push_back(std::string(i % 3 ? "c:" : i % 2 ? "T:" : "C:") + addr + " -----" + (i % 7 ? "" : " {$v0 = 1}"));
        out.push_back("$v0 = bin32($a0,&,#FF)");
        out.push_back("CALL #8C001234 {$a0 = 5}");
        out.push_back("JMP #8C" + addr + " if($v0 <> 0) //LOOP?");
        out.push_back("m:" + addr + " -----");
        for (int k = 0; k < 12; ++k) out.push_back("$v1 = L(s1" + std::to_string(k % 8) + ")");
        out.push_back("$hl = $a0 / $a1 //(sign)");
        out.push_back(std::string("JUMP (return) ") + (i % 5 ? "" : "[$v0 = 1] ") + "//end_sub_" + addr);
    };
    const size_t routines = 2500;  // about 50,000 entries
    Lines base;
    std::vector<size_t> header_at;  // the 0-based line of each routine's header
    for (size_t i = 0; i < routines; ++i) {
        header_at.push_back(base.size());
        routine(base, i);
    }
    struct Row {
        const char* name;
        size_t at;                // the routine changed
        std::string_view change;  // "" for none, "open" for its end mark taken out, else a line put in
    };
    const Row rows[] = {
        {"no stop", 0, ""},
        {"a halt near the start", 3, "$v0 = ~$a0 + 1"},
        {"a halt in the middle", routines / 2, "$hl = $a0"},
        {"a halt near the end", routines - 2, "$v0 = ~$a0 + 1"},
        {"a routine left open in the middle", routines / 2 + 3, "open"},
        {"a routine left open near the end", routines - 3, "open"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Lines stage = base;
        if (r.change == "open") {
            stage[header_at[r.at + 1] - 1] = "JUMP (return)";
        } else if (!r.change.empty()) {
            stage.insert(stage.begin() + static_cast<long>(header_at[r.at] + 2), std::string(r.change));
        }
        // a single sweep over the stored line array
        RecordingHost single;
        BasEntries e = split_braces(stage);
        rewrite_bin32(e, nullptr, "00000.asm.5");
        Lines want;
        const auto want_stop = stop_of([&] { write_basic(e, want, &single, "00000.asm.5"); });
        EXPECT_EQ(want_stop.has_value(), r.change.size() > 0);
        write_file(host.program("00000.asm.5"), crlf(stage));
        {
            host.text1_history.clear();
            host.messages.clear();
            const auto stop = stop_of([&] { call_command(cmd_to_basic_5, host); });
            ASSERT_EQ(stop.has_value(), want_stop.has_value());
            if (stop) {
                EXPECT_EQ(stop->kind(), want_stop->kind());
                EXPECT_EQ(stop->line(), want_stop->line());
                EXPECT_EQ(stop->text(), want_stop->text());
                EXPECT_EQ(stop->what(), std::string(want_stop->what()));
            } else {
                EXPECT_EQ(host.messages, Lines{"ok to basic"});
            }
            EXPECT_EQ(read_lines(host.cwd("all_out.bas")), want);
            // the write sweep's progress ends the command's
            ASSERT_GE(host.text1_history.size(), single.text1_history.size());
            EXPECT_TRUE(std::equal(single.text1_history.begin(), single.text1_history.end(),
                                   host.text1_history.end() - static_cast<long>(single.text1_history.size())));
        }
    }
}

TEST_F(ToBasicCommand, Check2ReadsTheFileNamedInText3) {
    host.c2 = true;
    host.t3 = "mine.asm";
    write_file(host.program("mine.asm"), crlf(stage));
    write_file(host.program("00000.asm.5"), crlf({"$v0 = 1"}));
    EXPECT_TRUE(call_command(cmd_to_basic_5, host));
    EXPECT_EQ(read_lines(host.cwd("all_out.bas")), basic);
}

TEST_F(ToBasicCommand, Check2RefusesANameLeavingTheProgramFolder) {
    host.c2 = true;
    write_file(host.cwd("10000.asm.5"), crlf(stage));  // a file that a path could reach
    for (const char* name : {"cwd/10000.asm.5", "../x.asm", "", ".."}) {
        SCOPED_TRACE(name);
        host.t3 = name;
        auto s = stop_of([&] { call_command(cmd_to_basic_5, host); });
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->kind(), StopKind::halt);
        EXPECT_FALSE(std::filesystem::exists(host.cwd("all_out.bas")));
    }
}

TEST_F(ToBasicCommand, MissingInputIsReportedThenStops) {
    auto s = stop_of([&] { call_command(cmd_to_basic_5, host); });
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->kind(), StopKind::runtime);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].rfind("no File=", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(host.cwd("all_out.bas")));
}

TEST_F(ToBasicCommand, AHaltKeepsWhatWasWritten) {
    write_file(host.program("00000.asm.5"), crlf({"c:001000 -----", "$v0 = 1", "JUMP (return) //end_sub_001000",
                                                  "c:001100 -----", "$v0 = ~$a0 + 1"}));
    auto s = stop_of([&] { call_command(cmd_to_basic_5, host); });
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->kind(), StopKind::halt);
    EXPECT_EQ(s->line(), 5);
    EXPECT_EQ(read_lines(host.cwd("all_out.bas")),
              (Lines{"Option Explicit", "sub s8C001000()", "Rv0 = 1", "end sub '001000", "'------------------",
                     "sub s8C001100()"}));
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(ToBasicCommand, AFullLineArrayNamesTheLineThatDidNotFit) {
    Lines stage(kBasEntriesMax - 1, "$v0 = 1");
    stage.push_back("CALL #8C001234 {$a0 = 5} //the line read last");
    write_file(host.program("00000.asm.5"), crlf(stage));
    auto s = stop_of([&] { call_command(cmd_to_basic_5, host); });
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->kind(), StopKind::runtime);
    EXPECT_EQ(s->file(), "00000.asm.5");
    EXPECT_EQ(s->line(), static_cast<long>(kBasEntriesMax));
    EXPECT_EQ(s->text(), "CALL #8C001234 {$a0 = 5} //the line read last");
}

TEST_F(ToBasicCommand, AHaltInTheRewriteSweepLeavesTheOldOutput) {
    write_file(host.cwd("all_out.bas"), "old\r\n");
    write_file(host.program("00000.asm.5"), crlf({"c:001000 -----", "$v0 = bin32($ra,&,#FF)"}));
    auto s = stop_of([&] { call_command(cmd_to_basic_5, host); });
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->file(), "00000.asm.5");
    EXPECT_EQ(s->line(), 2);
    EXPECT_EQ(read_file(host.cwd("all_out.bas")), "old\r\n");
}

}  // namespace
}  // namespace w4
