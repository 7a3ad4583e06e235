#include "passes/Pass23.h"

#include "toolkit/Stop.h"

namespace w4 {

bool cmd_dop_obr_2_3(Host&) { throw NotBuilt("dop obr 2-3"); }

}  // namespace w4
