#include "analysis/LineMarks.h"

#include <algorithm>
#include <array>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "toolkit/My_Lib.h"

namespace w4 {

namespace {

// The helpers of the look at one line, which the walk over many lines takes in.
#define W4_INLINE [[gnu::always_inline]] inline

// The places of the characters a line is looked at for, bit i for character i of a line of
// at most 64 characters.
struct CharMasks {
    uint64_t hash = 0, underscore = 0, paren = 0, plus = 0;
};

CharMasks masks_By_Char(std::string_view s) {
    CharMasks m;
    for (size_t i = 0; i < s.size(); ++i) {
        const uint64_t bit = uint64_t{1} << i;
        switch (s[i]) {
            case '#': m.hash |= bit; break;
            case '_': m.underscore |= bit; break;
            case '(': m.paren |= bit; break;
            case '+': m.plus |= bit; break;
            default: break;
        }
    }
    return m;
}

// The texts at the characters, each test in one place for both ways of looking at a line:
// a "save_" or "load_" whose "_" stands at p, a "bin32(" whose "(" stands at p, a "+ -" at p.
W4_INLINE void note_Access(std::string_view s, size_t p, LineMarks& r) {
    if (p < 4) return;
    if (text_At(s, p - 4, "save")) {
        if (r.saves++ == 0) r.first_save = static_cast<uint32_t>(p - 4);
        r.saves = std::min<uint8_t>(r.saves, 2);
        r.bits |= LineMarks::access;
    } else if (text_At(s, p - 4, "load")) {
        if (r.loads++ == 0) r.first_load = static_cast<uint32_t>(p - 4);
        r.loads = std::min<uint8_t>(r.loads, 2);
        r.bits |= LineMarks::access;
    }
}
W4_INLINE bool is_Bin32(std::string_view s, size_t p) { return p >= 5 && text_At(s, p - 5, "bin32"); }
W4_INLINE bool is_Plus_Minus(std::string_view s, size_t p) { return text_At(s, p, "+ -"); }

// The marks, from the places of the characters, into out (a line without any of the
// characters has none).
W4_INLINE void marks_From(std::string_view s, const CharMasks& c, LineMarks& out) {
    out = LineMarks{};
    if ((c.hash | c.underscore | c.paren | c.plus) == 0) return;
    LineMarks& r = out;
    r.bits = static_cast<uint8_t>((c.hash ? LineMarks::hash : 0) | (c.underscore ? LineMarks::underscore : 0) |
                                  (c.paren ? LineMarks::paren : 0) | (c.plus ? LineMarks::plus : 0));
    // Each "#": whether a "#8C" stands there, and whether its constant is kept (no branch
    // on what the line holds).
    bool stay = true;
    uint64_t firmware_at = 0;
    for (uint64_t h = c.hash; h; h &= h - 1) {
        const size_t p = static_cast<size_t>(std::countr_zero(h));
        // the three tests as numbers: all of them made, none of them a branch
        const bool firmware = (static_cast<int>(s.size() - p >= 3) & static_cast<int>(s[p + 1 < s.size() ? p + 1 : p] == '8') &
                               static_cast<int>(s[p + 2 < s.size() ? p + 2 : p] == 'C')) != 0;
        firmware_at |= uint64_t{firmware} << p;
        stay &= kept_Constant_At(s, p);
    }
    r.constants_stay = stay;
    r.firmware_at = firmware_at;
    if (firmware_at) {
        r.bits |= LineMarks::firmware;
        r.first_firmware = static_cast<size_t>(std::countr_zero(firmware_at));
    }
    for (uint64_t u = c.underscore; u; u &= u - 1) note_Access(s, static_cast<size_t>(std::countr_zero(u)), r);
    for (uint64_t q = c.paren; q; q &= q - 1) {
        if (is_Bin32(s, static_cast<size_t>(std::countr_zero(q)))) {
            r.bits |= LineMarks::bin32;
            break;
        }
    }
    for (uint64_t q = c.plus; q; q &= q - 1) {
        if (is_Plus_Minus(s, static_cast<size_t>(std::countr_zero(q)))) {
            r.bits |= LineMarks::plus_minus;
            break;
        }
    }
}

// A line longer than the masks reach, character by character (its "#8C" places are found
// again from the first one on).
LineMarks marks_Of_Long(std::string_view s) {
    LineMarks r;
    for (size_t i = 0; i < s.size(); ++i) {
        switch (s[i]) {
            case '#':
                r.bits |= LineMarks::hash;
                if (!kept_Constant_At(s, i)) r.constants_stay = false;
                if (r.first_firmware == std::string_view::npos && text_At(s, i, "#8C")) {
                    r.bits |= LineMarks::firmware;
                    r.first_firmware = i;
                }
                break;
            case '_':
                r.bits |= LineMarks::underscore;
                note_Access(s, i, r);
                break;
            case '(':
                r.bits |= LineMarks::paren;
                if (is_Bin32(s, i)) r.bits |= LineMarks::bin32;
                break;
            case '+':
                r.bits |= LineMarks::plus;
                if (is_Plus_Minus(s, i)) r.bits |= LineMarks::plus_minus;
                break;
            default: break;
        }
    }
    return r;
}

#if defined(__SSE2__)
// The masks from pieces of 16 characters read from s.data() on (they lie in the block);
// the bits past the end of s are dropped.
template <size_t Pieces>
W4_INLINE CharMasks masks_By_Piece(std::string_view s) {
    CharMasks m;
    const __m128i hash = _mm_set1_epi8('#'), underscore = _mm_set1_epi8('_'), paren = _mm_set1_epi8('('),
                  plus = _mm_set1_epi8('+');
    for (size_t k = 0; k < Pieces; ++k) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + 16 * k));
        auto at = [&](__m128i c) {
            return uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, c)))} << (16 * k);
        };
        m.hash |= at(hash);
        m.underscore |= at(underscore);
        m.paren |= at(paren);
        m.plus |= at(plus);
    }
    const size_t n = s.size();
    const uint64_t in_line = n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
    m.hash &= in_line;
    m.underscore &= in_line;
    m.paren &= in_line;
    m.plus &= in_line;
    return m;
}
#endif

W4_INLINE void marks_Of(std::string_view s, const TextBlock& block, LineMarks& out) {
    static_assert(LineMarks::kMaskedLength == 64);
    if (s.size() > LineMarks::kMaskedLength) [[unlikely]] {
        out = marks_Of_Long(s);
        return;
    }
    CharMasks c;
#if defined(__SSE2__)
    if (s.size() <= 16 && block.holds(s, 16))
        c = masks_By_Piece<1>(s);
    else if (s.size() <= 32 && block.holds(s, 32))
        c = masks_By_Piece<2>(s);
    else if (block.holds(s, 64))
        c = masks_By_Piece<4>(s);
    else
#endif
        c = masks_By_Char(s);
    marks_From(s, c, out);
}

#undef W4_INLINE

}  // namespace

LineMarks line_Marks(std::string_view s, const TextBlock& block) {
    LineMarks r;
    marks_Of(s, block, r);
    return r;
}

}  // namespace w4
