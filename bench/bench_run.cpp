// The BASIC runner on the demo's output, in a work folder laid out by tools/demo.sh:
//   - parsing cwd/10000.bas with data/support.bas (the first time, and the fastest of N);
//   - statements a second on the boot half's delay loop (s8C000050, three statements a pass);
//   - statements a second over every sub of 10000.bas, each run once from one fixed state on
//     the memory image (support routines included), with the ends they reach.
//
//   bench_run [WORK_DIR] [--repeat N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "run/BasicRun.h"
#include "toolkit/Stop.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace w4::run;

namespace {

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

}  // namespace

int main(int argc, char** argv) {
    fs::path work = fs::path(W4_SOURCE_DIR) / "work";
    int repeat = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--repeat" && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else
            work = a;
    }
    const fs::path main_bas = work / "cwd" / "10000.bas", boot_bas = work / "cwd" / "00000.bas";
    const fs::path support = fs::path(W4_SOURCE_DIR) / "data" / "support.bas";
    const fs::path image_path = work / "w4" / "8C000000.mem";
    if (!fs::exists(main_bas) || !fs::exists(boot_bas) || !fs::exists(image_path)) {
        std::fprintf(stderr, "bench_run: no demo in %s (run tools/demo.sh first)\n", work.c_str());
        return 2;
    }
    try {
        // parsing
        double first = 0, best = 1e30;
        size_t statements = 0;
        for (int i = 0; i < repeat; ++i) {
            const auto t0 = Clock::now();
            const Program p = Program::load(main_bas, support);
            const double ms = ms_since(t0);
            if (i == 0) first = ms;
            best = std::min(best, ms);
            statements = p.statement_count();
        }
        std::printf("parse 10000.bas + support.bas: %zu statements, first %.1f ms, fastest of %d %.1f ms\n", statements,
                    first, repeat, best);

        // a tight loop
        const Program boot = Program::load(boot_bas, support);
        double loop_rate = 0;
        for (int i = 0; i < repeat; ++i) {
            Registers r;
            r.r[4] = 10000000;
            Memory m;
            const auto t0 = Clock::now();
            const RunEnd end = run_sub(boot, 0x8C000050u, r, m, 100000000);
            const double ms = ms_since(t0);
            loop_rate = std::max(loop_rate, static_cast<double>(end.steps) / ms / 1000.0);
        }
        std::printf("delay loop s8C000050: %.1f million statements a second\n", loop_rate);

        // every sub of the main half
        const Program program = Program::load(main_bas, support);
        std::ifstream in(image_path, std::ios::binary);
        const std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Memory memory;
        memory.load(0x8C000000u, image);
        double all_rate = 0;
        std::map<std::string, int> ends;
        uint64_t steps = 0;
        for (int i = 0; i < repeat; ++i) {
            ends.clear();
            steps = 0;
            const auto t0 = Clock::now();
            for (uint32_t address : program.subs()) {
                Registers r;
                r.r[29] = static_cast<int32_t>(0x8C1F0000u);  // sp
                r.r[28] = static_cast<int32_t>(0x8C191C70u);  // gp of the main half
                r.r[4] = 1;
                r.r[5] = 2;
                const RunEnd end = run_sub(program, address, r, memory, 1000000);
                memory.restore();
                steps += end.steps;
                ++ends[end.kind == EndKind::returned     ? "returned"
                       : end.kind == EndKind::stopped    ? "stopped"
                       : end.kind == EndKind::overflow   ? "overflow"
                       : end.kind == EndKind::step_limit ? "step limit"
                                                         : "error"];
            }
            all_rate = std::max(all_rate, static_cast<double>(steps) / ms_since(t0) / 1000.0);
        }
        std::printf("every sub of 10000.bas (%zu): %llu statements, %.1f million a second; ends:",
                    program.subs().size(), static_cast<unsigned long long>(steps), all_rate);
        for (const auto& [kind, n] : ends) std::printf(" %s %d", kind.c_str(), n);
        std::printf("\n");
    } catch (const w4::Stop& s) {
        std::fprintf(stderr, "bench_run: %s\n", s.what());
        return 1;
    }
    return 0;
}
