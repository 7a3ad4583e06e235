// Runs another program without a shell: its name is looked up on PATH, its arguments are
// handed over as they stand (no word splitting, no quoting, nothing expanded).
#pragma once

#include <string>
#include <vector>

namespace w4 {

struct ProgramRun {
    bool started = false;    // false: not found or not startable; error says why
    bool not_found = false;  // the program is not on PATH
    int status = 0;          // its exit status; 128 + the signal that ended it
    std::string error;
};

// argv[0] is the program's name. Waits for it to end; its output goes where ours goes.
ProgramRun run_program(const std::vector<std::string>& argv);

}  // namespace w4
