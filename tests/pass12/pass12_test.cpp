// "dop obr 1-2" as a command: stage file 1 and the address table in, stage file 2 out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "app/Chain.h"
#include "passes/Pass12.h"
#include "toolkit/Stop.h"

using namespace w4;
using w4::test::RecordingHost;

namespace {

// A small boot half, line by line: as "disasm 1" writes it, and as .asm.2 must hold it.
struct FixtureLine {
    const char* asm1;
    const char* asm2;
};
const FixtureLine kBootFixture[] = {
    // the first eleven lines keep their $sp adjustment and their $gp
    {"8C000000 addiu $sp $sp #FFE8\t| $sp = $sp + #FFFFFFE8", "t:000000 addiu $sp $sp #FFE8\t| $sp = $sp + #FFFFFFE8"},
    {"8C000004 lw $gp $v0 #8010\t| $v0 = load_wd32($gp + #8010)",
     "::000004 lw $gp $v0 #8010\t| $v0 = load_wd32($gp + #8010)"},
    {"8C000008 \t\t\t| ", "::000008 \t\t\t|"},
    {"8C00000C \t\t\t| ", "::00000C \t\t\t|"},
    {"8C000010 \t\t\t| ", "::000010 \t\t\t|"},
    {"8C000014 sw $sp $ra #0010\t| save_wd32($sp + #0010),$ra", "::000014 sw $sp $ra #0010\t| S(s10),$ra"},
    {"8C000018 \t\t\t| ", "::000018 \t\t\t|"},
    {"8C00001C \t\t\t| ", "::00001C \t\t\t|"},
    {"8C000020 \t\t\t| ", "::000020 \t\t\t|"},
    {"8C000024 \t\t\t| ", "::000024 \t\t\t|"},
    {"8C000028 \t\t\t| ", "::000028 \t\t\t|"},
    // a routine: reached by a jump and a branch
    {"8C00002C addiu $sp $sp #FFE8\t| $sp = $sp + #FFFFFFE8", "M:00002C addiu $sp $sp #FFE8\t| $sp -= 24"},
    {"8C000030 sw $sp $ra #0014\t| save_wd32($sp + #0014),$ra", "::000030 sw $sp $ra #0014\t| S(s14),$ra"},
    {"8C000034 jal #8C000054\t\t| CALL #8C000054 + NextInstr", "::000034 jal #8C000054\t\t| $a0 = #00000005"},
    {"8C000038 addiu $a0 $00 #0005\t| $a0 = #00000005", "::000038 addiu $a0 $00 #0005\t| CALL #8C000054"},
    {"8C00003C lw $gp $v0 #8010\t| $v0 = load_wd32($gp + #8010)",
     "::00003C lw $gp $v0 #8010\t| $v0 = load_wd32(#8C0028D0)"},
    {"8C000040 bne $v0 $00 #0003\t| JMP #8C000048 if($v0 <> 0)", "::000040 bne $v0 $00 #0003\t|"},
    {"8C000044 addiu $v0 $v0 #0001\t| $v0 = $v0 + #00000001",
     "::000044 addiu $v0 $v0 #0001\t|{JMP #8C000048 if($v0 <> 0) ; $v0 = $v0 + #00000001"},
    {"8C000048 lw $sp $ra #0014\t| $ra = load_wd32($sp + #0014)", "m:000048 lw $sp $ra #0014\t| $ra = L(s14)"},
    {"8C00004C jr $ra\t\t\t| JUMP (return)", "::00004C jr $ra\t\t\t| $sp += 24"},
    {"8C000050 addiu $sp $sp #0018\t| $sp = $sp + #00000018", "::000050 addiu $sp $sp #0018\t| JUMP (return)"},
    // after a return and its slot ("T"), then called twice
    {"8C000054 addu $v0 $a0 $a0\t| $v0 = $a0 + $a0", "C:000054 addu $v0 $a0 $a0\t| $v0 = $a0 + $a0"},
    {"8C000058 jr $ra\t\t\t| JUMP (return)", "::000058 jr $ra\t\t\t|"},
    {"8C00005C \t\t\t| ", "::00005C \t\t\t| JUMP (return)"},
    {"8C000060 ?\t\t\t| ", "T:000060 ?\t\t\t|"},
    {"8C000064 j #8C00002C\t\t| JUMP #8C00002C + NextInstr", "::000064 j #8C00002C\t\t|"},
    {"8C000068 \t\t\t| ", "::000068 \t\t\t| JUMP #8C00002C"},
    {"8C00006C sh $sp $a0 #0010\t| save_wd16($sp + #0010),$a0", "T:00006C sh $sp $a0 #0010\t| save_wd16(Stek10),$a0"},
    {"8C000070 jal #8C000054\t\t| CALL #8C000054 + NextInstr", "::000070 jal #8C000054\t\t| $a0 = load_wd32($a0)"},
    {"8C000074 lw $a0 $a0 #0000\t| $a0 = load_wd32($a0 + #0000)", "::000074 lw $a0 $a0 #0000\t| CALL #8C000054"},
    {"8C000078 beq $a0 $00 #FFF6\t| JMP #8C00002C if($a0 = 0)",
     "::000078 beq $a0 $00 #FFF6\t| save_wd32(#8C0028D4),$a1"},
    {"8C00007C sw $gp $a1 #8014\t| save_wd32($gp + #8014),$a1",
     "::00007C sw $gp $a1 #8014\t| JMP #8C00002C if($a0 = 0)"},
    {"8C000080 \t\t\t| ", "::000080 \t\t\t|"},
};

std::vector<std::string> column(bool asm1) {
    std::vector<std::string> v;
    for (const auto& l : kBootFixture) v.emplace_back(asm1 ? l.asm1 : l.asm2);
    return v;
}

// Runs the command; the stop it raised, if any.
struct Outcome {
    // The defaults tell three endings apart: finished is set when the command returned true, stop
    // is filled when it raised a Stop, and neither is set when it returned false. A line of 0
    // means that the stop named no line.
    bool finished = false;
    std::string stop;  // "", "halt", "runtime"
    std::string file;
    long line = 0;
};
Outcome run(RecordingHost& h) {
    Outcome r;
    try {
        r.finished = call_command(cmd_dop_obr_1_2, h);
    } catch (const Stop& s) {
        r.stop = s.kind() == StopKind::halt ? "halt" : "runtime";
        r.file = s.file();
        r.line = s.line();
    }
    return r;
}

}  // namespace

TEST(DopObr12, BootFixtureLineByLine) {
    RecordingHost h;
    h.boot = true;
    w4::test::write_file(h.program("00000.asm.1"), w4::test::crlf(column(true)));
    w4::test::write_file(h.program("tabl_adr.boot"), "#8C000000\r\n");
    Outcome r = run(h);
    ASSERT_TRUE(r.finished) << r.stop << " " << r.file << ":" << r.line;

    std::string out = w4::test::read_file(h.program("00000.asm.2"));
    // The raw comparison covers the line ends, which the comparison by lines cannot show; the loop
    // below then names the line that differs.
    EXPECT_EQ(out, w4::test::crlf(column(false)));  // every line ended by CR LF
    std::vector<std::string> got = w4::test::read_lines(h.program("00000.asm.2"));
    std::vector<std::string> want = column(false);
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) EXPECT_EQ(got[k], want[k]) << "line " << k + 1;

    EXPECT_EQ(h.messages, std::vector<std::string>{"ok-2"});
    // Text2 shows the order of the visible stages: rewriting, then the exchange of jumps with
    // their slots, then the setting of labels.
    EXPECT_EQ(h.text2_history, (std::vector<std::string>{"zamena", "перестановка JMP", "set adres"}));
    ASSERT_FALSE(h.text1_history.empty());
    // "saving.." and then the progress of the writing loop.
    auto saving = std::find(h.text1_history.begin(), h.text1_history.end(), "saving..");
    ASSERT_NE(saving, h.text1_history.end());
    ASSERT_NE(saving + 1, h.text1_history.end());
    EXPECT_EQ(*(saving + 1), "0");
    // A boot run must not create the main half's output.
    EXPECT_FALSE(std::filesystem::exists(h.program("10000.asm.2")));
}

// Text1 counts every hundredth line in the first sweep, the exchange, the label kinds and
// the writing; the table and jump-follow sweeps show nothing.
TEST(DopObr12, ProgressOfEachSweep) {
    RecordingHost h;
    std::vector<std::string> in;
    for (size_t k = 0; k < 250; ++k) {
        char a[9];
        std::snprintf(a, sizeof a, "8C%06zX", 4 * k);
        in.push_back(std::string(a) + " \t\t\t| ");
    }
    w4::test::write_file(h.program("00000.asm.1"), w4::test::crlf(in));
    w4::test::write_file(h.program("tabl_adr.boot"), "#8C000000\r\n");
    Outcome r = run(h);
    ASSERT_TRUE(r.finished) << r.stop << " " << r.file << ":" << r.line;
    const std::vector<std::string> sweep{"0", "100", "200"};
    std::vector<std::string> want;
    // One round of 0, 100, 200 for the first sweep, one for the exchange and one for the label
    // kinds; the writing adds its own round after "saving..".
    for (int i = 0; i < 3; ++i) want.insert(want.end(), sweep.begin(), sweep.end());
    want.push_back("saving..");
    want.insert(want.end(), sweep.begin(), sweep.end());
    EXPECT_EQ(h.text1_history, want);
}

TEST(DopObr12, MainHalfUsesItsOwnFilesAndGp) {
    RecordingHost h;
    h.boot = false;
    // The fourteen lines put the $gp load at index 12, past the first eleven, where $gp is left as
    // it stands. The call at index 13 needs the extra line pushed below as its slot.
    std::vector<std::string> in(14);
    for (size_t k = 0; k < in.size(); ++k) {
        char a[9];
        std::snprintf(a, sizeof a, "8C01%04zX", 4 * k);
        in[k] = std::string(a) + " \t\t\t| ";
    }
    in[12] = "8C010030 lw $gp $v0 #8010\t| $v0 = load_wd32($gp + #8010)";
    in[13] = "8C010034 jal #8C010004\t\t| CALL #8C010004 + NextInstr";
    in.push_back("8C010038 \t\t\t| ");
    w4::test::write_file(h.program("10000.asm.1"), w4::test::crlf(in));
    w4::test::write_file(h.program("tabl_adr.main"), "#8C010000\r\n");
    w4::test::write_file(h.program("tabl_adr.boot"), "#8C000004\r\n");  // not the half's table
    Outcome r = run(h);
    ASSERT_TRUE(r.finished) << r.stop << " " << r.file << ":" << r.line;
    auto out = w4::test::read_lines(h.program("10000.asm.2"));
    ASSERT_EQ(out.size(), in.size());
    EXPECT_EQ(out[0], "t:010000 \t\t\t|");
    EXPECT_EQ(out[1], "c:010004 \t\t\t|");
    // The main half has a $gp value of its own: 8C189C80 + 7FF0 = 8C191C70, against 8C00A8C0 in
    // the boot half.
    EXPECT_EQ(out[12], "::010030 lw $gp $v0 #8010\t| $v0 = load_wd32(#8C189C80)");
    EXPECT_EQ(out[13], "::010034 jal #8C010004\t\t|");
    // The slot was empty, so the exchange leaves the call's own line without code and puts the
    // call here.
    EXPECT_EQ(out[14], "::010038 \t\t\t| CALL #8C010004");
}

TEST(DopObr12, EmptyHalfGivesEmptyFile) {
    RecordingHost h;
    // The host starts out on the boot half, so a test that does not set boot works with the 00000
    // files.
    w4::test::write_file(h.program("00000.asm.1"), "");
    w4::test::write_file(h.program("tabl_adr.boot"), "");
    Outcome r = run(h);
    EXPECT_TRUE(r.finished);
    EXPECT_TRUE(std::filesystem::exists(h.program("00000.asm.2")));
    EXPECT_EQ(w4::test::read_file(h.program("00000.asm.2")), "");
    EXPECT_EQ(h.messages, std::vector<std::string>{"ok-2"});
}

TEST(DopObr12, StopsNameTheFileAndLine) {
    struct Row {
        const char* name;
        std::vector<std::string> asm1;
        const char* table;  // nullptr: no table file
        std::string stop, file;
        long line;
    } rows[] = {
        {"call to a local label",
         {"8C000000 \t\t\t| ", "8C000004 jal #8C000000\t\t| CALL #8C000000 + NextInstr", "8C000008 \t\t\t| "},
         "#8C000000\r\n",
         "halt",
         "00000.asm.1",
         3},  // the call stands on the slot's line
        {"branch as the last line",
         {"8C000000 \t\t\t| ", "8C000004 bne $v0 $00 #0010\t| JMP #8C000000 if($v0 <> 0)"},
         "",
         "halt",
         "00000.asm.1",
         2},
        {"jump near the end",
         {"8C000000 \t\t\t| ", "8C000004 j #8C000000\t\t| JUMP #8C000000", "8C000008 \t\t\t| "},
         "",
         "halt",
         "00000.asm.1",
         2},
        {"$gp pair outside save_/load_",
         {"8C000000 \t\t\t| ", "8C000004 \t\t\t| ", "8C000008 \t\t\t| ", "8C00000C \t\t\t| ", "8C000010 \t\t\t| ",
          "8C000014 \t\t\t| ", "8C000018 \t\t\t| ", "8C00001C \t\t\t| ", "8C000020 \t\t\t| ", "8C000024 \t\t\t| ",
          "8C000028 \t\t\t| ", "8C00002C x\t\t\t| $v0 = bin32($gp + #0010)"},
         "",
         "halt",
         "00000.asm.1",
         12},
        {"table entry repeated",
         {"8C000000 \t\t\t| ", "8C000004 \t\t\t| "},
         "#8C000004\r\n#8C000004\r\n",
         "halt",
         "tabl_adr.boot",
         2},
        {"no address table", {"8C000000 \t\t\t| "}, nullptr, "runtime", "tabl_adr.boot", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingHost h;
        w4::test::write_file(h.program("00000.asm.1"), w4::test::crlf(row.asm1));
        if (row.table) w4::test::write_file(h.program("tabl_adr.boot"), row.table);
        Outcome r = run(h);
        EXPECT_FALSE(r.finished);
        EXPECT_EQ(r.stop, row.stop);
        EXPECT_EQ(r.file, row.file);
        EXPECT_EQ(r.line, row.line);
        EXPECT_FALSE(std::filesystem::exists(h.program("00000.asm.2")));  // nothing half-written
        if (!row.table)
            EXPECT_EQ(h.messages, std::vector<std::string>{"no File=" + h.program("tabl_adr.boot").string()});
        else
            EXPECT_TRUE(h.messages.empty());
    }
}

TEST(DopObr12, MissingStageFile) {
    RecordingHost h;
    // The table is present, so the stage file is the only thing that can stop this run.
    w4::test::write_file(h.program("tabl_adr.boot"), "");
    Outcome r = run(h);
    EXPECT_EQ(r.stop, "runtime");
    EXPECT_EQ(r.file, "00000.asm.1");
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0].rfind("no File=", 0), 0u);
}

TEST(DopObr12, LineArrayCapacity) {
    RecordingHost h;
    w4::test::write_file(h.program("tabl_adr.boot"), "");
    std::string one = "8C000000 \t\t\t| \r\n", data;
    data.reserve(one.size() * (kLines12 + 1));
    // The lines may all carry the same address because they hold no jump, call or $gp code; only
    // their number matters here.
    for (size_t k = 0; k < kLines12; ++k) data += one;
    w4::test::write_file(h.program("00000.asm.1"), data);
    Outcome r = run(h);
    EXPECT_TRUE(r.finished) << r.stop << " " << r.line;  // 240,001 lines fit

    data += one;
    w4::test::write_file(h.program("00000.asm.1"), data);
    r = run(h);
    EXPECT_EQ(r.stop, "runtime");
    EXPECT_EQ(r.file, "00000.asm.1");
    // The stop names the first line that does not fit, one past the capacity.
    EXPECT_EQ(r.line, static_cast<long>(kLines12) + 1);
}

// The tables shipped in data/ fit their halves and list the half's first address.
TEST(DopObr12, ShippedTables) {
    for (bool boot : {true, false}) {
        SCOPED_TRACE(boot ? "boot" : "main");
        Half h{boot};
        std::vector<std::string> table =
            w4::test::read_lines(std::filesystem::path(W4_SOURCE_DIR) / "data" / tabl_adr_name(h));
        ASSERT_FALSE(table.empty());
        std::vector<std::string> lines(boot ? 2663 : 238640, "::000000 \t\t\t|");
        RecordingHost m;
        mark_tabl_adr(lines, table, SweepContext{h, m, h.stage(1), {}});
        EXPECT_EQ(lines[0][0], 't');
        EXPECT_TRUE(m.messages.empty());
    }
}

// The command keeps one line array from sweep to sweep, with what it learnt of each line on
// the way; the sweeps one by one over separate copies look at every line afresh. Lines whose
// rewriting makes or moves what a later sweep looks for must come out the same both ways.
TEST(DopObr12, SameAsTheSweepsOneByOne) {
    std::vector<std::string> in{
        "8C000000 \t\t\t| ",
        "8C000004 x\t\t\t| JU + NextInstrMP",                         // "JUMP" only once rewritten
        "8C000008 lw $sp $ra #0014\t| $ra = load_wd32($sp + #0014)",  // a slot whose "Stek" moves
        "8C00000C \t\t\t| ",
        "8C000010 jal #8C000024\t\t| CALL #8C000024 + NextInstr",
        "8C000014 sw $sp $ra #0010\t| save_wd32($sp + #0010),$ra",
        "8C000018 bne $a0 $00 #0003\t| JMP #8C000028 if($a0 <> 0) + NextInstr",
        "8C00001C addiu $a0 $a0 #0001\t| $a0 = $a0 + #00000001",  // the brace form
        "8C000020 jr $ra\t\t\t| JUMP (return)",
        "8C000024 x\t\t\t| .",
        "8C000028   \t\t\t| $v0 = load_wd32($gp + #8010)   ",  // kept: among the first eleven
        "8C00002C x\t\t\t| $v0 = $gp + #FFFF8010",             // folded by the general rule
        "8C000030 x\t\t\t| CA + NextInstrLL #8C000034",        // "CALL #" only once rewritten
        "8C000034 x\t\t\t| $a1 = load_wd32($sp + #0018) + NextInstr",
        "8C000038 j #8C000000\t\t| JUMP #8C000000 + NextInstr",
        "8C00003C x\t\t\t| $sp = $sp + #FFFFFFE8",
        "8C000040 \t\t\t| ",
        "8C000044 no separator",
        "",
        "8C00004C \t\t\t| ",
    };
    // The command.
    RecordingHost h;
    h.boot = true;
    w4::test::write_file(h.program("00000.asm.1"), w4::test::crlf(in));
    w4::test::write_file(h.program("tabl_adr.boot"), "#8C000040\r\n");
    Outcome r = run(h);
    ASSERT_TRUE(r.finished) << r.stop << " " << r.file << ":" << r.line;
    std::vector<std::string> got = w4::test::read_lines(h.program("00000.asm.2"));

    // The sweeps one by one.
    RecordingHost m;
    SweepContext s{Half{true}, m, "00000.asm.1", {}};
    std::vector<std::string> want = in;
    rewrite_frame(want, s);
    mark_tabl_adr(want, {"#8C000040"}, s);
    mark_after_jump(want, s);
    swap_delay_slots(want, s);
    set_label_kinds(want, s);
    for (std::string& l : want) finish_line(l);

    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) EXPECT_EQ(got[k], want[k]) << "line " << k + 1;
    // The rewriting made the jump and the call that the later sweeps found.
    EXPECT_EQ(got[3].substr(0, 2), "T:");
    EXPECT_EQ(got[13].substr(0, 2), "c:");
    EXPECT_EQ(got[2], "::000008 lw $sp $ra #0014\t| JUMP");
}

// A long stage file: the lines, the stop and Text1 of the command must be those of the sweeps
// over lines held one string each, wherever a halt lies.
TEST(DopObr12, ALongStageFileAsTheSweepsOneByOneMakeIt) {
    const char* codes[] = {
        "",
        "$sp = $sp + #FFFFFFE8",
        "$ra = load_wd32($sp + #0014)",
        "save_wd32($sp + #0010),$ra",
        "$a0 = load_wd32($a0 + #0000)",
        "$v0 = load_wd32($gp + #8010)",
        "$v0 = $gp + #FFFF8010",
        "$a1 = $gp",
        "$v1 = $gp + $a0",
        "$a0 = $a0 + #00000001",
        "CA + NextInstrLL",
    };
    std::vector<std::string> base;
    uint32_t r = 1212;
    while (base.size() < 50000) {
        r = r * 1103515245u + 12345u;
        char line[96];
        std::snprintf(line, sizeof line, "8C%06zX x\t\t\t| %s", 4 * base.size(), codes[(r >> 8) % std::size(codes)]);
        base.push_back(line);
    }
    const std::string halting = "$v0 = $gp + #1C70";  // eight digits needed after "="
    for (size_t at : {size_t{0}, size_t{50}, base.size() / 2, base.size() - 30}) {
        SCOPED_TRACE(at);
        std::vector<std::string> in = base;
        if (at) in[at] = in[at].substr(0, in[at].find('|') + 2) + halting;

        // the sweeps one by one
        RecordingHost single;
        std::vector<std::string> want = in;
        SweepContext s{Half{true}, single, "00000.asm.1", [&](long k) { single.progress(k); }};
        Outcome w;
        try {
            rewrite_frame(want, s);
            s.progress = {};
            mark_tabl_adr(want, {}, s);
            mark_after_jump(want, s);
            swap_delay_slots(want, s);
            set_label_kinds(want, s);
            for (std::string& l : want) finish_line(l);
            w.finished = true;
        } catch (const Stop& st) {
            w.line = st.line();
        }
        ASSERT_EQ(w.finished, at == 0);

        RecordingHost h;
        w4::test::write_file(h.program("00000.asm.1"), w4::test::crlf(in));
        w4::test::write_file(h.program("tabl_adr.boot"), "");
        Outcome got = run(h);
        ASSERT_EQ(got.finished, w.finished) << got.stop << " " << got.line;
        ASSERT_GE(h.text1_history.size(), single.text1_history.size());
        EXPECT_TRUE(std::equal(single.text1_history.begin(), single.text1_history.end(), h.text1_history.begin()));
        if (got.finished) {
            EXPECT_EQ(w4::test::read_lines(h.program("00000.asm.2")), want);
        } else {
            EXPECT_EQ(got.stop, "halt");
            EXPECT_EQ(got.line, w.line);
            EXPECT_EQ(got.line, static_cast<long>(at) + 1);
        }
    }
}
