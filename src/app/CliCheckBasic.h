// The batch command that checks a half's BASIC against the firmware:
//   w4 [--dir DIR] [--w4 DIR] [--cwd DIR] [--boot | --main] check-basic
//      [--inputs N] [--seed S] [--sub ADDR] [--support FILE] [--step-limit N]
// It reads the half's BASIC (CWD/00000.bas or CWD/10000.bas), the support module (as run-basic
// finds it), the stage
// file it came from (00000.asm.5 / 10000.asm.5) and the image (W4/8C000000.mem); it writes
// 00000.check / 10000.check beside the stage files and the summary on standard output.
// Exit 0 when the check ran (differences are findings), 2 for a usage error, 3 for a BASIC
// the runner was not built for, 4 for a missing or unreadable file.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace w4 {

// Whether the first word of args that is neither an option nor an option's value is
// "check-basic".
bool wants_Check_Basic(const std::vector<std::string>& args);

int run_check_basic(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                    bool progress_to_err = false);

}  // namespace w4
