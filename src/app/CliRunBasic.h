// The batch command "w4 run-basic": runs one sub of a BASIC output with the support module and
// prints the registers it wrote and the memory bytes it changed.
//   w4 [--dir DIR] [--w4 DIR] [--cwd DIR] [--boot | --main] run-basic --sub 8C0100F8
//      [--reg a0=5 --reg a1=0x1234 ...] [--steps N] [--support FILE] [--json] [FILE]
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "toolkit/Host.h"

namespace w4 {

// True when the first word of the command line that is not an option (or an option's value)
// is "run-basic".
bool is_run_basic(const std::vector<std::string>& args);

// The whole command line (as run_cli gets it); exit status as for the other commands.
int run_basic_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Where support.bas is: the program folder first, then the project's shipped data/ folder.
// Empty when neither holds one.
std::filesystem::path find_support(const Folders& folders);

}  // namespace w4
