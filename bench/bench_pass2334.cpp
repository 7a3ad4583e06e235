// Times "dop obr 2-3" and "dop obr 3-4" in-process on a main half: a generated 10000.asm.2
// of 238,640 lines (routines with frames, constant pairs, branches in the brace form,
// calls, loops and padding), or the file given as argument.
// Each pass runs --repeat times (fastest shown) next to its floor: reading its input and
// writing as many bytes as its output with plain buffered I/O, in the same run.
// Usage: bench_pass2334 [path/to/10000.asm.2 | lines] [folder to keep the stage files in]
//                       [--repeat N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "app/Chain.h"
#include "passes/Pass23.h"
#include "passes/Pass34.h"
#include "toolkit/HexTools.h"
#include "toolkit/Stop.h"

namespace fs = std::filesystem;

using w4::bench::QuietHost;

namespace {

// Puts a generated or copied 10000.asm.2 into a fresh temporary folder, runs both commands on it
// through one QuietHost, and prints the fastest time of each beside its floor. The steps hand data
// on through the stage files in that folder, so a floor can only be taken after its pass has
// written the output whose size it needs. Generated text comes from add_Routine, which
// make_Main_Half repeats up to the line count. A std::exception on the way ends in main's catch
// block, and the cleanup after it still runs.
std::string six(uint32_t addr) { return w4::hex8(static_cast<int32_t>(addr)).substr(2); }

// One routine as pass 1-2 leaves it, 48 words: its frame, a constant pair used as a base,
// a branch joined with its slot, two calls, a loop, a register call, a straight block of
// loads, stores and arithmetic, the return, padding.
void add_routine(std::vector<std::string>& out, uint32_t& addr, char kind, uint32_t callee) {
    const uint32_t start = addr, loop = start + 0x40, skip = start + 0x24;
    struct Word {
        char kind;
        std::string listing;
        std::string code;
    };
    const std::string c = six(callee);
    const Word words[] = {
        {kind, "addiu $sp $sp #FFD8\t", "| $sp -= 40"},
        {':', "sw $sp $ra #0024\t", "| S(s24),$ra"},
        {':', "sw $sp $s0 #0020\t", "| S(s20),$s0"},
        {':', "lui $s0 #8C19\t\t", "| $s0 = #8C19.0000"},
        {':', "ori $s0 $s0 #1C70\t", "| $s0 = bin32($s0,|,#00001C70)"},
        {':', "lw $s0 $v0 #0010\t", "| $v0 = load_wd32($s0 + #0010)"},
        {':', "beq $v0 $00 #0003\t", "|"},
        {':', "addiu $v0 $v0 #0001\t", "|{JMP #8C" + six(skip) + " if($v0 = $00) ; $v0 = $v0 + #00000001"},
        {':', "sw $s0 $v0 #0014\t", "| save_wd32($s0 + #0014),$v0"},
        {'m', "jal #8C" + c + "\t\t", "| $a0 = #00000005"},
        {':', "addiu $a0 $00 #0005\t", "| CALL #8C" + c},
        {':', "lw $s0 $a1 #0018\t", "| $a1 = load_wd32($s0 + #0018)"},
        {':', "addiu $a2 $00 #0010\t", "| $a2 = #00000010"},
        {':', "lui $a3 #8C1A\t\t", "| $a3 = #8C1A.0000"},
        {':', "jal #8C" + c + "\t\t", "| $a3 = bin32($a3,|,#00000120)"},
        {':', "ori $a3 $a3 #0120\t", "| CALL #8C" + c},
        {'m', "lw $sp $v1 #0010\t", "| $v1 = L(s10)"},
        {':', "bne $v1 $a0 #FFFE\t", "| $a1 = $a1 + #00000001"},
        {':', "addiu $a1 $a1 #0001\t", "| JMP #8C" + six(loop) + " if($v1 <> $a0)"},
        {':', "sll $t0 $a1 2\t\t", "| $t0 = bin32($a1,<<,2)"},
        {':', "addu $t0 $t0 $s0\t", "| $t0 = $t0 + $s0"},
        {':', "lw $t0 $t1 #0000\t", "| $t1 = load_wd32($t0)"},
        {':', "jalr $ra $t1\t\t", "| $a0 = $s0"},
        {':', "or $a0 $s0 $00\t\t", "| CALL $t1,$ra"},
        {':', "lui $v0 #8C1A\t\t", "| $v0 = #8C1A.0000"},
        {':', "lw $v0 $v0 #8010\t", "| $v0 = load_wd32($v0 + #8010)"},
        {':', "lw $s0 $t2 #0020\t", "| $t2 = load_wd32($s0 + #0020)"},
        {':', "addu $t3 $t2 $a1\t", "| $t3 = $t2 + $a1"},
        {':', "sw $t3 $a1 #0004\t", "| save_wd32($t3 + #0004),$a1"},
        {':', "andi $t4 $t3 #00FF\t", "| $t4 = bin32($t3,&,#000000FF)"},
        {':', "sltu $t5 $t4 $a2\t", "| $t5 = iif($t4 < $a2,1,0)"},
        {':', "lbu $t3 $t6 #0001\t", "| $t6 = load_byte($t3 + #0001)"},
        {':', "sb $t3 $t6 #0002\t", "| save_byte($t3 + #0002),$t6"},
        {':', "subu $t7 $t6 $t5\t", "| $t7 = $t6 - $t5"},
        {':', "srl $t8 $t7 4\t\t", "| $t8 = bin32($t7,>>,4)"},
        {':', "xor $t9 $t8 $t7\t", "| $t9 = bin32($t8,^,$t7)"},
        {':', "sw $sp $t9 #0018\t", "| S(s18),$t9"},
        {':', "lw $sp $a1 #0018\t", "| $a1 = L(s18)"},
        {':', "addiu $a1 $a1 #0004\t", "| $a1 = $a1 + #00000004"},
        {':', "lh $a1 $v1 #0002\t", "| $v1 = load_wd16($a1 + #0002)"},
        {':', "sh $a1 $v1 #0006\t", "| save_wd16($a1 + #0006),$v1"},
        {':', "sltiu $a2 $v0 #0010\t", "| $a2 = iif($v0 < #0010,1,0)"},
        {':', "lw $sp $s0 #0020\t", "| $s0 = L(s20)"},
        {':', "lw $sp $ra #0024\t", "| $ra = L(s24)"},
        {':', "jr $ra\t\t\t", "| $sp += 40"},
        {':', "addiu $sp $sp #0028\t", "| JUMP (return)"},
        {'T', "\t\t\t", "|"},
        {':', "\t\t\t", "|"},
    };
    for (const Word& w : words) {
        std::string line;
        line.reserve(64);
        line += w.kind;
        line += ':';
        line += six(addr);
        line += ' ';
        line += w.listing;
        line += w.code;
        out.push_back(std::move(line));
        addr += 4;
    }
}

std::vector<std::string> make_main_half(size_t lines) {
    std::vector<std::string> out;
    out.reserve(lines);
    uint32_t addr = 0x8C010000u;
    size_t n = 0;
    while (out.size() + 48 <= lines) {
        // Most routines are called; every fourth one only through a table (pending "T").
        char kind = out.empty() ? 't' : (n % 4 == 3 ? ':' : (n % 3 ? 'c' : 'C'));
        add_routine(out, addr, kind, 0x8C010000u + static_cast<uint32_t>((n * 7919) % 7000) * 128);
        ++n;
    }
    while (out.size() < lines) {
        out.push_back("::" + six(addr) + " \t\t\t|");
        addr += 4;
    }
    return out;
}

void write_lines(const fs::path& p, const std::vector<std::string>& lines) {
    std::ofstream f(p, std::ios::binary);
    for (const auto& l : lines) f << l << "\r\n";
}

size_t count_lines(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    size_t n = 0;
    std::string l;
    while (std::getline(f, l)) ++n;
    return n;
}

template <class F>
double timed_ms(F&& f) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Reads in and writes as many bytes as out holds to scratch, with stdio buffering.
double floor_ms(const fs::path& in, const fs::path& out, const fs::path& scratch) {
    std::error_code ec;
    uint64_t out_bytes = fs::file_size(out, ec);
    // On an error file_size returns the largest possible value, which must not be taken as a byte
    // count.
    if (ec) out_bytes = 0;
    const double ms = w4::bench::floor_ms({in}, out_bytes, scratch);
    fs::remove(scratch, ec);
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    size_t lines = 238640;
    int repeat = 1;
    fs::path given, keep;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--repeat" && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else
            args.push_back(argv[i]);
    }
    if (!args.empty()) {
        char* end = nullptr;
        unsigned long v = std::strtoul(args[0].c_str(), &end, 10);
        if (end && *end == '\0' && v > 0)
            lines = v;
        else
            given = args[0];
    }
    if (args.size() > 1) keep = args[1];

    std::string tmpl = (fs::temp_directory_path() / "w4bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dir = tmpl;
    int rc = 0;
    try {
        if (!given.empty()) {
            fs::copy_file(given, dir / "10000.asm.2");
            std::printf("input: %s\n", given.string().c_str());
        } else {
            double ms = timed_ms([&] { write_lines(dir / "10000.asm.2", make_main_half(lines)); });
            std::printf("generated 10000.asm.2: %zu lines (%.0f ms)\n", lines, ms);
        }
        QuietHost host(dir);
        host.echo = true;
        double t23 = 1e30, f23 = 1e30, t34 = 1e30, f34 = 1e30;
        for (int r = 0; r < repeat; ++r) {
            host.echo = r == 0;
            t23 = std::min(t23, timed_ms([&] { w4::call_command(w4::cmd_dop_obr_2_3, host); }));
            f23 = std::min(f23, floor_ms(dir / "10000.asm.2", dir / "10000.asm.3", dir / "floor.tmp"));
            t34 = std::min(t34, timed_ms([&] { w4::call_command(w4::cmd_dop_obr_3_4, host); }));
            f34 = std::min(f34, floor_ms(dir / "10000.asm.3", dir / "10000.asm.4", dir / "floor.tmp"));
        }
        std::printf("dop obr 2-3: %8.1f ms (floor %.1f, x%.1f), 10000.asm.3 %zu lines\n", t23, f23, t23 / f23,
                    count_lines(dir / "10000.asm.3"));
        std::printf("dop obr 3-4: %8.1f ms (floor %.1f, x%.1f), 10000.asm.4 %zu lines\n", t34, f34, t34 / f34,
                    count_lines(dir / "10000.asm.4"));
        if (!keep.empty()) {
            fs::create_directories(keep);
            for (const char* name : {"10000.asm.2", "10000.asm.3", "10000.asm.4"})
                fs::copy_file(dir / name, keep / name, fs::copy_options::overwrite_existing);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_pass2334: %s\n", e.what());
        rc = 1;
    }
    // Only the folder made above is removed.
    std::error_code ec;
    if (!dir.empty() && dir.parent_path() == fs::temp_directory_path() &&
        dir.filename().string().rfind("w4bench-", 0) == 0)
        fs::remove_all(dir, ec);
    return rc;
}
