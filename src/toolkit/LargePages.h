// Large pages for the big buffers of a command: a stage file and its line array are
// megabytes each, and a fresh process pays a fault for every small page it touches first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace w4 {

// The size of a large page.
constexpr size_t kLargePage = size_t{1} << 21;

// Asks for large pages under the whole large pages that lie in the n bytes from p on; call it
// before they are first written. Only advice: where the system gives none, nothing changes.
inline void ask_Large_Pages(const void* p, size_t n) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t kLarge = kLargePage;
    const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + kLarge - 1) & ~(kLarge - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + n) & ~(kLarge - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)p, (void)n;
#endif
}

// v.reserve(n), with large pages asked for under the room not yet written.
template <class T>
void reserve_Large(std::vector<T>& v, size_t n) {
    v.reserve(n);
    ask_Large_Pages(v.data() + v.size(), (v.capacity() - v.size()) * sizeof(T));
}

}  // namespace w4
