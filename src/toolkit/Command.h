// Every command of the chain is one function over a host. It returns true when it reached
// its last step with its result on disk, false when it ended early after telling the user
// why (a missing firmware file); halts and run-time stops are thrown as Stop.
#pragma once

#include "toolkit/Host.h"

namespace w4 {

using CommandFn = bool (*)(Host&);

}  // namespace w4
