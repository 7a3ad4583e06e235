// The line helpers on arbitrary lines: constant folding, register substitution, operand
// normalisation. The first byte chooses the helper.
#include <cstdint>
#include <string>

#include "FuzzHost.h"
#include "toolkit/My_Lib.h"

using namespace w4;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Without a first byte there is no helper to choose, and size - 1 would wrap round.
    if (size < 1) return 0;
    fuzz::FuzzHost host;
    std::string_view line(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 4) {
    case 0:
        fuzz::expect_only_stops([&] {
            std::string folded(line);
            fold_Const(folded, host);
        });
        break;
    case 1: {
        // A line under three characters gives a shorter register and an empty rest; substr(3) on
        // it would throw outside the guard.
        std::string_view reg = line.substr(0, 3), rest = line.size() > 3 ? line.substr(3) : std::string_view{};
        fuzz::expect_only_stops([&] { subst_Reg(rest, reg, "#8C191C70", host); });
        break;
    }
    case 2:
        fuzz::expect_only_stops([&] { dec_Const(line); });
        break;
    case 3: {
        // An odd length leaves the extra character to the second operand: 5 splits into 2 and 3.
        size_t mid = line.size() / 2;
        fuzz::expect_only_stops([&] { add_Hex8(line.substr(0, mid), line.substr(mid), host); });
        // Guarded separately, so a stop in add_Hex8 does not skip add_Hex4.
        fuzz::expect_only_stops([&] { add_Hex4(line.substr(0, mid), line.substr(mid), host); });
        break;
    }
    }
    return 0;
}
