// Bad input through the batch front end: every case ends with a clear word naming the file
// and what is wrong, with the exit status of its kind, and no input file is changed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>

#include <functional>

#include "CliWork.h"
#include "TestSupport.h"
#include "toolkit/File_IO.h"

using namespace w4;
using namespace w4::test;

namespace {

struct Case {
    const char* name;
    std::function<void(Work&)> setup;
    std::vector<std::string> args;
    int rc;
    const char* says;                      // on standard error (or output, for messages)
    std::vector<std::string> inputs = {};  // files the command must leave as they were
};

// Makes one stage line of about 70000 characters, which must pass through as an ordinary line.
const std::string kLong(70000, 'x');

std::vector<Case> cases() {
    return {
        {"missing firmware", [](Work&) {}, {"to-mem"}, 1, "FW-W4-V1.BIN нет"},
        {"empty firmware", [](Work& w) { w.firmware(0); }, {"to-mem"}, 0, "0 bytes, shorter than 1603952"},
        {"missing image", [](Work&) {}, {"disasm-1"}, 4, "8C000000.mem is missing"},
        {"truncated image",
         [](Work& w) { write_file(w / "w4/8C000000.mem", std::string(4000, '\0')); },
         {"disasm-1"},
         4,
         "ends at byte 4000: no word at address 8C000FA0: \"8C000FA0\"",
         {"w4/8C000000.mem"}},
        {"missing instr.out", [](Work& w) { fs::remove(w / "instr.out"); }, {"disasm-1"}, 4, "instr.out"},
        {"short instr.out",
         [](Work& w) { write_file(w / "instr.out", crlf({"addiu                                     09??????????"})); },
         {"disasm-1"},
         4,
         "instr.out",
         {"instr.out"}},
        {"missing stage file", [](Work&) {}, {"dop-obr-2-3"}, 4, "00000.asm.2"},
        {"stage file with a line without a separator",
         [](Work& w) { write_file(w / "00000.asm.2", crlf({"::000000 nothing here"})); },
         {"dop-obr-2-3"},
         3,
         "00000.asm.2:1",
         {"00000.asm.2"}},
        {"LF-only line ends and no final line end",
         [](Work& w) { write_file(w / "00000.asm.2", "t:000000 \t\t\t|\n::000004 \t\t\t| $v0 = #00000001"); },
         {"dop-obr-2-3"},
         0,
         "ok-3",
         {"00000.asm.2"}},
        {"a NUL byte in a stage line",
         [](Work& w) { write_file(w / "00000.asm.3", std::string("t:000000 -----\r\n$v0 = \0x\r\n", 26)); },
         {"dop-obr-3-4"},
         0,
         "ok-4",
         {"00000.asm.3"}},
        {"a very long stage line",
         [](Work& w) {
             write_file(w / "00000.asm.4", crlf({"t:000000 -----", "$v0 = 1 //" + kLong}));
         },
         {"dop-obr-4-5"},
         0,
         "ok-5",
         {"00000.asm.4"}},
        {"more lines than the line array holds",
         [](Work& w) {
             std::string s;
             for (int i = 0; i < 220001; ++i) s += "$v0 = 1\r\n";
             write_file(w / "00000.asm.4", s);
         },
         {"dop-obr-4-5"},
         4,
         "00000.asm.4",
         {"00000.asm.4"}},
        {"address table line too short",
         [](Work& w) {
             write_file(w / "00000.asm.1", crlf({"8C000000 \t\t\t| "}));
             write_file(w / "tabl_adr.boot", "#8C\r\n");
         },
         {"dop-obr-1-2"},
         3,
         "tabl_adr.boot"},
        {"str po adr: garbage",
         [](Work&) {},
         {"--text3", "zz!", "str-po-adr"},
         3,
         "str po adr: halt: a hex address needs six digits: \"zz!\""},
        {"Call-Bas: a path in Text3",
         [](Work&) {},
         {"--main", "--text3", "../../etc/x", "call-bas"},
         3,
         "Call-Bas: halt: the start address in Text3 (\"../../etc/x\") must be 8C"},
        {"to basic 5: a path in Text3",
         [](Work&) {},
         {"--check2", "--text3", "../x.asm.5", "to-basic-5"},
         3,
         "to basic 5: halt: the input named in Text3 (\"../x.asm.5\") must be a plain file name"},
        // A folder, a pipe or a stale side file where a file should be: a clear stop, never a wait.
        {"a folder in place of the firmware",
         [](Work& w) { fs::create_directories(w / "w4/FW-W4-V1.BIN"); },
         {"to-mem"},
         4,
         "/w4/FW-W4-V1.BIN is a directory"},
        {"a folder in place of instr.out",
         [](Work& w) { fs::remove(w / "instr.out"), fs::create_directories(w / "instr.out"); },
         {"disasm-1"},
         4,
         "/instr.out is a directory"},
        {"a folder in place of the image",
         [](Work& w) { fs::create_directories(w / "w4/8C000000.mem"); },
         {"disasm-1"},
         4,
         "/w4/8C000000.mem is a directory"},
        {"a pipe in place of the image",
         [](Work& w) { mkfifo((w / "w4/8C000000.mem").c_str(), 0600); },
         {"disasm-1"},
         4,
         "/w4/8C000000.mem is not a regular file"},
        {"a folder in place of a stage file",
         [](Work& w) { fs::create_directories(w / "00000.asm.2"); },
         {"dop-obr-2-3"},
         4,
         "/00000.asm.2 is a directory"},
        {"a pipe in place of a stage file",
         [](Work& w) { mkfifo((w / "00000.asm.3").c_str(), 0600); },
         {"dop-obr-3-4"},
         4,
         "/00000.asm.3 is not a regular file"},
        {"a folder in place of the address table",
         [](Work& w) {
             write_file(w / "00000.asm.1", crlf({"8C000000 \t\t\t| "}));
             fs::remove(w / "tabl_adr.boot");
             fs::create_directories(w / "tabl_adr.boot");
         },
         {"dop-obr-1-2"},
         4,
         "/tabl_adr.boot is a directory",
         {"00000.asm.1"}},
        {"a folder in place of 10000.bas",
         [](Work& w) {
             write_file(w / "cwd/list.sub", "");
             fs::create_directories(w / "cwd/10000.bas");
         },
         {"--main", "call-bas"},
         4,
         "/cwd/10000.bas is a directory"},
        {"a pipe in place of list.sub",
         [](Work& w) { mkfifo((w / "cwd/list.sub").c_str(), 0600); },
         {"--main", "call-bas"},
         4,
         "/cwd/list.sub is not a regular file"},
        {"a folder at an output's name",
         [](Work& w) {
             write_file(w / "00000.asm.2", crlf({"t:000000 \t\t\t|"}));
             fs::create_directories(w / "00000.asm.3");
         },
         {"dop-obr-2-3"},
         4,
         "/00000.asm.3: it is a directory",
         {"00000.asm.2"}},
        {"a pipe at an output's name",
         [](Work& w) {
             write_file(w / "00000.asm.2", crlf({"t:000000 \t\t\t|"}));
             mkfifo((w / "00000.asm.3").c_str(), 0600);
         },
         {"dop-obr-2-3"},
         4,
         "/00000.asm.3: it is not a regular file",
         {"00000.asm.2"}},
        {"to basic 5: Text3 naming a side file left by a killed run",
         [](Work& w) { write_file(w / ".00000.asm.5.w4-Ab3xQ9", crlf({"C:000000 -----"})); },
         {"--check2", "--text3", ".00000.asm.5.w4-Ab3xQ9", "to-basic-5"},
         4,
         "is a side file left by an unfinished write, not an input",
         {".00000.asm.5.w4-Ab3xQ9"}},
    };
}

}  // namespace

TEST(BadInput, ClearWordsRightStatusInputsUntouched) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        Work w;
        c.setup(w);
        auto before = w.snapshot();
        Outcome r = w.run(c.args);
        EXPECT_EQ(r.rc, c.rc) << "out: " << r.out << "\nerr: " << r.err;
        EXPECT_NE((r.out + r.err).find(c.says), std::string::npos) << "out: " << r.out << "\nerr: " << r.err;
        if (r.rc == 3 || r.rc == 4) {
            // One line on standard error naming the command and what stopped.
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_TRUE(r.err.rfind("w4: ", 0) == 0) << r.err;
        }
        auto after = w.snapshot();
        for (const auto& in : c.inputs) EXPECT_EQ(before[in], after[in]) << in << " changed";
        // Nothing half-written is left beside the outputs.
        for (const auto& [name, content] : after)
            EXPECT_FALSE(!before.count(name) && is_side_file_name(fs::path(name).filename().string())) << name;
    }
}

TEST(BadInput, AFailedWriteIsAStopAndKeepsTheEarlierStageFile) {
    Work w;
    std::vector<std::string> lines(2000, "::000000 \t\t\t| $v0 = #00000001");
    write_file(w / "00000.asm.2", crlf(lines));
    write_file(w / "00000.asm.3", "old\r\n");
    const auto before = w.snapshot();
    // A file size limit fails the write as a full disk would (root included).
    auto run_past_the_limit = [&] {
        struct rlimit lim {
            4096, 4096
        };
        setrlimit(RLIMIT_FSIZE, &lim);
        signal(SIGXFSZ, SIG_IGN);
        Outcome r = w.run({"dop-obr-2-3"});
        std::fprintf(stderr, "%s%s", r.out.c_str(), r.err.c_str());
        std::_Exit(r.rc);
    };
    EXPECT_EXIT(run_past_the_limit(), ::testing::ExitedWithCode(4),
                "^w4: dop obr 2-3: stop: 00000.asm.3: file error: could not write .*/00000.asm.3: File too large; "
                "the earlier file is unchanged\n$");  // and never "ok-3"
    EXPECT_EQ(w.snapshot(), before);
}

TEST(BadInput, TheChainRunsOnAFirmwareOfZeros) {
    Work w;
    // Full size: apart from two words at its start every word is zero, so the stages must cope
    // with long runs of nops and hardly any code.
    w.firmware();
    Outcome r = w.run({"all"});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.out.find("ok to basic"), std::string::npos) << r.out;
}
