// The batch commands beside the chain (init, call-graph), how the front end hands them over,
// --version, and the default program folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "CliWork.h"
#include "TestSupport.h"
#include "app/Cli.h"
#include "app/Install.h"
#include "app/Runner.h"
#include "app/Subcommands.h"
#include "toolkit/Spawn.h"

using namespace w4;
using namespace w4::test;

namespace {

using CliRun = test::Outcome;
CliRun cli(const std::vector<std::string>& args) { return run_w4(args); }

const fs::path kData = fs::path(W4_SOURCE_DIR) / "data";
const char* const kTables[] = {"instr.out", "tabl_adr.boot", "tabl_adr.main", "list.sub"};

// PATH for the length of a test.
class PathFor {
public:
    explicit PathFor(const std::string& path) : old_(std::getenv("PATH") ? std::getenv("PATH") : "") {
        setenv("PATH", path.c_str(), 1);
    }
    ~PathFor() { setenv("PATH", old_.c_str(), 1); }

private:
    std::string old_;
};

}  // namespace

TEST(FirstWord, SkipsOptionsAndTheirValues) {
    struct Row {
        std::vector<std::string> args;
        size_t at;
    } rows[] = {
        {{"init", "x"}, 0},
        {{"--main", "call-graph"}, 1},
        {{"--dir", "init", "all"}, 2},  // a folder named init
        {{"--text3", "8C020344", "--cwd", "c", "call-graph", "--svg"}, 4},
        {{"--text3=8C020344", "call-bas"}, 1},
        {{"--svg"}, 1},
        {{}, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.at);
        EXPECT_EQ(first_word(r.args), r.at);
    }
}

TEST(Version, BothFrontEndsNameTheProjectVersion) {
    ASSERT_FALSE(program_version().empty());
    CliRun run = cli({"--version"});
    EXPECT_EQ(run.rc, 0);
    EXPECT_EQ(run.out, "w4 (Disasm W4) " + std::string(program_version()) + "\n");
    EXPECT_EQ(run.err, "");
}

// A test program in the build tree is no installed one: its program folder stays its own.
TEST(DefaultFolders, ABuildTreeProgramKeepsItsOwnFolder) {
    EXPECT_FALSE(installed_data_folder().has_value());
    EXPECT_EQ(default_folders().program, exe_folder());
    EXPECT_EQ(default_folders().w4, exe_folder() / "w4");
    EXPECT_EQ(shipped_data_folder(), kData);
}

TEST(Init, LaysOutAWorkFolderAndSaysWhatToTypeNext) {
    TempDir t;
    const fs::path work = t / "a" / "work";
    CliRun run = cli({"init", work.string()});
    ASSERT_EQ(run.rc, 0) << run.err;
    for (const char* name : kTables) {
        SCOPED_TRACE(name);
        EXPECT_EQ(read_file(work / name), read_file(kData / name));
        EXPECT_NE(run.out.find(std::string("copied  ") + name), std::string::npos) << run.out;
    }
    EXPECT_TRUE(fs::is_directory(work / "w4"));
    // Run from the build tree, the next commands name this w4 with the work folder as its program folder.
    EXPECT_NE(run.out.find("cd " + work.string() + "\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find((exe_folder() / "w4").string() + " --dir . --main all"), std::string::npos) << run.out;
}

TEST(Init, KeepsWhatIsThere) {
    TempDir t;
    fs::create_directories(t / "w4");
    write_file(t / "tabl_adr.boot", "#8C001234\r\n");
    fs::create_symlink(t / "nowhere", t / "list.sub");  // a link to nothing is not written through
    CliRun run = cli({"init", t.path().string()});
    ASSERT_EQ(run.rc, 0) << run.err;
    EXPECT_EQ(read_file(t / "tabl_adr.boot"), "#8C001234\r\n");
    EXPECT_NE(run.out.find("kept    tabl_adr.boot (already there, left as it is)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("kept    list.sub"), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(t / "nowhere"));
    EXPECT_EQ(read_file(t / "instr.out"), read_file(kData / "instr.out"));
}

TEST(Init, Refusals) {
    TempDir t;
    write_file(t / "file", "x");
    fs::create_directories(t / "locked");
    fs::permissions(t / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    struct Row {
        std::vector<std::string> args;
        int rc;
        const char* says;
    } rows[] = {
        {{"init"}, 2, "DIR"},
        {{"init", "a", "b"}, 2, "usage"},
        {{"init", (t / "file").string()}, 2, "is there and is not a folder"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.says);
        CliRun run = cli(r.args);
        EXPECT_EQ(run.rc, r.rc);
        EXPECT_NE(run.err.find(r.says), std::string::npos) << run.err;
    }
    if (access((t / "locked").c_str(), W_OK) != 0) {  // root writes anywhere
        CliRun run = cli({"init", (t / "locked").string()});
        EXPECT_EQ(run.rc, 4);
        EXPECT_NE(run.err.find("could not"), std::string::npos) << run.err;
    }
    fs::permissions(t / "locked", fs::perms::owner_all);
}

class CallGraphCli : public ::testing::Test {
protected:
    TempDir t;
    fs::path cwd;
    void SetUp() override { in(t / "cwd"); }
    // Lays out a small 10000.bas and list.sub in dir.
    void in(const fs::path& dir) {
        cwd = dir;
        fs::create_directories(cwd);
        write_file(cwd / "10000.bas", crlf({"sub s8C020000()", "call s8C001000", "end sub '020000", "sub s8C001000()",
                                            "end sub '001000"}));
        write_file(cwd / "list.sub", "");
    }
    CliRun graph(std::vector<std::string> more) {
        std::vector<std::string> args = {"--cwd", cwd.string(), "--text3", "#8C020000", "call-graph"};
        args.insert(args.end(), more.begin(), more.end());
        return cli(args);
    }
};

TEST_F(CallGraphCli, WritesTheGraphAndReportsAsCallBas) {
    CliRun run = graph({});
    ASSERT_EQ(run.rc, 0) << run.err;
    EXPECT_EQ(run.out, "8C020000.dot: 2 routines, 0 left out by list.sub\n");
    EXPECT_NE(read_file(cwd / "8C020000.dot").find("\"8C020000\" -> \"8C001000\";"), std::string::npos);

    fs::remove(cwd / "list.sub");
    run = graph({});
    EXPECT_EQ(run.rc, 4);
    EXPECT_EQ(run.out.rfind("no File=", 0), 0u) << run.out;
    EXPECT_EQ(run.err.rfind("w4: call-graph: stop: list.sub: file error", 0), 0u) << run.err;

    write_file(cwd / "list.sub", "");
    run = cli({"--cwd", cwd.string(), "--text3", "8C0A0000", "call-graph"});
    EXPECT_EQ(run.rc, 3);
    EXPECT_EQ(run.err.rfind("w4: call-graph: halt: ", 0), 0u) << run.err;

    run = graph({"--frobnicate"});
    EXPECT_EQ(run.rc, 2);
    EXPECT_NE(run.err.find("frobnicate"), std::string::npos) << run.err;
}

// dot gets the file names as they stand, however odd: no shell reads them.
TEST_F(CallGraphCli, SvgByDot) {
    if (run_program({"dot", "-V"}).not_found) GTEST_SKIP() << "Graphviz's dot is not installed";
    in(t / "a b; $(touch pwned) 'q'");
    CliRun run = graph({"--svg"});
    ASSERT_EQ(run.rc, 0) << run.err;
    EXPECT_EQ(run.out, "8C020000.dot: 2 routines, 0 left out by list.sub\n8C020000.svg: drawn by dot\n");
    EXPECT_NE(read_file(cwd / "8C020000.svg").find("<svg"), std::string::npos);
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
    EXPECT_FALSE(fs::exists(cwd / "pwned"));
}

TEST_F(CallGraphCli, SvgWithoutDotOrWithAFailingOne) {
    const fs::path bin = t / "bin";
    fs::create_directories(bin);
    {
        PathFor p(bin.string());  // no dot on it
        CliRun run = graph({"--svg"});
        EXPECT_EQ(run.rc, 1);
        EXPECT_NE(run.err.find("needs Graphviz's dot, which is not installed"), std::string::npos) << run.err;
        EXPECT_TRUE(fs::exists(cwd / "8C020000.dot"));
        EXPECT_FALSE(fs::exists(cwd / "8C020000.svg"));
    }
    write_file(bin / "dot", "#!/bin/sh\nexit 3\n");
    fs::permissions(bin / "dot", fs::perms::owner_all);
    {
        PathFor p(bin.string() + ":/bin:/usr/bin");
        CliRun run = graph({"--svg"});
        EXPECT_EQ(run.rc, 4);
        EXPECT_NE(run.err.find("dot could not draw 8C020000.dot (it ended with status 3)"), std::string::npos)
            << run.err;
    }
}
