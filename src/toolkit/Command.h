// Every command of the chain is one function over a host and the files of its row in the
// chain table. It returns true when it reached its last step with its result on disk, false
// when it ended early after telling the user why (a missing firmware file); halts and
// run-time stops are thrown as Stop.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "toolkit/Half.h"
#include "toolkit/Host.h"

namespace w4 {

// One file of a command's row, its name filled in for the boxes of the window.
struct CommandFile {
    std::string name;            // as reports name it, without its folder: "00000.asm.1"
    std::filesystem::path path;  // the file in its folder
};

// What a command opens, as its row names it: the runner reads the boxes once, when the
// command starts, and fills in the half and the names.
struct CommandFiles {
    Half half;
    std::vector<CommandFile> reads;
    std::vector<CommandFile> writes;
};

using CommandFn = bool (*)(Host&, const CommandFiles&);

}  // namespace w4
