#pragma once

#include "toolkit/Host.h"

namespace w4 {

// "dop obr 4-5"
bool cmd_dop_obr_4_5(Host& host);

}  // namespace w4
