// Where a line of the BASIC came from in the stage file, and the labels both carry.
//
// "to basic 5" writes, for each entry of its line array, one line (two for a multiply or a
// divide), the sub line for a header and the two closing lines after a routine's end; the
// entries are the stage lines with their brace parts split off ahead of them:
//   C:001234 -----                   ->  sub s8C001234()             (both line 1)
//   CALL #8C005678 {$a0 = 5}         ->  :Ra0 = 5:  / call s8C005678 (both line 2)
// map_lines walks the same way and checks itself on every sub and label line; where the
// BASIC does not follow (edited by hand, or from another stage file), each BASIC line goes
// to the stage line of the nearest sub or label above it, plus its distance from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace w4::check {

struct LineMap {
    std::vector<long> asm_of;  // 1-based BASIC line -> 1-based stage line; 0: none (index 0 unused)
    bool walked = false;       // the walk matched every sub and label line
};

LineMap map_lines(const std::vector<std::string>& bas, const std::vector<std::string>& asm5);

// The address a BASIC line stands for as a label: "n_000054:" -> 8C000054,
// "sub s8C000120()" / "sub t8C00009C()" -> its address; 0 for any other line.
uint32_t label_address(const std::string& bas_line);

// The same for a label line of the stage file that the BASIC keeps as a label or sub:
// "m:000054 -----", "M:", "t:", "C:", "c:", "T:", "S:".
uint32_t stage_label_address(const std::string& asm_line);

}  // namespace w4::check
