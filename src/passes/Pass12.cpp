#include "passes/Pass12.h"

#include "toolkit/Stop.h"

namespace w4 {

bool cmd_dop_obr_1_2(Host&) { throw NotBuilt("dop obr 1-2"); }

}  // namespace w4
