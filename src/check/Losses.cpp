#include "check/Losses.h"

#include <array>
#include <cctype>

#include "check/Check.h"

namespace w4::check {

namespace {

// A row: for this outcome, a stage line holding asm_has (and not asm_lacks) and a BASIC line
// holding bas_has is named so. Empty texts ask nothing. The first row that fits names it.
struct LossRow {
    Outcome outcome;
    std::string_view asm_has, asm_lacks, bas_has;
    std::string_view name;
};

constexpr std::array<LossRow, 24> kLosses{{
    // the BASIC computes another value than the firmware
    {Outcome::differs, "$hl = $hl +", "", "", "an accumulate lost in a multiply-add (madd)"},
    {Outcome::differs, "iif(", "(sign)", "<", "an unsigned comparison read as signed (sltu, sltiu)"},
    {Outcome::differs, "$hl = ", "(sign)", "mult64", "an unsigned multiply read as signed (multu)"},
    {Outcome::differs, "$hl = ", "(sign)", "mod", "an unsigned division read as signed (divu)"},
    {Outcome::differs, "$hl = ", "(sign)", "int(", "an unsigned division read as signed (divu)"},
    {Outcome::differs, "$hl = ", "", "mod", "a signed quotient rounded down, not toward zero (div)"},
    {Outcome::differs, "$hl = ", "", "int(", "a signed quotient rounded down, not toward zero (div)"},
    {Outcome::differs, "(overflow)", "", "", "an addition that traps on overflow goes on in the BASIC (addi, sub)"},
    // a stop the translation writes, or a line it writes that cannot run
    {Outcome::stops, "$hl = $hl +", "", "", "an accumulate lost in a multiply-add (madd)"},
    {Outcome::stops, "", "", "stop 'call_tabl", "an indirect call (jalr) stops"},
    {Outcome::stops, "", "", "stop 'goto_tabl", "an indirect jump (jr through a register) stops"},
    {Outcome::stops, "", "", "then stop", "a shift by a constant stops on a negative value (its guard)"},
    {Outcome::stops, "rfe", "", "", "rfe stops"},
    {Outcome::stops, "break", "", "", "break stops"},
    {Outcome::stops, "ext?", "", "", "ext and rdhwr stop"},
    {Outcome::stops, "", "", "'//STOP?", "a jump to itself (//STOP?) stops"},
    {Outcome::stops, "", "", "call sAC010000", "the call into kseg1 (AC010000) stops"},
    {Outcome::stops, "", "", "goto n_002484", "the jump to 002484 stops"},
    // Long arithmetic where the firmware wraps
    {Outcome::overflows, "bin32(", "", " * ", "a left shift written as a multiplication overflows"},
    {Outcome::overflows, "$hl = ", "", "", "a division overflows (&h80000000 / -1)"},
    {Outcome::overflows, "= -$", "", "", "a negation wraps in the firmware, overflows in Long (subu from 0)"},
    {Outcome::overflows, " + ", "(overflow)", "", "a wrapping addition overflows in Long (addu, addiu)"},
    {Outcome::overflows, " - ", "(overflow)", "", "a wrapping subtraction overflows in Long (subu)"},
    {Outcome::overflows, "", "", "int(", "a division overflows (&h80000000 / -1)"},
}};

bool holds(std::string_view s, std::string_view part) { return part.empty() || s.find(part) != std::string_view::npos; }

bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

std::string line_shape(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (c == '$' && i + 1 < s.size() && std::isalnum(static_cast<unsigned char>(s[i + 1]))) {
            // "$t0", "$00", "$hl": a register
            out += "$r";
            i += std::min<size_t>(3, s.size() - i);
        } else if (c == '#') {
            out += "#n";
            ++i;
            while (i < s.size() && (is_hex(s[i]) || s[i] == '.')) ++i;
        } else if (std::isdigit(static_cast<unsigned char>(c)) &&
                   (out.empty() || !std::isalnum(static_cast<unsigned char>(out.back())))) {
            out += 'n';
            while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

std::string name_loss(Outcome outcome, std::string_view asm_line, std::string_view bas_line) {
    for (const LossRow& row : kLosses) {
        if (row.outcome != outcome) continue;
        if (!holds(asm_line, row.asm_has) || !holds(bas_line, row.bas_has)) continue;
        if (!row.asm_lacks.empty() && holds(asm_line, row.asm_lacks)) continue;
        return std::string(row.name);
    }
    const std::string_view shown = asm_line.empty() ? bas_line : asm_line;
    switch (outcome) {
    case Outcome::differs:
        return "differs at " + line_shape(shown);
    case Outcome::stops:
        return "stops at " + line_shape(shown);
    case Outcome::overflows:
        return "overflows at " + line_shape(shown);
    default:
        return "";
    }
}

}  // namespace w4::check
