// Each refinement pass, the analysis and the BASIC emitter on arbitrary stage-file text.
// The first byte chooses the command and the half; the rest is the stage file.
#include <cstdint>
#include <string>

#include "FuzzHost.h"
#include "analysis/Analiz.h"
#include "app/Chain.h"
#include "basic/BasicEmit.h"
#include "passes/Pass12.h"
#include "passes/Pass23.h"
#include "passes/Pass34.h"
#include "passes/Pass45.h"

using namespace w4;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::FuzzHost host;
    host.boot = (data[0] & 0x80) == 0;
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string p = host.boot ? "00000" : "10000";
    const auto& dir = host.folders().program;
    switch (data[0] % 6) {
    case 0: {
        // The address table rides after a NUL in the input.
        size_t z = text.find('\0');
        fuzz::put(dir / (p + ".asm.1"), text.substr(0, z));
        fuzz::put(dir / (host.boot ? "tabl_adr.boot" : "tabl_adr.main"),
                  z == std::string_view::npos ? std::string_view("#8C000000") : text.substr(z + 1));
        fuzz::expect_only_stops([&] { call_command(cmd_dop_obr_1_2, host); });
        break;
    }
    case 1:
        fuzz::put(dir / (p + ".asm.2"), text);
        fuzz::expect_only_stops([&] { call_command(cmd_dop_obr_2_3, host); });
        break;
    case 2:
        fuzz::put(dir / (p + ".asm.3"), text);
        fuzz::expect_only_stops([&] { call_command(cmd_dop_obr_3_4, host); });
        break;
    case 3:
        fuzz::put(dir / (p + ".asm.4"), text);
        fuzz::expect_only_stops([&] { call_command(cmd_dop_obr_4_5, host); });
        break;
    case 4:
        fuzz::put(dir / (p + ".asm.5"), text);
        fuzz::expect_only_stops([&] { call_command(cmd_analiz_5, host); });
        break;
    case 5:
        fuzz::put(dir / (p + ".asm.5"), text);
        fuzz::expect_only_stops([&] { call_command(cmd_to_basic_5, host); });
        break;
    }
    return 0;
}
