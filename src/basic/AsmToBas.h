// Translation of one line of the final pseudo-assembly into one line of BASIC.
//
// conv_Bin32 turns a 32-bit logic or shift expression into a call of the support module
// (bin32, bin32r, bin32s, and_0F, and_FF, and_FFFF) or, for a shift by a small constant,
// into a multiplication or an integer division that stops when the operand is negative:
//   $v0 = bin32($a0,&,#FF)           ->  $v0 = and_FF($a0)
//   $v0 = bin32($a0,>>,2) //(sign)   ->  $v0 = int($a0 / 4) : if($a0 < 0) then stop
// asm_to_Bas translates stack slots, comments, labels, jumps, calls, registers, constants:
//   S(s10),$ra                       ->  Save_wd32(Rsp + &h10),Rra
//   JUMP #8C001250                   ->  goto n_001250
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace w4 {

// The token translation of asm_to_Bas, rule by rule, each applied to the result of the ones
// before it.
std::span<const std::pair<std::string_view, std::string_view>> bas_tokens();

// A line holding "bin32(x,op,y)"; halts on a shape it was not built for.
std::string conv_Bin32(std::string_view line);
// Any line; never fails.
std::string asm_to_Bas(std::string_view line);

// The rare characters the emitter's line rules look for, as a set.
enum LineChar : uint8_t {
    kCharTilde = 1,  // "~"
    kCharSlash = 2,  // "/": "//end_sub", "//STOP?"
    kCharX = 4,      // "x": "ext"
    kCharF = 8,      // "rf": "rfe"
    kCharGo = 16,    // "go": "goto n_002484"
    kCharC = 32,     // "c": "call sAC010000" written out (hex digits are upper case)
};
uint8_t line_chars(std::string_view line);

// The same, appended to out; scratch is a buffer kept between lines. Gives the rows of the
// token table that may have matched (bit k for row k; every bit where the rules went one by
// one); chars, when given, gets line_chars(line), found on the way.
uint32_t asm_to_Bas_append(std::string_view line, std::string& out, std::string& scratch, uint8_t* chars = nullptr);
// The space asm_to_Bas_into needs for a line of n characters: no rule writes more than six
// times its own text, and the line end follows.
constexpr size_t bas_space(size_t n) { return 6 * n + 64; }
// The same written into out (bas_space of the line's length); gives the translation: in out,
// or, for a line that went through the rules one by one, in scratch. fired and chars as
// above, when given.
std::string_view asm_to_Bas_into(std::string_view line, char* out, std::string& scratch, uint32_t* fired,
                                 uint8_t* chars);

}  // namespace w4
