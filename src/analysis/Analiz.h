#pragma once

#include "toolkit/Host.h"

namespace w4 {

// "analiz 5"
bool cmd_analiz_5(Host& host);

}  // namespace w4
