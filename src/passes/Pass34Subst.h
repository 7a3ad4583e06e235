// A register put into a line as subst_Reg does it, into reused buffers: the forward scan
// of dop obr 3-4 does this about once every fourteen lines.
#pragma once

#include <string>
#include <string_view>

namespace w4::pass34 {

// Buffers that keep their room from one line to the next.
struct SubstBuffers {
    std::string line, tmp;
};

// subst_Reg(in, reg, value) into b.line, for every line on which subst_Reg neither stops
// nor shows a message; false for the others (b.line then holds nothing of use), which are
// left to subst_Reg itself:
//   $v0 = load_wd32($a0 + #0010), $a0, #8C191C70  ->  $v0 = load_wd32(#8C191C80)
//   $a1 = $a1 + #00000158, $a1, #8C010000          ->  $a1 = #8C010158
bool subst_Quiet(std::string_view in, std::string_view reg, std::string_view value, SubstBuffers& b);

}  // namespace w4::pass34
