// Outputs that are never lost, through the batch front end: what a halt and a run-time stop
// keep in the commands that write as they go, an allocation that fails around the side file,
// a kill at the rename point of each output, and the signals that end a run while it writes.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <set>

#include "CliWork.h"
#include "TestSupport.h"
#include "disasm/MemImage.h"
#include "toolkit/File_IO.h"
#include "toolkit/HexTools.h"

// This program's own allocator: the Kth allocation of a megabyte or more after big_left is set
// to K - 1 fails, as it would with too little memory; then allocations succeed again. (GCC
// sees the free of a pointer from new where this operator delete is inlined.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
// Under AddressSanitizer its own operator new serves the program, so no allocation can be made
// to fail here: those rows are left out of such a build.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAllocationsCounted = false;
#else
constexpr bool kAllocationsCounted = true;
#endif
std::atomic<long> big_left{-1};
constexpr size_t kBig = size_t{1} << 20;
bool fails(std::size_t n) { return n >= kBig && big_left.load() >= 0 && big_left.fetch_sub(1) == 0; }
}  // namespace

void* operator new(std::size_t n) {
    if (fails(n)) throw std::bad_alloc();
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, std::align_val_t a) {
    const size_t al = static_cast<size_t>(a);
    if (fails(n)) throw std::bad_alloc();
    if (void* p = std::aligned_alloc(al, (n + al - 1) / al * al)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

using namespace w4;
using namespace w4::test;

namespace {

// Every name under the folder, files and folders alike.
std::set<std::string> names_under(const Work& w) {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(w.path()))
        names.insert(fs::relative(e.path(), w.path()).string());
    return names;
}

std::vector<std::string> side_files_under(const Work& w) {
    std::vector<std::string> found;
    for (const std::string& n : names_under(w))
        if (is_side_file_name(fs::path(n).filename().string())) found.push_back(n);
    return found;
}

// A memory image of zeros with the given words (address, word) in it.
void image(const Work& w, size_t size, std::vector<std::pair<uint32_t, uint32_t>> words = {}) {
    std::string img(size, '\0');
    for (auto [addr, word] : words)
        for (int b = 0; b < 4; ++b) img[addr - 0x8C000000u + b] = static_cast<char>((word >> (8 * b)) & 0xFF);
    write_file(w / "w4/8C000000.mem", img);
}

const std::string kEarlier = "earlier complete output\r\n";

struct KeepCase {
    const char* name;
    std::function<void(Work&)> setup;
    std::vector<std::string> args;
    int rc;
    const char* says;
    const char* output;                  // its earlier file holds kEarlier
    long fail_big = 0;                   // K: the Kth allocation of a megabyte or more fails
    std::string keeps = kEarlier;        // what the output holds afterwards...
    const char* keeps_prefix = nullptr;  // ... or what it begins with (a part of a long output)
    size_t keeps_lines = 0;              // ... and how many lines it has then
};

std::vector<KeepCase> keep_cases() {
    const auto asm5 = [](std::vector<std::string> lines) {
        return [lines](Work& w) { write_file(w / "00000.asm.5", crlf(lines)); };
    };
    const auto bas = [](std::vector<std::string> lines) {
        return [lines](Work& w) {
            write_file(w / "cwd/list.sub", "");
            write_file(w / "cwd/10000.bas", crlf(lines));
        };
    };
    std::vector<std::string> many_calls = {"sub s8C020344()"};
    for (int i = 0; i < 900; ++i) many_calls.push_back("call s8C" + hex8(i).substr(2));  // one more than the list holds
    many_calls.push_back("end sub '020344");
    return {
        // A halt keeps what the output holds so far.
        {"disasm 1: a halt",
         [](Work& w) {
             image(w, kImageSize, {{0x8C000A40, 0x00851027}});
         },  // nor
         {"disasm-1"},
         3,
         "disasm 1: halt: 00000.asm.1:657:",
         "00000.asm.1",
         0,
         "",
         "8C000000 ",
         0xA40 / 4},
        {"dop obr 2-3: a halt while writing",
         [](Work& w) {
             write_file(w / "00000.asm.2", crlf({"::000000 \t\t\t| $v0 = 1", "t:0\t| x"}));
         },
         {"dop-obr-2-3"},
         3,
         "a line to be written still holds a TAB",
         "00000.asm.3",
         0,
         "$v0 = 1\r\n"},
        {"to basic 5: a halt",
         asm5({"C:000000 -----", "$v0 = 1", "C:000010 -----"}),
         {"to-basic-5"},
         3,
         "to basic 5: halt: 00000.asm.5:3:",
         "cwd/all_out.bas",
         0,
         "",
         "Option Explicit\r\nsub s8C000000()\r\n",
         3},
        {"Call-Bas: a halt",
         bas({"sub s8C020344()", "call s8C001000", "end sub '020344"}),
         {"--main", "call-bas"},
         3,
         "Call-Bas: halt: ",
         "cwd/8C020344.bas",
         0,
         crlf({"Option Explicit", "'-----------------------------", "sub s8C020344()", "call s8C001000",
               "end sub '020344"})},
        // A run-time stop leaves the earlier complete output.
        {"disasm 1: a run-time stop",
         [](Work& w) { image(w, 4000); },
         {"disasm-1"},
         4,
         "no word at address 8C000FA0",
         "00000.asm.1"},
        {"to basic 5: a run-time stop",
         asm5({"C:000000 -----", "$v0 = 1", "JMP #8C000010"}),
         {"to-basic-5"},
         4,
         "a conditional jump without its condition",
         "cwd/all_out.bas"},
        {"Call-Bas: a run-time stop", bas(many_calls), {"--main", "call-bas"}, 4, "index error", "cwd/8C020344.bas"},
        // Out of memory, just before and just after the side file is made.
        {"disasm 1: out of memory (1st)",
         [](Work& w) { image(w, kImageSize); },
         {"disasm-1"},
         4,
         "out of memory",
         "00000.asm.1",
         1},
        {"disasm 1: out of memory (2nd)",
         [](Work& w) { image(w, kImageSize); },
         {"disasm-1"},
         4,
         "out of memory",
         "00000.asm.1",
         2},
        {"to basic 5: out of memory (1st)",
         asm5({"C:000000 -----", "$v0 = 1", "JUMP (return) //end_sub_000000"}),
         {"to-basic-5"},
         4,
         "out of memory",
         "cwd/all_out.bas",
         1},
    };
}

}  // namespace

TEST(Outputs, AHaltKeepsWhatWasWrittenARunTimeStopTheEarlierOutput) {
    for (const KeepCase& c : keep_cases()) {
        if (c.fail_big && !kAllocationsCounted) continue;
        SCOPED_TRACE(c.name);
        Work w;
        c.setup(w);
        write_file(w / c.output, kEarlier);
        const std::set<std::string> before = names_under(w);
        big_left = c.fail_big - 1;
        Outcome r = w.run(c.args);
        big_left = -1;
        EXPECT_EQ(r.rc, c.rc) << r.out << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        const std::string kept = read_file(w / c.output);
        if (c.keeps_prefix) {
            EXPECT_EQ(kept.rfind(c.keeps_prefix, 0), 0u) << kept.substr(0, 200);
            EXPECT_EQ(read_lines(w / c.output).size(), c.keeps_lines);
        } else {
            EXPECT_EQ(kept, c.keeps);
        }
        // Nothing beside it: no side file, nothing moved aside.
        EXPECT_EQ(names_under(w), before);
    }
}

namespace {

// The outputs of "--boot all", in the order the chain writes them.
const std::vector<std::string> kBootOutputs = {"w4/8C000000.mem", "00000.asm.1", "00000.asm.2", "00000.asm.3",
                                               "00000.asm.4",     "00000.asm.5", "00000.a",     "cwd/all_out.bas"};

std::map<std::string, std::string> good_boot_outputs() {
    Work ref;
    ref.firmware();
    Outcome r = ref.run({"all"});
    EXPECT_EQ(r.rc, 0) << r.err;
    std::map<std::string, std::string> good;
    for (const auto& o : kBootOutputs) good[o] = read_file(ref / o);
    return good;
}

// A firmware and, at every output's name, an earlier complete file of its own.
void earlier_outputs(const Work& w) {
    w.firmware();
    for (const auto& o : kBootOutputs) write_file(w / o, "earlier " + o + "\r\n");
}

int renames_to_go = 0;
int kill_signal = SIGKILL;
void kill_at_rename(const char*, const char*) {
    if (--renames_to_go == 0) raise(kill_signal);
}

// Runs "--boot all" in a child that dies by sig at the Kth rename.
void run_all_dying_at_rename(const Work& w, int k, int sig, bool clean_up_on_signals) {
    if (clean_up_on_signals) remove_side_files_on_signals();
    renames_to_go = k;
    kill_signal = sig;
    file_seams.before_rename = kill_at_rename;
    Outcome r = w.run({"all"});
    std::fprintf(stderr, "ended without the signal: %d %s", r.rc, r.err.c_str());
    std::_Exit(r.rc);
}

}  // namespace

TEST(Outputs, AKillAtAnyRenameLeavesEachOutputEarlierOrNewNeverMissing) {
    const auto good = good_boot_outputs();
    for (int k = 1; k <= static_cast<int>(kBootOutputs.size()); ++k) {
        SCOPED_TRACE("killed at rename " + std::to_string(k) + ", of " + kBootOutputs[k - 1]);
        Work w;
        earlier_outputs(w);
        EXPECT_EXIT(run_all_dying_at_rename(w, k, SIGKILL, true), ::testing::KilledBySignal(SIGKILL), "");
        // The outputs renamed before are new, the one being renamed and those after are earlier.
        for (int i = 0; i < static_cast<int>(kBootOutputs.size()); ++i) {
            const std::string& o = kBootOutputs[i];
            EXPECT_TRUE(read_file(w / o) == (i < k - 1 ? good.at(o) : "earlier " + o + "\r\n")) << o;
        }
        // A kill leaves the side file it was renaming: recognisable, complete, beside its output.
        const std::vector<std::string> stale = side_files_under(w);
        ASSERT_EQ(stale.size(), 1u);
        const fs::path out = kBootOutputs[k - 1];
        EXPECT_EQ(fs::path(stale[0]).parent_path(), out.parent_path());
        EXPECT_EQ(fs::path(stale[0]).filename().string().rfind("." + out.filename().string() + ".w4-", 0), 0u);
        const std::string stale_text = read_file(w / stale[0]);
        EXPECT_TRUE(stale_text == good.at(out.string()));
        // The next run is not disturbed by it, and leaves it as it is.
        Outcome again = w.run({"all"});
        EXPECT_EQ(again.rc, 0) << again.err;
        for (const auto& o : kBootOutputs) EXPECT_TRUE(read_file(w / o) == good.at(o)) << o;
        EXPECT_EQ(side_files_under(w), stale);
        EXPECT_TRUE(read_file(w / stale[0]) == stale_text);
    }
}

TEST(Outputs, ASignalRemovesTheSideFilesAndEndsTheRunAsTheSignalWould) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        Work w;
        earlier_outputs(w);
        EXPECT_EXIT(run_all_dying_at_rename(w, 3, sig, true), ::testing::KilledBySignal(sig), "");
        EXPECT_EQ(side_files_under(w), std::vector<std::string>{});
        EXPECT_EQ(read_file(w / "00000.asm.2"), "earlier 00000.asm.2\r\n");
        EXPECT_NE(read_file(w / "00000.asm.1"), "earlier 00000.asm.1\r\n");
    }
    // Without the handler the same signal leaves the side file: the check above can fail.
    Work w;
    earlier_outputs(w);
    EXPECT_EXIT(run_all_dying_at_rename(w, 3, SIGTERM, false), ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_EQ(side_files_under(w).size(), 1u);
}

TEST(Outputs, AnIgnoredSignalStaysIgnored) {
    const auto good = good_boot_outputs();
    Work w;
    earlier_outputs(w);
    auto run_under_nohup = [&] {
        signal(SIGHUP, SIG_IGN);  // as nohup leaves it
        run_all_dying_at_rename(w, 3, SIGHUP, true);
    };
    EXPECT_EXIT(run_under_nohup(), ::testing::ExitedWithCode(0), "");
    for (const auto& o : kBootOutputs) EXPECT_TRUE(read_file(w / o) == good.at(o)) << o;
    EXPECT_EQ(side_files_under(w), std::vector<std::string>{});
}
