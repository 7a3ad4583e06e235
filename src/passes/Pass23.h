#pragma once

#include "toolkit/Host.h"

namespace w4 {

// "dop obr 2-3"
bool cmd_dop_obr_2_3(Host& host);

}  // namespace w4
