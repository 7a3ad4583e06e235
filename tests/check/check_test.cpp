// The check on a boot half built here, word by word, and taken through the whole chain: a
// routine for each verdict, and routines whose BASIC line, changed by hand (a + for a -, a
// shift count, two stores swapped), must be reported as differing at that routine and line.
#include <gtest/gtest.h>

#include <sstream>

#include "TestSupport.h"
#include "app/Cli.h"
#include "check/CheckRun.h"
#include "disasm/MemImage.h"
#include "toolkit/File_IO.h"
#include "toolkit/HexTools.h"

using namespace w4;
using namespace w4::test;
using w4::check::Outcome;

namespace {

//   op:6 rs:5 rt:5 rd:5 sa:5 funct:6
constexpr uint32_t R(uint32_t op, uint32_t rs, uint32_t rt, uint32_t rd, uint32_t sa, uint32_t funct) {
    return op << 26 | rs << 21 | rt << 16 | rd << 11 | sa << 6 | funct;
}
//   op:6 rs:5 rt:5 imm:16
constexpr uint32_t I(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm) {
    return op << 26 | rs << 21 | rt << 16 | (imm & 0xFFFF);
}
//   op:6 target:26
constexpr uint32_t J(uint32_t op, uint32_t target) { return op << 26 | ((target >> 2) & 0x3FFFFFF); }

constexpr uint32_t v0 = 2, a0 = 4, a1 = 5, a2 = 6, t0 = 8, t1 = 9;
constexpr uint32_t kJr = R(0, 31, 0, 0, 0, 8), kNop = 0;

struct Routine {
    uint32_t address;
    std::vector<uint32_t> words;
    Outcome verdict;   // what the check finds in the chain's own BASIC
    const char* loss;  // the named loss ("" for none)
};

// Called one after the other from 8C000000, the entry of the address table.
const std::vector<Routine>& routines() {
    static const std::vector<Routine> r = {
        {0x8C000100, {R(0, a0, a1, v0, 0, 0x25), kJr, kNop}, Outcome::agrees, ""},  // or $v0,$a0,$a1
        {0x8C000140,
         {R(0, a0, a1, v0, 0, 0x2B), kJr, kNop},
         Outcome::differs,  // sltu
         "an unsigned comparison read as signed (sltu, sltiu)"},
        {0x8C000180,
         {R(0, a0, 0, 31, 0, 9), kNop, kJr, kNop},
         Outcome::stops,  // jalr $a0
         "an indirect call (jalr) stops"},
        {0x8C0001C0,
         {R(0, a0, a0, v0, 0, 0x21), kJr, kNop},
         Outcome::overflows,  // addu $v0,$a0,$a0
         "a wrapping addition overflows in Long (addu, addiu)"},
        {0x8C000200,
         {R(0x10, 0, v0, 12, 0, 0), kJr, kNop},
         Outcome::not_comparable,  // mfc0 $v0,$12
         "coprocessor-0 state"},
        {0x8C000240, {I(9, a0, v0, 1), kJr, kNop}, Outcome::agrees, ""},                         // addiu $v0,$a0,1
        {0x8C000280, {R(0, 0, a0, v0, 20, 2), kJr, kNop}, Outcome::agrees, ""},                  // srl $v0,$a0,20
        {0x8C0002C0, {I(0x28, a0, a1, 0), I(0x28, a0, a2, 0), kJr, kNop}, Outcome::agrees, ""},  // sb, sb
        // a poll of a device that never answers: lui $t1,0xA800 / lbu $t0,0x1016($t1) /
        // andi $t0,$t0,0x1040 / beq $t0,$zero,back / nop / jr $ra / nop
        {0x8C000300,
         {I(0x0F, 0, t1, 0xA800), I(0x24, t1, t0, 0x1016), I(0x0C, t0, t0, 0x1040), I(4, t0, 0, 0xFFFD), kNop, kJr,
          kNop},
         Outcome::agrees,
         ""},
    };
    return r;
}

// A work folder with the fixture firmware, the chain run over it, the boot half's BASIC
// stored as 00000.bas and the support module beside the stage files.
class CheckFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        const TempDir& d = *dir_;
        fs::create_directories(d / "w4");
        fs::create_directories(d / "cwd");
        fs::copy_file(fs::path(W4_SOURCE_DIR) / "data" / "instr.out", d / "instr.out");
        fs::copy_file(fs::path(W4_SOURCE_DIR) / "data" / "support.bas", d / "support.bas");
        write_file(d / "tabl_adr.boot", "#8C000000\r\n");
        std::string fw(kFirmwareSize, '\0');
        auto put = [&](uint32_t addr, const std::vector<uint32_t>& words) {
            for (size_t i = 0; i < words.size(); ++i)
                for (int b = 0; b < 4; ++b)
                    fw[addr - 0x8C000000u + 4 * i + size_t(b)] = static_cast<char>((words[i] >> (8 * b)) & 0xFF);
        };
        std::vector<uint32_t> entry;
        for (const Routine& r : routines()) {
            entry.push_back(J(3, r.address));  // jal
            entry.push_back(kNop);
            put(r.address, r.words);
        }
        entry.push_back(kJr);
        entry.push_back(kNop);
        put(0x8C000000, entry);
        write_file(d / "w4" / kFirmwareName, fw);
        std::ostringstream out, err;
        ASSERT_EQ(run_cli({"--dir", d.path().string(), "--cwd", (d / "cwd").string(), "all"}, out, err), 0)
            << err.str() << out.str();
        fs::copy_file(d / "cwd" / "all_out.bas", d / "cwd" / "00000.bas");
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    static check::CheckPaths paths() {
        return {*dir_ / "cwd/00000.bas", *dir_ / "00000.asm.5", *dir_ / "w4/8C000000.mem", *dir_ / "support.bas"};
    }
    // Checks the routine at address in the BASIC given as text.
    static check::RoutineResult check_in(const std::string& bas_text, uint32_t address, int inputs = 32) {
        check::HalfData half = check::load_half(true, paths());
        std::vector<std::string_view> views;
        split_Text_Lines(bas_text, bas_text.size() + 1, views);
        half.bas.assign(views.begin(), views.end());
        const run::Program program =
            run::Program::parse(bas_text, "00000.bas", read_file(paths().support), "support.bas");
        check::CheckSettings settings;
        settings.inputs = inputs;
        const check::HalfCheck c = check::check_half(program, half, settings, address);
        return c.routines.at(0);
    }

    static TempDir* dir_;
};

TempDir* CheckFixture::dir_ = nullptr;

std::string replace_line(std::string text, const std::string& from, const std::string& to) {
    const std::string line = "\r\n" + from + "\r\n";
    const size_t at = text.find(line);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at + 2, from.size(), to);
    return text;
}

}  // namespace

TEST_F(CheckFixture, EachVerdictOnItsRoutine) {
    const run::Program program = run::Program::load(paths().bas, paths().support);
    const check::HalfData half = check::load_half(true, paths());
    const check::HalfCheck c = check::check_half(program, half, check::CheckSettings{});
    for (const Routine& r : routines()) {
        SCOPED_TRACE(hex8(int32_t(r.address)));
        const auto it = std::find_if(c.routines.begin(), c.routines.end(),
                                     [&](const check::RoutineResult& x) { return x.address == r.address; });
        ASSERT_NE(it, c.routines.end());
        EXPECT_EQ(check::outcome_name(it->verdict), std::string(check::outcome_name(r.verdict)))
            << check::routine_line(*it, half);
        EXPECT_EQ(it->shown.loss, r.loss) << check::routine_line(*it, half);
    }
    // the entry calls the routine that stops, and stops with it
    EXPECT_EQ(c.routines.front().address, 0x8C000000u);
    EXPECT_EQ(c.routines.front().verdict, Outcome::stops);
    // the poll loops for ever on both sides, on every input
    const auto poll = std::find_if(c.routines.begin(), c.routines.end(),
                                   [](const check::RoutineResult& x) { return x.address == 0x8C000300u; });
    ASSERT_NE(poll, c.routines.end());
    EXPECT_EQ(poll->both_loop, 32);
    // the difference is located at its line on both sides
    const auto sltu = std::find_if(c.routines.begin(), c.routines.end(),
                                   [](const check::RoutineResult& x) { return x.address == 0x8C000140u; });
    ASSERT_NE(sltu, c.routines.end());
    ASSERT_GT(sltu->shown.bas_line, 0);
    EXPECT_EQ(half.bas[size_t(sltu->shown.bas_line - 1)], "Rv0 = iif(Ra0 < Ra1,1,0)");
    ASSERT_GT(sltu->shown.asm_line, 0);
    EXPECT_EQ(half.asm5[size_t(sltu->shown.asm_line - 1)], "$v0 = iif($a0 < $a1,1,0)");
    EXPECT_EQ(sltu->shown.what.substr(0, 4), "$v0:");
}

TEST_F(CheckFixture, OneChangedLineDiffersAtItsRoutine) {
    struct Change {
        const char* name;
        uint32_t routine;
        const char* line;     // as the chain wrote it
        const char* changed;  // as changed by hand
        const char* located;  // the line the check names (the changed one, or its partner)
    };
    const Change changes[] = {
        {"a + for a -", 0x8C000240, "Rv0 = Ra0 + 1", "Rv0 = Ra0 - 1", "Rv0 = Ra0 - 1"},
        {"a shift count", 0x8C000280, "Rv0 = bin32(Ra0,\">>\",20)", "Rv0 = bin32(Ra0,\">>\",21)",
         "Rv0 = bin32(Ra0,\">>\",21)"},
        {"an operator", 0x8C000100, "Rv0 = bin32r(Ra0,\"|\",Ra1)", "Rv0 = bin32r(Ra0,\"^\",Ra1)",
         "Rv0 = bin32r(Ra0,\"^\",Ra1)"},
        {"a store of another width", 0x8C0002C0, "save_byte(Ra0),Ra2", "save_wd16(Ra0),Ra2", "save_wd16(Ra0),Ra2"},
    };
    const std::string bas = read_file(paths().bas);
    // unchanged, every one of them agrees
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(check_in(bas, c.routine).verdict, Outcome::agrees);
    }
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        const std::string changed = replace_line(bas, c.line, c.changed);
        const check::RoutineResult r = check_in(changed, c.routine);
        EXPECT_EQ(r.verdict, Outcome::differs) << r.shown.what;
        ASSERT_GT(r.shown.bas_line, 0);
        std::vector<std::string_view> views;
        split_Text_Lines(changed, changed.size() + 1, views);
        EXPECT_EQ(views[size_t(r.shown.bas_line - 1)], c.located);
    }
    // two stores to one byte, swapped: the last one decides
    {
        std::string swapped = replace_line(bas, "save_byte(Ra0),Ra1", "save_byte(Ra0),Ra2#");
        swapped = replace_line(swapped, "save_byte(Ra0),Ra2", "save_byte(Ra0),Ra1");
        swapped = replace_line(swapped, "save_byte(Ra0),Ra2#", "save_byte(Ra0),Ra2");
        const check::RoutineResult r = check_in(swapped, 0x8C0002C0);
        EXPECT_EQ(r.verdict, Outcome::differs) << r.shown.what;
        EXPECT_EQ(r.shown.what.substr(0, 5), "byte ");
    }
}

TEST_F(CheckFixture, CommandWritesTheReportBesideTheStageFiles) {
    const TempDir& d = *dir_;
    std::ostringstream out, err;
    const int rc =
        run_cli({"--dir", d.path().string(), "--cwd", (d / "cwd").string(), "--boot", "check-basic", "--inputs", "8"},
                out, err);
    ASSERT_EQ(rc, 0) << err.str();
    const auto report = read_lines(d / "00000.check");
    ASSERT_GE(report.size(), routines().size() + 8);
    EXPECT_EQ(report[0].substr(0, 28), "8C000000  BASIC stops     8 ");
    EXPECT_EQ(report[2].substr(0, 26), "8C000140  differs         ");
    EXPECT_TRUE(std::find(report.begin(), report.end(), "") != report.end());
    // the same summary on standard output
    const std::string o = out.str();
    EXPECT_NE(o.find("routines checked"), std::string::npos);
    EXPECT_NE(o.find("an unsigned comparison read as signed (sltu, sltiu)"), std::string::npos);
    for (const auto& l : report) {
        if (l.rfind("  routines checked", 0) == 0) {
            EXPECT_NE(o.find(l), std::string::npos);
        }
    }
    // one routine, the same seed: the same line
    std::ostringstream out1, err1;
    ASSERT_EQ(run_cli({"--dir", d.path().string(), "--cwd", (d / "cwd").string(), "check-basic", "--inputs", "8",
                       "--sub", "8C000140"},
                      out1, err1),
              0);
    EXPECT_EQ(read_lines(d / "00000.check").at(0), report[2]);
}

TEST_F(CheckFixture, CommandFailsClearly) {
    const TempDir& d = *dir_;
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int rc;
        const char* said;  // in the message on standard error
    };
    const std::string dir = d.path().string(), cwd = (d / "cwd").string();
    const Case cases[] = {
        {"no BASIC of the main half", {"--dir", dir, "--cwd", cwd, "--main", "check-basic"}, 4, "10000.bas"},
        {"no image", {"--dir", dir, "--w4", (d / "cwd").string(), "--cwd", cwd, "check-basic"}, 4, "8C000000.mem"},
        {"no such sub", {"--dir", dir, "--cwd", cwd, "check-basic", "--sub", "8C000104"}, 4, "s8C000104"},
        {"a sub that is no address", {"--dir", dir, "--cwd", cwd, "check-basic", "--sub", "xyz"}, 2, "--sub"},
        {"no inputs", {"--dir", dir, "--cwd", cwd, "check-basic", "--inputs", "0"}, 2, "inputs"},
        {"no support module",
         {"--dir", dir, "--cwd", cwd, "check-basic", "--support", (d / "none.bas").string()},
         4,
         "none.bas"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream out, err;
        EXPECT_EQ(run_cli(c.args, out, err), c.rc);
        EXPECT_NE(err.str().find(c.said), std::string::npos) << err.str();
    }
    // a BASIC the runner was not built for: a halt, naming the file and line
    TempDir other;
    write_file(other / "00000.bas", "Option Explicit\r\nsub s8C000100()\r\nRv0 = = 1\r\nend sub\r\n");
    std::ostringstream out, err;
    EXPECT_EQ(run_cli({"--dir", dir, "--cwd", other.path().string(), "check-basic"}, out, err), 3);
    EXPECT_NE(err.str().find("00000.bas:3"), std::string::npos) << err.str();
}
