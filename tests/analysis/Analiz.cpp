// The analysis pass: annotation of single lines, the look-back from the text-printing call,
// the joining of stack saves and loads, and a small stage file through "analiz 5".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "analysis/Analiz.h"
#include "app/Chain.h"
#include "toolkit/My_Lib.h"
#include "toolkit/Stop.h"
#include "toolkit/Text.h"

using w4::test::stop_from;

namespace w4 {
namespace {

using test::RecordingHost;
using Lines = std::vector<std::string>;

constexpr const char* kPrint = ".Print_string st(10)-adrStr,a0-x,a1-y,a2-adrFont,a3-color";

std::string annotate_one(const std::string& line) {
    Lines e{"", line};
    annotate_sweep(e, "t.asm.5");
    return e[1];
}

TEST(AnalizAnnotate, Lines) {
    struct Row {
        const char* in;
        const char* out;
    };
    const Row rows[] = {
        // resources, in table order whatever their order in the line
        {"$a0 = #8C0F90C0", "$a0 = #8C0F90C0 //font1"},
        {"$a0 = #8C145D34 + #8C0F90C0", "$a0 = #8C145D34 + #8C0F90C0 //font1 //wav3"},
        {"$a2 = #8C12FBC0", "$a2 = #8C12FBC0 //jpg_setup_kit"},
        {"$a2 = #8C12FBC1", "$a2 = #8C12FBC1"},
        // every resource, listed backwards: the comments still follow the table
        {"#8C145D34 #8C142D38 #8C1408FC #8C1345D0 #8C12FBC0 #8C11C458 #8C139864 #8C12AFFC #8C116FA8 #8C110F30 "
         "#8C108950 #8C103940 #8C1037F0 #8C1010E0 #8C0FD0D0 #8C0F90C0",
         "#8C145D34 #8C142D38 #8C1408FC #8C1345D0 #8C12FBC0 #8C11C458 #8C139864 #8C12AFFC #8C116FA8 #8C110F30 "
         "#8C108950 #8C103940 #8C1037F0 #8C1010E0 #8C0FD0D0 #8C0F90C0 //font1 //font_simv //font2 //font_per "
         "//font_16 //font_simv_16 //jpg_zast //jpg_menu //jpg_setup //jpg_game //jpg_menu_kit //jpg_setup_kit "
         "//jpg_game_kit //wav1 //wav2 //wav3"},
        {"$a0 = #8C0F90C0 + #8C0F90C0", "$a0 = #8C0F90C0 + #8C0F90C0 //font1"},  // one comment per resource
        // known routines; every occurrence
        {"CALL #8C05A44C", ".View_JPG a0-adr a1-size a2? a3? st10?"},
        {"CALL #8C09C104 {$a0 = #8C1408FC}", ".Play_WAV a0-adr a1-size a2=1? {$a0 = #8C1408FC} //wav1"},
        {"CALL #8C001860", ".Write_string_to_p1015 if bit6(p1016) a0-adr 0-end"},
        {"CALL #8C00183C; CALL #8C00183C",
         ".Write_byte_to_p1015 if bit6(p1016) a0-byte; .Write_byte_to_p1015 if bit6(p1016) a0-byte"},
        {"CALL #8C05A44D", "CALL #8C05A44D"},
        {"JUMP #8C05A44C", "JUMP #8C05A44C"},
        {"CALL #8C09C104; CALL #8C05A44C", ".Play_WAV a0-adr a1-size a2=1?; .View_JPG a0-adr a1-size a2? a3? st10?"},
        // string number: a decimal or register argument is only marked
        {"CALL #8C0284EC", ".Get_adr_string a0-num engl/rus (v0=adr) //?"},
        {"CALL #8C0284EC {$a0 = 5}", ".Get_adr_string a0-num engl/rus (v0=adr) {$a0 = 5} //?"},
        // logic expressions, then the constants in short form
        {"$v0 = bin32($a0,|,$a1)", "$v0 = $a0 | $a1"},
        {"$v1 = bin32($v1,&,7)", "$v1 = $v1 & 7"},
        {"$v0 = bin32($a0,&,#00FF)", "$v0 = $a0 & 255"},
        {"$v0 = bin32($a0,&,#00000010)", "$v0 = $a0 & 16"},
        {"$v0 = bin32($a0,>>,$a1) //(sign)", "$v0 = $a0 >> $a1 //(sign"},
        // memory accesses; their four-digit offsets become decimal once the names are short
        {"save_wd32($a0 + 16),$v0", "w($a0 + 16),$v0"},
        {"save_wd16($a0 + #0014),$v0", "h($a0 + 20),$v0"},
        {"save_byte($a0),$v0", "b($a0),$v0"},
        {"$v0 = load_wd32($a0)", "$v0 = w($a0)"},
        {"$v0 = load_wd16($a0 + #7FFC)", "$v0 = h($a0 + 32764)"},
        {"$v0 = load_byte($a0)", "$v0 = b($a0)"},
        {"$v0 = load_sign_wd16($a0)", "$v0 = zh($a0)"},
        {"$v0 = load_sign_byte($a0)", "$v0 = zb($a0)"},
        {"save_wd32($a0),$v0; $v1 = load_byte($a1)", "w($a0),$v0; $v1 = b($a1)"},
        {"$v0 = load_c0(12) + load_wd16($a0) + load_wd16($a1)", "$v0 = load_c0(12) + h($a0) + h($a1)"},
        {"save_save_wd32d16", "h"},  // the table in order: the first name put in makes the second
        {"load_save_byteyte", "b"},  // the saves first: the short save name makes a load name
        {"save_c0(12), $t0", "save_c0(12), $t0"},
        // constants of every line
        {"$v0 = #00000010", "$v0 = 16"},
        {"$sp = $sp + #FFFFFFF0", "$sp = $sp - 16"},
        {"$v0 = $a0 + -5", "$v0 = $a0 - 5"},
        // constants that stay as they are, with the rules that go past dec_Const for them
        {"$v0 = load_byte(#A8002004)", "$v0 = b(#A8002004)"},
        {"save_wd32(#8C000000 + -4),$v0", "w(#8C000000 - 4),$v0"},
        {"$v0 = bin32(#8C000000,+,-1)", "$v0 = #8C000000 - 1"},  // the "+ -" made by the notation
        {"$a0 = #8C0F90C0 + -4", "$a0 = #8C0F90C0 - 4 //font1"},
        {"S(s1C),$ra", "S(s1C),$ra"},
        {"", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.in);
        EXPECT_EQ(annotate_one(r.in), r.out);
    }
}

TEST(AnalizAnnotate, HaltsNameFileAndLine) {
    const char* rows[] = {
        "CALL #8C0284EC {$a0 = #8C001234}",  // the string number is a hex constant
        "CALL #8C0284EC {$a0 = #10000}",
        "$v0 = bin32($a0,&,#FF)",    // two digits once the bit operation is gone
        "$v0 = bin32($a0,&,#FFFF)",  // a negative four-digit constant, no sign mark
        "$v0 = $a0 + #12",
        "$v0 = load_wd32($a0 + #FFFC)",  // a negative offset once the name is short
        // constants whose eight digits stand until a rule has worked on the line
        "$v0 = bin32(#8C000000)A",  // nine digits once the ")" is gone
        "#8C0000CALL #8C05A44C",    // six digits once the call is named
    };
    for (const char* line : rows) {
        SCOPED_TRACE(line);
        Lines e{"", "$t0 = 1", line, "$t1 = 2"};
        Stop s = stop_from([&] { annotate_sweep(e, "00000.asm.5"); });
        EXPECT_EQ(s.kind(), StopKind::halt) << s.what();
        EXPECT_EQ(s.file(), "00000.asm.5");
        EXPECT_EQ(s.line(), 2);
        EXPECT_EQ(s.text(), line);
        EXPECT_EQ(e[3], "$t1 = 2");
    }
}

// Entries 1..149 of filler, the printing call at entry 140, and some entries set before it.
struct LookBack {
    const char* name;
    std::vector<std::pair<size_t, std::string>> before;  // distance back from the call, entry
    bool halts;
};

// A decimal put in before a "(" that makes a "bin32(" changes what comes after it.
TEST(AnalizConstants, ADecimalBeforeAParenthesisMayMakeABitOperation) {
    EXPECT_EQ(dec_Const("bin#0020(#0010)"), "bin32(#0010)");  // not "bin32(16)"
    EXPECT_EQ(dec_Const("bin#0021(#0010)"), "bin33(16)");
}

TEST(AnalizPrint, LookBack) {
    const LookBack cases[] = {
        {"no save into slot 10", {}, false},
        {"register save only", {{1, "S(s10),$a1"}}, false},
        {"saved register loaded with an address", {{1, "S(s10),$a1"}, {5, "$a1 = #8C0A0000"}}, true},
        {"the load nearer than the save", {{1, "$a1 = #8C0A0000"}, {2, "S(s10),$a1"}}, false},
        {"another register loaded", {{1, "S(s10),$a1"}, {5, "$a2 = #8C0A0000"}}, false},
        {"saved register loaded with a number", {{1, "S(s10),$a1"}, {5, "$a1 = #00000010"}}, false},
        {"address saved, 100 back", {{100, "S(s10),#8C0A0000"}}, true},
        {"address saved, 101 back", {{101, "S(s10),#8C0A0000"}}, false},
        {"load 100 back", {{3, "S(s10),$a1"}, {100, "$a1 = #8C0A0000"}}, true},
        {"load 101 back", {{3, "S(s10),$a1"}, {101, "$a1 = #8C0A0000"}}, false},
        {"further save replaces the register", {{1, "S(s10),$a1"}, {2, "S(s10),$a2"}, {3, "$a1 = #8C0A0000"}}, false},
        {"further save is the one looked for", {{1, "S(s10),$a1"}, {2, "S(s10),$a2"}, {3, "$a2 = #8C0A0000"}}, true},
        {"save of another slot", {{1, "S(s14),$a1"}, {5, "$a1 = #8C0A0000"}}, false},
        {"address after a resource note", {{1, "S(s10),#8C0F90C0"}}, false},
    };
    const size_t call = 140;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Lines e(150, "$t0 = 1");
        e[0].clear();
        for (const auto& [back, text] : c.before) e[call - back] = text;
        e[call] = "CALL #8C020344";
        if (c.halts) {
            Stop s = stop_from([&] { annotate_sweep(e, "10000.asm.5"); });
            EXPECT_EQ(s.kind(), StopKind::halt) << s.what();
            EXPECT_EQ(s.line(), static_cast<long>(call));
        } else {
            annotate_sweep(e, "10000.asm.5");
            EXPECT_EQ(e[call], kPrint);
        }
    }
}

TEST(AnalizPrint, NearTheStartTheLookBackStopsCleanly) {
    struct Row {
        size_t call;
        std::string set_before;  // one entry before the call, empty for none
        bool stops;              // run-time stop (else done)
        bool halts;
    };
    const Row rows[] = {
        {99, "", true, false},
        {1, "", true, false},
        {100, "", false, false},
        {50, "S(s10),#8C0A0000", false, true},  // a halt point before the start is reached
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.call);
        Lines e(r.call + 3, "$t0 = 1");
        e[0].clear();
        if (!r.set_before.empty()) e[r.call - 1] = r.set_before;
        e[r.call] = "CALL #8C020344 {$a1 = 5}";
        if (!r.stops && !r.halts) {
            annotate_sweep(e, "00000.asm.5");
            EXPECT_EQ(e[r.call], std::string(kPrint) + " {$a1 = 5}");
            continue;
        }
        Stop s = stop_from([&] { annotate_sweep(e, "00000.asm.5"); });
        EXPECT_EQ(s.kind(), r.halts ? StopKind::halt : StopKind::runtime) << s.what();
        EXPECT_EQ(s.file(), "00000.asm.5");
        EXPECT_EQ(s.line(), static_cast<long>(r.call));
    }
}

TEST(AnalizStack, Joins) {
    struct Row {
        const char* name;
        Lines before, after;
    };
    const Row rows[] = {
        {"three saves", {"S(s10),$ra", "S(s14),$s0", "S(s18),$s1"}, {"(s10)$ra; (s14)$s0; (s18)$s1", "", ""}},
        {"two loads", {"$ra = L(s10)", "$s0 = L(s14)"}, {"$ra(s10); $s0(s14)", ""}},
        {"single save", {"S(s10),$ra", "$v0 = 1"}, {"(s10)$ra", "$v0 = 1"}},
        {"single load", {"$v0 = 1", "$ra = L(s10)"}, {"$v0 = 1", "$ra(s10)"}},
        {"saves then loads",
         {"S(s10),$ra", "S(s14),$s0", "$ra = L(s10)", "$s0 = L(s14)"},
         {"(s10)$ra; (s14)$s0", "", "$ra(s10); $s0(s14)", ""}},
        {"an empty entry ends a run", {"S(s10),$ra", "", "S(s14),$s0"}, {"(s10)$ra", "", "(s14)$s0"}},
        {"a constant save is no register save", {"S(s10),$ra", "S(s14),#8C001234"}, {"(s10)$ra", "S(s14),#8C001234"}},
        {"other widths stay", {"S(s10),$ra", "w(Stek14),$s0"}, {"(s10)$ra", "w(Stek14),$s0"}},
        // what the "*" of the masks take is shortened as well: every "," and "S", one " = L"
        {"odd save", {"S(sS,),$S,", "S(s10),$ra"}, {"(s)$; (s10)$ra", ""}},
        {"odd loads", {"$ = = L(s10)", "$ra = L(s =)"}, {"$ =(s10); $ra(s =)", ""}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Lines e{""};
        e.insert(e.end(), r.before.begin(), r.before.end());
        stack_sweep(e);
        Lines want{""};
        want.insert(want.end(), r.after.begin(), r.after.end());
        EXPECT_EQ(e, want);
    }
}

// A save whose free places hold a "," or an "S" loses them too, each place on its own,
// first in a run or later; a load keeps its free places as they stand.
TEST(AnalizStack, FreePlacesOfTheShortForms) {
    auto plain_save = [](std::string s) {
        std::erase(s, ',');
        std::erase(s, 'S');
        return s;
    };
    for (size_t place : {3, 4, 8, 9}) {
        for (char c : {',', 'S', 's', '$'}) {
            std::string save = "S(s10),$ra";
            save[place] = c;
            SCOPED_TRACE(save);
            Lines e{"", save, "S(s14),$s0", save};
            stack_sweep(e);
            EXPECT_EQ(e, (Lines{"", plain_save(save) + "; (s14)$s0; " + plain_save(save), "", ""}));
        }
    }
    for (size_t place : {1, 2, 9, 10}) {
        std::string load = "$ra = L(s10)";
        load[place] = 'S';
        SCOPED_TRACE(load);
        Lines e{"", load, load};
        stack_sweep(e);
        const std::string short_load = load.substr(0, 3) + load.substr(7);
        EXPECT_EQ(e, (Lines{"", short_load + "; " + short_load, ""}));
    }
}

// A run across entry 500 is joined at its first entry, and Text1 still counts every 500
// entries of the sweep, whether or not they are stack lines.
TEST(AnalizStack, LongRunAndProgress) {
    for (size_t size : {size_t{1000}, size_t{1001}, size_t{1203}}) {
        SCOPED_TRACE(size);
        RecordingHost host;
        Lines e(size, "$v0 = 1");
        e[0].clear();
        for (size_t k = 498; k <= 502; ++k) e[k] = "S(s1" + std::to_string(k - 498) + "),$ra";
        e[size - 1] = "$ra = L(s10)";
        stack_sweep(e, &host);
        EXPECT_EQ(e[497], "$v0 = 1");
        EXPECT_EQ(e[498], "(s10)$ra; (s11)$ra; (s12)$ra; (s13)$ra; (s14)$ra");
        for (size_t k = 499; k <= 502; ++k) EXPECT_EQ(e[k], "");
        EXPECT_EQ(e[503], "$v0 = 1");
        EXPECT_EQ(e[size - 1], "$ra(s10)");
        Lines shown{"0", "500"};
        if (size > 1000) shown.push_back("1000");
        EXPECT_EQ(host.text1_history, shown);
    }
}

using test::expect_lines;

const Lines kStage5 = {
    "C:000000 -----",
    "$sp -= 24",
    "S(s10),$ra",
    "S(s14),$s0",
    "S(s18),$s1",
    "$a0 = #8C0F90C0",
    "$a1 = #8C1408FC",
    "CALL #8C05A44C {$a0 = #8C110F30}",
    "$v0 = load_wd16($a0 + #0014)",
    "save_byte($a0 + 3),$v0",
    "$v1 = load_sign_byte($a0 + 1)",
    "$v0 = bin32($a0,|,$a1)",
    "$v1 = bin32($v1,&,7)",
    "CALL #8C0284EC {$a0 = 5}",
    "t:000040 -----",
    "   $a2 = $a0 + 16  ",
    "",
    "CALL #8C09C104 {$a0 = #8C1408FC}",
    "$ra = L(s10)",
    "$s0 = L(s14)",
    "$s1 = L(s18)",
    "JUMP (return) //end_sub_000000",
};

const Lines kListing = {
    "C:000000 -----",
    "$sp -= 24",
    "(s10)$ra; (s14)$s0; (s18)$s1",
    "$a0 = #8C0F90C0 //font1",
    "$a1 = #8C1408FC //wav1",
    ".View_JPG a0-adr a1-size a2? a3? st10? {$a0 = #8C110F30} //jpg_zast",
    "$v0 = h($a0 + 20)",
    "b($a0 + 3),$v0",
    "$v1 = zb($a0 + 1)",
    "$v0 = $a0 | $a1",
    "$v1 = $v1 & 7",
    ".Get_adr_string a0-num engl/rus (v0=adr) {$a0 = 5} //?",
    "t:000040 -----",
    "$a2 = $a0 + 16",
    ".Play_WAV a0-adr a1-size a2=1? {$a0 = #8C1408FC} //wav1",
    "$ra(s10); $s0(s14); $s1(s18)",
    "JUMP (return) //end_sub_000000",
};

TEST(AnalizCommand, StageFileToListing) {
    for (bool boot : {true, false}) {
        SCOPED_TRACE(boot ? "boot" : "main");
        RecordingHost host;
        host.boot = boot;
        const std::string prefix = boot ? "00000" : "10000";
        test::write_file(host.program(prefix + ".asm.5"), test::crlf(kStage5));
        EXPECT_TRUE(call_command(cmd_analiz_5, host));
        std::string raw = test::read_file(host.program(prefix + ".a"));
        EXPECT_EQ(raw, test::crlf(kListing));  // every line ended by CR LF
        expect_lines(test::read_lines(host.program(prefix + ".a")), kListing);
        EXPECT_EQ(host.messages, Lines{"ok-analiz"});
        EXPECT_EQ(host.text2_history, (Lines{"stek.. ", "saving.."}));
        EXPECT_FALSE(std::filesystem::exists(host.program((boot ? "10000" : "00000") + std::string(".a"))));
    }
}

TEST(AnalizCommand, Text1CountsEveryPhase) {
    RecordingHost host;
    test::write_file(host.program("00000.asm.5"), test::crlf(Lines(250, "$t0 = 1")));
    EXPECT_TRUE(call_command(cmd_analiz_5, host));
    // read every 100 lines, then the annotation, the stack sweep and the output every 500
    EXPECT_EQ(host.text1_history, (Lines{"0", "100", "200", "0", "0", "0"}));
}

TEST(AnalizCommand, HaltWritesNothing) {
    RecordingHost host;
    Lines stage = kStage5;
    stage.push_back("CALL #8C0284EC {$a0 = #8C001234}");
    test::write_file(host.program("00000.asm.5"), test::crlf(stage));
    test::write_file(host.program("00000.a"), "earlier listing\r\n");
    Stop s = stop_from([&] { call_command(cmd_analiz_5, host); });
    EXPECT_EQ(s.kind(), StopKind::halt);
    EXPECT_EQ(s.file(), "00000.asm.5");
    EXPECT_EQ(s.line(), static_cast<long>(stage.size()));
    EXPECT_EQ(test::read_file(host.program("00000.a")), "earlier listing\r\n");
    EXPECT_TRUE(host.messages.empty());
}

// A long stage file: the listing and the stops of the command must be those of the sweeps on
// entries of their own, wherever a halt lies.
TEST(AnalizCommand, ALongStageFileAsTheSweepsMakeIt) {
    Lines stage;
    while (stage.size() < 50000) stage.insert(stage.end(), kStage5.begin(), kStage5.end());
    const std::string halting = "CALL #8C0284EC {$a0 = #8C001234}";
    for (size_t halt_at : {size_t{0}, size_t{7}, stage.size() / 2, stage.size() - 3}) {
        SCOPED_TRACE(halt_at);
        Lines lines = stage;
        if (halt_at) lines.insert(lines.begin() + static_cast<long>(halt_at), halting);
        // the sweeps on their own, over entries 1 on
        Lines e = lines;
        e.insert(e.begin(), "");
        const auto want_stop = test::stop_of([&] {
            annotate_sweep(e, "00000.asm.5");
            stack_sweep(e);
        });
        EXPECT_EQ(want_stop.has_value(), halt_at != 0);
        Lines want;
        for (const auto& t : e)
            if (const std::string_view v = trim_view(t); !v.empty()) want.emplace_back(v);

        RecordingHost host;
        test::write_file(host.program("00000.asm.5"), test::crlf(lines));
        test::write_file(host.program("00000.a"), "earlier listing\r\n");
        const auto stop = test::stop_of([&] { call_command(cmd_analiz_5, host); });
        ASSERT_EQ(stop.has_value(), want_stop.has_value());
        if (stop) {
            EXPECT_EQ(stop->line(), want_stop->line());
            EXPECT_EQ(stop->what(), std::string(want_stop->what()));
            EXPECT_EQ(test::read_file(host.program("00000.a")), "earlier listing\r\n");
        } else {
            EXPECT_EQ(test::read_lines(host.program("00000.a")), want);
        }
    }
}

TEST(StackSweep, StackKinds) {
    struct Row {
        const char* line;
        StackKind kind;
    };
    const Row rows[] = {
        {"S(s10),$ra", StackKind::save},    {"S(s1C),$s0", StackKind::save},   {"S(s10),#8C00", StackKind::none},
        {"S(s10),$ra ", StackKind::none},   {"s(s10),$ra", StackKind::none},   {"$ra = L(s10)", StackKind::load},
        {"$ra = L(s10) ", StackKind::none}, {"$ra = w(s10)", StackKind::none}, {"", StackKind::none},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        EXPECT_EQ(stack_kind(r.line), r.kind);
    }
}

TEST(AnalizCommand, MissingStageFileIsAFileError) {
    RecordingHost host;
    Stop s = stop_from([&] { call_command(cmd_analiz_5, host); });
    EXPECT_EQ(s.kind(), StopKind::runtime);
    EXPECT_EQ(s.file(), "00000.asm.5");
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].rfind("no File=", 0), 0u);
    EXPECT_EQ(host.text1_history, Lines{"0"});  // the read sweep starts before the failed read
    EXPECT_FALSE(std::filesystem::exists(host.program("00000.a")));
}

TEST(AnalizCommand, LineArrayCapacity) {
    std::string file;
    for (size_t i = 0; i < kAnalizLast; ++i) file += "$t0 = 1\r\n";
    {
        RecordingHost host;
        test::write_file(host.program("00000.asm.5"), file);
        EXPECT_TRUE(call_command(cmd_analiz_5, host));
        EXPECT_EQ(test::read_lines(host.program("00000.a")).size(), kAnalizLast);
    }
    {
        RecordingHost host;
        test::write_file(host.program("00000.asm.5"), file + "$t1 = 2\r\n");
        Stop s = stop_from([&] { call_command(cmd_analiz_5, host); });
        EXPECT_EQ(s.kind(), StopKind::runtime);
        EXPECT_EQ(s.line(), static_cast<long>(kAnalizLast + 1));
        EXPECT_EQ(s.text(), "$t1 = 2");
        EXPECT_FALSE(std::filesystem::exists(host.program("00000.a")));
    }
}

}  // namespace
}  // namespace w4
