// Times "to basic 5" on a stage file the size of a full main half (about 240,000 lines),
// then "Call-Bas" on the result from a routine that reaches 800 others through a chain of
// calls. Usage: bench_basic [lines]
// With --stage FILE [N]: "to basic 5" on a copy of that stage file, N times (5 unless given),
// and the fastest time, for profiling on real lines.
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
#include "basic/BasicEmit.h"
#include "basic/CallBas.h"
#include "toolkit/HexTools.h"
#include "toolkit/Stop.h"

namespace fs = std::filesystem;

using w4::bench::QuietHost;

namespace {

std::string six(uint32_t addr) { return w4::hex8(static_cast<int32_t>(addr)).substr(2); }

// One routine of the shapes the emitter meets most, 24 lines.
// Every other call carries constant arguments, every eighth return a value.
void add_routine(std::vector<std::string>& out, uint32_t addr, uint32_t callee, uint32_t i) {
    const std::string a = six(addr), loop = six(addr + 0x10);
    out.push_back((out.empty() ? "C:" : "c:") + a + " -----");
    out.push_back("$sp -= 24");
    out.push_back("S(s14),$ra");
    out.push_back("S(s10),$s0");
    out.push_back("$s0 = $a0");
    out.push_back("$v0 = bin32($a0,&,#FF)");
    out.push_back("$v1 = bin32($a0,<<,2)");
    out.push_back("$a1 = bin32($a1,>>,$a0) //(sign)");
    out.push_back("m:" + loop + " -----");
    out.push_back("$v0 = L(s10)");
    out.push_back("$v0 = $v0 + 1");
    out.push_back("JMP #8C" + loop + " if($v0 <> 0) //LOOP?");
    out.push_back("$hl = $a0 * $a1");
    out.push_back("$hl = $a0 / $a1 //(sign)");
    out.push_back("$v0 = ~$a0");
    out.push_back("$a2 = Stek18");
    out.push_back("CALL #8C" + six(callee) + (i % 2 ? " {$a0 = 5}" : ""));
    out.push_back("$v0 = bin32($v0,|,#1234)");
    out.push_back("JMP #8C" + six(addr + 0x40) + " if($v0 = 0)");
    out.push_back("$a0 = #8C191C70");
    out.push_back("t:" + six(addr + 0x40) + " -----");
    out.push_back("$ra = L(s14)");
    out.push_back("$sp += 24");
    out.push_back(std::string("JUMP (return) ") + (i % 8 ? "" : "[$v0 = 1] ") + "//end_sub_" + a);
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    const bool given = argc > 2 && std::string(argv[1]) == "--stage";
    size_t lines = argc > 1 && !given ? std::strtoul(argv[1], nullptr, 10) : 240000;
    char tmpl[] = "/tmp/w4bench-XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dir = tmpl;
    if (given) {
        const int repeat = argc > 3 ? std::atoi(argv[3]) : 5;
        int rc = 0;
        std::error_code ec;
        fs::copy_file(argv[2], dir / "10000.asm.5", ec);
        if (ec) {
            std::fprintf(stderr, "bench_basic: cannot copy %s\n", argv[2]);
            rc = 1;
        }
        double best = 1e9;
        for (int k = 0; rc == 0 && k < repeat; ++k) {
            QuietHost host(dir);
            try {
                auto t0 = std::chrono::steady_clock::now();
                w4::call_command(w4::cmd_to_basic_5, host);
                best = std::min(best, seconds_since(t0));
            } catch (const w4::Stop& s) {
                std::fprintf(stderr, "bench_basic: %s\n", s.what());
                rc = 1;
            }
        }
        if (rc == 0) std::printf("to basic 5: %s, fastest of %d: %.2f ms\n", argv[2], repeat, best * 1000);
        for (const char* name : {"10000.asm.5", "all_out.bas"}) fs::remove(dir / name, ec);
        fs::remove(dir / "w4", ec);
        fs::remove(dir, ec);
        return rc;
    }

    std::vector<std::string> stage;
    stage.reserve(lines + 32);
    const uint32_t base = 0x8C010000u, step = 0x100u;
    for (uint32_t i = 0; stage.size() < lines; ++i) {
        uint32_t addr = base + i * step;
        // The first 800 routines call the next one; the rest all call the first.
        add_routine(stage, addr, i < 800 ? addr + step : base, i);
    }
    {
        std::ofstream f(dir / "10000.asm.5", std::ios::binary);
        for (const auto& l : stage) f << l << "\r\n";
    }

    int rc = 0;
    QuietHost host(dir);
    host.echo = true;
    try {
        auto t0 = std::chrono::steady_clock::now();
        w4::call_command(w4::cmd_to_basic_5, host);
        std::printf("to basic 5: %zu stage lines in %.3f s\n", stage.size(), seconds_since(t0));

        // 10000.bas holds at most 250,000 lines: the first ones of the output.
        {
            std::ifstream in(dir / "all_out.bas", std::ios::binary);
            std::ofstream bas(dir / "10000.bas", std::ios::binary);
            size_t n = 0;
            for (std::string l; n < w4::kCallSourceMax && std::getline(in, l); ++n) bas << l << "\n";
        }
        std::ofstream(dir / "list.sub", std::ios::binary).close();
        host.t3 = "8C010000";
        t0 = std::chrono::steady_clock::now();
        w4::call_command(w4::cmd_call_bas, host);
        double t = seconds_since(t0);
        std::ifstream m(dir / "8C010000.bas", std::ios::binary);
        size_t module_lines = 0;
        for (std::string l; std::getline(m, l);) ++module_lines;
        std::printf("Call-Bas: %zu module lines in %.3f s\n", module_lines, t);
    } catch (const w4::Stop& s) {
        std::fprintf(stderr, "bench_basic: %s\n", s.what());
        rc = 1;
    }

    // Only the files this program wrote, then its own folder.
    std::error_code ec;
    for (const char* name : {"10000.asm.5", "all_out.bas", "10000.bas", "list.sub", "8C010000.bas"})
        fs::remove(dir / name, ec);
    fs::remove(dir, ec);
    return rc;
}
