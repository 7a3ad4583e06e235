// The file access of the commands beside the floor: each main-half stage file of a work
// folder (tools/demo.sh) copied line by line through Files, once as one string per line
// (read_Lines) and once as views into the file's text (read_Text), and with plain buffered
// I/O reading the bytes and writing as many. What a pass costs above its floor that is not
// its own sweeps shows here.
//
//   bench_io [WORK_DIR] [--repeat N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "toolkit/File_IO.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

const std::vector<std::string>& lines_of(const std::vector<std::string>& l) { return l; }
const std::vector<std::string_view>& lines_of(const w4::TextLines& t) { return t.lines; }

template <class Read>
double files_copy(w4::Host& host, const std::string& in, const std::string& out, Read read) {
    auto t0 = Clock::now();
    {
        w4::Files files(host, host.folders().program);
        files.open_File(in, 1, "input");
        auto got = read(files);
        files.close(1);
        files.open_File(out, 2, "output");
        for (const auto& l : lines_of(got)) files.write_Line(2, l);
        files.close_All();
    }
    return ms_since(t0);
}

}  // namespace

int main(int argc, char** argv) {
    fs::path work = fs::path(W4_SOURCE_DIR) / "work";
    int repeat = 5;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--repeat" && i + 1 < argc)
            repeat = std::atoi(argv[++i]);
        else
            work = a;
    }
    w4::bench::QuietHost host(w4::Folders{work, work / "cwd", work / "w4"});
    std::printf("%-12s %10s %10s %12s %12s\n", "file", "bytes", "floor ms", "lines ms", "views ms");
    for (int n = 1; n <= 5; ++n) {
        const std::string name = "10000.asm." + std::to_string(n);
        if (!fs::exists(work / name)) continue;
        const std::string out = "bench-io.tmp";
        double floor = 1e9, lines = 1e9, views = 1e9;
        for (int r = 0; r < repeat; ++r) {
            floor = std::min(floor, w4::bench::floor_ms({work / name}, fs::file_size(work / name), work / out));
            lines =
                std::min(lines, files_copy(host, name, out, [](w4::Files& f) { return f.read_Lines(1, size_t(-1)); }));
            views =
                std::min(views, files_copy(host, name, out, [](w4::Files& f) { return f.read_Text(1, size_t(-1)); }));
        }
        std::printf("%-12s %10llu %10.2f %7.2f x%-3.1f %7.2f x%-3.1f\n", name.c_str(),
                    (unsigned long long)fs::file_size(work / name), floor, lines, lines / floor, views, views / floor);
        std::error_code ec;
        fs::remove(work / out, ec);
    }
    return 0;
}
