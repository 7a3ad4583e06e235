// Pass 4-5: the quick looks. The characters of a line eight at a time, the marks of a
// stage file's text found in one walk, and walks over the line codes. A line is ~25
// characters: a library search or copy per piece costs more than the look itself.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "passes/Pass45.h"
#include "toolkit/Host.h"

namespace w4::scan45 {

// The top bit of each byte of w that equals c (exactly: no carries between bytes).
inline uint64_t bytes_Equal(uint64_t w, unsigned char c) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    const uint64_t x = w ^ (0x0101010101010101ull * c);
    return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// Calls f(i) for every position i of s that holds one of the characters, in order.
// (The bytes are read in memory order: on this little-endian machine the lowest set bit
// is the first position.)
template <class F>
inline void for_each_Of(std::string_view s, unsigned char a, unsigned char b, unsigned char c, F&& f) {
    static_assert(std::endian::native == std::endian::little);
    const char* d = s.data();
    const size_t n = s.size();
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, d + i, 8);
        uint64_t m = bytes_Equal(w, a) | bytes_Equal(w, b) | bytes_Equal(w, c);
        while (m) {
            f(i + static_cast<size_t>(std::countr_zero(m)) / 8);
            m &= m - 1;
        }
    }
    for (; i < n; ++i) {
        const unsigned char x = static_cast<unsigned char>(d[i]);
        if (x == a || x == b || x == c) f(i);
    }
}

template <class F>
inline void for_each_Of(std::string_view s, unsigned char a, F&& f) {
    for_each_Of(s, a, a, a, static_cast<F&&>(f));
}

}  // namespace w4::scan45

namespace w4::scan45 {

// The eight characters at p read as a hex number into value, when every one of them is a
// hex digit (0-9, A-F: the digits not_Hex accepts); false otherwise (value then means nothing).
inline bool hex8_Value(const char* p, uint32_t& value) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    uint64_t w;
    std::memcpy(&w, p, 8);
    const uint64_t low7 = w & ~kHigh;
    // the top bit of each byte that is at least c (for bytes below 0x80; no carries)
    auto at_least = [&](unsigned char c) { return (low7 + kOnes * (0x80u - c)) & kHigh; };
    const uint64_t digit = at_least('0') & ~at_least('9' + 1);
    const uint64_t upper = at_least('A') & ~at_least('F' + 1);
    const bool hex = ((digit | upper) & ~w & kHigh) == kHigh;
    // each byte its digit's value: the low four bits, plus 9 for A-F
    uint64_t v = (w & 0x0F0F0F0F0F0F0F0Full) + 9 * ((w >> 6) & kOnes);
    // the first character is the lowest byte and the highest digit
    v = ((v & 0x0F000F000F000F00ull) >> 8) | ((v & 0x000F000F000F000Full) << 4);
    v = ((v & 0x00FF000000FF0000ull) >> 16) | ((v & 0x000000FF000000FFull) << 8);
    v = ((v & 0x0000FFFF00000000ull) >> 32) | ((v & 0x000000000000FFFFull) << 16);
    value = static_cast<uint32_t>(v);
    return hex;
}

// n characters from s to d (which do not overlap), in a few wide moves: for the short
// pieces of one line, where a library copy costs more than the copy.
inline void copy_Short(char* d, const char* s, size_t n) {
    if (n >= 8) {
        for (size_t i = 0; i + 8 < n; i += 8) std::memcpy(d + i, s + i, 8);
        std::memcpy(d + n - 8, s + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(d, s, 4);
        std::memcpy(d + n - 4, s + n - 4, 4);
    } else if (n > 0) {
        d[0] = s[0];
        d[n / 2] = s[n / 2];
        d[n - 1] = s[n - 1];
    }
}

}  // namespace w4::scan45

namespace w4 {

// Where the few texts the load and the first sweep look for begin in a stage file's text,
// a bit per character, found in one walk over the whole text: a line that is a view into
// that text takes its marks from here instead of searching itself.
class Marks45 {
public:
    // kRare: where a "Stek", "+ -" or "bin32(" may begin, that is a "St", "+ -" or "bi"
    // (all rare in a stage file); the load looks at those places again.
    enum Kind { kHash, kRare, kAddress, kKinds };
    static constexpr std::string_view kText[kKinds] = {"#", "St", "8C"};
    // Lines longer than this search themselves.
    static constexpr size_t kMaxLine = 56;

    explicit Marks45(std::string_view text);

    // line lies in the text and is short enough.
    bool covers(std::string_view line) const {
        const auto p = reinterpret_cast<uintptr_t>(line.data());
        return p >= base_ && line.size() <= kMaxLine && p + line.size() <= base_ + size_;
    }
    // Bit i: the text of kind begins at line[i] and ends inside the line (covered lines only).
    uint64_t bits(Kind kind, std::string_view line) const {
        const size_t len = kText[kind].size();
        if (line.size() < len) return 0;
        const size_t off = reinterpret_cast<uintptr_t>(line.data()) - base_;
        uint64_t w;
        std::memcpy(&w, map_[kind].data() + off / 8, 8);
        w >>= off % 8;
        return w & ((uint64_t(1) << (line.size() - len + 1)) - 1);
    }

private:
    uintptr_t base_;
    size_t size_;
    std::vector<unsigned char> map_[kKinds];
};

}  // namespace w4

namespace w4::scan45 {

// The first line from k on whose code is not plain; n + 1 when there is none (the codes
// are read eight at a time).
inline long next_Marked(const std::vector<Kind45>& kind, long k, long n) {
    static_assert(sizeof(Kind45) == 1 && static_cast<int>(Kind45::plain) == 0);
    const auto* p = reinterpret_cast<const unsigned char*>(kind.data());
    for (; k + 8 <= n + 1; k += 8) {
        uint64_t w;
        std::memcpy(&w, p + k, 8);
        if (w) return k + std::countr_zero(w) / 8;
    }
    for (; k <= n; ++k)
        if (p[k]) return k;
    return n + 1;
}

// The first line from k on whose code is `code`; n + 1 when there is none.
inline long next_Of(const std::vector<Kind45>& kind, Kind45 code, long k, long n) {
    if (k > n) return n + 1;
    const auto* p = reinterpret_cast<const unsigned char*>(kind.data());
    const void* hit = std::memchr(p + k, static_cast<int>(code), static_cast<size_t>(n + 1 - k));
    return hit ? static_cast<const unsigned char*>(hit) - p : n + 1;
}

// Text1 as a sweep that showed every line number divisible by `every` when it came to
// that line would have shown it, for a sweep that comes only to some lines: upto(k)
// shows the numbers up to k not shown yet; skip_to(k) passes over those below k.
class Progress45 {
public:
    Progress45(Host* host, long every) : host_(host), every_(every) {}
    void upto(long k) {
        if (!host_) return;
        for (; next_ <= k; next_ += every_) host_->progress(next_);
    }
    void skip_to(long k) {
        if (k > next_) next_ = (k + every_ - 1) / every_ * every_;
    }

private:
    Host* host_;
    long every_;
    long next_ = 0;
};

}  // namespace w4::scan45
