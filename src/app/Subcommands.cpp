#include "app/Subcommands.h"

#include <array>
#include <string_view>

namespace w4 {

size_t first_word(const std::vector<std::string>& args) {
    // The options of the chain's command line that take a value ("--dir DIR" or "--dir=DIR").
    constexpr std::array<std::string_view, 4> kWithValue{"--dir", "--w4", "--cwd", "--text3"};
    for (size_t k = 0; k < args.size(); ++k) {
        const std::string_view a = args[k];
        if (a.empty() || a[0] != '-') return k;
        for (auto v : kWithValue)
            if (a == v) ++k;  // its value is not a word
    }
    return args.size();
}

std::optional<int> run_subcommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const size_t at = first_word(args);
    using Run = int (*)(const std::vector<std::string>&, std::ostream&, std::ostream&);
    constexpr std::array<std::pair<std::string_view, Run>, 3> kCommands{{
        {"init", run_init},
        {"call-graph", run_call_graph},
        {"run-basic", run_basic_cli},
    }};
    if (at == args.size()) return std::nullopt;
    for (const auto& [name, run] : kCommands) {
        if (args[at] != name) continue;
        std::vector<std::string> rest = args;
        rest.erase(rest.begin() + static_cast<long>(at));
        return run(rest, out, err);
    }
    return std::nullopt;
}

}  // namespace w4
