// The whole chain on a work folder laid out by tools/demo.sh, both halves, in one process:
// per command the wall time, the bytes read and written, and the floor (reading the same
// input bytes and writing the same output bytes with plain buffered I/O, measured here and
// now); beside "disasm 1", GNU objdump and capstone over the same main-half words; the peak
// memory of the whole run.
//
//   bench_chain [WORK_DIR] [--repeat N] [--only CLI-NAME]
// With --repeat, each figure is the fastest of N runs. With --only, only the rows of that
// command are printed (the whole chain still runs: each command reads what the one before wrote).
#include <capstone/capstone.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <iostream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "app/Chain.h"
#include "app/Runner.h"
#include "disasm/MemImage.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using w4::bench::floor_ms;
using w4::bench::QuietHost;
using w4::bench::run_quiet;

namespace {

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

uint64_t size_of(const fs::path& p) {
    std::error_code ec;
    auto s = fs::file_size(p, ec);
    return ec ? 0 : s;
}

std::string expand(std::string s, bool boot) {
    auto p = s.find("{h}");
    if (p != std::string::npos) s.replace(p, 3, boot ? "00000" : "10000");
    return s;
}

fs::path where(const std::string& name, const w4::Folders& f, const std::string& t3) {
    if (name.rfind("w4/", 0) == 0) return f.w4 / name.substr(3);
    if (name.rfind("cwd/", 0) == 0) {
        std::string n = name.substr(4);
        if (n == "<Text3>.bas") n = t3 + ".bas";
        return f.current / n;
    }
    if (name == "tabl_adr") return f.program / "tabl_adr.main";
    return f.program / name;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path work = fs::path(W4_SOURCE_DIR) / "work";
    int repeat = 1;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--repeat" && i + 1 < argc) repeat = std::atoi(argv[++i]);
        else if (a == "--only" && i + 1 < argc) only = argv[++i];
        else work = a;
    }
    std::map<std::string, double> best_ms, best_floor;
    w4::Folders folders{work, work / "cwd", work / "w4"};
    if (!fs::exists(folders.w4 / w4::kFirmwareName)) {
        std::cerr << "bench_chain: no demo in " << work << " (run tools/demo.sh first)\n";
        return 2;
    }
    fs::path scratch = work / "bench-scratch.tmp";
    double chain_total = 0, disasm_main = 0;
    std::printf("%-6s %-12s %10s %10s %10s %10s %7s\n", "half", "command", "read B", "written B", "ms", "floor ms",
                "ratio");
    for (int rep = 0; rep < repeat; ++rep) {
        chain_total = 0;
        for (bool boot : {true, false}) {
            for (const auto& row : w4::chain()) {
                std::string cli = row.cli;
                if (cli == "str-po-adr") continue;
                if (cli == "to-mem" && !boot) continue;
                if (cli == "call-bas" && boot) continue;
                if (cli == "call-bas") fs::copy_file(folders.current / "all_out.bas", folders.current / "10000.bas",
                                                     fs::copy_options::overwrite_existing);
                QuietHost host(folders);
                host.boot = boot;
                std::vector<fs::path> ins;
                std::string reads = expand(row.reads, boot), r;
                for (size_t p = 0; p <= reads.size();) {
                    size_t q = reads.find(' ', p);
                    if (q == std::string::npos) q = reads.size();
                    if (q > p) ins.push_back(where(reads.substr(p, q - p), folders, host.t3));
                    p = q + 1;
                }
                if (cli == "dop-obr-1-2") ins.back() = folders.program / (boot ? "tabl_adr.boot" : "tabl_adr.main");
                fs::path out = where(expand(row.writes, boot), folders, host.t3);
                std::string key = std::string(boot ? "boot " : "main ") + cli;
                auto t0 = Clock::now();
                w4::RunResult res = w4::run_command(row, host);
                double ms = ms_since(t0);
                if (res.outcome != w4::Outcome::finished) {
                    std::cerr << "bench_chain: " << row.caption << " did not finish: " << res.report << "\n";
                    return 1;
                }
                uint64_t in_b = 0;
                for (auto& p : ins) in_b += size_of(p);
                uint64_t out_b = size_of(out);
                double fl = floor_ms(ins, out_b, scratch);
                if (!best_ms.count(key) || ms < best_ms[key]) best_ms[key] = ms;
                if (!best_floor.count(key) || fl < best_floor[key]) best_floor[key] = fl;
                ms = best_ms[key];
                fl = best_floor[key];
                chain_total += ms;
                if (cli == "disasm-1" && !boot) disasm_main = ms;
                if (rep == repeat - 1 && (only.empty() || only == cli))
                    std::printf("%-6s %-12s %10llu %10llu %10.2f %10.2f %7.1f\n", boot ? "boot" : "main", row.cli,
                                (unsigned long long)in_b, (unsigned long long)out_b, ms, fl, fl > 0 ? ms / fl : 0.0);
            }
        }
    }
    std::error_code ec;
    fs::remove(scratch, ec);
    std::printf("whole chain, both halves: %.1f ms (sum of the fastest runs)\n", chain_total);

    // The same main-half words through GNU objdump and capstone.
    std::ifstream img(folders.w4 / w4::kImageName, std::ios::binary);
    std::vector<char> bytes(w4::kImageSize);
    img.read(bytes.data(), bytes.size());
    const size_t words = 238640, off = 0x10000;
    fs::path raw = work / "main-half.bin";
    { std::ofstream(raw, std::ios::binary).write(bytes.data() + off, words * 4); }
    auto t0 = Clock::now();
    const int rc = run_quiet({"mipsel-linux-gnu-objdump", "-D", "-b", "binary", "-m", "mips:isa32", "-EL", raw.string()});
    double objdump_ms = ms_since(t0);
    fs::remove(raw, ec);
    csh h;
    double cs_ms = 0;
    size_t cs_n = 0;
    if (cs_open(CS_ARCH_MIPS, (cs_mode)(CS_MODE_MIPS32 | CS_MODE_LITTLE_ENDIAN), &h) == CS_ERR_OK) {
        t0 = Clock::now();
        cs_insn* insn = cs_malloc(h);
        const uint8_t* code = reinterpret_cast<const uint8_t*>(bytes.data() + off);
        size_t size = words * 4;
        uint64_t addr = 0x8C010000;
        while (size) {
            if (cs_disasm_iter(h, &code, &size, &addr, insn)) { ++cs_n; continue; }
            code += 4; size -= 4; addr += 4;  // an unknown word
        }
        cs_free(insn, 1);
        cs_ms = ms_since(t0);
        cs_close(&h);
    }
    std::printf("main half, %zu words: disasm 1 %.1f ms; objdump %s%.1f ms (x%.1f); capstone %.1f ms (x%.1f)\n", words,
                disasm_main, rc == 0 ? "" : "(failed) ", objdump_ms, disasm_main > 0 ? objdump_ms / disasm_main : 0.0,
                cs_ms, disasm_main > 0 ? cs_ms / disasm_main : 0.0);
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("peak memory (RSS): %.1f MB\n", ru.ru_maxrss / 1024.0);
    return 0;
}
