/*
 * Turns a batch command line into runs of chain rows against a host that has no window. The
 * arguments go to run_subcommand first, and only when that gives no status are they parsed here as
 * options and command names. The names become a list of rows, which then run in the order typed on
 * one shared CliHost, whose fields hold what the window's boxes and texts would. The first row
 * that does not finish ends the run, and its outcome becomes the exit status.
 */
#include "app/Cli.h"

#include <CLI/CLI.hpp>
#include <ostream>

#include "app/Chain.h"
#include "app/Install.h"
#include "app/Runner.h"
#include "app/Subcommands.h"

namespace w4 {

namespace {

// Holds its own copy of the folders but only references to the two streams, so both must outlive
// the host.
class CliHost : public Host {
public:
    CliHost(Folders f, std::ostream& out, std::ostream& err, bool progress)
        : folders_(std::move(f)), out_(out), err_(err), progress_(progress) {}

    bool boot = true, c2 = false, test = false;
    std::string t3 = "8C020344";
    std::string text1 = "0", text2;

    bool check1() const override { return boot; }
    bool check2() const override { return c2; }
    bool check3() const override { return test; }
    std::string text3() const override { return t3; }
    // The carriage return redraws one line in place, and the trailing blanks cover what a longer
    // text left behind. The text is kept even without progress, because run_cli prints it for rows
    // with result_in_text1.
    void set_text1(std::string_view t) override {
        text1 = std::string(t);
        if (progress_) err_ << "\r" << text2 << " " << text1 << "        " << std::flush;
    }
    void set_text2(std::string_view t) override { text2 = std::string(t); }
    void process_events() override {}
    void message(std::string_view text) override { out_ << text << "\n" << std::flush; }
    const Folders& folders() const override { return folders_; }

private:
    Folders folders_;
    std::ostream& out_;
    std::ostream& err_;
    bool progress_;
};

std::string command_list() {
    std::string s;
    for (const auto& row : chain()) s += std::string(s.empty() ? "" : ", ") + row.cli;
    return s + ", all";
}

}  // namespace

int run_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool progress_to_err) {
    if (auto status = run_subcommand(args, out, err, progress_to_err)) return *status;  // init, call-graph, ...
    CLI::App app{"Disasm W4: firmware to BASIC, batch front end"};
    app.name("w4");
    app.set_version_flag("--version", version_line("w4"));
    app.footer(
        "Beside the chain: w4 init DIR, w4 call-graph [--text3 ADDR] [--svg], w4 run-basic --sub ADDR, w4 check-basic "
        "(each with --help); man w4");
    std::string dir, w4dir, cwd, text3 = "8C020344";
    bool main_half = false, boot = false, test = false, check2 = false;
    std::vector<std::string> commands;
    app.add_option("--dir", dir,
                   "program folder: stage files, instr.out, tabl_adr.* (default: the executable's folder in a build "
                   "tree, else the current directory)");
    app.add_option("--w4", w4dir, "firmware folder standing for d:\\w4\\ (default: w4 in the program folder)");
    app.add_option("--cwd", cwd, "current directory: BASIC files, list.sub (default: the process's own)");
    auto* b = app.add_flag("--boot", boot, "work on the boot half (the default)");
    auto* m = app.add_flag("--main", main_half, "work on the main half");
    // The parser refuses both flags together, so main_half alone settles the half further down.
    b->excludes(m);
    app.add_flag("--test", test, "disasm 1 reads the test image 8C000000.ram");
    app.add_flag("--check2", check2, "to basic 5 reads the file named by --text3");
    app.add_option("--text3", text3, "the address (or file name) typed into Text3")->default_val("8C020344");
    app.add_option("COMMAND", commands, "one or more of: " + command_list())->required();
    if (auto status = parse_options(app, args, out, err, "w4: error: ", "see w4 --help")) return *status;
    const Folders folders = chosen_folders(dir, w4dir, cwd);

    // Every name is resolved before anything runs, so a misspelt second command returns 2 before
    // the first has written a file.
    std::vector<const CommandRow*> rows;
    for (const auto& name : commands) {
        if (name == "all") {
            // "all" expands where it stands, in chain order; a row that is also named by itself is
            // listed twice and runs twice.
            for (const auto& row : chain())
                if (row.in_all) rows.push_back(&row);
            continue;
        }
        const CommandRow* row = find_command(name);
        if (!row) {
            err << "w4: error: unknown command \"" << name << "\"; the commands are: " << command_list() << "\n";
            return 2;
        }
        rows.push_back(row);
    }

    CliHost host(folders, out, err, progress_to_err);
    host.boot = !main_half;
    host.test = test;
    host.c2 = check2;
    host.t3 = text3;
    for (const CommandRow* row : rows) {
        RunResult r = run_command(*row, host);
        // Clears the progress line, so that a result or an error does not start behind its
        // remains.
        if (progress_to_err) err << "\r\033[K" << std::flush;
        if (r.outcome == Outcome::finished && row->result_in_text1) out << host.text1 << "\n";
        if (r.outcome != Outcome::finished) {
            if (!r.report.empty())
                err << "w4: " << r.report << "\n";
            else
                err << "w4: " << row->caption << ": ended without its result\n";
            // Later rows are dropped here.
            return static_cast<int>(r.outcome);
        }
    }
    return 0;
}

}  // namespace w4
