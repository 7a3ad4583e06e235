#include "basic/CallBas.h"

#include "toolkit/Stop.h"

namespace w4 {

bool cmd_call_bas(Host&) { throw NotBuilt("Call-Bas"); }

}  // namespace w4
