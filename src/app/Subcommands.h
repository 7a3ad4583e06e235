// The batch commands beside the chain, each with options of its own:
//   w4 init DIR                                         a work folder with the shipped tables
//   w4 call-graph [--cwd DIR] [--text3 ADDR] [--svg]    the call tree of a Call-Bas module
//   w4 run-basic --sub ADDR [--reg a0=5 ...] [FILE]     one sub of a BASIC output, run
//   w4 check-basic [--inputs N] [--seed S] [--sub ADDR]  the BASIC against the firmware
// The batch front end hands a command line over when its first word (neither an option nor
// an option's value) names one of them.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/Host.h"

namespace CLI {
class App;
}

namespace w4 {

// The index of the first word that is neither an option nor the value of one of the chain's
// options (--dir, --w4, --cwd, --text3); args.size() when there is none.
size_t first_word(const std::vector<std::string>& args);

// Parses a command line's options with app: --help prints its help (status 0), a bad option
// one line, "<error_prefix><what>", and "usage: <usage>" on err (status 2). Nothing when the
// command goes on.
std::optional<int> parse_options(CLI::App& app, const std::vector<std::string>& args, std::ostream& out,
                                 std::ostream& err, std::string_view error_prefix, std::string_view usage);

// The folders the options --dir, --w4 and --cwd choose (each empty when not given): --dir moves
// the firmware folder with it, to its w4/, unless --w4 names one.
Folders chosen_folders(const std::string& dir, const std::string& w4, const std::string& cwd);

// When the first word names one of these commands: runs it on the other arguments and gives
// its exit status. Otherwise nothing.
std::optional<int> run_subcommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                                  bool progress_to_err = false);

// Each on its arguments without its own name.
int run_init(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int run_call_graph(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int run_basic_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int run_check_basic(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                    bool progress_to_err = false);

}  // namespace w4
