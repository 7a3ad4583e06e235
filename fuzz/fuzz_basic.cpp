// The BASIC line translation on arbitrary lines.
#include <cstdint>
#include <string>

#include "FuzzHost.h"
#include "basic/AsmToBas.h"

using namespace w4;

// Passes the raw bytes as one line to both translators, each guarded separately so a stop in
// conv_Bin32 does not skip asm_to_Bas.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view line(reinterpret_cast<const char*>(data), size);
    fuzz::expect_only_stops([&] { conv_Bin32(line); });
    fuzz::expect_only_stops([&] { asm_to_Bas(line); });
    return 0;
}
