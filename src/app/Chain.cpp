/*
 * Holds the fixed table of commands and finds a row by its command line name. The order of the
 * rows matters: "all" runs the marked ones from top to bottom, and stage files written by one row
 * are read by later ones, as {h}.asm.1 goes from "disasm 1" to "dop obr 1-2". Both "analiz 5" and
 * "to basic 5" read {h}.asm.5.
 */
#include "app/Chain.h"

#include <array>

#include "analysis/Analiz.h"
#include "analysis/StrLookup.h"
#include "basic/BasicEmit.h"
#include "basic/CallBas.h"
#include "disasm/DisasmPass.h"
#include "disasm/MemImage.h"
#include "passes/Pass12.h"
#include "passes/Pass23.h"
#include "passes/Pass34.h"
#include "passes/Pass45.h"

namespace w4 {

namespace {
// button      caption        cli            run              reads                        writes                 dis    again  text1  all
constexpr std::array<CommandRow, 10> kChain{{
    {"Command2", "to mem", "to-mem", cmd_to_mem, "w4/FW-W4-V1.BIN", "w4/8C000000.mem", true, false, false, true},
    {"Command1", "disasm 1", "disasm-1", cmd_disasm_1, "instr.out w4/8C000000.mem", "{h}.asm.1", true, false, false, true},
    {"Command3", "dop obr 1-2", "dop-obr-1-2", cmd_dop_obr_1_2, "{h}.asm.1 tabl_adr", "{h}.asm.2", true, false, false, true},
    {"Command4", "dop obr 2-3", "dop-obr-2-3", cmd_dop_obr_2_3, "{h}.asm.2", "{h}.asm.3", true, false, false, true},
    {"Command5", "dop obr 3-4", "dop-obr-3-4", cmd_dop_obr_3_4, "{h}.asm.3", "{h}.asm.4", true, false, false, true},
    {"Command8", "dop obr 4-5", "dop-obr-4-5", cmd_dop_obr_4_5, "{h}.asm.4", "{h}.asm.5", true, false, false, true},
    {"Command9", "analiz 5", "analiz-5", cmd_analiz_5, "{h}.asm.5", "{h}.a", true, false, false, true},
    {"Command7", "to basic 5", "to-basic-5", cmd_to_basic_5, "{h}.asm.5", "cwd/all_out.bas", true, false, false, true},
    {"Command11", "Call-Bas", "call-bas", cmd_call_bas, "cwd/list.sub cwd/10000.bas", "cwd/<Text3>.bas", true, true, false, false},
    {"Command12", "str po adr", "str-po-adr", cmd_str_po_adr, "w4/8C000000.mem", "", false, false, true, false},
}};
}  // namespace

// The span views a constant table that lives as long as the program, so callers may keep pointers
// to its rows.
std::span<const CommandRow> chain() { return kChain; }

// The match is exact and case-sensitive; nullptr means no such row, which is also the answer for
// "all".
const CommandRow* find_command(std::string_view cli_name) {
    for (const auto& row : kChain)
        if (cli_name == row.cli) return &row;
    return nullptr;
}

}  // namespace w4
