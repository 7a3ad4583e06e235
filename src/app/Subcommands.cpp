#include "app/Subcommands.h"

#include <CLI/CLI.hpp>

#include <array>
#include <ostream>
#include <string_view>

#include "app/Runner.h"

namespace w4 {

size_t first_word(const std::vector<std::string>& args) {
    // The options of the chain's command line that take a value ("--dir DIR" or "--dir=DIR").
    constexpr std::array<std::string_view, 11> kWithValue{"--dir",        "--w4",   "--cwd",  "--text3",
                                                          "--inputs",     "--seed", "--sub",  "--support",
                                                          "--step-limit", "--reg",  "--steps"};
    for (size_t k = 0; k < args.size(); ++k) {
        const std::string_view a = args[k];
        if (a.empty() || a[0] != '-') return k;
        for (auto v : kWithValue)
            if (a == v) ++k;  // its value is not a word
    }
    return args.size();
}

std::optional<int> parse_options(CLI::App& app, const std::vector<std::string>& args, std::ostream& out,
                                 std::ostream& err, std::string_view error_prefix, std::string_view usage) {
    std::vector<std::string> rev(args.rbegin(), args.rend());  // CLI11 takes them last first
    try {
        app.parse(rev);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return 0;
    } catch (const CLI::CallForVersion& e) {
        out << e.what() << "\n";
        return 0;
    } catch (const CLI::ParseError& e) {
        err << error_prefix << e.what() << "\n"
            << "usage: " << usage << "\n";
        return 2;
    }
    return std::nullopt;
}

Folders chosen_folders(const std::string& dir, const std::string& w4, const std::string& cwd) {
    Folders folders = default_folders();
    if (!dir.empty()) {
        folders.program = dir;
        folders.w4 = folders.program / "w4";
    }
    if (!w4.empty()) folders.w4 = w4;
    if (!cwd.empty()) folders.current = cwd;
    return folders;
}

std::optional<int> run_subcommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                                  bool progress_to_err) {
    const size_t at = first_word(args);
    using Run = int (*)(const std::vector<std::string>&, std::ostream&, std::ostream&, bool);
    constexpr std::array<std::pair<std::string_view, Run>, 4> kCommands{{
        {"init", [](const auto& a, std::ostream& o, std::ostream& e, bool) { return run_init(a, o, e); }},
        {"call-graph", [](const auto& a, std::ostream& o, std::ostream& e, bool) { return run_call_graph(a, o, e); }},
        {"run-basic", [](const auto& a, std::ostream& o, std::ostream& e, bool) { return run_basic_cli(a, o, e); }},
        {"check-basic", run_check_basic},
    }};
    if (at == args.size()) return std::nullopt;
    for (const auto& [name, run] : kCommands) {
        if (args[at] != name) continue;
        std::vector<std::string> rest = args;
        rest.erase(rest.begin() + static_cast<long>(at));
        return run(rest, out, err, progress_to_err);
    }
    return std::nullopt;
}

}  // namespace w4
