// The check of the BASIC against the firmware, routine by routine.
//
// For each routine and each of its seeded inputs both sides start from the same registers
// and the same memory: the firmware's words in the reference CPU from the routine's address,
// its sub in the BASIC runner. What each leaves is compared: $v0, $v1, $sp, hi and lo where
// set, and every memory byte written outside the stack below the routine's own $sp (its
// frame and its callees' are dead once it returns, and hold return addresses only the
// firmware keeps). Callees run on both sides.
//
// Each input comes out as one outcome; a routine's verdict is the first of these that any of
// its inputs shows: differs, BASIC stops, BASIC overflows (where the firmware wraps), agrees;
// a routine with no comparable input is not comparable. Ends both sides share (an overflow
// the firmware traps on, a word at an unaligned address, a loop for ever) agree when what
// each wrote before agrees.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "check/Inputs.h"
#include "check/LineMap.h"
#include "check/RefCpu.h"
#include "run/BasicRun.h"

namespace w4::check {

enum class Outcome : uint8_t { differs, stops, overflows, agrees, not_comparable };
inline constexpr int kOutcomes = 5;

// "differs", "BASIC stops", "BASIC overflows", "agrees", "not comparable"
const char* outcome_name(Outcome o);

// One input's end, as it shows in the report.
struct InputFinding {
    Outcome outcome = Outcome::agrees;
    int input = -1;          // its number
    std::string input_text;  // "a0=5 a1=8C001230 ..."
    std::string what;        // the first differing effect, the stop, or why not comparable
    long bas_line = 0;       // where the two part, stop or overflow; 0: not known
    long asm_line = 0;       // the stage line nearest to it
    std::string loss;        // the named cause (differs, stops, overflows) or the reason
    bool both_loop = false;  // agrees: both sides loop for ever (a poll of a device)
};

struct RoutineResult {
    uint32_t address = 0;
    Outcome verdict = Outcome::not_comparable;
    std::array<int, kOutcomes> counts{};  // inputs per outcome
    InputFinding shown;                   // the input that shows the verdict
    std::string aside;                    // for agrees: why some inputs were not comparable
    int both_loop = 0;                    // inputs on which both sides loop for ever
    // every loss its inputs show (differs, stops, overflows), each with its first input
    std::vector<InputFinding> losses;
    long sub_line = 0;    // its sub line in the BASIC
    long sub_length = 0;  // lines of its sub
};

struct CheckSettings {
    int inputs = 32;
    uint64_t seed = 1;
    uint64_t step_limit = 50000;  // firmware instructions per run
};

// What a half's check reads, already loaded.
struct HalfData {
    bool boot = true;
    std::string bas_name, asm_name;      // for the report
    std::vector<std::string> bas, asm5;  // the lines of both files
    std::vector<uint8_t> image;          // the memory image, from 0x8C000000
};

// What the check knows of each BASIC line (1-based; index 0 unused).
struct BasLines {
    std::vector<int32_t> sub_of;     // the sub it stands in, by number; -1 outside
    std::vector<int32_t> callee_of;  // for "call s8C...": the sub it calls; -1 otherwise
};

class Checker {
public:
    Checker(const run::Program& program, const HalfData& half, const CheckSettings& settings);
    ~Checker();

    // The routines the check runs: every s8C... sub of the BASIC.
    std::vector<uint32_t> routines() const;
    RoutineResult check_routine(uint32_t address);

    const HalfData& half() const { return half_; }
    const LineMap& line_map() const { return map_; }

private:
    InputFinding run_input(uint32_t address, int n, bool find_where);
    void where_parted(uint32_t address, const InputState& in, InputFinding& f, int effect_reg, bool watch_is_byte,
                      uint32_t watch_byte);

    const run::Program& program_;
    const HalfData& half_;
    CheckSettings settings_;
    HalfLayout layout_;
    LineMap map_;
    RefCpu ref_;
    run::Memory memory_;
    BasLines lines_;
    std::vector<std::pair<uint32_t, int32_t>> sub_starts_;  // sorted: each sub's address and number
};

// The number of BASIC statements a run may take for a firmware run of steps instructions.
uint64_t basic_step_limit(uint64_t firmware_steps, bool firmware_at_limit, uint64_t firmware_limit);

}  // namespace w4::check
