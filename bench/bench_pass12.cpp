// Times "dop obr 1-2" on a full main half (238,640 lines), in-process with a quiet host.
//
//   bench_pass12 [10000.asm.1 [tabl_adr.main]] [--runs N] [--write FILE]
//
// Without a file it generates a main half of routines: prologues and epilogues, $gp loads,
// stack slots, calls with arguments in their delay slots, branches (some in the brace
// form), jumps, returns and zero words. Prints the time of the whole command (read, five
// sweeps, write) and of each sweep on its own. --write saves the generated half to FILE.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "app/Chain.h"
#include "passes/Pass12.h"
#include "toolkit/File_IO.h"
#include "toolkit/Stop.h"

namespace fs = std::filesystem;
using namespace w4;

using w4::bench::QuietHost;

namespace {

constexpr size_t kMainLines = 238640;

struct Quiet : Messenger {
    void message(std::string_view) override {}
};

std::string hex(uint32_t v, int digits) {
    static const char d[] = "0123456789ABCDEF";
    std::string s(static_cast<size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, v >>= 4) s[static_cast<size_t>(i)] = d[v & 15];
    return s;
}

// A main half as "disasm 1" writes it.
class Generator {
public:
    std::vector<std::string> lines;

    Generator() {
        lines.reserve(kMainLines);
        // Routine starts first, so that calls can reach forward as well as back.
        size_t k = 0;
        while (k + 200 < kMainLines) {
            starts_.push_back(k);
            k += 24 + rng_() % 110;
            if (rng_() % 4 == 0) k += 1 + rng_() % 6;  // zero words between routines
        }
        for (size_t i = 0; i < starts_.size(); ++i) {
            size_t end = i + 1 < starts_.size() ? starts_[i + 1] : starts_[i] + 120;
            routine(starts_[i], end);
        }
        while (lines.size() < kMainLines) zero();
    }

private:
    std::mt19937 rng_{12345};
    std::vector<size_t> starts_;

    static std::string address(size_t k) { return "8C" + hex(0x010000u + 4u * static_cast<uint32_t>(k), 6); }
    std::string target(size_t k) const { return "#" + address(k); }

    void emit(const std::string& listing, const std::string& code) {
        size_t tabs = listing.size() <= 6 ? 3 : listing.size() <= 14 ? 2 : 1;
        std::string s = address(lines.size()) + " " + listing + std::string(tabs, '\t') + "| " + code;
        lines.push_back(std::move(s));
    }
    void zero() { lines.push_back(address(lines.size()) + " \t\t\t| "); }

    std::string reg() {
        static const char* r[] = {"$v0", "$v1", "$a0", "$a1", "$a2", "$a3", "$t0", "$t1", "$s0", "$s1"};
        return r[rng_() % 10];
    }

    // Lines start..end-1: prologue, body, epilogue; the slot of the return is the last.
    void routine(size_t start, size_t end) {
        while (lines.size() < start) zero();
        emit("addiu $sp $sp #FFE0", "$sp = $sp + #FFFFFFE0");
        emit("sw $sp $ra #001C", "save_wd32($sp + #001C),$ra");
        emit("sw $sp $s0 #0018", "save_wd32($sp + #0018),$s0");
        size_t body_first = lines.size();
        while (lines.size() + 4 < end) {
            unsigned pick = rng_() % 100;
            std::string a = reg(), b = reg();
            uint32_t off = rng_() % 0x10000 & 0xFFFC;
            if (pick < 12) {
                emit("lw $gp " + a + " #" + hex(off, 4), a + " = load_wd32($gp + #" + hex(off, 4) + ")");
            } else if (pick < 22) {
                emit("lw $sp " + a + " #00" + hex(off & 0x7C, 2),
                     a + " = load_wd32($sp + #00" + hex(off & 0x7C, 2) + ")");
            } else if (pick < 30) {
                emit("sw $sp " + a + " #00" + hex(off & 0x7C, 2),
                     "save_wd32($sp + #00" + hex(off & 0x7C, 2) + ")," + a);
            } else if (pick < 36) {
                emit("lw " + b + " " + a + " #0000", a + " = load_wd32(" + b + " + #0000)");
            } else if (pick < 48 && lines.size() + 6 < end) {
                // a call with its argument in the delay slot; never to the first routine,
                // which the address table lists
                size_t to = starts_[1 + rng_() % (starts_.size() - 1)];
                emit("jal " + target(to), "CALL " + target(to) + " + NextInstr");
                emit("addiu $a0 $00 #" + hex(off & 0xFF, 4), "$a0 = #" + hex(off & 0xFF, 8));
            } else if (pick < 58 && lines.size() + 6 < end) {
                // a branch inside the routine; its slot sometimes changes the register tested
                size_t to = body_first + rng_() % (end - 2 - body_first);
                emit("bne " + a + " $00 #0010", "JMP " + target(to) + " if(" + a + " <> 0)");
                if (rng_() % 3 == 0)
                    emit("addiu " + a + " " + a + " #0001", a + " = " + a + " + #00000001");
                else
                    emit("addu " + b + " " + b + " $a1", b + " = " + b + " + $a1");
            } else if (pick < 61 && lines.size() + 6 < end) {
                size_t to = body_first + rng_() % (end - 2 - body_first);
                emit("j " + target(to), "JUMP " + target(to) + " + NextInstr");
                zero();
            } else if (pick < 66) {
                emit("lui " + a + " #8C19", a + " = #8C190000");
            } else if (pick < 70) {
                zero();
            } else {
                emit("addu " + a + " " + a + " " + b, a + " = " + a + " + " + b);
            }
        }
        emit("lw $sp $ra #001C", "$ra = load_wd32($sp + #001C)");
        emit("jr $ra", "JUMP (return)");
        emit("addiu $sp $sp #0020", "$sp = $sp + #00000020");
    }
};

std::vector<std::string> read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::vector<std::string> v;
    std::string s;
    while (std::getline(in, s)) {
        if (!s.empty() && s.back() == '\r') s.pop_back();
        v.push_back(s);
    }
    return v;
}

void write_all(const fs::path& p, const std::vector<std::string>& lines) {
    std::ofstream out(p, std::ios::binary);
    for (const auto& l : lines) out << l << "\r\n";
}

double ms_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    int runs = 5;
    std::vector<std::string> files;
    std::string save;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--runs" && i + 1 < args.size())
            runs = std::max(1, std::atoi(args[++i].c_str()));
        else if (args[i] == "--write" && i + 1 < args.size())
            save = args[++i];
        else
            files.push_back(args[i]);
    }

    char tmpl[] = "/tmp/bench_pass12-XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("bench_pass12: mkdtemp");
        return 1;
    }
    const fs::path dir = tmpl;
    const fs::path in = dir / "10000.asm.1", table = dir / "tabl_adr.main", out = dir / "10000.asm.2";

    if (!files.empty()) {
        fs::copy_file(files[0], in, fs::copy_options::overwrite_existing);
    } else {
        Generator g;
        write_all(in, g.lines);
        if (!save.empty()) write_all(save, g.lines);
    }
    fs::path shipped = fs::path(W4_SOURCE_DIR) / "data" / "tabl_adr.main";
    if (files.size() > 1)
        fs::copy_file(files[1], table, fs::copy_options::overwrite_existing);
    else if (fs::exists(shipped))
        fs::copy_file(shipped, table, fs::copy_options::overwrite_existing);
    else
        write_all(table, {"#8C010000"});

    std::vector<std::string> input = read_all(in);
    std::cout << "bench_pass12: " << input.size() << " lines" << (files.empty() ? " (generated)" : "") << "\n";

    int status = 0;
    try {
        // The whole command, as the window runs it.
        std::vector<double> whole;
        QuietHost host(dir);
        for (int r = 0; r < runs; ++r) {
            auto t0 = std::chrono::steady_clock::now();
            call_command(cmd_dop_obr_1_2, host);
            whole.push_back(ms_since(t0));
        }
        std::sort(whole.begin(), whole.end());
        std::printf("  dop obr 1-2 (read, sweeps, write): best %.1f ms, median %.1f ms over %d runs\n", whole.front(),
                    whole[whole.size() / 2], runs);

        // Each sweep on its own, on the line array in memory.
        Quiet quiet;
        SweepContext s{Half{false}, quiet, "10000.asm.1", [](long) {}};
        std::vector<std::string> tabl = read_all(table);
        struct Step {
            const char* name;
            double ms;
        } steps[7] = {};
        // The line array as the command makes it: a copy of the stage text.
        std::shared_ptr<FileText> read;
        {
            std::ifstream f(in, std::ios::binary);
            std::ostringstream text;
            text << f.rdbuf();
            read = FileText::copy_of(text.str());
        }
        auto t = std::chrono::steady_clock::now();
        EditableLines lines(read, SIZE_MAX);
        steps[6] = {"line array", ms_since(t)};
        t = std::chrono::steady_clock::now();
        rewrite_frame(lines, s);
        steps[0] = {"zamena", ms_since(t)};
        t = std::chrono::steady_clock::now();
        mark_tabl_adr(lines, tabl, s);
        steps[1] = {"address table", ms_since(t)};
        t = std::chrono::steady_clock::now();
        mark_after_jump(lines, s);
        steps[2] = {"jump-follow", ms_since(t)};
        t = std::chrono::steady_clock::now();
        swap_delay_slots(lines, s);
        steps[3] = {"перестановка JMP", ms_since(t)};
        t = std::chrono::steady_clock::now();
        set_label_kinds(lines, s);
        steps[4] = {"set adres", ms_since(t)};
        t = std::chrono::steady_clock::now();
        std::vector<std::string_view> done(lines.size());
        for (size_t k = 0; k < lines.size(); ++k) done[k] = finish_line(lines.line(k), lines.holds(k));
        steps[5] = {"final replacements", ms_since(t)};
        for (const auto& st : steps) std::printf("  %-20s %8.1f ms\n", st.name, st.ms);

        std::vector<std::string> written = read_all(out);
        const bool same = std::equal(written.begin(), written.end(), done.begin(), done.end());
        std::printf("  output: %zu lines, %s\n", written.size(), same ? "same as the sweeps in memory" : "DIFFERS");
        if (!same) status = 1;
    } catch (const Stop& e) {
        std::cerr << "bench_pass12: " << e.what() << "\n";
        status = 1;
    }

    // Only the files made here, then the folder itself.
    std::error_code ec;
    for (const fs::path& p : {in, table, out}) fs::remove(p, ec);
    fs::remove(dir, ec);
    return status;
}
