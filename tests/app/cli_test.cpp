#include <gtest/gtest.h>

#include <sstream>

#include "CliWork.h"
#include "TestSupport.h"
#include "app/Cli.h"
#include "disasm/MemImage.h"

using namespace w4;
using namespace w4::test;

namespace {

using CliRun = test::Outcome;
CliRun cli(const std::vector<std::string>& args) { return run_w4(args); }

}  // namespace

TEST(Cli, UsageErrorsExitTwo) {
    struct Row {
        std::vector<std::string> args;
        const char* says;
    } rows[] = {
        {{}, "COMMAND"},
        {{"no-such-command"}, "unknown command"},
        {{"--boot", "--main", "to-mem"}, "excludes"},
        {{"--frobnicate", "to-mem"}, "frobnicate"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.says);
        CliRun run = cli(r.args);
        EXPECT_EQ(run.rc, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(r.says), std::string::npos) << run.err;
    }
}

TEST(Cli, MessagesGoToStandardOutputOneLineEach) {
    TempDir d;
    fs::create_directories(d / "w4");
    // The firmware has its full size because a shorter one adds a message, and the output is
    // compared whole below.
    write_file(d / "w4" / kFirmwareName, std::string(kFirmwareSize, '\x11'));
    CliRun run = cli({"--dir", d.path().string(), "to-mem"});
    EXPECT_EQ(run.rc, 0) << run.err;
    EXPECT_EQ(run.out, "готово\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(fs::file_size(d / "w4" / kImageName), kImageSize);
}

TEST(Cli, FolderOptionsAreHonoured) {
    TempDir d;
    fs::create_directories(d / "fw");
    write_file(d / "fw" / kFirmwareName, std::string(kFirmwareSize, '\x22'));
    // The firmware lies only in the folder given by --w4, so the run can succeed only if that
    // option wins over the w4 folder under --dir.
    CliRun run = cli({"--dir", (d / "prog").string(), "--w4", (d / "fw").string(), "to-mem"});
    EXPECT_EQ(run.rc, 0) << run.err;
    EXPECT_TRUE(fs::exists(d / "fw" / kImageName));
}

TEST(Cli, TheChainStopsAtTheFirstCommandThatDoesNotFinish) {
    TempDir d;
    CliRun run = cli({"--dir", d.path().string(), "all"});
    EXPECT_EQ(run.rc, 1);
    // The command's own message goes to standard output, while the name of the command that ended
    // the chain goes to standard error.
    EXPECT_EQ(run.out, (d / "w4" / kFirmwareName).string() + " нет\n");
    EXPECT_NE(run.err.find("to mem"), std::string::npos) << run.err;
    // No first stage file means that the disassembly after "to mem" was not started.
    EXPECT_FALSE(fs::exists(d / "00000.asm.1"));
}
