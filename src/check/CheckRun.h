// A half's check from its files: the BASIC and the support module, the stage file it came
// from, the memory image.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "check/Report.h"

namespace w4::check {

struct CheckPaths {
    std::filesystem::path bas, asm5, image, support;
};

// Reads the BASIC, the stage file and the image; a missing one is a run-time stop naming it.
HalfData load_half(bool boot, const CheckPaths& paths);

// Checks every s8C sub of the program (or the one at sub); progress is told how many routines
// are done of how many.
HalfCheck check_half(const run::Program& program, const HalfData& half, const CheckSettings& settings,
                     std::optional<uint32_t> sub = std::nullopt,
                     const std::function<void(size_t, size_t)>& progress = {});

}  // namespace w4::check
