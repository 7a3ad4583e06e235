// The character walk of dop obr 3-4.
#include "passes/Pass34Walk.h"

#include <array>
#include <cstdint>

namespace w4::pass34 {

namespace {

// The characters a walk stops at: every other one is passed at once.
enum CharKind : uint8_t { kPlain, kColon, kJ, kL, kDot, kBracket, kS };
struct CharRow {
    char c;
    CharKind kind;
};
constexpr CharRow kCharRows[] = {
    {':', kColon},               // a label
    {'J', kJ},                   // "JUMP", "JMP"
    {'L', kL},                   // "CALL", by its first "L": a "C" stands in most hex numbers
    {'.', kDot},                 // ".0000" of a high half
    {'[', kBracket},             // coprocessor 0 access
    {']', kBracket}, {'S', kS},  // "Stek"
};
constexpr auto kCharKind = [] {
    std::array<CharKind, 256> t{};
    for (const CharRow& r : kCharRows) t[static_cast<unsigned char>(r.c)] = r.kind;
    return t;
}();

// True when w stands in s at p.
template <size_t N>
bool word_at(std::string_view s, size_t p, const char (&w)[N]) {
    if (s.size() - p < N - 1) return false;
    for (size_t i = 0; i + 1 < N; ++i)
        if (s[p + i] != w[i]) return false;
    return true;
}

// What the character at p of t, of kind k, adds to the walk.
inline void note(std::string_view t, size_t p, CharKind k, uint8_t& w) {
    switch (k) {
    case kPlain:
        break;
    case kColon:
        w |= kLabel;
        break;
    case kJ:
        if (word_at(t, p, "JUMP")) {
            w |= kJump;
            if (word_at(t, p, "JUMP (return)")) w |= kReturn;
        } else if (word_at(t, p, "JMP")) {
            w |= kBranch;
        }
        break;
    case kL:
        if (p >= 2 && word_at(t, p - 2, "CALL")) w |= kCall;
        break;
    case kDot:
        if (word_at(t, p, ".0000")) w |= kHigh;
        break;
    case kBracket:
        w |= kTrigger;
        break;
    case kS:
        if (word_at(t, p, "Stek")) w |= kTrigger;
        break;
    }
}

}  // namespace

uint8_t walk_line(std::string_view t) {
    uint8_t w = 0;
    for (size_t p = 0; p < t.size(); ++p) {
        const CharKind k = kCharKind[static_cast<unsigned char>(t[p])];
        if (k != kPlain) [[unlikely]]
            note(t, p, k, w);
    }
    return w;
}

bool has_reg(std::string_view t, std::string_view reg) {
    for (size_t p = 0; p + 3 <= t.size(); ++p)
        if (t[p + 1] == reg[1] && t[p + 2] == reg[2] && t[p] == '$') return true;
    return false;
}

uint8_t marks_line(std::string_view t) { return walk_line(t) & kMarks; }

}  // namespace w4::pass34
