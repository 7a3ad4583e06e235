#include "passes/Pass45.h"

#include "toolkit/Stop.h"

namespace w4 {

bool cmd_dop_obr_4_5(Host&) { throw NotBuilt("dop obr 4-5"); }

}  // namespace w4
