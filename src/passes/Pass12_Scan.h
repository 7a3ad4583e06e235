// Character search for the sweeps of pass 1-2: most lines hold none of the characters a
// sweep looks for, so the test for them must cost little. The search looks at sixteen
// characters at a time where the processor allows it, without a library call per line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace w4 {

// The first 0-based position at or after pos that holds a, b or c (repeat a character to
// look for fewer); npos when there is none.
inline size_t find_Any(std::string_view s, size_t pos, char a, char b, char c) {
    const char* d = s.data();
    const size_t n = s.size();
    size_t i = pos;
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b), vc = _mm_set1_epi8(c);
    for (; i + 16 <= n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb)),
                                         _mm_cmpeq_epi8(x, vc));
        if (const int bits = _mm_movemask_epi8(hit)) return i + static_cast<size_t>(__builtin_ctz(bits));
    }
    if (i < n && n >= 16) {
        // The last sixteen characters, less those already looked at (i > n - 16 here).
        const size_t last = n - 16;
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + last));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb)),
                                         _mm_cmpeq_epi8(x, vc));
        const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(hit)) >> (i - last) << (i - last);
        return bits ? last + static_cast<size_t>(__builtin_ctz(bits)) : std::string_view::npos;
    }
#endif
    for (; i < n; ++i)
        if (d[i] == a || d[i] == b || d[i] == c) return i;
    return std::string_view::npos;
}

inline size_t find_Any(std::string_view s, size_t pos, char a, char b) { return find_Any(s, pos, a, b, b); }
inline size_t find_Char(std::string_view s, size_t pos, char a) { return find_Any(s, pos, a, a, a); }

// Which of a, b, c, d the text holds anywhere: bit 0 for a, bit 1 for b, and so on.
inline unsigned has_Chars(std::string_view s, char a, char b, char c, char d) {
    const char* p = s.data();
    const size_t n = s.size();
#if defined(__SSE2__)
    if (n >= 16) {
        const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b), vc = _mm_set1_epi8(c), vd = _mm_set1_epi8(d);
        __m128i ha = _mm_setzero_si128(), hb = ha, hc = ha, hd = ha;
        auto look = [&](size_t i) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            ha = _mm_or_si128(ha, _mm_cmpeq_epi8(x, va));
            hb = _mm_or_si128(hb, _mm_cmpeq_epi8(x, vb));
            hc = _mm_or_si128(hc, _mm_cmpeq_epi8(x, vc));
            hd = _mm_or_si128(hd, _mm_cmpeq_epi8(x, vd));
        };
        size_t i = 0;
        for (; i + 16 <= n; i += 16) look(i);
        if (i < n) look(n - 16);  // the last sixteen: looking twice at some changes nothing
        return (_mm_movemask_epi8(ha) ? 1u : 0u) | (_mm_movemask_epi8(hb) ? 2u : 0u) |
               (_mm_movemask_epi8(hc) ? 4u : 0u) | (_mm_movemask_epi8(hd) ? 8u : 0u);
    }
#endif
    unsigned has = 0;
    for (size_t i = 0; i < n; ++i)
        has |= (p[i] == a ? 1u : 0u) | (p[i] == b ? 2u : 0u) | (p[i] == c ? 4u : 0u) | (p[i] == d ? 8u : 0u);
    return has;
}

// What the first sweep of pass 1-2 needs to know of a line, from one look at each of its
// characters: where the code starts ("|"), the "+" of the code (stack adjustments, stack
// slots, zero offsets, " + NextInstr"), whether the code holds "$gp", and which of "J",
// "L", "P", "k" the whole line holds (bits 0 to 3).
struct LineScan {
    size_t bar = std::string_view::npos;
    int plus = 0;           // how many "+" the code holds: 0, 1, or 2 for two or more
    size_t first_plus = 0;  // the first one's position, counted from the "|"
    bool gp = false;
    unsigned has = 0;
};

namespace scan_detail {
// The code part from the positions of "|", "+" and "g" in the stretch of at most 64
// characters from base on (bit i: position base + i); false while no "|" has been found.
inline bool code_part(LineScan& r, std::string_view s, size_t base, uint64_t bar, uint64_t plus, uint64_t g) {
    uint64_t code = ~uint64_t{0};
    if (r.bar == std::string_view::npos) {
        if (!bar) return false;
        const unsigned at = static_cast<unsigned>(__builtin_ctzll(bar));
        r.bar = base + at;
        code <<= at;
    }
    if (const uint64_t p = plus & code) {
        if (r.plus == 0) r.first_plus = base + static_cast<size_t>(__builtin_ctzll(p)) - r.bar;
        r.plus = r.plus > 0 || (p & (p - 1)) ? 2 : 1;
    }
    for (uint64_t m = g & code; m && !r.gp; m &= m - 1) {
        const size_t q = base + static_cast<size_t>(__builtin_ctzll(m));
        r.gp = q > 0 && s[q - 1] == '$' && q + 1 < s.size() && s[q + 1] == 'p';
    }
    return true;
}
}  // namespace scan_detail

inline LineScan scan_Line(std::string_view s) {
    LineScan r;
    const char* d = s.data();
    const size_t n = s.size();
#if defined(__SSE2__)
    if (n >= 8) {
        const __m128i vbar = _mm_set1_epi8('|'), vplus = _mm_set1_epi8('+'), vg = _mm_set1_epi8('g'),
                      vj = _mm_set1_epi8('J'), vl = _mm_set1_epi8('L'), vp = _mm_set1_epi8('P'),
                      vk = _mm_set1_epi8('k');
        __m128i hj = _mm_setzero_si128(), hl = hj, hp = hj, hk = hj;
        uint64_t bar = 0, plus = 0, g = 0;  // positions 0..63 of the stretch being looked at
        // Sixteen characters in x; place(m) turns the bits of x's bytes into those of the
        // positions they stand for (a position looked at twice gets the same bit twice).
        auto block = [&](__m128i x, auto place) {
            hj = _mm_or_si128(hj, _mm_cmpeq_epi8(x, vj));
            hl = _mm_or_si128(hl, _mm_cmpeq_epi8(x, vl));
            hp = _mm_or_si128(hp, _mm_cmpeq_epi8(x, vp));
            hk = _mm_or_si128(hk, _mm_cmpeq_epi8(x, vk));
            const auto bits = [&](__m128i v) {
                return place(static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, v)))));
            };
            bar |= bits(vbar);
            plus |= bits(vplus);
            g |= bits(vg);
        };
        auto load = [d](size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + at)); };
        if (n < 16) {
            // Eight characters from the start and the last eight, which overlap.
            const __m128i x = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(d)),
                                                 _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d + n - 8)));
            block(x, [n](uint64_t m) { return (m & 0xFFu) | (m >> 8 << (n - 8)); });
            scan_detail::code_part(r, s, 0, bar, plus, g);
        } else {
            // Stretches of 64 characters, each in four blocks; the last block of the line
            // ends at its end.
            for (size_t base = 0; base < n; base += 64) {
                const size_t end = n - base <= 64 ? n : base + 64;
                bar = plus = g = 0;
                size_t i = base;
                for (; i + 16 <= end; i += 16) block(load(i), [sh = i - base](uint64_t m) { return m << sh; });
                if (i < end) {
                    // The sixteen ending at the stretch's end; those before the stretch drop.
                    const size_t at = end - 16;
                    if (at >= base)
                        block(load(at), [sh = at - base](uint64_t m) { return m << sh; });
                    else
                        block(load(at), [dr = base - at](uint64_t m) { return m >> dr; });
                }
                scan_detail::code_part(r, s, base, bar, plus, g);
            }
        }
        r.has = (_mm_movemask_epi8(hj) ? 1u : 0u) | (_mm_movemask_epi8(hl) ? 2u : 0u) |
                (_mm_movemask_epi8(hp) ? 4u : 0u) | (_mm_movemask_epi8(hk) ? 8u : 0u);
        return r;
    }
#endif
    // Lines under eight characters (and all without SSE2) a character at a time.
    for (size_t base = 0; base < n; base += 64) {
        uint64_t bar = 0, plus = 0, g = 0;
        for (size_t j = base; j < n && j < base + 64; ++j) {
            const uint64_t bit = uint64_t{1} << (j - base);
            const char c = d[j];
            bar |= c == '|' ? bit : 0;
            plus |= c == '+' ? bit : 0;
            g |= c == 'g' ? bit : 0;
            r.has |= (c == 'J' ? 1u : 0u) | (c == 'L' ? 2u : 0u) | (c == 'P' ? 4u : 0u) | (c == 'k' ? 8u : 0u);
        }
        scan_detail::code_part(r, s, base, bar, plus, g);
    }
    return r;
}

// The first occurrence of what at or after pos, looked for through its character at key
// (a rare one, so that the search does not stop at every space or "$").
inline size_t find_By(std::string_view s, size_t pos, std::string_view what, size_t key) {
    for (size_t q = find_Char(s, pos + key, what[key]); q != std::string_view::npos;
         q = find_Char(s, q + 1, what[key])) {
        const size_t start = q - key;
        if (start + what.size() > s.size()) return std::string_view::npos;
        size_t j = 0;
        while (j < what.size() && s[start + j] == what[j]) ++j;
        if (j == what.size()) return start;
    }
    return std::string_view::npos;
}

}  // namespace w4
