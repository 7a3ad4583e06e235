// The chain of commands: one row per button, read by both front ends. A row is the one place
// that says what its command reads and writes; the runner fills in its names and hands them
// to the command, which opens exactly those.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "toolkit/Command.h"

namespace w4 {

struct CommandRow {
    const char* button;   // control name in the window
    const char* caption;  // button caption
    const char* cli;      // name on the batch command line
    CommandFn run;
    // What it reads and writes, names separated by spaces, in the order the command takes
    // them. A name without a folder is in the program folder; "w4/" is the firmware folder
    // (d:\w4\), "cwd/" the current directory. "{h}" stands for the half's "00000" / "10000",
    // "{half}" for "boot" / "main", "<Text3>" for the text typed into Text3 and "<start>" for
    // the start address typed there ("#" dropped). "A|Check3:B" is B when that box is set,
    // A when not.
    const char* reads;
    const char* writes;
    bool disables_itself;  // the button disables itself when pressed
    bool enables_again;    // ... and enables itself again when done
    bool result_in_text1;  // its result is the text of Text1
    bool in_all;           // part of "all"
};

std::span<const CommandRow> chain();
// The commands of the batch front end alone (no button; "w4 call-graph" and the like), whose
// files the same notation names.
std::span<const CommandRow> batch_only();
const CommandRow& batch_only_command(std::string_view cli_name);
const CommandRow* find_command(std::string_view cli_name);
const CommandRow* find_command(CommandFn run);

// The files of a row for the boxes of the host as they stand now. "<start>" halts when
// Text3 holds no start address, as "Call-Bas" does.
CommandFiles files_of(const CommandRow& row, const Host& host);

// The same for a batch command that has no window: the half and the folders alone.
CommandFiles files_of(const CommandRow& row, const Folders& folders, bool boot);

// The command of a row with the files of its row, its stops passing through; the runner
// catches them (app/Runner.h), tests and benchmarks that call one command see them. By the
// command's function: the row that runs it.
bool call_command(const CommandRow& row, Host& host);
bool call_command(CommandFn run, Host& host);

}  // namespace w4
