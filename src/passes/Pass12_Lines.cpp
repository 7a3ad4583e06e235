// The line array of pass 1-2: every line's characters in storage the array owns.
#include <cstring>

#include "passes/Pass12.h"
#include "passes/Pass12_Scan.h"
#include "toolkit/File_IO.h"

namespace w4 {

uint8_t line_Has(std::string_view line) { return static_cast<uint8_t>(has_Chars(line, 'J', 'L', 'P', 'k')); }

template <class Views>
void Lines12::fill(const Views& lines) {
    size_t total = 0;
    for (const auto& l : lines) total += l.size();
    own_ = std::make_unique_for_overwrite<char[]>(total + 1);
    v.resize(lines.size());
    has.resize(lines.size());
    char* w = own_.get();
    for (size_t k = 0; k < lines.size(); ++k) {
        const std::string_view l = lines[k];
        if (!l.empty()) std::memcpy(w, l.data(), l.size());
        v[k] = {w, l.size()};
        has[k] = line_Has(l);
        w += l.size();
    }
}

Lines12::Lines12(const TextLines& read) { fill(read.lines); }
Lines12::Lines12(const std::vector<std::string>& lines) { fill(lines); }

void Lines12::set(size_t k, std::string_view text) {
    Line12& l = v[k];
    if (text.size() <= l.n) {
        if (!text.empty()) std::memmove(l.p, text.data(), text.size());
        l.n = text.size();
    } else {
        char* w = arena_.take(text.size());
        std::memcpy(w, text.data(), text.size());
        l = {w, text.size()};
    }
    has[k] = line_Has(l.view());
}

void Lines12::join(size_t k, std::initializer_list<std::string_view> parts) {
    size_t n = 0;
    for (std::string_view q : parts) n += q.size();
    char* out = n ? arena_.take(n) : nullptr;
    char* w = out;
    for (std::string_view q : parts) {
        if (!q.empty()) std::memcpy(w, q.data(), q.size());
        w += q.size();
    }
    v[k] = {out, n};
    has[k] = line_Has(v[k].view());
}

std::vector<std::string> Lines12::strings() const {
    std::vector<std::string> out;
    out.reserve(v.size());
    for (const Line12& l : v) out.emplace_back(l.view());
    return out;
}

}  // namespace w4
