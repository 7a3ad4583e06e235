// The report of a half's check: one line per routine, then the summary table and the list of
// translation losses, each with its count of routines and one minimal example (the shortest
// sub that shows it, firmware and BASIC side by side).
//   8C000050  agrees           32 of 32
//   8C000120  differs          ... $v0: firmware 00000003, BASIC 00000000; input 3 (a0=...) ...
#pragma once

#include <string>
#include <vector>

#include "check/Check.h"

namespace w4::check {

struct HalfCheck {
    const HalfData* half = nullptr;
    CheckSettings settings;
    std::vector<RoutineResult> routines;
    size_t t_subs = 0;  // "sub t8C..." entries of the address table, which the runner does not start
};

std::string routine_line(const RoutineResult& r, const HalfData& half);
std::vector<std::string> summary_lines(const HalfCheck& c);
std::vector<std::string> loss_lines(const HalfCheck& c);
// The whole report file: the routine lines, the summary, the losses.
std::vector<std::string> report_lines(const HalfCheck& c);

}  // namespace w4::check
