// Character search for the sweeps of pass 1-2: most lines hold none of the characters a
// sweep looks for, so the test for them must cost little. The search looks at sixteen
// characters at a time where the processor allows it, without a library call per line.
#pragma once

#include <cstddef>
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
