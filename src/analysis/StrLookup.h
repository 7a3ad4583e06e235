#pragma once

#include "toolkit/Host.h"

namespace w4 {

// "str po adr"
bool cmd_str_po_adr(Host& host);

}  // namespace w4
