#pragma once

#include "toolkit/Host.h"

namespace w4 {

// "disasm 1"
bool cmd_disasm_1(Host& host);

}  // namespace w4
