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

#include <string>
#include <string_view>

namespace w4 {

// A line holding "bin32(x,op,y)"; halts on a shape it was not built for.
std::string conv_Bin32(std::string_view line);
// Any line; never fails.
std::string asm_to_Bas(std::string_view line);

}  // namespace w4
