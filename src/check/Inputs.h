// The seeded input states of the check: one register file per input, the same on both sides.
//
//   $a0-$a3   each one of: a small number (0-31), an address inside the image, an address in
//             the half's data (around $gp), any 32-bit value; input 0 takes small numbers only
//   $sp       the check's own stack; $gp as the half sets it; $ra the sentinel
//   the rest  ($at, $v0, $v1, $t0-$t9, $s0-$s7, $k0, $k1, $fp) a word address in the data or
//             the image: the firmware's routines read through registers their callers set;
//             hi and lo any 32-bit value
//
// Addresses are word-aligned. An input depends only on the seed, the routine's address and
// its number, so a routine checked alone gets the inputs it gets in a whole run.
#pragma once

#include <cstdint>
#include <string>

#include "check/RefCpu.h"

namespace w4::check {

enum class ArgKind : uint8_t { small, image, data, any };

struct HalfLayout {
    uint32_t gp = 0;           // the half's $gp
    uint32_t image_start = 0;  // 0x8C000000
    uint32_t image_size = 0;   // bytes of the memory image
};

struct InputState {
    RegFile regs{};
    ArgKind kinds[4]{};  // of $a0-$a3
};

InputState make_input(const HalfLayout& half, uint64_t seed, uint32_t routine, int number);

// "a0=5 a1=8C001230 a2=FFFFFFF0 a3=0": the arguments as they show in a report.
std::string describe_input(const InputState& in);

}  // namespace w4::check
