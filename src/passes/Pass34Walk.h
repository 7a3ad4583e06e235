// The walks of dop obr 3-4 over the characters of a line: what loading must look at, what
// the forward scan of a constant meets, and where a register is used. A line may be walked
// sixteen characters at a time where the characters after its end may be read too.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

#include "toolkit/TextArena.h"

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

// How far past its end a line may be read.
inline constexpr size_t kReachPad = 16;

// Storage for rewritten lines, handed out in pieces that never move, laid one after the
// other in 1 MB blocks that end in kReachPad spare characters: every piece may be read
// kReachPad characters past its end (what lies there is never taken for part of it).
class LineArena : public TextArena {
public:
    LineArena() : TextArena(1 << 20, kReachPad) {}
    using TextArena::keep;
    // The pieces, one after the other, as one kept text.
    std::string_view keep(std::initializer_list<std::string_view> parts) { return join(parts); }
};

// Where a line may be read up to kReachPad characters past its end: inside the text it
// points into, or anywhere for a piece of a LineArena. Without a text nothing is read
// past a line.
class Reach {
public:
    Reach() = default;
    // Lines are views into text or pieces of a LineArena.
    explicit Reach(std::string_view text) : begin_(text.data()), end_(text.data() + text.size()), on_(true) {}
    bool wide(std::string_view t) const;

private:
    const char* begin_ = nullptr;
    const char* end_ = nullptr;
    bool on_ = false;
};

// One walk over the characters of a line: its marks, kHigh and kTrigger.
//   JUMP (return)   ->  kJump | kReturn      $v0 = #8C19.0000  ->  kHigh
uint8_t walk_Line(std::string_view t, const Reach& reach = {});

// The marks alone.
uint8_t marks_Line(std::string_view t, const Reach& reach = {});

// kHigh and kTrigger of lines[first..last) (to the end unless last is given) added to
// codes[first..last), all lines in one walk over text when they lie there one after the
// other (as they were read); false, and nothing done, when they do not.
bool find_Triggers(std::string_view text, const std::vector<std::string_view>& lines, size_t first,
                   std::vector<uint8_t>& codes, size_t last = ~size_t{0});

// True when reg ("$" and two characters) occurs in t.
bool has_Reg(std::string_view t, std::string_view reg, const Reach& reach = {});

}  // namespace w4::pass34
