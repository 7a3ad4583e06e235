#include "passes/Pass34.h"

#include "toolkit/Stop.h"

namespace w4 {

bool cmd_dop_obr_3_4(Host&) { throw NotBuilt("dop obr 3-4"); }

}  // namespace w4
