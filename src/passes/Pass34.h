#pragma once

#include "toolkit/Host.h"

namespace w4 {

// "dop obr 3-4"
bool cmd_dop_obr_3_4(Host& host);

}  // namespace w4
