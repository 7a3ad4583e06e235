// "dop obr 4-5" from the fourth stage file to the fifth.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "TestSupport.h"
#include "app/Chain.h"
#include "passes/Pass45.h"
#include "toolkit/Stop.h"

using w4::test::stop_from;

using namespace w4;
using namespace w4::test;

namespace {

// Text1 and Text2 in the order they were shown: a Text2 text opens a new group.
struct LoggingHost : RecordingHost {
    // Starts with one group so that groups.back() is valid before the first Text2 arrives. Text1
    // texts shown during loading land in that group, named "(load)" here and not by the command.
    std::vector<std::pair<std::string, std::vector<std::string>>> groups{{"(load)", {}}};
    void set_text1(std::string_view t) override {
        // The base class is called first so that its own records go on working beside the groups.
        RecordingHost::set_text1(t);
        groups.back().second.emplace_back(t);
    }
    void set_text2(std::string_view t) override {
        RecordingHost::set_text2(t);
        groups.push_back({std::string(t), {}});
    }
};

// The upper end is included only when a step falls on it: steps(0, 1000, 300) gives 0, 300, 600
// and 900. The step must be positive, or the loop would not end.
std::vector<std::string> steps(long from, long to, long every) {
    std::vector<std::string> v;
    for (long k = from; k <= to; k += every) v.push_back(std::to_string(k));
    return v;
}

}  // namespace

TEST(DopObr45, MainHalfFromStage4ToStage5) {
    RecordingHost host;
    host.boot = false;
    const std::vector<std::string> in = {
        "t:010000 -----",
        "$sp -= 24",
        "S(s14),$ra",
        "$a0 = load_wd32(Stek0010)",
        "CALL #8C0123AC {$a0 = #00000005}",
        "$v0 = $v0 + #FFFFFFFF",
        "JUMP (return)",
        "T:0123AC -----",  // called once: c:
        "   $v0 = $a0 + #00000010  ",
        "m:0123B0 -----",
        "$v0 = $v0 + #00000001",
        "   ",
        "JMP #8C0123B0 if($v0 <> 0) {$a1 = #00000002}",
        "JUMP (return)",
        "T:0123C0 -----",  // only loaded as a constant: S:
        "$a0 = #8C0123C0",
        "JUMP (return)",
        "T:0123D0 -----",  // no reference, right before a label: dropped
        "c:0123D4 -----",
        "JUMP (return)",
    };
    write_file(host.program("10000.asm.4"), crlf(in));

    EXPECT_TRUE(call_command(cmd_dop_obr_4_5, host));

    EXPECT_EQ(read_file(host.program("10000.asm.5")), crlf({
                                                          "C:010000 -----",
                                                          "$sp -= 24",
                                                          "S(s14),$ra",
                                                          "$a0 = load_wd32(Stek10)",
                                                          "CALL #8C0123AC {$a0 = 5}",
                                                          "$v0 = $v0 - 1",
                                                          "JUMP (return) //end_sub_010000",
                                                          "c:0123AC -----",
                                                          "$v0 = $a0 + 16",
                                                          "m:0123B0 -----",
                                                          "$v0 = $v0 + 1",
                                                          "JMP #8C0123B0 if($v0 <> 0) //LOOP?",
                                                          "JUMP (return) //end_sub_0123AC",
                                                          "S:0123C0 -----",
                                                          "$a0 = #8C0123C0",
                                                          "JUMP (return) //end_sub_0123C0",
                                                          "c:0123D4 -----",
                                                          "JUMP (return) //end_sub_0123D4",
                                                      }));
    EXPECT_EQ(read_file(host.program("10000.asm.4")), crlf(in));  // the input stays
    EXPECT_EQ(host.messages, std::vector<std::string>{"ok-5"});
    EXPECT_EQ(host.text2_history,
              (std::vector<std::string>{"восстановление потерных меток", "удаление лишних меток",
                                        "обнаружение зацикливания", "определение границ", "saving.."}));
    EXPECT_FALSE(host.text1_history.empty());
    EXPECT_EQ(host.events, static_cast<long>(host.text1_history.size()));
}

TEST(DopObr45, EitherFirstLabelWhateverTheHalf) {
    for (bool boot : {true, false}) {
        for (const char* first : {"t:000000 -----", "t:010000 -----"}) {
            SCOPED_TRACE(std::string(boot ? "boot " : "main ") + first);
            RecordingHost host;
            host.boot = boot;
            const std::string stem = boot ? "00000" : "10000";
            write_file(host.program(stem + ".asm.4"), crlf({first, "JUMP (return)"}));
            EXPECT_TRUE(call_command(cmd_dop_obr_4_5, host));
            EXPECT_EQ(read_lines(host.program(stem + ".asm.5")),
                      (std::vector<std::string>{"C" + std::string(first + 1),
                                                "JUMP (return) //end_sub_" + std::string(first + 2, 6)}));
        }
    }
}

TEST(DopObr45, EmptyInputGivesAnEmptyOutput) {
    RecordingHost host;
    write_file(host.program("00000.asm.4"), "");
    EXPECT_TRUE(call_command(cmd_dop_obr_4_5, host));
    EXPECT_EQ(read_file(host.program("00000.asm.5")), "");
    EXPECT_EQ(host.messages, std::vector<std::string>{"ok-5"});
}

TEST(DopObr45, StopsNameTheFileLineAndWriteNothing) {
    struct Row {
        const char* name;
        std::vector<std::string> in;
        StopKind kind;
        long line;
    } rows[] = {
        {"line 1 opens no half", {"c:000000 -----", "JUMP (return)"}, StopKind::halt, 1},
        {"a negative four-digit constant", {"t:000000 -----", "$v0 = $a0 + #FFF0", "JUMP (return)"}, StopKind::halt, 2},
        // empty lines keep the numbering of the file
        {"a T: label inside a routine",
         {"t:000000 -----", "", "$v0 = $a0", "", "T:000100 -----", "JUMP (return)"},
         StopKind::halt,
         5},
        {"a routine begins inside another",
         {"t:000000 -----", "$v0 = $a0", "c:000100 -----", "JUMP (return)"},
         StopKind::halt,
         3},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        RecordingHost host;
        write_file(host.program("00000.asm.4"), crlf(r.in));
        write_file(host.program("00000.asm.5"), "earlier\r\n");
        Stop s = stop_from([&] { call_command(cmd_dop_obr_4_5, host); });
        EXPECT_EQ(s.kind(), r.kind);
        EXPECT_EQ(s.file(), "00000.asm.4");
        EXPECT_EQ(s.line(), r.line) << s.what();
        EXPECT_EQ(read_file(host.program("00000.asm.5")), "earlier\r\n");
        EXPECT_TRUE(host.messages.empty());
    }
}

TEST(DopObr45, MissingInputIsReportedAndEndsAtTheFirstRead) {
    RecordingHost host;
    host.boot = false;
    Stop s = stop_from([&] { call_command(cmd_dop_obr_4_5, host); });
    EXPECT_EQ(s.kind(), StopKind::runtime);
    EXPECT_EQ(s.file(), "10000.asm.4");
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].rfind("no File=", 0), 0u);
    EXPECT_NE(host.messages[0].find("10000.asm.4"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(host.program("10000.asm.5")));
}

TEST(DopObr45, ProgressOfEachSweep) {
    // 1001 lines: a routine closing at line 151, then two-line routines to the end.
    std::vector<std::string> in = {"t:000000 -----"};
    while (in.size() < 150) in.push_back("$v0 = $a0");
    in.push_back("JUMP (return)");
    while (in.size() < 1001) in.insert(in.end(), {"c:000400 -----", "JUMP (return)"});
    LoggingHost host;
    write_file(host.program("00000.asm.4"), crlf(in));
    EXPECT_TRUE(call_command(cmd_dop_obr_4_5, host));

    std::vector<std::string> bounds = {"0"};  // the first routine's lines are passed over
    for (const auto& v : steps(200, 1000, 100)) bounds.push_back(v);
    const std::vector<std::pair<std::string, std::vector<std::string>>> want = {
        {"(load)", steps(0, 1000, 500)},  // the count of lines read, before each read
        {"восстановление потерных меток", steps(0, 1000, 100)},
        {"удаление лишних меток", steps(0, 1000, 300)},
        {"обнаружение зацикливания", steps(0, 1000, 500)},
        {"определение границ", bounds},
        {"saving..", steps(0, 1000, 100)},
    };
    EXPECT_EQ(host.groups, want);
}

TEST(DopObr45, OutputAsTheSweepsOverStringsGiveIt) {
    // Lines that stay as read are copied from the file's text in runs: spaces around a
    // line, lone LF ends, a CR inside a line and a last line without an end must still
    // come out as one trimmed line each with CR LF, as the sweeps over strings give them.
    std::mt19937 rng(45);
    const std::vector<std::string> body = {
        "$v0 = $a0",
        "  $v0 = $a1",
        "$v0 = $a2   ",
        " $sp -= 24 ",
        "$v0 = #00000010",
        "CALL #8C010000",
        "a\rb",
        "   ",
        "",
        "$a0 = load_wd32(Stek0010)",
        "$v0 = $v0 + #FFFFFFFF",
        "S(s14),$ra",
    };
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::string> lines = {"t:000000 -----"};
        const int n = 1 + static_cast<int>(rng() % 60);
        for (int i = 0; i < n; ++i) lines.push_back(body[rng() % body.size()]);
        lines.push_back("JUMP (return)");
        std::string file;
        for (size_t i = 0; i < lines.size(); ++i) {
            file += lines[i];
            if (i + 1 < lines.size() || round % 2) file += rng() % 3 ? "\r\n" : "\n";
        }
        RecordingHost host;
        write_file(host.program("00000.asm.4"), file);
        ASSERT_TRUE(call_command(cmd_dop_obr_4_5, host));

        MarkedStrings a = load_lines45(lines);
        EXPECT_EQ(read_file(host.program("00000.asm.5")), crlf(run_sweeps45(a)));
    }
}

// A long stage file: the output, the stop and the count of lines read must be those of the
// load and the sweeps over lines as strings, wherever a halt lies.
TEST(DopObr45, ALongStageFileAsTheLoadOnItsOwnMakesIt) {
    std::mt19937 rng(4545);
    // every line one that the load changes
    const std::vector<std::string> body = {
        "$v0 = #00000010",       "$a0 = load_wd32(Stek0010)", "$v0 = $v0 + #FFFFFFFF", "$v0 = bin32($a0,&,#000000FF)",
        "$v1 = $a0 + #00000004",
    };
    // routines of twenty lines
    std::vector<std::string> base;
    for (unsigned r = 0; base.size() < 50000; ++r) {
        char head[32];
        std::snprintf(head, sizeof head, "%c:%06X -----", r ? 'c' : 't', 0x400 * r);
        base.push_back(head);
        for (int i = 0; i < 18; ++i) base.push_back(body[rng() % body.size()]);
        base.push_back("JUMP (return)");
    }
    const std::string halting = "$v0 = $a0 + #FFF0";
    for (size_t at : {size_t{0}, size_t{30}, base.size() / 2, base.size() - 20}) {
        SCOPED_TRACE(at);
        std::vector<std::string> lines = base;
        if (at) lines.insert(lines.begin() + static_cast<long>(at), halting);
        LoggingHost host;
        write_file(host.program("00000.asm.4"), crlf(lines));
        write_file(host.program("00000.asm.5"), "earlier\r\n");
        const auto stop = stop_of([&] { call_command(cmd_dop_obr_4_5, host); });
        ASSERT_EQ(stop.has_value(), at != 0) << (stop ? stop->what() : "");
        if (stop) {
            // the load on its own stops on the same line
            const auto alone = stop_of([&] { load_lines45(lines, Pass45Env{nullptr, "00000.asm.4"}); });
            ASSERT_TRUE(alone.has_value());
            EXPECT_EQ(stop->line(), alone->line());
            EXPECT_EQ(stop->line(), static_cast<long>(at + 1));
            EXPECT_EQ(stop->what(), std::string(alone->what()));
            EXPECT_EQ(read_file(host.program("00000.asm.5")), "earlier\r\n");
            EXPECT_EQ(host.groups.front().second, steps(0, stop->line() - 1, 500));
        } else {
            MarkedStrings a = load_lines45(lines);
            EXPECT_EQ(read_file(host.program("00000.asm.5")), crlf(run_sweeps45(a)));
            EXPECT_EQ(host.groups.front().second, steps(0, static_cast<long>(lines.size()) - 1, 500));
        }
    }
}
