#include "analysis/StageText.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace w4 {

namespace {

// Bit i for each LF among the 64 characters from p on.
#if defined(__SSE2__)
uint64_t line_Ends(const char* p) {
    const __m128i lf = _mm_set1_epi8('\n');
    uint64_t m = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        m |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, lf)))} << (16 * k);
    }
    return m;
}
#else
uint64_t line_Ends(const char* p) {
    uint64_t m = 0;
    for (int i = 0; i < 64; ++i) m |= uint64_t{p[i] == '\n'} << i;
    return m;
}
#endif

// The number of LFs in text.
size_t count_Ends(std::string_view text) {
    size_t n = 0, i = 0;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    while (i + 16 <= text.size()) {
        // Each LF takes one from its byte's counter; at most 255 rounds before they are summed.
        __m128i acc = _mm_setzero_si128();
        for (int k = 0; k < 255 && i + 16 <= text.size(); ++k, i += 16)
            acc = _mm_sub_epi8(acc, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i)), lf));
        const __m128i sums = _mm_sad_epu8(acc, _mm_setzero_si128());
        n += static_cast<size_t>(_mm_cvtsi128_si32(sums)) + static_cast<size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
#endif
    for (; i < text.size(); ++i) n += text[i] == '\n';
    return n;
}

}  // namespace

void split_Stage_Lines(std::string_view text, size_t max, std::vector<std::string_view>& lines) {
    if (text.empty() || max == 0) return;
    lines.reserve(lines.size() + std::min(count_Ends(text) + 1, max));
    const char* const b = text.data();
    size_t start = 0, taken = 0;
    // The line that the LF at i ends.
    auto take = [&](size_t i) {
        const size_t stop = i > start && b[i - 1] == '\r' ? i - 1 : i;
        lines.emplace_back(b + start, stop - start);
        start = i + 1;
        return ++taken == max;
    };
    size_t i = 0;
    for (; i + 64 <= text.size(); i += 64)
        for (uint64_t m = line_Ends(b + i); m; m &= m - 1)
            if (take(i + static_cast<size_t>(std::countr_zero(m)))) return;
    for (; i < text.size(); ++i)
        if (b[i] == '\n' && take(i)) return;
    if (start < text.size()) {  // the last line, without an LF
        const size_t stop = b[text.size() - 1] == '\r' ? text.size() - 1 : text.size();
        lines.emplace_back(b + start, stop - start);
    }
}

}  // namespace w4
