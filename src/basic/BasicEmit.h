#pragma once

#include "toolkit/Host.h"

namespace w4 {

// "to basic 5"
bool cmd_to_basic_5(Host& host);

}  // namespace w4
