// Translation of one line of the final pseudo-assembly into one line of BASIC.
//
// conv_Bin32 turns a 32-bit logic or shift expression into a call of the support module
// (bin32, bin32r, bin32s, and_0F, and_FF, and_FFFF) or, for a shift by a small constant,
// into a multiplication or an integer division that stops when the operand is negative:
//   $v0 = bin32($a0,&,#FF)           ->  $v0 = and_FF($a0)
//   $v0 = bin32($a0,>>,2) //(sign)   ->  $v0 = int($a0 / 4) : if($a0 < 0) then stop
// asm_to_Bas translates stack slots, comments, labels, jumps, calls, registers, constants:
//   S(s10),$ra                       ->  Save_wd32(Rsp + &h10),Rra
//   JUMP #8C001250                   ->  goto n_001250
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace w4 {

// The characters that may occur in a line: a cheap first test before a search. It only ever
// grows, so "absent" is certain and "present" asks for the search. Bytes above 127 count as
// their low seven bits, which only makes more characters look present.
struct CharSet {
    uint64_t lo = 0, hi = 0;  // characters 0-63 and 64-127
    constexpr CharSet() = default;
    constexpr explicit CharSet(std::string_view s) { add(s); }
    constexpr void add(std::string_view s) {
        uint64_t l = lo, h = hi;  // in registers: no store per character
        for (char ch : s) {
            const auto c = static_cast<unsigned char>(ch);
            const uint64_t bit = uint64_t{1} << (c & 63);
            const uint64_t upper = uint64_t{0} - ((c >> 6) & 1);
            h |= bit & upper;
            l |= bit & ~upper;
        }
        lo = l;
        hi = h;
    }
    constexpr void add(const CharSet& o) {
        lo |= o.lo;
        hi |= o.hi;
    }
    constexpr bool has_all(const CharSet& need) const {
        return ((need.lo & ~lo) | (need.hi & ~hi)) == 0;
    }
};

// A text searched for in many lines, with its characters.
struct Needle {
    std::string_view text;
    CharSet chars;
    constexpr Needle() = default;
    constexpr Needle(std::string_view t) : text(t), chars(t) {}
};

// Whether line holds n; present are the characters that may occur in line.
inline bool holds(std::string_view line, const CharSet& present, const Needle& n) {
    return present.has_all(n.chars) && line.find(n.text) != std::string_view::npos;
}

// Every occurrence of from replaced, left to right, as replace_all does, built in scratch and
// swapped in, so that a line and its scratch buffer keep their capacity. False when none.
bool replace_all_via(std::string& s, std::string_view from, std::string_view to, std::string& scratch);

// The token translation of asm_to_Bas, rule by rule, each applied to the result of the ones
// before it.
std::span<const std::pair<std::string_view, std::string_view>> bas_Tokens();

// A line holding "bin32(x,op,y)"; halts on a shape it was not built for.
std::string conv_Bin32(std::string_view line);
// The same into out, for a caller that keeps its buffer between lines.
void conv_Bin32_into(std::string_view line, std::string& out);
// The same, step by step for every shape (conv_Bin32 writes the common one at once).
std::string conv_Bin32_by_Steps(std::string_view line);
// Any line; never fails.
std::string asm_to_Bas(std::string_view line);

// The rare characters the emitter's line rules look for, as a set.
enum LineChar : uint8_t {
    kCharTilde = 1,    // "~"
    kCharSlash = 2,    // "/": "//end_sub", "//STOP?"
    kCharX = 4,        // "x": "ext"
    kCharF = 8,        // "rf": "rfe"
    kCharGo = 16,      // "go": "goto n_002484"
    kCharSA = 32,      // "sA": "call sAC010000"
};
uint8_t line_Chars(std::string_view line);

// The same, appended to out; scratch is a buffer kept between lines. Gives the rows of the
// token table that may have matched (bit k for row k; every bit where the rules went one by
// one); chars, when given, gets line_Chars(line), found on the way. reach, when given, is the
// end of the text the line lies in: the characters up to it may be read, a chunk at a time.
uint32_t asm_to_Bas_append(std::string_view line, std::string& out, std::string& scratch, uint8_t* chars = nullptr,
                           const char* reach = nullptr);
// The room asm_to_Bas_into needs for a line of n characters.
constexpr size_t bas_Room(size_t n) { return 6 * n + 64; }
// The same written into out (bas_Room of the line's length); gives the translation: in out,
// or, for a line that went through the rules one by one, in scratch. fired, chars and reach
// as above, when given.
std::string_view asm_to_Bas_into(std::string_view line, char* out, std::string& scratch, uint32_t* fired,
                                 uint8_t* chars, const char* reach = nullptr);
// The walks lines may take on this processor, slowest first (each gives the same): the last
// is taken unless use_Bas_Walk picks another (by its place in the list) for the lines after;
// false, and nothing changed, for a walk this processor does not have. For tests and
// measurements.
std::span<const std::string_view> bas_Walks();
bool use_Bas_Walk(size_t k);
// The same in place; scratch is a buffer kept between lines, present holds every character
// of line (and maybe more). Gives the characters that may occur in the result.
CharSet asm_to_Bas_in_place(std::string& line, std::string& scratch, CharSet present);

}  // namespace w4
