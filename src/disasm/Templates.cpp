#include "disasm/Templates.h"

namespace w4 {

namespace {

using V = Variant;
using H = HaltIf;

// Flag checks: the listing becomes "mnemonic?" when the field is not the value.
constexpr FlagCheck RS{Field::rs, 0}, RT{Field::rt, 0}, RD{Field::rd, 0}, SA{Field::sa, 0}, FN{Field::funct, 0},
    RT1{Field::rt, 1}, RS4{Field::rs, 4};

// clang-format off
constexpr Template kTemplates[] = {
    {.mnemonic = "lui",   .listing = "lui Reg(p2) #hex4_n2",            .code = "Reg(p2) = #hex4_n2.0000", .flag = {RS}},
    // addi $x,$00,imm traps on overflow of a constant: not expected in this firmware
    {.mnemonic = "addi",  .listing = "addi Reg(p2) Reg(p1) #hex4_n2",   .code = "Reg(p2) = Reg(p1) + #hex8_n2_Zn //(overflow)", .halt = H::rs0},
    {.mnemonic = "addiu", .listing = "addiu Reg(p2) Reg(p1) #hex4_n2",  .code = "Reg(p2) = Reg(p1) + #hex8_n2_Zn",
     .alt1 = "Reg(p2) = #hex8_n2_Zn", .variant = V::rs0},
    {.mnemonic = "andi",  .listing = "andi Reg(p2) Reg(p1) #hex4_n2",   .code = "Reg(p2) = bin32(Reg(p1),&,#hex8_n2_00)"},
    {.mnemonic = "ori",   .listing = "ori Reg(p2) Reg(p1) #hex4_n2",    .code = "Reg(p2) = bin32(Reg(p1),|,#hex8_n2_00)",
     .alt1 = "Reg(p2) = #hex8_n2_00", .variant = V::rs0},
    {.mnemonic = "xori",  .listing = "xori Reg(p2) Reg(p1) #hex4_n2",   .code = "Reg(p2) = bin32(Reg(p1),^,#hex8_n2_00)"},
    {.mnemonic = "jal",   .listing = "jal #{T}",                        .code = "CALL #{T} + NextInstr"},
    {.mnemonic = "j",     .listing = "j #{T}",                          .code = "JUMP #{T} + NextInstr"},
    {.mnemonic = "jalr",  .listing = "jalr Reg(p1) Reg(p3)",            .code = "CALL Reg(p1),Reg(p3) + NextInstr", .flag = {RT, SA}},
    {.mnemonic = "jr",    .listing = "jr Reg(p1)",                      .code = "JUMP Reg(p1) + NextInstr",
     .alt1 = "JUMP (return) + NextInstr", .variant = V::rs31, .flag = {RT, RD, SA}},
    {.mnemonic = "sw",    .listing = "sw Reg(p1) Reg(p2) #hex4_n2",     .code = "save_wd32(Reg(p1) + #hex4_n2),Reg(p2)"},
    {.mnemonic = "sh",    .listing = "sh Reg(p1) Reg(p2) #hex4_n2",     .code = "save_wd16(Reg(p1) + #hex4_n2),Reg(p2)"},
    {.mnemonic = "sb",    .listing = "sb Reg(p1) Reg(p2) #hex4_n2",     .code = "save_byte(Reg(p1) + #hex4_n2),Reg(p2)"},
    {.mnemonic = "lw",    .listing = "lw Reg(p1) Reg(p2) #hex4_n2",     .code = "Reg(p2) = load_wd32(Reg(p1) + #hex4_n2)"},
    {.mnemonic = "lbu",   .listing = "lbu Reg(p1) Reg(p2) #hex4_n2",    .code = "Reg(p2) = load_byte(Reg(p1) + #hex4_n2)"},
    {.mnemonic = "lb",    .listing = "lb Reg(p1) Reg(p2) #hex4_n2",     .code = "Reg(p2) = load_sign_byte(Reg(p1) + #hex4_n2)"},
    {.mnemonic = "lh",    .listing = "lh Reg(p1) Reg(p2) #hex4_n2",     .code = "Reg(p2) = load_sign_wd16(Reg(p1) + #hex4_n2)"},
    {.mnemonic = "lhu",   .listing = "lhu Reg(p1) Reg(p2) #hex4_n2",    .code = "Reg(p2) = load_wd16(Reg(p1) + #hex4_n2)"},
    {.mnemonic = "blez",  .listing = "blez Reg(p1) #hex4_n2",           .code = "JMP #{B} if(Reg(p1) <= 0) + NextInstr", .flag = {RT}},
    {.mnemonic = "bgez",  .listing = "bgez Reg(p1) #hex4_n2",           .code = "JMP #{B} if(Reg(p1) >= 0) + NextInstr", .flag = {RT1}},
    {.mnemonic = "bgtz",  .listing = "bgtz Reg(p1) #hex4_n2",           .code = "JMP #{B} if(Reg(p1) > 0) + NextInstr", .flag = {RT}},
    {.mnemonic = "bltz",  .listing = "bltz Reg(p1) #hex4_n2",           .code = "JMP #{B} if(Reg(p1) < 0) + NextInstr", .flag = {RT}},
    {.mnemonic = "beq",   .listing = "beq Reg(p1) Reg(p2) #hex4_n2",    .code = "JMP #{B} if(Reg(p1) = Reg(p2)) + NextInstr",
     .alt1 = "JMP #{B} + NextInstr", .variant = V::rs0_and_rt0},
    {.mnemonic = "bne",   .listing = "bne Reg(p1) Reg(p2) #hex4_n2",    .code = "JMP #{B} if(Reg(p1) <> Reg(p2)) + NextInstr",
     .alt1 = "JMP #{B} if(Reg(p1) <> 0) + NextInstr", .alt2 = "JMP #{B} if(Reg(p2) <> 0) + NextInstr", .variant = V::rt0_then_rs0},
    {.mnemonic = "or",    .listing = "or Reg(p3) Reg(p1) Reg(p2)",      .code = "Reg(p3) = bin32(Reg(p1),|,Reg(p2))",
     .alt1 = "Reg(p3) = Reg(p2)", .alt2 = "Reg(p3) = Reg(p1)", .variant = V::rs0_then_rt0, .flag = {SA}},
    {.mnemonic = "xor",   .listing = "xor Reg(p3) Reg(p1) Reg(p2)",     .code = "Reg(p3) = bin32(Reg(p1),^,Reg(p2))",
     .alt1 = "Reg(p3) = Reg(p2)", .alt2 = "Reg(p3) = Reg(p1)", .variant = V::rs0_then_rt0, .flag = {SA}},
    // only "not" (nor with $00 as rs) is expected here
    {.mnemonic = "nor",   .listing = "nor Reg(p3) Reg(p1) Reg(p2)",     .code = "Reg(p3) = ~Reg(p2)", .halt = H::rs_not0, .flag = {SA}},
    // and has no short forms
    {.mnemonic = "and",   .listing = "and Reg(p3) Reg(p1) Reg(p2)",     .code = "Reg(p3) = bin32(Reg(p1),&,Reg(p2))", .flag = {SA}},
    // add traps on overflow: not expected in this firmware
    {.mnemonic = "add",   .listing = "add",                             .code = "", .halt = H::always},
    {.mnemonic = "addu",  .listing = "addu Reg(p3) Reg(p1) Reg(p2)",    .code = "Reg(p3) = Reg(p1) + Reg(p2)",
     .alt1 = "Reg(p3) = Reg(p2)", .alt2 = "Reg(p3) = Reg(p1)", .variant = V::rs0_then_rt0, .flag = {SA}},
    {.mnemonic = "sub",   .listing = "sub Reg(p3) Reg(p1) Reg(p2)",     .code = "Reg(p3) = Reg(p1) - Reg(p2) //(overflow)",
     .alt1 = "Reg(p3) = -Reg(p2)", .alt2 = "Reg(p3) = Reg(p1)", .variant = V::rs0_then_rt0, .flag = {SA}},
    {.mnemonic = "subu",  .listing = "subu Reg(p3) Reg(p1) Reg(p2)",    .code = "Reg(p3) = Reg(p1) - Reg(p2)",
     .alt1 = "Reg(p3) = -Reg(p2)", .alt2 = "Reg(p3) = Reg(p1)", .variant = V::rs0_then_rt0, .flag = {SA}},
    {.mnemonic = "sll",   .listing = "sll Reg(p3) Reg(p2) {sa}",        .code = "Reg(p3) = bin32(Reg(p2),<<,{sa})", .flag = {RS, FN}},
    {.mnemonic = "sllv",  .listing = "sllv Reg(p3) Reg(p2) Reg(p1)",    .code = "Reg(p3) = bin32(Reg(p2),<<,Reg(p1))", .flag = {SA}},
    {.mnemonic = "srlv",  .listing = "srlv Reg(p3) Reg(p2) Reg(p1)",    .code = "Reg(p3) = bin32(Reg(p2),>>,Reg(p1))", .flag = {SA}},
    {.mnemonic = "sra",   .listing = "sra Reg(p3) Reg(p2) {sa}",        .code = "Reg(p3) = bin32(Reg(p2),>>,{sa}) //(sign)", .flag = {RS}},
    {.mnemonic = "srav",  .listing = "srav Reg(p3) Reg(p2) Reg(p1)",    .code = "Reg(p3) = bin32(Reg(p2),>>,Reg(p1)) //(sign)", .flag = {SA}},
    {.mnemonic = "srl",   .listing = "srl Reg(p3) Reg(p2) {sa}",        .code = "Reg(p3) = bin32(Reg(p2),>>,{sa})", .flag = {RS}},
    {.mnemonic = "slt",   .listing = "slt Reg(p3) Reg(p1) Reg(p2)",     .code = "Reg(p3) = iif(Reg(p1) < Reg(p2),1,0) //(sign)", .flag = {SA}},
    {.mnemonic = "sltu",  .listing = "sltu Reg(p3) Reg(p1) Reg(p2)",    .code = "Reg(p3) = iif(Reg(p1) < Reg(p2),1,0)", .flag = {SA}},
    {.mnemonic = "slti",  .listing = "slti Reg(p2) Reg(p1) #hex4_n2",   .code = "Reg(p2) = iif(Reg(p1) < #hex4_n2,1,0) //(sign)"},
    {.mnemonic = "sltiu", .listing = "sltiu Reg(p2) Reg(p1) #hex4_n2",  .code = "Reg(p2) = iif(Reg(p1) < #hex4_n2,1,0)"},
    {.mnemonic = "mult",  .listing = "mult Reg(p1) Reg(p2)",            .code = "$hl = Reg(p1) * Reg(p2) //(sign)", .flag = {RD, SA}},
    {.mnemonic = "multu", .listing = "multu Reg(p1) Reg(p2)",           .code = "$hl = Reg(p1) * Reg(p2)", .flag = {RD, SA}},
    {.mnemonic = "div",   .listing = "div Reg(p1) Reg(p2)",             .code = "$hl = Reg(p1) / Reg(p2) //(sign)", .flag = {RD, SA}},
    {.mnemonic = "divu",  .listing = "divu Reg(p1) Reg(p2)",            .code = "$hl = Reg(p1) / Reg(p2)", .flag = {RD, SA}},
    {.mnemonic = "madd",  .listing = "madd Reg(p1) Reg(p2)",            .code = "$hl = $hl + Reg(p1) * Reg(p2) //(sign)"},
    {.mnemonic = "movz",  .listing = "movz Reg(p3) Reg(p1) Reg(p2)",    .code = "Reg(p3) = iif(Reg(p2) = 0,Reg(p1),Reg(p3))", .flag = {SA}},
    {.mnemonic = "movn",  .listing = "movn Reg(p3) Reg(p1) Reg(p2)",    .code = "Reg(p3) = iif(Reg(p2) <> 0,Reg(p1),Reg(p3))", .flag = {SA}},
    {.mnemonic = "mthi",  .listing = "mthi Reg(p1)",                    .code = "$hi = Reg(p1)", .flag = {RT, RD, SA}},
    {.mnemonic = "mfhi",  .listing = "mfhi Reg(p3)",                    .code = "Reg(p3) = $hi", .flag = {RS, RT, SA}},
    {.mnemonic = "mtlo",  .listing = "mtlo Reg(p1)",                    .code = "$lo = Reg(p1)", .flag = {RT, RD, SA}},
    {.mnemonic = "mflo",  .listing = "mflo Reg(p3)",                    .code = "Reg(p3) = $lo", .flag = {RS, RT, SA}},
    // a select field (funct) other than 0 flags mtc0, not mfc0
    {.mnemonic = "mtc0",  .listing = "mtc0 Reg(p2) ${rd}",              .code = "$c0[{rd}] = Reg(p2)", .flag = {RS4, SA, FN}},
    {.mnemonic = "mfc0",  .listing = "mfc0 Reg(p2) ${rd}",              .code = "Reg(p2) = $c0[{rd}]", .flag = {RS, SA}},
    // only the one encoding 0x42000010 is expected
    {.mnemonic = "rfe",   .listing = "rfe",                             .code = "rfe?", .halt = H::not_rfe_word},
    // the listing is replaced whole; word 0x0007000D (break code 0x1C0) has its own texts
    {.mnemonic = "break", .listing = "break????",                       .code = "",
     .alt1 = "break? #1C0", .variant = V::break_word, .listing_alt = "break 1C0"},
    {.mnemonic = "ext",   .listing = "ext Reg(p1) Reg(p2) Reg(p3) Reg(p4) {funct2}",
     .code = "ext? Reg(p1) Reg(p2) Reg(p3) #{sa2} #{funct2}"},
    // written exactly as ext, listing included
    {.mnemonic = "rdhwr", .listing = "ext Reg(p1) Reg(p2) Reg(p3) Reg(p4) {funct2}",
     .code = "ext? Reg(p1) Reg(p2) Reg(p3) #{sa2} #{funct2}"},
};
// clang-format on

}  // namespace

// The span views a constant array with static storage, so it stays valid for the whole run and
// nothing is copied. Row order is part of the result, as is the order of conditions within a
// variant: "or" with rs = 0 and rt = 0 takes alt1, "Reg(p3) = Reg(p2)", because rs is tried first,
// while "bne" tries rt first. Loads and stores list the base register before the data register,
// and their offset keeps four digits, whereas "addiu" writes its constant sign-extended to eight:
// FFE8 becomes FFFFFFE8, which Pass12 turns into "-= 24" for $sp.
std::span<const Template> templates() { return kTemplates; }

}  // namespace w4
