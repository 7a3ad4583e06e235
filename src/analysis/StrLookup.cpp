#include "analysis/StrLookup.h"

#include "toolkit/Stop.h"

namespace w4 {

bool cmd_str_po_adr(Host&) { throw NotBuilt("str po adr"); }

}  // namespace w4
