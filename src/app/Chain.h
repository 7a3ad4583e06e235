// The chain of commands: one row per button, read by both front ends.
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
    // What it reads and writes; "{h}" stands for the half's "00000" / "10000".
    const char* reads;
    const char* writes;
    bool disables_itself;   // the button disables itself when pressed
    bool enables_again;     // ... and enables itself again when done
    bool result_in_text1;   // its result is the text of Text1
    bool in_all;            // part of "all"
};

std::span<const CommandRow> chain();
const CommandRow* find_command(std::string_view cli_name);

}  // namespace w4
