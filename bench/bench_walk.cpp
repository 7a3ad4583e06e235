// Times the token translation of "to basic 5" alone, line by line over a whole stage file
// (the fastest of N runs, 50 unless given).
// Usage: bench_walk STAGE_FILE [N]      e.g. bench_walk work/10000.asm.5
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "basic/AsmToBas.h"
#include "toolkit/File_IO.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_walk STAGE_FILE [N]\n");
        return 2;
    }
    std::ifstream f(argv[1], std::ios::binary);
    if (!f) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string text = ss.str();
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;

    // The lines as the emitter sees them: without their CR LF, inside the text.
    std::vector<std::string_view> lines;
    w4::split_Text_Lines(text, SIZE_MAX, lines);
    size_t total = 0;
    for (std::string_view l : lines) total += w4::bas_space(l.size());
    std::vector<char> out(total);
    std::string scratch;
    double best = 1e9;
    size_t written = 0;
    for (int run = 0; run < runs; ++run) {
        const auto t0 = std::chrono::steady_clock::now();
        char* w = out.data();
        for (const auto line : lines) {
            uint32_t fired;
            uint8_t chars;
            const auto put = w4::asm_to_Bas_into(line, w, scratch, &fired, &chars);
            w += put.size() + 2;  // where the emitter puts its CR LF
        }
        written = static_cast<size_t>(w - out.data());
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::printf("%zu lines, %zu bytes, %.2f ms, %.1f ns/line\n", lines.size(), written, best,
                best * 1e6 / static_cast<double>(lines.size()));
}
