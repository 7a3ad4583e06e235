// The chain table against what the commands do: each command, run on a tiny work folder,
// opens exactly the files its row names, and each file it reads was written by a command
// before it or supplied by the user. Which files a command opened is seen through the
// kernel's reports on the three folders (inotify), not through the commands' own code.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <map>
#include <set>

#include "TestSupport.h"
#include "app/Chain.h"
#include "disasm/MemImage.h"
#include "passes/Pass23.h"

using namespace w4;
using namespace w4::test;

namespace {

// The files opened in some folders: read (opened and left as they were) and written (made,
// put in place or changed). Files that are gone afterwards (an output's side file) do not
// count.
class OpenedFiles {
public:
    explicit OpenedFiles(const std::vector<fs::path>& folders) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ < 0) ADD_FAILURE() << "inotify_init1 failed, errno " << errno;
        for (const auto& f : folders) {
            const int wd = inotify_add_watch(fd_, f.c_str(), IN_OPEN | IN_CREATE | IN_MODIFY | IN_MOVED_TO);
            if (wd < 0) ADD_FAILURE() << "cannot watch " << f << ", errno " << errno;
            folder_[wd] = f;
        }
    }
    ~OpenedFiles() {
        if (fd_ >= 0) close(fd_);
    }

    struct Seen {
        std::set<std::string> read, written;
    };
    // What was opened since the last call.
    Seen take() {
        std::map<std::string, uint32_t> masks;
        alignas(inotify_event) char buf[64 * (sizeof(inotify_event) + NAME_MAX + 1)];
        for (;;) {
            const ssize_t n = read(fd_, buf, sizeof buf);
            if (n <= 0) break;
            for (ssize_t p = 0; p < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + p);
                if (e->mask & IN_Q_OVERFLOW) ADD_FAILURE() << "inotify queue overflow";
                if (e->len > 0 && !(e->mask & IN_ISDIR)) masks[(folder_[e->wd] / e->name).string()] |= e->mask;
                p += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        Seen s;
        for (const auto& [path, mask] : masks) {
            if (!fs::exists(path)) continue;
            if (mask & (IN_CREATE | IN_MODIFY | IN_MOVED_TO))
                s.written.insert(path);
            else
                s.read.insert(path);
        }
        return s;
    }

private:
    int fd_;
    std::map<int, fs::path> folder_;
};

std::set<std::string> paths(const std::vector<CommandFile>& files) {
    std::set<std::string> s;
    for (const auto& f : files) s.insert(f.path.string());
    return s;
}

std::string listed(const std::set<std::string>& s) {
    std::string r;
    for (const auto& p : s) r += (r.empty() ? "" : ", ") + fs::path(p).filename().string();
    return "{" + r + "}";
}

// Runs the command of a row; the ways in which the files it opened differ from its row.
std::vector<std::string> differences(const CommandRow& row, Host& host, OpenedFiles& opened,
                                     OpenedFiles::Seen* seen = nullptr) {
    opened.take();
    const CommandFiles files = files_of(row, host);
    std::vector<std::string> d;
    try {
        if (!call_command(row, host)) d.push_back("did not finish");
    } catch (const Stop& s) {
        d.push_back(std::string("stopped: ") + s.what());
    }
    const OpenedFiles::Seen s = opened.take();
    if (s.read != paths(files.reads))
        d.push_back("read " + listed(s.read) + ", its row says " + listed(paths(files.reads)));
    if (s.written != paths(files.writes))
        d.push_back("wrote " + listed(s.written) + ", its row says " + listed(paths(files.writes)));
    if (seen) *seen = s;
    return d;
}

// A firmware with a routine in each half: the road's routine at 8C000A40, calling 8C001234,
// and the same at 8C020344, calling 8C021234 (in the sub of 8C010000, the main half's first
// address).
std::string road_firmware() {
    std::string fw(kFirmwareSize, '\0');
    auto put = [&](uint32_t addr, uint32_t w) {
        const uint32_t off = addr < 0x8C010000u ? addr - 0x8C000000u : addr - 0x8C010000u + uint32_t(kBootSize);
        for (int b = 0; b < 4; ++b) fw[off + b] = static_cast<char>((w >> (8 * b)) & 0xFF);
    };
    const uint32_t routine[] = {0x27BDFFE8, 0xAFBF0014, 0, 0x24040005, 0x8FBF0014, 0x03E00008, 0x27BD0018};
    for (const auto& [at, callee] : {std::pair{0x8C000A40u, 0x8C001234u}, std::pair{0x8C020344u, 0x8C021234u}}) {
        for (uint32_t i = 0; i < 7; ++i)
            put(at + 4 * i, i == 2 ? 0x0C000000u | ((callee >> 2) & 0x3FFFFFFu) : routine[i]);
        put(callee, 0x03E00008);
    }
    return fw;
}

struct Step {
    const char* cli;
    bool boot, test = false, check2 = false;
    std::string text3 = "8C020344";
};

}  // namespace

TEST(Chain, EachCommandReadsWhatAnEarlierOneWrites) {
    RecordingHost host;
    const fs::path src(W4_SOURCE_DIR);
    // What the user supplies.
    const std::string fw = road_firmware();
    write_file(host.w4(kFirmwareName), fw);
    const std::vector<uint8_t> image = build_image(std::vector<uint8_t>(fw.begin(), fw.end()));
    write_file(host.w4(kTestImageName), std::string(image.begin(), image.end()));
    fs::copy_file(src / "data" / "instr.out", host.program("instr.out"));
    write_file(host.program("tabl_adr.boot"), "#8C000000\r\n");
    write_file(host.program("tabl_adr.main"), "#8C010000\r\n");
    write_file(host.cwd("list.sub"), "8C001860\r\n");
    std::set<std::string> there = {host.w4(kFirmwareName).string(),        host.w4(kTestImageName).string(),
                                   host.program("instr.out").string(),     host.program("tabl_adr.boot").string(),
                                   host.program("tabl_adr.main").string(), host.cwd("list.sub").string()};
    // Between the commands the user copies a stage file under a name of their own for
    // "to basic 5" with Check2, and the main half's BASIC to 10000.bas for "Call-Bas".
    auto supply = [&](const fs::path& from, const fs::path& to) {
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
        there.insert(to.string());
    };

    OpenedFiles opened({host.program(""), host.w4(""), host.cwd("")});
    const Step steps[] = {
        {"to-mem", true},
        {"disasm-1", true, true},
        {"disasm-1", true},
        {"dop-obr-1-2", true},
        {"dop-obr-2-3", true},
        {"dop-obr-3-4", true},
        {"dop-obr-4-5", true},
        {"analiz-5", true},
        {"to-basic-5", true},
        {"to-basic-5", true, false, true, "mine.asm.5"},
        {"str-po-adr", true},
        {"disasm-1", false},
        {"dop-obr-1-2", false},
        {"dop-obr-2-3", false},
        {"dop-obr-3-4", false},
        {"dop-obr-4-5", false},
        {"analiz-5", false},
        {"to-basic-5", false},
        {"call-bas", false, false, false, "#8C010000"},
    };
    std::set<std::string> run;
    for (const Step& st : steps) {
        const CommandRow* row = find_command(st.cli);
        ASSERT_NE(row, nullptr) << st.cli;
        run.insert(row->cli);
        host.boot = st.boot;
        host.test = st.test;
        host.c2 = st.check2;
        host.t3 = st.text3;
        if (st.check2) supply(host.program("00000.asm.5"), host.program(st.text3));
        if (std::string(st.cli) == "call-bas") supply(host.cwd("all_out.bas"), host.cwd("10000.bas"));
        SCOPED_TRACE(std::string(row->caption) + (st.boot ? ", boot" : ", main") + (st.test ? ", test" : "") +
                     (st.check2 ? ", Check2" : ""));
        OpenedFiles::Seen seen;
        EXPECT_EQ(differences(*row, host, opened, &seen), std::vector<std::string>{});
        for (const auto& r : seen.read) EXPECT_TRUE(there.count(r)) << r << " was not written before";
        there.insert(seen.written.begin(), seen.written.end());
    }
    EXPECT_EQ(run.size(), chain().size()) << "every command of the chain is run";

    // The chain order the batch front end runs for "all".
    std::vector<std::string> all;
    for (const auto& row : chain())
        if (row.in_all) all.push_back(row.cli);
    EXPECT_EQ(all, (std::vector<std::string>{"to-mem", "disasm-1", "dop-obr-1-2", "dop-obr-2-3", "dop-obr-3-4",
                                             "dop-obr-4-5", "analiz-5", "to-basic-5"}));
}

// The check above on a planted fault: a "dop obr 2-3" that reads stage file 1 instead of the
// file its row names.
bool reads_stage_1(Host& host, const CommandFiles& files) {
    CommandFiles wrong = files;
    wrong.reads.at(0).name = "00000.asm.1";
    wrong.reads.at(0).path = host.folders().program / "00000.asm.1";
    return cmd_dop_obr_2_3(host, wrong);
}

TEST(Chain, TheCheckFindsACommandThatReadsAnotherFile) {
    RecordingHost host;
    write_file(host.program("00000.asm.1"), crlf({"::000000 x\t| $v0 = $a0"}));
    write_file(host.program("00000.asm.2"), crlf({"::000000 x\t| $v0 = $a0"}));
    CommandRow row = *find_command("dop-obr-2-3");
    OpenedFiles opened({host.program(""), host.w4(""), host.cwd("")});
    EXPECT_EQ(differences(row, host, opened), std::vector<std::string>{});
    row.run = reads_stage_1;
    EXPECT_EQ(differences(row, host, opened),
              std::vector<std::string>{"read {00000.asm.1}, its row says {00000.asm.2}"});
}

// The names of a row filled in for the boxes.
TEST(Chain, NamesFollowTheBoxes) {
    RecordingHost host;
    auto names = [&](const char* cli) {
        const CommandFiles f = files_of(*find_command(cli), host);
        std::string s;
        for (const auto& r : f.reads) s += r.path.lexically_relative(host.program("")).string() + " ";
        s += "->";
        for (const auto& w : f.writes) s += " " + w.path.lexically_relative(host.program("")).string();
        return s;
    };
    EXPECT_EQ(names("disasm-1"), "instr.out w4/8C000000.mem -> 00000.asm.1");
    EXPECT_EQ(names("dop-obr-1-2"), "00000.asm.1 tabl_adr.boot -> 00000.asm.2");
    EXPECT_EQ(names("to-basic-5"), "00000.asm.5 -> cwd/all_out.bas");
    host.boot = false;
    host.test = true;
    host.c2 = true;
    host.t3 = "#8C012345";
    EXPECT_EQ(names("disasm-1"), "instr.out w4/8C000000.ram -> 10000.asm.1");
    EXPECT_EQ(names("dop-obr-1-2"), "10000.asm.1 tabl_adr.main -> 10000.asm.2");
    EXPECT_EQ(names("to-basic-5"), "#8C012345 -> cwd/all_out.bas");
    EXPECT_EQ(names("call-bas"), "cwd/list.sub cwd/10000.bas -> cwd/8C012345.bas");
    EXPECT_EQ(files_of(*find_command("analiz-5"), host).writes.at(0).name, "10000.a");
    // Call-Bas's output is named only after a start address.
    host.t3 = "../x";
    EXPECT_EQ(stop_from([&] { files_of(*find_command("call-bas"), host); }).kind(), StopKind::halt);
}
