#include "analysis/Analiz.h"

#include "toolkit/Stop.h"

namespace w4 {

bool cmd_analiz_5(Host&) { throw NotBuilt("analiz 5"); }

}  // namespace w4
