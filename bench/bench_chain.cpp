// The whole chain on a work folder laid out by tools/demo.sh, both halves, in one process:
// per command the wall time, the bytes read and written, and the floor (reading the same
// input bytes and writing the same output bytes with plain buffered I/O, measured here and
// now); beside "disasm 1", GNU objdump and capstone over the same main-half words, each
// writing its text to a file as "disasm 1" writes its stage file; the peak memory of the
// whole run.
//
//   bench_chain [WORK_DIR] [--repeat N] [--only CLI-NAME]
// With --repeat, each figure is the fastest of N runs. With --only, only the rows of that
// command are printed (the whole chain still runs: each command reads what the one before wrote).
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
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

namespace {

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// A missing or unreadable file counts as 0 bytes instead of throwing. That agrees with floor_ms,
// which skips an input it cannot open.
uint64_t size_of(const fs::path& p) {
    std::error_code ec;
    auto s = fs::file_size(p, ec);
    return ec ? 0 : s;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path work = fs::path(W4_SOURCE_DIR) / "work";
    int repeat = 1;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--repeat" && i + 1 < argc)
            repeat = std::atoi(argv[++i]);
        else if (a == "--only" && i + 1 < argc)
            only = argv[++i];
        else
            work = a;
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
                if (cli == "call-bas")
                    fs::copy_file(folders.current / "all_out.bas", folders.current / "10000.bas",
                                  fs::copy_options::overwrite_existing);
                QuietHost host(folders);
                host.boot = boot;
                // What the command reads and writes, as its row names them.
                const w4::CommandFiles files = w4::files_of(row, host);
                std::vector<fs::path> ins;
                for (const auto& f : files.reads) ins.push_back(f.path);
                const fs::path out = files.writes.at(0).path;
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

    // The same main-half words through GNU objdump and capstone, each writing its text to a
    // file beside the stage files, as "disasm 1" does (best of as many runs as the chain).
    std::ifstream img(folders.w4 / w4::kImageName, std::ios::binary);
    std::vector<char> bytes(w4::kImageSize);
    img.read(bytes.data(), bytes.size());
    const size_t words = 238640, off = 0x10000;
    fs::path raw = work / "main-half.bin";
    { std::ofstream(raw, std::ios::binary).write(bytes.data() + off, words * 4); }
    const fs::path peer_out = work / "bench-peer.txt";
    double objdump_ms = 1e30, cs_ms = 1e30;
    int rc = 0;
    long cs_n = 0;
    uint64_t objdump_b = 0, cs_b = 0;
    for (int rep = 0; rep < repeat; ++rep) {
        auto t0 = Clock::now();
        rc = w4::bench::run_into(
            {"mipsel-linux-gnu-objdump", "-D", "-b", "binary", "-m", "mips:isa32", "-EL", raw.string()}, peer_out);
        objdump_ms = std::min(objdump_ms, ms_since(t0));
        objdump_b = size_of(peer_out);
        t0 = Clock::now();
        cs_n = w4::bench::capstone_listing(reinterpret_cast<const uint8_t*>(bytes.data() + off), words * 4, 0x8C010000,
                                           peer_out);
        cs_ms = std::min(cs_ms, ms_since(t0));
        cs_b = size_of(peer_out);
    }
    fs::remove(raw, ec);
    fs::remove(peer_out, ec);
    const uint64_t disasm_b = size_of(folders.program / "10000.asm.1");
    auto ratio = [&](double ms) { return disasm_main > 0 ? ms / disasm_main : 0.0; };
    std::printf(
        "main half, %zu words, each writing a file: disasm 1 %.1f ms (%llu B); objdump %s%.1f ms "
        "(%llu B, x%.1f); capstone %.1f ms (%llu B, %ld words known, x%.1f)\n",
        words, disasm_main, (unsigned long long)disasm_b, rc == 0 ? "" : "(failed) ", objdump_ms,
        (unsigned long long)objdump_b, ratio(objdump_ms), cs_ms, (unsigned long long)cs_b, cs_n, ratio(cs_ms));
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("peak memory (RSS): %.1f MB\n", ru.ru_maxrss / 1024.0);
    return 0;
}
