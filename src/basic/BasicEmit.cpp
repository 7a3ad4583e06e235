#include "basic/BasicEmit.h"

#include "toolkit/Stop.h"

namespace w4 {

bool cmd_to_basic_5(Host&) { throw NotBuilt("to basic 5"); }

}  // namespace w4
