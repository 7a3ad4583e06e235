// The half of the firmware a command works on, as Check1 ("boot") chooses it.
#pragma once

#include <cstdint>
#include <string>

namespace w4 {

struct Half {
    bool boot = true;

    // "00000" / "10000": the first part of every file name of the half.
    std::string prefix() const { return boot ? "00000" : "10000"; }
    std::string stage(int n) const { return prefix() + ".asm." + std::to_string(n); }
    // First address of the half.
    uint32_t base() const { return boot ? 0x8C000000u : 0x8C010000u; }
    // The constant that stands for $gp.
    const char* gp() const { return boot ? "#8C00A8C0" : "#8C191C70"; }
};

}  // namespace w4
