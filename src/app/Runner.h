// Runs one command of the chain over a host and turns its end into a status the front ends
// share: finished, ended early, halted, stopped.
#pragma once

#include <string>

#include "app/Chain.h"
#include "toolkit/Host.h"

namespace w4 {

// The numbers are the exit codes of the batch front end (2 is its own, for bad arguments).
enum class Outcome { finished = 0, ended_early = 1, halted = 3, stopped = 4 };

struct RunResult {
    Outcome outcome = Outcome::finished;
    std::string report;  // for halts and stops: what stopped and where
};

RunResult run_command(const CommandRow& row, Host& host);

// Default folders: the program folder as default_program_folder (app/Install.h) gives it,
// the firmware folder "w4" in it, the current directory the process's own.
Folders default_folders();

}  // namespace w4
