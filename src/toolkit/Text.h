// Small text helpers with the system's conventions: columns from 1, exact case-sensitive
// comparison, replacement of every occurrence, trimming of spaces only.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace w4 {

inline bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
inline bool ends_with(std::string_view s, std::string_view p) {
    return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}
inline bool contains(std::string_view s, std::string_view f) { return s.find(f) != std::string_view::npos; }

// 1-based position of the first occurrence of f at or after column start; 0 when none.
inline size_t instr(std::string_view s, std::string_view f, size_t start = 1) {
    if (start < 1) start = 1;
    if (start > s.size() + 1) return 0;
    size_t p = s.find(f, start - 1);
    return p == std::string_view::npos ? 0 : p + 1;
}

// Characters from column start (1-based), at most len of them.
inline std::string_view mid(std::string_view s, size_t start, size_t len = std::string_view::npos) {
    if (start < 1 || start > s.size()) return {};
    return s.substr(start - 1, len);
}
inline std::string_view left(std::string_view s, size_t n) { return s.substr(0, n); }

// The count characters at d + at of the n at d give way to to (no longer than they), in
// place: the rest moves down and n becomes the new length.
inline void shrink_at(char* d, size_t& n, size_t at, size_t count, std::string_view to) {
    std::memcpy(d + at, to.data(), to.size());
    std::memmove(d + at + to.size(), d + at + count, n - (at + count));
    n -= count - to.size();
}

inline std::string_view trim_view(std::string_view s) {
    if (s.empty() || (s.front() != ' ' && s.back() != ' ')) return s;  // most lines: nothing to take off
    size_t a = s.find_first_not_of(' ');
    if (a == std::string_view::npos) return {};
    size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}
inline std::string trim(std::string_view s) { return std::string(trim_view(s)); }
inline void trim_in_place(std::string& s) {
    if (s.empty() || (s.front() != ' ' && s.back() != ' ')) return;
    size_t b = s.find_last_not_of(' ');
    if (b == std::string::npos) {
        s.clear();
        return;
    }
    s.erase(b + 1);
    size_t a = s.find_first_not_of(' ');
    if (a) s.erase(0, a);
}

// The first occurrence of what at or after pos (0-based), looked for through its character at
// key: a search that stops at few places when that character is rare in s (the one at 0
// unless given). npos when there is none.
inline size_t find_by(std::string_view s, std::string_view what, size_t pos = 0, size_t key = 0) {
    if (what.empty()) return pos <= s.size() ? pos : std::string_view::npos;
    for (size_t q = s.find(what[key], pos + key); q != std::string_view::npos; q = s.find(what[key], q + 1)) {
        const size_t start = q - key;
        if (start + what.size() > s.size()) return std::string_view::npos;
        if (s.compare(start, what.size(), what) == 0) return start;
    }
    return std::string_view::npos;
}

// Replaces every occurrence, left to right, without rescanning the inserted text; in the
// string itself, so that it keeps its storage when the result fits. key is as for find_by.
// True when there was one.
//   "///" "//" -> "'//"  gives  "'///"
inline bool replace_all(std::string& s, std::string_view from, std::string_view to, size_t key = 0) {
    if (from.empty()) return false;
    size_t p = find_by(s, from, 0, key);
    if (p == std::string::npos) return false;
    // to may lie in s itself: then it is copied before s changes. from may too, and is not
    // copied: the next occurrence is found before this one is replaced, and from is then read
    // there, where s holds the same characters.
    const bool to_inside = !to.empty() && to.data() >= s.data() && to.data() < s.data() + s.size();
    const std::string to_copy(to_inside ? to : std::string_view());
    if (to_inside) to = to_copy;
    for (;;) {
        const size_t next = find_by(s, from, p + from.size(), key);
        s.replace(p, from.size(), to);
        if (next == std::string::npos) return true;
        p = next - from.size() + to.size();
        from = std::string_view(s).substr(p, from.size());
    }
}
// Sets bit in marks[k] for every line k that holds what: lines are views (anything with data()
// and size()), in their order, into text, and what is found by one search over the whole text
// (quick where what is rare).
template <class Line>
void mark_lines(std::string_view text, const std::vector<Line>& lines, std::string_view what, uint8_t bit,
                std::vector<uint8_t>& marks) {
    size_t k = 0;  // the first line that may hold the next one found
    for (size_t p = text.find(what); p != std::string_view::npos; p = text.find(what, p + 1)) {
        const char* at = text.data() + p;
        while (k < lines.size() && lines[k].data() + lines[k].size() < at + what.size()) ++k;
        if (k < lines.size() && lines[k].data() <= at) marks[k] |= bit;
    }
}

inline std::string replaced(std::string_view s, std::string_view from, std::string_view to) {
    std::string r(s);
    replace_all(r, from, to);
    return r;
}

}  // namespace w4
