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

// Where support.bas is: the program folder first, then the shipped tables (share/disasm-w4 of
// an installed program, else data/ of the source tree).
// Empty when neither holds one.
std::filesystem::path find_support(const Folders& folders);

}  // namespace w4
