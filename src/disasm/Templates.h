// The mnemonic templates: for each mnemonic the formatter knows, its listing and code
// texts, the variants chosen by register fields, when its listing is flagged and when it
// halts. The later passes read these texts literally: every space, comma and parenthesis
// counts.
//
// Placeholders filled from the decoded word:
//   Reg(p1) Reg(p2) Reg(p3) Reg(p4)   register rs, rt, rd, number sa
//   hex4_n2      imm16 as four hex digits          "FFE8"
//   hex8_n2_Zn   imm16 sign-extended, eight digits "FFFFFFE8"
//   hex8_n2_00   imm16 zero-extended, eight digits "0000FFE8"
//   {B} branch target, {T} jump target (hex, no leading zeros)
//   {sa} {rd}    the field in decimal
//   {sa2} {funct2} the field as two hex digits
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace w4 {

enum class Field : uint8_t { none, rs, rt, rd, sa, funct };

// How the code text is chosen; conditions are tried in the order named.
enum class Variant : uint8_t {
    none,
    rs0,           // rs = 0: alt1
    rs31,          // rs = 31: alt1
    rs0_and_rt0,   // rs = 0 and rt = 0: alt1
    rt0_then_rs0,  // rt = 0: alt1; else rs = 0: alt2
    rs0_then_rt0,  // rs = 0: alt1; else rt = 0: alt2
    break_word,    // word 0x0007000D: listing_alt and alt1; any other word: listing and code
};

enum class HaltIf : uint8_t { never, rs0, rs_not0, always, not_rfe_word };

// The listing is flagged when the field differs from the value.
struct FlagCheck {
    Field field = Field::none;
    uint8_t value = 0;
};

struct Template {
    std::string_view mnemonic;
    std::string_view listing;
    std::string_view code;
    std::string_view alt1 = {};
    std::string_view alt2 = {};
    Variant variant = Variant::none;
    HaltIf halt = HaltIf::never;
    std::array<FlagCheck, 3> flag = {};
    std::string_view listing_alt = {};
};

// The whole table, in the order the formatter tests the mnemonics.
std::span<const Template> templates();

}  // namespace w4
