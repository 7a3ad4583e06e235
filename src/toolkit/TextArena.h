// Storage for text built while a pass runs, handed out in pieces that never move: a pass
// whose lines are views (into the file it read, or into here) rewrites a line by keeping its
// new text here and pointing the line at it, without a heap block per line.
#pragma once

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

namespace w4 {

class TextArena {
public:
    explicit TextArena(size_t block = 1 << 20) : block_(block) {}
    TextArena(const TextArena&) = delete;
    TextArena& operator=(const TextArena&) = delete;
    TextArena(TextArena&&) = default;
    TextArena& operator=(TextArena&&) = default;

    // Space for n characters that stay where they are while the arena lives.
    char* take(size_t n) {
        if (n > left_) {
            const size_t size = n > block_ ? n : block_;
            blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
            cur_ = blocks_.back().get();
            left_ = size;
        }
        char* p = cur_;
        cur_ += n;
        left_ -= n;
        return p;
    }
    // A copy of s that stays where it is.
    std::string_view keep(std::string_view s) {
        if (s.empty()) return {};
        char* p = take(s.size());
        std::memcpy(p, s.data(), s.size());
        return {p, s.size()};
    }
    // The characters of several pieces, one after the other, as one kept text.
    std::string_view join(std::initializer_list<std::string_view> parts) {
        size_t n = 0;
        for (auto p : parts) n += p.size();
        if (n == 0) return {};
        char* out = take(n);
        char* w = out;
        for (auto p : parts) {
            if (!p.empty()) std::memcpy(w, p.data(), p.size());
            w += p.size();
        }
        return {out, n};
    }

private:
    size_t block_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* cur_ = nullptr;
    size_t left_ = 0;
};

}  // namespace w4
