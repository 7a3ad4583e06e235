#pragma once

#include "toolkit/Host.h"

namespace w4 {

// "Call-Bas"
bool cmd_call_bas(Host& host);

}  // namespace w4
