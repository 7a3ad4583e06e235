#pragma once

#include "toolkit/Host.h"

namespace w4 {

// "dop obr 1-2"
bool cmd_dop_obr_1_2(Host& host);

}  // namespace w4
