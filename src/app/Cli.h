// The batch front end:
//   w4 [--dir DIR] [--w4 DIR] [--cwd DIR] [--boot | --main] [--test] [--check2] [--text3 TEXT] COMMAND...
// Messages go to standard output, one line each; progress to standard error when it is a
// terminal; a halt or stop is one line on standard error.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace w4 {

int run_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool progress_to_err = false);

}  // namespace w4
