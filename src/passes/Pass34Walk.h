// The walk of dop obr 3-4 over the characters of a line: what loading must look at, what
// the forward scan of a constant meets, and where a register is used.
#pragma once

#include <cstdint>
#include <string_view>

namespace w4::pass34 {

// What a line is for the forward scan of a constant.
enum : uint8_t {
    kLabel = 1,   // ":" anywhere: a label line, reachable from elsewhere
    kReturn = 2,  // "JUMP (return)"
    kJump = 4,    // "JUMP"
    kBranch = 8,  // "JMP"
    kCall = 16,   // "CALL"
    // Not marks: what the loading rules look for. ".0000" (a high half), and "Stek", "["
    // or "]".
    kHigh = 32,
    kTrigger = 64,
};

// One walk over the characters of a line: its marks, kHigh and kTrigger.
//   JUMP (return)   ->  kJump | kReturn      $v0 = #8C19.0000  ->  kHigh
uint8_t walk_line(std::string_view t);

// The bits of a walk that are marks.
inline constexpr uint8_t kMarks = kLabel | kReturn | kJump | kBranch | kCall;

// The marks alone.
uint8_t marks_line(std::string_view t);

// True when reg ("$" and two characters) occurs in t.
bool has_reg(std::string_view t, std::string_view reg);

}  // namespace w4::pass34
