// dop obr 2-3: label lines, the pending "T" label, the brace form, "$00" as "0", halts.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "app/Chain.h"
#include "passes/Pass23.h"
#include "toolkit/Stop.h"

using w4::test::stop_from;

namespace w4 {
namespace {

using test::RecordingHost;
using test::SwitchingHost;
using Lines = std::vector<std::string>;

// The fixture folder is reached through W4_SOURCE_DIR, so the road files are read from the source
// tree and need no copy beside the test program.
const std::string kDir = std::string(W4_SOURCE_DIR) + "/tests/pass23/";

using test::expect_lines;

// The routine of the chain's road, with a pending "T" label and a brace form on the way.
TEST(Pass23Command, RoadThroughThePass) {
    RecordingHost host;
    test::write_file(host.program("00000.asm.2"), test::crlf(test::read_lines(kDir + "road.asm.2")));
    ASSERT_TRUE(call_command(cmd_dop_obr_2_3, host));
    expect_lines(test::read_lines(host.program("00000.asm.3")), test::read_lines(kDir + "road.asm.3"));
    // The raw bytes are checked too, because a list of split lines no longer shows how the lines
    // were ended. The 17 characters are the 14 of the label line, CR LF, and the "$" that opens
    // the next line, so a bare LF or a blank line between the two would fail here.
    std::string raw = test::read_file(host.program("00000.asm.3"));
    EXPECT_EQ(raw.substr(0, 17), "t:000A00 -----\r\n$");
    EXPECT_EQ(host.messages, Lines{"ok-3"});
    EXPECT_TRUE(host.text2_history.empty());
}

// With boot off the command has to take the 10000 file. The filled 00000 input is a decoy that
// would give "$v0 = 0" if the wrong half were read. An empty input is a normal run: it still
// creates its output, with no bytes in it, and reports ok-3.
TEST(Pass23Command, MainHalfAndEmptyInput) {
    RecordingHost host;
    host.boot = false;
    test::write_file(host.program("10000.asm.2"), "");
    test::write_file(host.program("00000.asm.2"), test::crlf({"::000000 x\t| $v0 = 0"}));
    ASSERT_TRUE(call_command(cmd_dop_obr_2_3, host));
    EXPECT_TRUE(std::filesystem::exists(host.program("10000.asm.3")));
    EXPECT_EQ(test::read_file(host.program("10000.asm.3")), "");
    EXPECT_FALSE(std::filesystem::exists(host.program("00000.asm.3")));
    EXPECT_EQ(host.messages, Lines{"ok-3"});
}

// Text1: lines read every 500, "saving..", then the written index every 100.
TEST(Pass23Command, Progress) {
    RecordingHost host;
    test::write_file(host.program("00000.asm.2"), test::crlf(Lines(1000, "::000000 x\t| $v0 = $a0")));
    ASSERT_TRUE(call_command(cmd_dop_obr_2_3, host));
    // The two counters differ at their ends. For 1000 lines, reading shows 0 and 500 but not 1000,
    // while writing leaves out 0 and does show 1000.
    Lines expected{"0", "500", "saving.."};
    for (int i = 100; i <= 1000; i += 100) expected.push_back(std::to_string(i));
    EXPECT_EQ(host.text1_history, expected);
    EXPECT_EQ(test::read_lines(host.program("00000.asm.3")).size(), 1000u);
}

// The output has to carry the number of the input that was actually read: 00000.asm.2 gives
// 00000.asm.3, and a 10000.asm.3 must not appear beside it.
TEST(Pass23Command, OutputBelongsToTheHalfThatWasRead) {
    SwitchingHost host;
    test::write_file(host.program("00000.asm.2"), test::crlf({"::000000 x\t| $v0 = $a0"}));
    ASSERT_TRUE(call_command(cmd_dop_obr_2_3, host));
    EXPECT_EQ(test::read_lines(host.program("00000.asm.3")), Lines{"$v0 = $a0"});
    EXPECT_FALSE(std::filesystem::exists(host.program("10000.asm.3")));
}

// A missing input gives both a message to the host and a runtime stop, unlike a bad line, which
// gives a halt and no message. The size is asserted before messages[0] is used, and rfind with
// position 0 is a test for the prefix, so the rest of the message stays free.
TEST(Pass23Command, MissingInputIsReportedThenStops) {
    RecordingHost host;
    Stop s = stop_from([&] { call_command(cmd_dop_obr_2_3, host); });
    EXPECT_EQ(s.kind(), StopKind::runtime);
    EXPECT_EQ(s.file(), "00000.asm.2");
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].rfind("no File=", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(host.program("00000.asm.3")));
}

// A halt while reading names the input line; a halt while writing keeps what was written.
TEST(Pass23Command, HaltsNameTheInputLine) {
    {
        RecordingHost host;
        // The third line has no bar, which is found while the input is still being read. The two
        // good lines before it therefore leave no trace: the output file must not even have been
        // created.
        test::write_file(host.program("00000.asm.2"),
                         test::crlf({"::000000 x\t| $v0 = $a0", "::000004 x\t| $v0 = $a1", "::000008 no bar"}));
        Stop s = stop_from([&] { call_command(cmd_dop_obr_2_3, host); });
        EXPECT_EQ(s.kind(), StopKind::halt);
        EXPECT_EQ(s.file(), "00000.asm.2");
        EXPECT_EQ(s.line(), 3);
        EXPECT_EQ(s.text(), "::000008 no bar");
        EXPECT_FALSE(std::filesystem::exists(host.program("00000.asm.3")));
        EXPECT_TRUE(host.messages.empty());
    }
    {
        RecordingHost host;
        // The third line has its bar, so reading accepts it; the TAB before the second bar is
        // found when the line is finished for writing. By then two input lines have given three
        // output lines, as "c:" adds a label line, yet the stop must count input lines and say 3.
        test::write_file(host.program("00000.asm.2"),
                         test::crlf({"c:000000 x\t| $v0 = $a0", "::000004 x\t| $v0 = $a1", "::000008 x\t| a\t|b"}));
        Stop s = stop_from([&] { call_command(cmd_dop_obr_2_3, host); });
        EXPECT_EQ(s.kind(), StopKind::halt);
        EXPECT_EQ(s.file(), "00000.asm.2");
        EXPECT_EQ(s.line(), 3);
        EXPECT_EQ(test::read_lines(host.program("00000.asm.3")), (Lines{"c:000000 -----", "$v0 = $a0", "$v0 = $a1"}));
    }
}

// One input and its expected output. The Halts test uses the same type but puts the expected line
// number, as text, into out[0].
struct Case {
    const char* name;
    Lines in, out;
};

// Two rules need care here. A brace form becomes save, slot, branch in that order: the slot now
// runs before the branch and changes the tested register, so the condition must read the old value
// from $at. A zero word on a "T" line gives its own label and leaves one pending; in "pending
// label" the zero word at 000104 passes it on without output, and the code line at 000108 becomes
// "T:000108 -----". A line with its own label kind ends the wait, so the next "::" line gets no
// label.
const Case kLineCases[] = {
    {"brace form resolved through $at",
     {"::000200 bne $v0 $00 #0010\t|",
      "::000204 addiu $v0 $v0 #0001\t|{JMP #8C000244 if($v0 <> 0) ; $v0 = $v0 + #00000001"},
     {"$at = $v0", "$v0 = $v0 + #00000001", "JMP #8C000244 if($at <> 0)"}},
    {"brace form: every use of the register in the condition, text after the closing brace dropped",
     {"m:000204 x\t|{JMP #8C000244 if($a0 <> $a0) ; $a0 = load_wd32($a0) } dropped"},
     {"m:000204 -----", "$at = $a0", "$a0 = load_wd32($a0)", "JMP #8C000244 if($at <> $at)"}},
    {"pending label",
     {"::0000F8 jr $ra\t\t\t| $v0 = #00000001", "::0000FC addiu $v0 $00 #0001\t| JUMP (return)", "T:000100 \t\t\t|",
      "::000104 \t\t\t|", "::000108 addiu $sp $sp #FFE8\t| $sp -= 24"},
     {"$v0 = #00000001", "JUMP (return)", "T:000100 -----", "T:000108 -----", "$sp -= 24"}},
    {"pending label dropped at a line of another kind",
     {"T:000100 \t\t\t|", "::000104 \t\t\t|", "c:000108 x\t| $sp -= 24", "::00010C x\t| $v0 = $a0"},
     {"T:000100 -----", "c:000108 -----", "$sp -= 24", "$v0 = $a0"}},
    {"pending label dropped at a labelled zero word",
     {"T:000100 \t\t\t|", "m:000104 \t\t\t|", "::000108 x\t| $sp -= 24"},
     {"T:000100 -----", "m:000104 -----", "$sp -= 24"}},
    {"a T line that is no zero word sets no pending label",
     {"T:000100 x\t\t\t| $v0 = $a0", "::000104 \t\t\t|", "::000108 x\t| $sp -= 24"},
     {"T:000100 -----", "$v0 = $a0", "$sp -= 24"}},
    {"labelled zero words give label lines only; spaces trimmed",
     {"M:000010 \t\t\t|", "t:000014 \t\t\t|   ", "::000018 x\t|   $v0 = $a0  "},
     {"M:000010 -----", "t:000014 -----", "$v0 = $a0"}},
    {"$00 written 0 everywhere",
     {"::000000 beq $v0 $00\t| JMP #8C000244 if($v0 = $00)", "::000004 x\t| $v0 = bin32($00,&,$a0)"},
     {"JMP #8C000244 if($v0 = 0)", "$v0 = bin32(0,&,$a0)"}},
    {"only the first bar separates the code", {"::000000 x\t| $v0 = bin32($a0,|,$a1)"}, {"$v0 = bin32($a0,|,$a1)"}},
};

TEST(Pass23Lines, Fixtures) {
    for (const Case& c : kLineCases) {
        SCOPED_TRACE(c.name);
        expect_lines(pass23_lines(c.in), c.out);
    }
}

// The register to save is the one the slot assigns, not the first one in the condition: with "$v1
// <> $v0" and a slot that sets $v0, $v1 stays and just $v0 turns into $at. The closing brace and
// the spaces around the semicolon may be missing.
TEST(Pass23Lines, BraceRows) {
    struct Row {
        const char* code;
        const char* save;
        const char* slot;
        const char* branch;
    };
    const Row rows[] = {
        {"{JMP #8C000244 if($v0 <> 0) ; $v0 = $v0 + #00000001", "$at = $v0", "$v0 = $v0 + #00000001",
         "JMP #8C000244 if($at <> 0)"},
        {"{JMP #8C000244 if($v1 <> $v0) ; $v0 = #00000000 }", "$at = $v0", "$v0 = #00000000",
         "JMP #8C000244 if($v1 <> $at)"},
        {"{JMP #8C000244 if($t0 < 0);$t0 = $t1", "$at = $t0", "$t0 = $t1", "JMP #8C000244 if($at < 0)"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        Brace b = resolve_brace(r.code);
        EXPECT_EQ(b.save, r.save);
        EXPECT_EQ(b.slot, r.slot);
        EXPECT_EQ(b.branch, r.branch);
    }
}

// $at is refused in a brace form as a tested or assigned register because the rewriting itself
// needs it for the saved value. The slot must be a plain assignment, so a store such as
// "S(s10),$v0" halts, and so do slots that change $sp or $ra.
TEST(Pass23Lines, Halts) {
    const Case rows[] = {
        {"a line without a bar", {"::000000 x\t| $v0 = $a0", "::000004 nothing"}, {"2"}},
        {"a T zero word with code", {"T:000100 \t\t\t| $v0 = $a0"}, {"1"}},
        {"a pending label handed to a zero-word line with code",
         {"T:000100 \t\t\t|", "::000104 \t\t\t| JUMP (return)"},
         {"2"}},
        {"brace form using $at", {"::000000 x\t|{JMP #8C000244 if($at <> 0) ; $v0 = $v1"}, {"1"}},
        {"brace slot assigns $at", {"::000000 x\t|{JMP #8C000244 if($v0 <> 0) ; $at = $v1"}, {"1"}},
        {"brace slot assigns $sp", {"::000000 x\t|{JMP #8C000244 if($sp <> 0) ; $sp += 24"}, {"1"}},
        {"brace slot assigns $ra", {"::000000 x\t|{JMP #8C000244 if($ra <> 0) ; $ra = L(s14)"}, {"1"}},
        {"brace slot is no assignment", {"::000000 x\t|{JMP #8C000244 if($v0 <> 0) ; S(s10),$v0"}, {"1"}},
        {"brace form without if", {"::000000 x\t|{JMP #8C000244 ; $v0 = $v1"}, {"1"}},
        {"brace form without ;", {"::000000 x\t|{JMP #8C000244 if($v0 <> 0) $v0 = $v1"}, {"1"}},
    };
    for (const Case& c : rows) {
        SCOPED_TRACE(c.name);
        Stop s = stop_from([&] { label_lines(c.in, "00000.asm.2"); });
        EXPECT_EQ(s.kind(), StopKind::halt);
        EXPECT_EQ(s.file(), "00000.asm.2");
        EXPECT_EQ(std::to_string(s.line()), c.out[0]);
        EXPECT_EQ(s.text(), c.in[s.line() - 1]);  // the line as read
    }
    // Called on its own, finish_line has no file or line to name, so just the kind of the stop is
    // compared.
    EXPECT_EQ(stop_from([] { finish_line("$v0 = $a0 ; x\t| y"); }).kind(), StopKind::halt);
}

// Finishing trims spaces only and writes every "$00" as "0"; a halt leaves the line as it was.
TEST(Pass23Lines, FinishedLines) {
    // The trailing TAB in the first row survives because trimming takes spaces alone. "$000" is
    // "$00" followed by "0" and so becomes "00". In the last row the TAB follows the bar; it is a
    // TAB directly before a bar that halts.
    const std::pair<const char*, const char*> rows[] = {
        {"  $v0 = $00\t ", "$v0 = 0\t"},
        {"   ", ""},
        {"", ""},
        {"$v0 = $a0", "$v0 = $a0"},
        {" $00$00 ", "00"},
        {"$000", "00"},
        {"\t$v0 = $a0", "\t$v0 = $a0"},
        {"$v0 |\t", "$v0 |\t"},
    };
    for (const auto& [in, out] : rows) {
        SCOPED_TRACE(in);
        EXPECT_EQ(finish_line(in), out);
        std::string line = in;
        finish_in_place(line);
        EXPECT_EQ(line, out);
    }
    // This line has something to trim and a "$00" to replace as well as the forbidden TAB and bar.
    // Getting it back unchanged shows that the check comes before either edit takes effect.
    std::string line = "  $v0 = $00\t| y ";
    EXPECT_EQ(stop_from([&] { finish_in_place(line); }).kind(), StopKind::halt);
    EXPECT_EQ(line, "  $v0 = $00\t| y ");
}

// Every input line gives at least one line: 270,000 fit, one label more does not.
TEST(Pass23Lines, OutputCapacity) {
    Lines in(kPass23Capacity - 2, "::000000 \t\t\t|");
    in.push_back("c:000004 x\t| $v0 = $a0");
    EXPECT_EQ(label_lines(in).size(), kPass23Capacity);
    in.back() = "c:000004 x\t|{JMP #8C000244 if($v0 <> 0) ; $v0 = $v1";
    Stop s = stop_from([&] { label_lines(in, "00000.asm.2"); });
    EXPECT_EQ(s.kind(), StopKind::runtime);
    EXPECT_EQ(s.line(), static_cast<long>(kPass23Capacity - 1));

    // A statement line beyond the output lines is named as read.
    Lines full(kPass23Capacity, "::000000 x\t| $v0 = $a0");
    full.push_back("::000004 x\t| $v0 = $a1");
    s = stop_from([&] { label_lines(full, "00000.asm.2"); });
    EXPECT_EQ(s.kind(), StopKind::runtime);
    EXPECT_EQ(s.line(), static_cast<long>(kPass23Capacity + 1));
    EXPECT_EQ(s.text(), "::000004 x\t| $v0 = $a1");
}

// The command finds the bar, a TAB before a later bar and "$00" sixteen characters at a
// time in the stage text, pass23_lines line by line: over a mixed input with these at every
// offset, ending in a line without CR LF, both give the same lines.
TEST(Pass23Command, SameLinesAsTheLineFunction) {
    const char* codes[] = {
        "| $v0 = $a0",
        "| JMP #8C000244 if($v0 = $00)",
        "| $v0 = bin32($00,&,$a0)",
        "|",
        "|   ",
        "|  $v0 = $a1  ",
        "| $v0 = bin32($a0,|,$a1)",
        "|{JMP #8C000244 if($v0 <> 0) ; $v0 = $v0 + #00000001",
        "|{JMP #8C000244 if($a0 <> $00) ; $a0 = load_wd32($a0) } dropped",
        "| $v0 = $00$00",
        "| $000",
        "| x $0",
        "| x $",
    };
    const char* kinds[] = {"::", "::", "::", "::", "c:", "m:", "t:", "T:"};
    Lines in;
    // The fixed seed and the wrapping unsigned arithmetic give the same 6000 lines on each run, so
    // a failure can be repeated. Different bits of r choose the kind, the code and the lengths.
    uint32_t r = 777;
    for (int i = 0; i < 6000; ++i) {
        r = r * 1103515245u + 12345u;
        const char* kind = kinds[(r >> 8) % std::size(kinds)];
        std::string listing = (r >> 12) % 9 == 0 ? std::string() : "x" + std::string((r >> 16) % 40, 'y');
        std::string line = std::string(kind) + "000100 " + listing + "\t" + codes[(r >> 4) % std::size(codes)];
        // About a quarter of the lines get a tail of 0 to 36 letters and a "$00", which moves the
        // pattern across the borders of the sixteen-character steps.
        if ((r >> 24) % 4 == 0) line += " //" + std::string((r >> 3) % 37, 'z') + "$00";
        in.push_back(line);
    }
    in.push_back("::000104 x\t| $v0 = $00");
    std::string text = test::crlf(in);
    // Cutting the last CR LF leaves a "$00" as the final characters of the file, where a scan in
    // steps of sixteen has no full step left.
    text.resize(text.size() - 2);  // the last line ends the file
    RecordingHost host;
    test::write_file(host.program("00000.asm.2"), text);
    ASSERT_TRUE(call_command(cmd_dop_obr_2_3, host));
    expect_lines(test::read_lines(host.program("00000.asm.3")), pass23_lines(in));

    // A TAB before a bar inside the code, far from the end of the file, halts at its line
    // while writing.
    in[2999] = "::000108 x\t| $v0 = $a0 ; x\t| y";
    RecordingHost halting;
    test::write_file(halting.program("00000.asm.2"), test::crlf(in));
    Stop s = stop_from([&] { call_command(cmd_dop_obr_2_3, halting); });
    EXPECT_EQ(s.kind(), StopKind::halt);
    EXPECT_EQ(s.line(), 3000);
    const Lines before(in.begin(), in.begin() + 2999);
    expect_lines(test::read_lines(halting.program("00000.asm.3")), pass23_lines(before));
}

}  // namespace
}  // namespace w4
