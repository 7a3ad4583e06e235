// Runs one command of the chain over a host and turns its end into a status the front ends
// share: finished, ended early, halted, stopped, not built.
#pragma once

#include <string>

#include "app/Chain.h"
#include "toolkit/Host.h"

namespace w4 {

enum class Outcome { finished = 0, ended_early = 1, usage = 2, halted = 3, stopped = 4 };

struct RunResult {
    Outcome outcome = Outcome::finished;
    std::string report;  // for halts, stops and not-built commands: what stopped and where
};

RunResult run_command(const CommandRow& row, Host& host);

// Default folders: the program folder as default_program_folder (app/Install.h) gives it,
// the firmware folder "w4" in it, the current directory the process's own.
Folders default_folders();

}  // namespace w4
