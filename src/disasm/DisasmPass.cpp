#include "disasm/DisasmPass.h"

#include "toolkit/Stop.h"

namespace w4 {

bool cmd_disasm_1(Host&) { throw NotBuilt("disasm 1"); }

}  // namespace w4
