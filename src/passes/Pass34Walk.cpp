// The character walks of dop obr 3-4, plain and sixteen characters at a time.
#include "passes/Pass34Walk.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace w4::pass34 {

namespace {

// The characters a walk stops at: every other one is passed at once.
enum CharKind : uint8_t { kPlain, kColon, kJ, kC, kDot, kBracket, kS };
struct CharRow {
    char c;
    CharKind kind;
};
constexpr CharRow kCharRows[] = {
    {':', kColon},    // a label
    {'J', kJ},        // "JUMP", "JMP"
    {'C', kC},        // "CALL"
    {'.', kDot},      // ".0000" of a high half
    {'[', kBracket},  // coprocessor 0 access
    {']', kBracket},
    {'S', kS},        // "Stek"
};
constexpr auto kCharKind = [] {
    std::array<CharKind, 256> t{};
    for (const CharRow& r : kCharRows) t[static_cast<unsigned char>(r.c)] = r.kind;
    return t;
}();

// True when w stands in s at p.
template <size_t N>
bool word_At(std::string_view s, size_t p, const char (&w)[N]) {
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
        if (word_At(t, p, "JUMP")) {
            w |= kJump;
            if (word_At(t, p, "JUMP (return)")) w |= kReturn;
        } else if (word_At(t, p, "JMP")) {
            w |= kBranch;
        }
        break;
    case kC:
        if (word_At(t, p, "CALL")) w |= kCall;
        break;
    case kDot:
        if (word_At(t, p, ".0000")) w |= kHigh;
        break;
    case kBracket:
        w |= kTrigger;
        break;
    case kS:
        if (word_At(t, p, "Stek")) w |= kTrigger;
        break;
    }
}

uint8_t walk_Plain(std::string_view t) {
    uint8_t w = 0;
    for (size_t p = 0; p < t.size(); ++p) {
        const CharKind k = kCharKind[static_cast<unsigned char>(t[p])];
        if (k != kPlain) [[unlikely]]
            note(t, p, k, w);
    }
    return w;
}

bool has_Reg_Plain(std::string_view t, std::string_view reg) {
    for (size_t p = 0; p + 3 <= t.size(); ++p)
        if (t[p + 1] == reg[1] && t[p + 2] == reg[2] && t[p] == '$') return true;
    return false;
}

#if defined(__SSE2__)
// The positions p..p+15 of t that are still inside it, as bits.
inline unsigned inside(size_t n, size_t p) { return n - p >= 16 ? 0xFFFFu : (1u << (n - p)) - 1; }

inline __m128i load16(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

inline __m128i is(__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); }

// Of the characters at p..p+15, as bits, those that may start a trigger: "[", "]", "."
// before "0", "S" before "t". Reads p..p+16.
inline unsigned trigger_Stops16(const char* at) {
    const __m128i x = load16(at), y = load16(at + 1);
    return static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_or_si128(is(x, '['), is(x, ']')),
                     _mm_or_si128(_mm_and_si128(is(x, '.'), is(y, '0')), _mm_and_si128(is(x, 'S'), is(y, 't'))))));
}

// Those that may start a mark: ":", "J", "C" before "A". Reads p..p+16.
inline unsigned mark_Stops16(const char* at) {
    const __m128i x = load16(at), y = load16(at + 1);
    return static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_or_si128(is(x, ':'), is(x, 'J')), _mm_and_si128(is(x, 'C'), is(y, 'A')))));
}

// Reads up to 16 characters past the end of t.
uint8_t walk_Wide(std::string_view t) {
    uint8_t w = 0;
    const size_t n = t.size();
    for (size_t p = 0; p < n; p += 16) {
        unsigned bits = (trigger_Stops16(t.data() + p) | mark_Stops16(t.data() + p)) & inside(n, p);
        while (bits) {
            const size_t q = p + static_cast<size_t>(std::countr_zero(bits));
            bits &= bits - 1;
            note(t, q, kCharKind[static_cast<unsigned char>(t[q])], w);
        }
    }
    return w;
}

// The marks a word at q of the n characters at s gives, without a branch; reads up to 12
// characters past q (the walk stops at ":", "J" and "CA").
inline uint8_t mark_At(const char* s, size_t n, size_t q) {
    const char* c = s + q;
    const size_t left = n - q;
    const bool jump = (left >= 4) & (std::memcmp(c, "JUMP", 4) == 0);
    const bool ret = jump & (left >= 13) & (std::memcmp(c + 4, " (return)", 9) == 0);
    const bool jmp = (left >= 3) & (std::memcmp(c, "JMP", 3) == 0);
    const bool call = (left >= 4) & (std::memcmp(c, "CALL", 4) == 0);
    return static_cast<uint8_t>((c[0] == ':' ? kLabel : 0) | (jump ? kJump : 0) | (ret ? kReturn : 0) |
                                (jmp ? kBranch : 0) | (call ? kCall : 0));
}

// The marks alone; reads up to 16 characters past the end of t.
uint8_t marks_Wide(std::string_view t) {
    uint8_t w = 0;
    const size_t n = t.size();
    for (size_t p = 0; p < n; p += 16) {
        unsigned bits = mark_Stops16(t.data() + p) & inside(n, p);
        while (bits) {
            w |= mark_At(t.data(), n, p + static_cast<size_t>(std::countr_zero(bits)));
            bits &= bits - 1;
        }
    }
    return w;
}

// Reads up to 15 characters past the end of t.
bool has_Reg_Wide(std::string_view t, std::string_view reg) {
    const size_t n = t.size();
    if (n < 3) return false;
    const __m128i dollar = _mm_set1_epi8('$'), r1 = _mm_set1_epi8(reg[1]), r2 = _mm_set1_epi8(reg[2]);
    const size_t starts = n - 2;  // positions a register name can start at
    for (size_t p = 0; p < starts; p += 16) {
        const char* at = t.data() + p;
        const __m128i hit = _mm_and_si128(_mm_cmpeq_epi8(load16(at), dollar),
                                          _mm_and_si128(_mm_cmpeq_epi8(load16(at + 1), r1),
                                                        _mm_cmpeq_epi8(load16(at + 2), r2)));
        if (static_cast<unsigned>(_mm_movemask_epi8(hit)) & inside(starts, p)) return true;
    }
    return false;
}
#endif

// Where the last of lines[first..] ends in text when they lie there one after the other,
// else npos. Empty lines may lie anywhere.
size_t end_In(std::string_view text, const std::vector<std::string_view>& lines, size_t first, size_t last) {
    const auto b = reinterpret_cast<uintptr_t>(text.data()), e = b + text.size();
    uintptr_t at = b;
    for (size_t i = first; i < last; ++i) {
        if (lines[i].empty()) continue;
        const auto p = reinterpret_cast<uintptr_t>(lines[i].data());
        if (p < at || p > e || e - p < lines[i].size()) return std::string_view::npos;
        at = p + lines[i].size();
    }
    return at - b;
}

}  // namespace

bool find_Triggers(std::string_view text, const std::vector<std::string_view>& lines, size_t first,
                   std::vector<uint8_t>& codes, size_t last) {
    last = std::min(last, lines.size());
    const size_t end = end_In(text, lines, first, last);
    if (codes.size() < last || end == std::string_view::npos) return false;
    size_t i = first;
    while (i < last && lines[i].empty()) ++i;
    if (i == last) return true;
    const char* base = text.data();
    // Line i covers [from, to) of the text; a stop between two lines belongs to none.
    size_t from = static_cast<size_t>(lines[i].data() - base), to = from + lines[i].size();
    auto at_stop = [&](size_t q, CharKind k) {
        while (q >= to) {
            if (++i == last) return false;
            if (lines[i].empty()) continue;
            from = static_cast<size_t>(lines[i].data() - base);
            to = from + lines[i].size();
        }
        if (q >= from) note(lines[i], q - from, k, codes[i]);
        return true;
    };
    size_t p = from;
#if defined(__SSE2__)
    for (; p + 17 <= text.size() && p < end; p += 16) {
        unsigned bits = trigger_Stops16(base + p);
        while (bits) {
            const size_t q = p + static_cast<size_t>(std::countr_zero(bits));
            bits &= bits - 1;
            if (!at_stop(q, kCharKind[static_cast<unsigned char>(base[q])])) return true;
        }
    }
#endif
    for (; p < end; ++p) {
        const CharKind k = kCharKind[static_cast<unsigned char>(base[p])];
        if ((k == kDot || k == kBracket || k == kS) && !at_stop(p, k)) return true;
    }
    return true;
}

bool Reach::wide(std::string_view t) const {
#if defined(__SSE2__)
    if (!on_ || t.empty()) return false;
    const auto at = reinterpret_cast<uintptr_t>(t.data());
    const auto b = reinterpret_cast<uintptr_t>(begin_), e = reinterpret_cast<uintptr_t>(end_);
    if (at < b || at > e) return true;  // a piece of a LineArena
    return e - at >= t.size() + kReachPad;
#else
    (void)t;
    return false;
#endif
}

uint8_t walk_Line(std::string_view t, const Reach& reach) {
#if defined(__SSE2__)
    if (reach.wide(t)) return walk_Wide(t);
#endif
    return walk_Plain(t);
}

uint8_t marks_Line(std::string_view t, const Reach& reach) {
#if defined(__SSE2__)
    if (reach.wide(t)) return marks_Wide(t);
#endif
    return walk_Plain(t) & (kLabel | kReturn | kJump | kBranch | kCall);
}

bool has_Reg(std::string_view t, std::string_view reg, const Reach& reach) {
#if defined(__SSE2__)
    if (reach.wide(t)) return has_Reg_Wide(t, reg);
#endif
    return has_Reg_Plain(t, reg);
}

}  // namespace w4::pass34
