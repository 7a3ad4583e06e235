// "w4 run-basic": the folders and defaults of the other commands, register values, the text and
// JSON reports, and the exit status of each kind of failure.
#include <gtest/gtest.h>

#include <sstream>

#include "CliWork.h"
#include "TestSupport.h"
#include "app/Cli.h"
#include "app/CliRunBasic.h"

using namespace w4;
using namespace w4::test;

namespace {

using CliRun = test::Outcome;
CliRun cli(const std::vector<std::string>& args) { return run_w4(args); }

// A work folder: program folder d, firmware folder d/w4 with a small image, BASIC in d/cwd.
struct Work {
    TempDir d;
    Work() {
        fs::create_directories(d / "w4");
        fs::create_directories(d / "cwd");
        std::string image(0x100, '\0');
        image[0x10] = '\x34';
        image[0x11] = '\x12';
        write_file(d / "w4" / "8C000000.mem", image);
        write_file(d / "cwd" / "10000.bas",
                   crlf({"Option Explicit", "sub s8C0100F8()", "Rt0 = (Ra0 * 4) : if(Ra0 < 0) then stop",
                         "Rt1 = &h8C19614C + Rt0", "save_wd32(Rt1),Ra1", "end sub '0100F8", "'------------------",
                         "sub s8C010010()", "Rv0 = load_wd16(&h8C000010)", "Rv1 = Rv0 + Ra0", "end sub", "end sub"}));
        write_file(d / "cwd" / "00000.bas", crlf({"sub s8C000050()", "Rt0 = Ra0", "end sub"}));
    }
    std::vector<std::string> args(std::vector<std::string> more) const {
        std::vector<std::string> a = {"--dir", d.path().string(), "--cwd", (d / "cwd").string()};
        a.insert(a.end(), more.begin(), more.end());
        return a;
    }
};

TEST(RunBasic, RunsASubAndReportsWhatItWrote) {
    Work w;
    CliRun run = cli(w.args({"--main", "run-basic", "--sub", "8C0100F8", "--reg", "a0=2", "--reg", "a1=0x12345678"}));
    EXPECT_EQ(run.rc, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
              "s8C0100F8 (10000.bas:2): returned, 13 statements\n"
              "registers written:\n"
              "  Rt0 = &h00000008 (8)\n"
              "  Rt1 = &h8C196154 (-1944493740)\n"
              "memory written (physical addresses):\n"
              "  0C196154: 78 56 34 12\n");
}

TEST(RunBasic, ReadsTheMemoryImageAndTheHalfsDefaultFile) {
    Work w;
    CliRun run = cli(w.args({"run-basic", "--main", "--sub", "s8C010010", "--reg", "a0=-1", "--json"}));
    EXPECT_EQ(run.rc, 0) << run.err;
    EXPECT_EQ(
        run.out,
        "{\"sub\":\"8C010010\",\"file\":\"10000.bas\",\"line\":8,\"end\":{\"kind\":\"returned\",\"file\":\"\","
        "\"line\":0,\"bas_line\":0,\"text\":\"\",\"vb_error\":0,\"steps\":4},\"registers\":{\"v0\":\"0x00001234\","
        "\"v1\":\"0x00001233\"},\"memory\":{}}\n");
    // the boot half (the default) takes 00000.bas
    run = cli(w.args({"run-basic", "--sub", "8C000050", "--reg", "a0=0xFFFFFFFF"}));
    EXPECT_EQ(run.rc, 0) << run.err;
    EXPECT_NE(run.out.find("s8C000050 (00000.bas:1): returned"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Rt0 = &hFFFFFFFF (-1)"), std::string::npos) << run.out;
    // a file named on the command line
    run = cli(w.args({"run-basic", "--sub", "8C000050", (w.d / "cwd" / "00000.bas").string()}));
    EXPECT_EQ(run.rc, 0) << run.err;
    EXPECT_NE(run.out.find("Rt0 = &h00000000 (0) unchanged"), std::string::npos) << run.out;
}

TEST(RunBasic, AnEndOtherThanAReturnIsReportedWithItsLine) {
    Work w;
    CliRun run = cli(w.args({"--main", "run-basic", "--sub", "8C0100F8", "--reg", "a0=-1"}));
    EXPECT_EQ(run.rc, 0) << run.err;
    EXPECT_NE(run.out.find("stopped at line 3 of 10000.bas"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  Rt0 = (Ra0 * 4) : if(Ra0 < 0) then stop\n"), std::string::npos) << run.out;
    run = cli(w.args({"--main", "run-basic", "--sub", "8C0100F8", "--reg", "a0=0x40000000", "--json"}));
    EXPECT_EQ(run.rc, 0) << run.err;
    EXPECT_NE(run.out.find("\"kind\":\"overflow\",\"file\":\"10000.bas\",\"line\":3"), std::string::npos) << run.out;
    run = cli(w.args({"--main", "run-basic", "--sub", "8C0100F8", "--steps", "2"}));
    EXPECT_NE(run.out.find("step limit reached at 10000.bas:4"), std::string::npos) << run.out;
}

TEST(RunBasic, FailuresHaveTheirExitStatus) {
    Work w;
    write_file(w.d / "cwd" / "bad.bas", crlf({"sub s8C000000()", "Rv0 = Ra0 ++", "end sub"}));
    struct Row {
        std::vector<std::string> args;
        int rc;
        const char* says;
    } rows[] = {
        {{"run-basic"}, 2, "--sub"},
        {{"run-basic", "--sub", "8C0100F8", "--reg", "q7=1"}, 2, "q7=1"},
        {{"run-basic", "--sub", "8C0100F8", "--reg", "a0=0x123456789"}, 2, "a0=0x123456789"},
        {{"run-basic", "--sub", "xyz"}, 2, "--sub"},
        {{"--main", "run-basic", "--sub", "8C0100F9"}, 2, "10000.bas has no sub s8C0100F9"},
        {{"run-basic", "--sub", "8C000000", (w.d / "cwd" / "bad.bas").string()}, 3, "bad.bas:2"},
        {{"run-basic", "--sub", "8C000000", (w.d / "cwd" / "none.bas").string()}, 4, "none.bas"},
        {{"--main", "run-basic", "--sub", "8C0100F8", "--support", (w.d / "x.bas").string()}, 4, "x.bas"},
        {{"--main", "--w4", (w.d / "empty").string(), "run-basic", "--sub", "8C0100F8"}, 4, "8C000000.mem"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.says);
        CliRun run = cli(w.args(row.args));
        EXPECT_EQ(run.rc, row.rc) << run.err;
        EXPECT_NE(run.err.find(row.says), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

TEST(RunBasic, TheProgramFoldersSupportModuleComesFirst) {
    Work w;
    Folders f{w.d.path(), w.d / "cwd", w.d / "w4"};
    EXPECT_EQ(find_support(f).filename(), "support.bas");
    EXPECT_NE(find_support(f).parent_path(), w.d.path()) << "the shipped one";
    write_file(w.d / "support.bas", "Public Rv0 As Long, Rt0 As Long, Ra0 As Long\r\n");
    EXPECT_EQ(find_support(f), w.d / "support.bas");
    CliRun run = cli(w.args({"run-basic", "--sub", "8C000050", "--reg", "a0=9"}));
    EXPECT_EQ(run.rc, 0) << run.err;
    EXPECT_NE(run.out.find("Rt0 = &h00000009 (9)"), std::string::npos) << run.out;
}

TEST(RunBasic, OnlyTheFirstWordChoosesTheCommand) {
    // The word after an option's value, not the value itself, and not a later word.
    CliRun run = cli({"--text3", "run-basic", "to-mem", "--dir", "/nonexistent-w4-folder"});
    EXPECT_EQ(run.out.find("run-basic"), std::string::npos) << run.out;
    EXPECT_NE(run.rc, 0);
    run = cli({"--main", "run-basic", "--sub", "zz"});
    EXPECT_EQ(run.rc, 2);
    EXPECT_NE(run.err.find("--sub takes a sub's address"), std::string::npos) << run.err;
}

}  // namespace
