// The commands that read more than one stage file, on arbitrary input: "disasm 1" (an
// instruction table and an image), "Call-Bas" (a call list and a BASIC source), "str po adr"
// (a typed address and an image). Parts of the input are separated by NUL bytes.
#include <cstdint>
#include <string>

#include "FuzzHost.h"
#include "analysis/StrLookup.h"
#include "app/Chain.h"
#include "basic/CallBas.h"
#include "disasm/DisasmPass.h"

using namespace w4;

namespace {
std::string_view part(std::string_view& rest) {
    size_t z = rest.find('\0');
    std::string_view p = rest.substr(0, z);
    rest = z == std::string_view::npos ? std::string_view{} : rest.substr(z + 1);
    return p;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::FuzzHost host;
    host.boot = (data[0] & 0x80) == 0;
    host.test = (data[0] & 0x40) != 0;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto& f = host.folders();
    switch (data[0] % 3) {
    case 0: {
        fuzz::put(f.program / "instr.out", part(rest));
        fuzz::put(f.w4 / (host.test ? "8C000000.ram" : "8C000000.mem"), rest);
        fuzz::expect_only_stops([&] { call_command(cmd_disasm_1, host); });
        break;
    }
    case 1: {
        host.t3 = std::string(part(rest));
        fuzz::put(f.current / "list.sub", part(rest));
        fuzz::put(f.current / "10000.bas", rest);
        fuzz::expect_only_stops([&] { call_command(cmd_call_bas, host); });
        break;
    }
    case 2: {
        host.t3 = std::string(part(rest));
        fuzz::put(f.w4 / "8C000000.mem", rest);
        fuzz::expect_only_stops([&] { call_command(cmd_str_po_adr, host); });
        break;
    }
    }
    return 0;
}
