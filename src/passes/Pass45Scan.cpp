// Pass 4-5: the marks of a stage file's text.
#include "passes/Pass45Scan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// The AVX2 path needs the per-function target attribute and the processor test built into
// GNU-compatible compilers, so it is compiled only for them on x86-64.
#define W4_MARKS_AVX2 1
#endif

namespace w4 {

namespace {

#if defined(W4_MARKS_AVX2)
// The target attribute lets these functions use AVX2 in a build that does not assume it, so they
// may run only after the processor test in the constructor.
[[gnu::target("avx2")]] inline __m256i eq32(__m256i x, char c) { return _mm256_cmpeq_epi8(x, _mm256_set1_epi8(c)); }

// The marks of d[0, size) thirty-two characters at a time, where the processor has the
// instructions for it; the position where it stopped.
[[gnu::target("avx2")]] size_t marks_32(const char* d, size_t size, unsigned char* hash, unsigned char* rare,
                                        unsigned char* address) {
    size_t i = 0;
    // The load at i + 2 reads up to d[i + 33], hence the two extra characters in the bound. With
    // size 66 the rounds at 0 and 32 run and 64 is returned, leaving two characters to the later
    // loops.
    for (; i + 32 + 2 <= size; i += 32) {
        const __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
        const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i + 1));
        const __m256i x2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i + 2));
        // Comparing the text with itself shifted by one sets byte p where 'S' stands at p and 't'
        // at p + 1, so a pair that straddles two blocks is found too.
        const __m256i st = _mm256_and_si256(eq32(x0, 'S'), eq32(x1, 't'));
        const __m256i plus_minus = _mm256_and_si256(_mm256_and_si256(eq32(x0, '+'), eq32(x1, ' ')), eq32(x2, '-'));
        const __m256i bi = _mm256_and_si256(eq32(x0, 'b'), eq32(x1, 'i'));
        const auto h = static_cast<uint32_t>(_mm256_movemask_epi8(eq32(x0, '#')));
        const auto r = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(_mm256_or_si256(st, plus_minus), bi)));
        const auto a = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(eq32(x0, '8'), eq32(x1, 'C'))));
        // i is a multiple of 32, so each round owns four whole map bytes and can store them
        // without merging: i = 32 fills bytes 4 to 7.
        std::memcpy(hash + i / 8, &h, 4);
        std::memcpy(rare + i / 8, &r, 4);
        std::memcpy(address + i / 8, &a, 4);
    }
    return i;
}
#endif

}  // namespace

Marks45::Marks45(std::string_view text)
    : base_(reinterpret_cast<uintptr_t>(text.data())), size_(text.size()) {
    // 16 bytes to spare, so that bits() may read a whole word at the end
    for (auto& m : map_) m.assign(size_ / 8 + 16, 0);
    const char* d = text.data();
    size_t i = 0;
#if defined(W4_MARKS_AVX2)
    // Both vector loops stop at a multiple of 16, so whichever loop goes on starts at a whole map
    // byte.
    if (__builtin_cpu_supports("avx2"))
        i = marks_32(d, size_, map_[kHash].data(), map_[kRare].data(), map_[kAddress].data());
#endif
#if defined(__SSE2__)
    // Sixteen characters at a time, with the two after them.
    auto eq = [](__m128i x, char c) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(c)); };
    auto store = [&](Kind k, __m128i hit) {
        const auto bits = static_cast<uint16_t>(_mm_movemask_epi8(hit));
        std::memcpy(map_[k].data() + i / 8, &bits, 2);
    };
    for (; i + 16 + 2 <= size_; i += 16) {
        const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i + 1));
        const __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i + 2));
        store(kHash, eq(x0, '#'));
        const __m128i st = _mm_and_si128(eq(x0, 'S'), eq(x1, 't'));
        const __m128i plus_minus = _mm_and_si128(_mm_and_si128(eq(x0, '+'), eq(x1, ' ')), eq(x2, '-'));
        const __m128i bi = _mm_and_si128(eq(x0, 'b'), eq(x1, 'i'));
        store(kRare, _mm_or_si128(_mm_or_si128(st, plus_minus), bi));
        store(kAddress, _mm_and_si128(eq(x0, '8'), eq(x1, 'C')));
    }
#endif
    // The rest one character at a time.
    auto at = [&](size_t i, std::string_view t) {
        // The length test comes first, so a text cut off by the end is not marked and nothing past
        // the end is read.
        return i + t.size() <= size_ && std::memcmp(d + i, t.data(), t.size()) == 0;
    };
    for (; i < size_; ++i) {
        const bool hit[kKinds] = {d[i] == '#', at(i, "St") || at(i, "+ -") || at(i, "bi"), at(i, "8C")};
        // Same bit order as the vector stores and bits(): position 21 is bit 5 of byte 2.
        // Neighbouring positions share a byte, so the bit is merged in.
        for (int k = 0; k < kKinds; ++k)
            if (hit[k]) map_[k][i / 8] |= static_cast<unsigned char>(1u << (i % 8));
    }
}

}  // namespace w4
