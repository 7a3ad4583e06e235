// The batch command that checks a half's BASIC against the firmware:
//   w4 [--dir DIR] [--w4 DIR] [--cwd DIR] [--boot | --main] check-basic
//      [--inputs N] [--seed S] [--sub ADDR] [--support FILE] [--step-limit N]
// It reads the half's BASIC (CWD/00000.bas or CWD/10000.bas), the support module (as run-basic finds it),
// the stage file it came from (00000.asm.5 / 10000.asm.5) and the image (W4/8C000000.mem); it writes
// 00000.check / 10000.check beside the stage files and the summary on standard output.
// Exit 0 when the check ran (differences are findings), 2 for a usage error, 3 for a BASIC
// the runner was not built for, 4 for a missing or unreadable file.
#include "app/Subcommands.h"

#include <CLI/CLI.hpp>

#include <ostream>

#include "app/CliRunBasic.h"
#include "app/Runner.h"
#include "check/CheckRun.h"
#include "toolkit/File_IO.h"
#include "toolkit/Half.h"
#include "toolkit/HexTools.h"
#include "toolkit/Stop.h"

namespace w4 {

namespace {

// "8C0100F8", "0x8C0100F8", "#8C0100F8" -> the address; false for anything else.
bool parse_address(std::string s, uint32_t& out) {
    if (s.rfind("0x", 0) == 0 || s.rfind("0X", 0) == 0)
        s.erase(0, 2);
    else if (!s.empty() && s[0] == '#')
        s.erase(0, 1);
    else if (!s.empty() && (s[0] == 's' || s[0] == 'S'))
        s.erase(0, 1);
    if (s.empty() || s.size() > 8) return false;
    uint32_t v = 0;
    for (char c : s) {
        const int d = hex_digit(c);
        if (d < 0) return false;
        v = v * 16 + uint32_t(d);
    }
    out = v;
    return true;
}

class NullMessenger : public Messenger {
public:
    void message(std::string_view) override {}
};

void write_report(const std::filesystem::path& path, const std::vector<std::string>& lines) {
    NullMessenger m;
    Files files(m, path.parent_path());
    files.open_Path(path, 2, "output");
    if (!files.is_open(2)) runtime_stop("cannot write " + path.string());
    for (const std::string& l : lines) files.write_Line(2, l);
    files.close_All();
}

}  // namespace

int run_check_basic(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool progress_to_err) {
    CLI::App app{"Disasm W4: check a half's BASIC against the firmware, routine by routine"};
    app.name("w4 check-basic");
    std::string dir, w4dir, cwd, sub_text, support;
    bool main_half = false, boot = false;
    int inputs = 32;
    uint64_t seed = 1, step_limit = check::CheckSettings{}.step_limit;
    app.add_option("--dir", dir, "program folder: stage files, reports (default: the executable's folder)");
    app.add_option("--w4", w4dir, "firmware folder standing for d:\\w4\\ (default: w4 in the program folder)");
    app.add_option("--cwd", cwd, "current directory: the BASIC files (default: the process's own)");
    auto* b = app.add_flag("--boot", boot, "check the boot half (the default)");
    auto* m = app.add_flag("--main", main_half, "check the main half");
    b->excludes(m);
    app.add_option("--inputs", inputs, "inputs per routine")->default_val(32)->check(CLI::Range(1, 100000));
    app.add_option("--seed", seed, "seed of the inputs")->default_val(1);
    app.add_option("--sub", sub_text, "check only the sub at this address (8C0100F8)");
    app.add_option("--support", support,
                   "the support module (default: support.bas in the program folder, then the shipped one)");
    app.add_option("--step-limit", step_limit, "firmware instructions per run")
        ->check(CLI::Range(uint64_t{1}, uint64_t{1} << 40));
    if (auto status = parse_options(app, args, out, err, "w4: error: ", "see w4 check-basic --help")) return *status;
    std::optional<uint32_t> sub;
    if (!sub_text.empty()) {
        uint32_t a = 0;
        if (!parse_address(sub_text, a)) {
            err << "w4: error: --sub wants a hex address such as 8C0100F8, not \"" << sub_text << "\"\n";
            return 2;
        }
        sub = a;
    }
    const Folders folders = chosen_folders(dir, w4dir, cwd);

    const Half half{!main_half};
    const CommandFiles files = files_of(batch_only_command("check-basic"), folders, half.boot);
    check::CheckPaths paths;
    paths.bas = files.reads.at(0).path;
    paths.asm5 = files.reads.at(1).path;
    paths.image = files.reads.at(2).path;
    paths.support = support.empty() ? find_support(folders) : std::filesystem::path(support);
    const std::filesystem::path report = files.writes.at(0).path;

    check::CheckSettings settings;
    settings.inputs = inputs;
    settings.seed = seed;
    settings.step_limit = step_limit;
    try {
        if (paths.support.empty())
            runtime_stop("no support.bas in " + folders.program.string() + " nor in the shipped data folder");
        for (const auto& p : {paths.bas, paths.support})
            if (!std::filesystem::exists(p)) runtime_stop("missing file: " + p.string());
        const run::Program program = run::Program::load(paths.bas, paths.support);
        const check::HalfData data = check::load_half(half.boot, paths);
        auto progress = [&](size_t done, size_t all) {
            if (progress_to_err) err << "\rcheck-basic " << done << " of " << all << " routines" << std::flush;
        };
        const check::HalfCheck c = check::check_half(program, data, settings, sub, progress);
        if (progress_to_err) err << "\r\033[K" << std::flush;
        write_report(report, check::report_lines(c));
        for (const std::string& l : check::summary_lines(c)) out << l << "\n";
        out << "\n";
        for (const std::string& l : check::loss_lines(c)) out << l << "\n";
        out << "report: " << report.string() << "\n";
    } catch (const Stop& s) {
        err << "w4: check basic: " << s.what() << "\n";
        return static_cast<int>(s.kind() == StopKind::halt ? Outcome::halted : Outcome::stopped);
    } catch (const std::exception& e) {
        err << "w4: check basic: stop: " << e.what() << "\n";
        return static_cast<int>(Outcome::stopped);
    }
    return 0;
}

}  // namespace w4
