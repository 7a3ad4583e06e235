#pragma once

#include <cstdint>

#include "toolkit/Host.h"

namespace w4 {

// The words a run of "disasm 1" covers: from start in steps of 4 while not above end.
struct DisasmRange {
    int32_t start;
    int32_t end;
};
// boot 8C000000..8C002999, main 8C010000..8C0F90BF; test mode ends both at 8C003299.
DisasmRange disasm_range(bool boot, bool test);

// "disasm 1"
struct CommandFiles;  // in toolkit/Command.h
bool cmd_disasm_1(Host& host, const CommandFiles& files);

}  // namespace w4
