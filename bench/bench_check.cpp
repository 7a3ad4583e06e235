// The check of the BASIC against the firmware on a work folder laid out by tools/demo.sh (its
// cwd/ holding 00000.bas and 10000.bas, support.bas in it or given): both halves, in one
// process on one thread, with the time to parse, to set up both engines and to check every
// routine, the runs per second, and the routines that took longest.
//
//   bench_check [WORK_DIR] [--inputs N] [--support FILE] [--routines K] [--slowest M]
// --routines K checks only the first K routines of each half (to see how it scales).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "check/CheckRun.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

}  // namespace

int main(int argc, char** argv) {
    fs::path work = fs::path(W4_SOURCE_DIR) / "work";
    fs::path support = fs::path(W4_SOURCE_DIR) / "data" / "support.bas";
    int inputs = 32, slowest = 5;
    long routines_max = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--inputs" && i + 1 < argc)
            inputs = std::atoi(argv[++i]);
        else if (a == "--support" && i + 1 < argc)
            support = argv[++i];
        else if (a == "--routines" && i + 1 < argc)
            routines_max = std::atol(argv[++i]);
        else if (a == "--slowest" && i + 1 < argc)
            slowest = std::atoi(argv[++i]);
        else
            work = a;
    }
    std::printf("bench_check: %s, %d inputs per routine\n", work.c_str(), inputs);
    std::printf("%-5s %9s %9s %9s %9s %9s %10s\n", "half", "routines", "parse ms", "setup ms", "check ms", "runs/s",
                "ms/routine");
    double total = 0;
    for (bool boot : {true, false}) {
        const std::string prefix = boot ? "00000" : "10000";
        w4::check::CheckPaths paths{work / "cwd" / (prefix + ".bas"), work / (prefix + ".asm.5"),
                                    work / "w4" / "8C000000.mem", support};
        auto t0 = Clock::now();
        const w4::run::Program program = w4::run::Program::load(paths.bas, paths.support);
        const w4::check::HalfData half = w4::check::load_half(boot, paths);
        const double parse = ms_since(t0);
        w4::check::CheckSettings settings;
        settings.inputs = inputs;
        t0 = Clock::now();
        w4::check::Checker checker(program, half, settings);
        const double setup = ms_since(t0);
        std::vector<uint32_t> subs = checker.routines();
        if (routines_max >= 0 && size_t(routines_max) < subs.size()) subs.resize(size_t(routines_max));
        std::vector<std::pair<double, uint32_t>> times;
        t0 = Clock::now();
        for (uint32_t a : subs) {
            const auto r0 = Clock::now();
            checker.check_routine(a);
            times.emplace_back(ms_since(r0), a);
        }
        const double check = ms_since(t0);
        total += parse + setup + check;
        const double runs = double(subs.size()) * inputs;
        std::printf("%-5s %9zu %9.1f %9.1f %9.1f %9.0f %10.3f\n", boot ? "boot" : "main", subs.size(), parse, setup,
                    check, runs / (check / 1000), subs.empty() ? 0.0 : check / double(subs.size()));
        std::sort(times.rbegin(), times.rend());
        for (int k = 0; k < slowest && size_t(k) < times.size(); ++k)
            std::printf("      slowest: 8C%06X %.1f ms\n", times[size_t(k)].second & 0xFFFFFF, times[size_t(k)].first);
    }
    std::printf("both halves: %.0f ms\n", total);
    return 0;
}
