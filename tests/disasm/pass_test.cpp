// "disasm 1" as a command: files, line counts of both halves and test mode, progress,
// messages, and the stops for a missing or bad table and a missing or short image.
#include "DisasmFixture.h"
#include "app/Chain.h"
#include "disasm/DisasmPass.h"
#include "disasm/MemImage.h"

using namespace w4;
using namespace w4::test;

namespace {

// SetUp installs the shipped instruction table but no image, so a test of a missing or damaged
// table removes or overwrites instr.out, and a test that calls no image() runs without one.
struct DisasmRun : ::testing::Test {
    RecordingHost host;

    void SetUp() override { write_file(host.program("instr.out"), crlf(shipped_table())); }

    // An image of n bytes, zero but for the given words.
    void image(const std::string& name, size_t n, const std::vector<std::pair<uint32_t, uint32_t>>& words = {}) {
        std::string img(n, '\0');
        // Words are stored low byte first: 0x746F6F42 becomes the bytes 42 6F 6F 74, which read
        // "Boot". An address must not lie below kImageBase, and its four bytes must fit within n.
        for (auto [addr, w] : words)
            for (int i = 0; i < 4; ++i) img[addr - kImageBase + i] = char(w >> (8 * i));
        write_file(host.w4(name), img);
    }
    std::vector<std::string> stage(const char* name) { return read_lines(host.program(name)); }
};

}  // namespace

TEST_F(DisasmRun, BootHalf) {
    image(kImageName, kImageSize,
          {{0x8C000000, 0x27BDFFE8}, {0x8C000080, 0x746F6F42}, {0x8C000A48, 0x0F002A30}, {0x8C002998, 0x41424344}});
    ASSERT_TRUE(call_command(cmd_disasm_1, host));
    auto lines = stage("00000.asm.1");
    ASSERT_EQ(lines.size(), 2663u);
    EXPECT_EQ(lines.front(), tabs("8C000000 addiu $sp $sp #FFE8→| $sp = $sp + #FFFFFFE8"));
    EXPECT_EQ(lines[1], tabs("8C000004 →→→| "));
    EXPECT_EQ(lines[32], tabs("8C000080 746F6F42 Boot→→| "));
    EXPECT_EQ(lines[0xA48 / 4], tabs("8C000A48 jal #8C00A8C0→→| CALL #8C00A8C0 + NextInstr"));
    EXPECT_EQ(lines.back(), tabs("8C002998 41424344 DCBA→→| "));  // word index 2662: data
    std::string raw = read_file(host.program("00000.asm.1"));
    EXPECT_EQ(raw.substr(raw.size() - 2), "\r\n");
    EXPECT_EQ(std::count(raw.begin(), raw.end(), '\n'), std::count(raw.begin(), raw.end(), '\r'));
    EXPECT_EQ(host.messages, std::vector<std::string>{"ok-1"});
    // Text1 every 25 words, from 8C000038 on, each followed by processing events
    ASSERT_FALSE(host.text1_history.empty());
    EXPECT_EQ(host.text1_history.front(), "8C000038");
    EXPECT_EQ(host.text1_history[1], "8C00009C");
    EXPECT_EQ(host.text1_history.size(), 106u);
    EXPECT_EQ(host.events, 106);
}

TEST_F(DisasmRun, MainHalf) {
    image(kImageName, kImageSize, {{0x8C010000, 0x03E00008}, {0x8C0F90BC, 0x27BDFFE8}, {0x8C0F90C0, 0xFC000001}});
    host.boot = false;
    ASSERT_TRUE(call_command(cmd_disasm_1, host));
    auto lines = stage("10000.asm.1");
    ASSERT_EQ(lines.size(), 238640u);
    EXPECT_EQ(lines.front(), tabs("8C010000 jr $ra→→→| JUMP (return) + NextInstr"));
    EXPECT_EQ(lines.back(), tabs("8C0F90BC addiu $sp $sp #FFE8→| $sp = $sp + #FFFFFFE8"));
    EXPECT_EQ(host.text1_history.front(), "8C010014");
    EXPECT_EQ(host.messages, std::vector<std::string>{"ok-1"});  // 8C0F90C0 is not disassembled
}

TEST_F(DisasmRun, TestModeReadsTheTestImage) {
    image(kImageName, kImageSize, {{0x8C0029A0, 0x03E00008}});
    image(kTestImageName, 0x3300, {{0x8C0029A0, 0x27BDFFE8}, {0x8C003298, 0x0000000C}});
    host.test = true;
    ASSERT_TRUE(call_command(cmd_disasm_1, host));
    auto lines = stage("00000.asm.1");
    ASSERT_EQ(lines.size(), 3239u);
    EXPECT_EQ(lines[2664], tabs("8C0029A0 addiu $sp $sp #FFE8→| $sp = $sp + #FFFFFFE8"));  // an instruction again
    EXPECT_EQ(lines.back(), tabs("8C003298 ?→→→| "));
    EXPECT_EQ(host.messages, (std::vector<std::string>{"непонятно=syscall", "???syscall", "ok-1"}));

    // main half in test mode: nothing to disassemble, an empty stage file
    host.messages.clear();
    host.boot = false;
    ASSERT_TRUE(call_command(cmd_disasm_1, host));
    EXPECT_TRUE(fs::exists(host.program("10000.asm.1")));
    EXPECT_EQ(read_file(host.program("10000.asm.1")), "");
    EXPECT_EQ(host.messages, std::vector<std::string>{"ok-1"});
}

TEST_F(DisasmRun, MissingInstructionTable) {
    fs::remove(host.program("instr.out"));
    image(kImageName, kImageSize);
    auto s = stop_of([&] { call_command(cmd_disasm_1, host); });
    ASSERT_TRUE(s);
    EXPECT_EQ(s->kind(), StopKind::runtime);
    EXPECT_EQ(s->file(), "instr.out");
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "no File=" + host.program("instr.out").string());
    EXPECT_FALSE(fs::exists(host.program("00000.asm.1")));
}

TEST_F(DisasmRun, ShortInstructionTable) {
    auto t = shipped_table();
    t.resize(200);
    write_file(host.program("instr.out"), crlf(t));
    image(kImageName, kImageSize);
    auto s = stop_of([&] { call_command(cmd_disasm_1, host); });
    ASSERT_TRUE(s);
    EXPECT_EQ(s->kind(), StopKind::runtime);
    EXPECT_EQ(s->file(), "instr.out");
    EXPECT_NE(s->condition().find("200 lines"), std::string::npos);
}

// A cut table line halts when the first word reaches it; the lines before it stay written.
TEST_F(DisasmRun, CutTableLineHaltsInTheSweep) {
    auto t = shipped_table();
    size_t lui = 0;
    while (t[lui].rfind("lui ", 0) != 0) ++lui;
    t[lui].resize(30);
    write_file(host.program("instr.out"), crlf(t));
    image(kImageName, kImageSize, {{0x8C000000, 0x27BDFFE8}, {0x8C000004, 0x3C028C01}});
    auto s = stop_of([&] { call_command(cmd_disasm_1, host); });
    ASSERT_TRUE(s);
    EXPECT_EQ(s->kind(), StopKind::halt);
    EXPECT_EQ(s->file(), "instr.out");
    EXPECT_EQ(s->line(), long(lui + 1));
    EXPECT_EQ(stage("00000.asm.1"),
              std::vector<std::string>{tabs("8C000000 addiu $sp $sp #FFE8→| $sp = $sp + #FFFFFFE8")});
}

TEST_F(DisasmRun, MissingImage) {
    auto s = stop_of([&] { call_command(cmd_disasm_1, host); });
    ASSERT_TRUE(s);
    EXPECT_EQ(s->kind(), StopKind::runtime);
    EXPECT_NE(s->condition().find("8C000000.mem"), std::string::npos);
    EXPECT_NE(s->condition().find("8C000000"), std::string::npos);
    EXPECT_FALSE(fs::exists(host.w4("8C000000.mem")));  // not created by the attempt
}

TEST_F(DisasmRun, ShortImageStopsAtTheFirstMissingWord) {
    image(kTestImageName, 0x3002, {{0x8C000000, 0x27BDFFE8}});
    write_file(host.program("00000.asm.1"), "earlier\r\n");
    host.test = true;
    auto s = stop_of([&] { call_command(cmd_disasm_1, host); });
    ASSERT_TRUE(s);
    EXPECT_EQ(s->kind(), StopKind::runtime);
    EXPECT_NE(s->condition().find("8C000000.ram"), std::string::npos);
    EXPECT_NE(s->condition().find("8C003000"), std::string::npos);
    EXPECT_EQ(s->file(), "00000.asm.1");
    EXPECT_EQ(s->line(), 0x3000 / 4 + 1);
    EXPECT_EQ(s->text(), "8C003000");  // the missing word's address, no word beside it
    // A run-time stop keeps the earlier complete file, not the lines before the stop.
    EXPECT_EQ(stage("00000.asm.1"), std::vector<std::string>{"earlier"});
}

TEST_F(DisasmRun, HaltInTheSweepNamesTheStageLine) {
    image(kImageName, kImageSize, {{0x8C000A40, 0x00851027}});  // nor $v0 $a0 $a1
    auto s = stop_of([&] { call_command(cmd_disasm_1, host); });
    ASSERT_TRUE(s);
    EXPECT_EQ(s->kind(), StopKind::halt);
    EXPECT_EQ(s->file(), "00000.asm.1");
    EXPECT_EQ(s->line(), 0xA40 / 4 + 1);
    EXPECT_EQ(s->text(), "8C000A40 word 00851027");
    EXPECT_EQ(stage("00000.asm.1").size(), 0xA40u / 4);
}

TEST(DisasmRange, Ends) {
    EXPECT_EQ(disasm_range(true, false).end, int32_t(0x8C002999u));
    EXPECT_EQ(disasm_range(false, false).start, int32_t(0x8C010000u));
    EXPECT_EQ(disasm_range(false, false).end, int32_t(0x8C0F90BFu));
    EXPECT_EQ(disasm_range(false, true).end, int32_t(0x8C003299u));
}
