// The character walks of dop obr 3-4, plain and sixteen characters at a time.
#include "passes/Pass34Walk.h"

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
inline void note(std::string_view t, size_t p, CharKind k, LineWalk& w) {
    switch (k) {
    case kPlain:
        break;
    case kColon:
        w.marks |= kLabel;
        break;
    case kJ:
        if (word_At(t, p, "JUMP")) {
            w.marks |= kJump;
            if (word_At(t, p, "JUMP (return)")) w.marks |= kReturn;
        } else if (word_At(t, p, "JMP")) {
            w.marks |= kBranch;
        }
        break;
    case kC:
        if (word_At(t, p, "CALL")) w.marks |= kCall;
        break;
    case kDot:
        if (word_At(t, p, ".0000")) w.trigger = true;
        break;
    case kBracket:
        w.trigger = true;
        break;
    case kS:
        if (word_At(t, p, "Stek")) w.trigger = true;
        break;
    }
}

LineWalk walk_Plain(std::string_view t) {
    LineWalk w;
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

// Reads up to 16 characters past the end of t. A character is looked at only where the
// one after it can start a word: "C" before "A", "." before "0", "S" before "t".
LineWalk walk_Wide(std::string_view t) {
    const __m128i colon = _mm_set1_epi8(':'), j = _mm_set1_epi8('J'), open = _mm_set1_epi8('['),
                  close = _mm_set1_epi8(']'), c = _mm_set1_epi8('C'), a = _mm_set1_epi8('A'),
                  dot = _mm_set1_epi8('.'), zero = _mm_set1_epi8('0'), s = _mm_set1_epi8('S'),
                  te = _mm_set1_epi8('t');
    LineWalk w;
    const size_t n = t.size();
    for (size_t p = 0; p < n; p += 16) {
        const __m128i x = load16(t.data() + p), y = load16(t.data() + p + 1);
        const __m128i single = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, colon), _mm_cmpeq_epi8(x, j)),
                                            _mm_or_si128(_mm_cmpeq_epi8(x, open), _mm_cmpeq_epi8(x, close)));
        const __m128i pair =
            _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(x, c), _mm_cmpeq_epi8(y, a)),
                                      _mm_and_si128(_mm_cmpeq_epi8(x, dot), _mm_cmpeq_epi8(y, zero))),
                         _mm_and_si128(_mm_cmpeq_epi8(x, s), _mm_cmpeq_epi8(y, te)));
        unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(single, pair))) & inside(n, p);
        while (bits) {
            const size_t q = p + static_cast<size_t>(std::countr_zero(bits));
            bits &= bits - 1;
            note(t, q, kCharKind[static_cast<unsigned char>(t[q])], w);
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

}  // namespace

bool Reach::wide(std::string_view t) const {
#if defined(__SSE2__)
    if (!on_ || t.empty()) return false;
    const auto at = reinterpret_cast<uintptr_t>(t.data());
    const auto b = reinterpret_cast<uintptr_t>(begin_), e = reinterpret_cast<uintptr_t>(end_);
    if (at < b || at > e) return true;  // a padded piece of the arena
    return e - at >= t.size() + kReachPad;
#else
    (void)t;
    return false;
#endif
}

std::string_view keep_Padded(TextArena& arena, std::initializer_list<std::string_view> parts) {
    size_t n = 0;
    for (std::string_view p : parts) n += p.size();
    char* out = arena.take(n + kReachPad);
    char* w = out;
    for (std::string_view p : parts) {
        if (!p.empty()) std::memcpy(w, p.data(), p.size());
        w += p.size();
    }
    std::memset(w, 0, kReachPad);
    return {out, n};
}

LineWalk walk_Line(std::string_view t, const Reach& reach) {
#if defined(__SSE2__)
    if (reach.wide(t)) return walk_Wide(t);
#endif
    return walk_Plain(t);
}

bool has_Reg(std::string_view t, std::string_view reg, const Reach& reach) {
#if defined(__SSE2__)
    if (reach.wide(t)) return has_Reg_Wide(t, reg);
#endif
    return has_Reg_Plain(t, reg);
}

}  // namespace w4::pass34
