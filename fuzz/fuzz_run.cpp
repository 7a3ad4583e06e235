// The BASIC runner on arbitrary text: parsing a BASIC file (and, after a line
// "'==support==", a support module of its own) and running each of its subs for a few
// thousand statements. A parse may end in a halt; a run never throws.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FuzzHost.h"
#include "run/BasicRun.h"

using namespace w4;

namespace {

// A small support module: the registers and a few routines in the shape of data/support.bas.
constexpr std::string_view kSupport =
    "Option Explicit\r\n"
    "Public R00 As Long, Rat As Long, Rv0 As Long, Rv1 As Long, Ra0 As Long, Ra1 As Long, Ra2 As Long\r\n"
    "Public Rt0 As Long, Rt1 As Long, Rs0 As Long, Rsp As Long, Rra As Long, Rhi As Long, Rlo As Long\r\n"
    "Private c0_reg(0 To 31) As Long\r\n"
    "Public Function bin32r(ByVal x As Long, ByVal op As String, ByVal y As Long) As Long\r\n"
    "    If op = \"&\" Then\r\n        bin32r = x And y\r\n    ElseIf op = \"<<\" Then\r\n"
    "        bin32r = CLng((x And (CLng(2 ^ (31 - (y And 31))) - 1)) * 2 ^ (y And 31))\r\n"
    "    Else\r\n        Stop\r\n    End If\r\nEnd Function\r\n"
    "Public Function load_wd32(ByVal address As Long) As Long\r\n"
    "    Dim i As Long\r\n    For i = 3 To 0 Step -1\r\n"
    "        load_wd32 = (load_wd32 And &HFFFFFF) * 256 Or host_read_byte(address + i)\r\n    Next i\r\n"
    "End Function\r\n"
    "Public Sub save_wd32(ByVal address As Long, ByVal value As Long)\r\n"
    "    host_write_byte address, value And &HFF\r\n    c0_reg(address And 31) = Len(Mid$(\"abc\", 2)) + Asc(\"A\") + "
    "InStr(\"xy\", \"y\")\r\n"
    "End Sub\r\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string_view bas = text, support = kSupport;
    if (const size_t cut = text.find("'==support=="); cut != std::string_view::npos) {
        bas = text.substr(0, cut);
        support = text.substr(cut);
    }
    fuzz::expect_only_stops([&] {
        const run::Program program = run::Program::parse(bas, "fuzz.bas", support, "support.bas");
        for (uint32_t address : program.subs()) {
            run::Registers regs;
            for (int i = 1; i < run::kRegCount; ++i)
                regs.r[static_cast<size_t>(i)] = static_cast<int32_t>(0x9E3779B9u * static_cast<uint32_t>(i));
            run::Memory memory;
            const run::RunEnd end = run::run_sub(program, address, regs, memory, 5000);
            if (end.steps > 5000 || (end.kind != run::EndKind::returned && end.line <= 0)) std::abort();
            if (regs.r[0] != 0) std::abort();
        }
    });
    return 0;
}
