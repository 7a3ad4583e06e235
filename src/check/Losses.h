// The named translation losses: what a difference, a stop or an overflow of the BASIC comes
// from, read off the stage line and the BASIC line where the two runs part.
//   $t3 = iif($t0 < $t1,1,0)        ->  "an unsigned comparison read as signed (sltu, sltiu)"
//   stop 'call_tabl Rt9             ->  "an indirect call (jalr) stops"
//   Rt2 = (Rt2 * 4) : if(...) ...   ->  "a left shift written as a multiplication overflows"
// A line no row knows is named by its shape: "differs at $r = $r + $r".
#pragma once

#include <string>
#include <string_view>

namespace w4::check {

enum class Outcome : uint8_t;

std::string name_loss(Outcome outcome, std::string_view asm_line, std::string_view bas_line);

// A line with its registers, constants and numbers made general:
//   "$t2 = iif($t0 < $t1,1,0)"  ->  "$r = iif($r < $r,n,n)"
std::string line_shape(std::string_view line);

}  // namespace w4::check
