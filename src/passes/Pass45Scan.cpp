// Pass 4-5: the marks of a stage file's text.
#include "passes/Pass45Scan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace w4 {

Marks45::Marks45(std::string_view text)
    : base_(reinterpret_cast<uintptr_t>(text.data())), size_(text.size()) {
    // 16 bytes to spare, so that bits() may read a whole word at the end
    for (auto& m : map_) m.assign(size_ / 8 + 16, 0);
    const char* d = text.data();
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen characters at a time, with the five after them for the longer texts.
    auto eq = [](__m128i x, char c) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(c)); };
    auto store = [&](Kind k, __m128i hit) {
        const auto bits = static_cast<uint16_t>(_mm_movemask_epi8(hit));
        std::memcpy(map_[k].data() + i / 8, &bits, 2);
    };
    for (; i + 16 + 5 <= size_; i += 16) {
        const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i + 1));
        const __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i + 2));
        const __m128i x3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i + 3));
        const __m128i x4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i + 4));
        const __m128i x5 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i + 5));
        store(kHash, eq(x0, '#'));
        store(kRare, _mm_or_si128(
                         _mm_and_si128(_mm_and_si128(eq(x0, 'S'), eq(x1, 't')), _mm_and_si128(eq(x2, 'e'), eq(x3, 'k'))),
                         _mm_and_si128(_mm_and_si128(eq(x0, '+'), eq(x1, ' ')), eq(x2, '-'))));
        store(kBin32, _mm_and_si128(_mm_and_si128(_mm_and_si128(eq(x0, 'b'), eq(x1, 'i')),
                                                  _mm_and_si128(eq(x2, 'n'), eq(x3, '3'))),
                                    _mm_and_si128(eq(x4, '2'), eq(x5, '('))));
        store(kAddress, _mm_and_si128(eq(x0, '8'), eq(x1, 'C')));
    }
#endif
    // The rest one character at a time.
    auto at = [&](size_t i, std::string_view t) {
        return i + t.size() <= size_ && std::memcmp(d + i, t.data(), t.size()) == 0;
    };
    for (; i < size_; ++i) {
        const bool hit[kKinds] = {d[i] == '#', at(i, "Stek") || at(i, "+ -"), at(i, "bin32("), at(i, "8C")};
        for (int k = 0; k < kKinds; ++k)
            if (hit[k]) map_[k][i / 8] |= static_cast<unsigned char>(1u << (i % 8));
    }
}

}  // namespace w4
