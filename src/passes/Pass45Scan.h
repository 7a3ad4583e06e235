// Pass 4-5: the walks over the line codes, label digits as keys, and Text1 for a sweep that
// comes only to some lines.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "passes/Pass45.h"
#include "toolkit/Host.h"

namespace w4::scan45 {

// The first line from k on whose code is not plain; n + 1 when there is none.
inline long next_marked(const std::vector<LineStart>& kind, long k, long n) {
    while (k <= n && kind[static_cast<size_t>(k)] == LineStart::plain) ++k;
    return k;
}

// The first line from k on whose code is `code`; n + 1 when there is none.
inline long next_of(const std::vector<LineStart>& kind, LineStart code, long k, long n) {
    while (k <= n && kind[static_cast<size_t>(k)] != code) ++k;
    return k > n ? n + 1 : k;
}

// Up to six characters as one key: the characters in memory order, and the length above
// them to keep short texts apart (so no text but the empty one has the key 0).
inline uint64_t key_of(std::string_view six) {
    uint64_t v = 0;
    if (six.size() == 6) {
        uint32_t lo = 0;
        uint16_t hi = 0;
        std::memcpy(&lo, six.data(), 4);
        std::memcpy(&hi, six.data() + 4, 2);
        v = lo | static_cast<uint64_t>(hi) << 32;
    } else {
        for (size_t i = 0; i < six.size(); ++i)
            v |= static_cast<uint64_t>(static_cast<unsigned char>(six[i])) << (8 * i);
    }
    return v | static_cast<uint64_t>(six.size()) << 48;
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
