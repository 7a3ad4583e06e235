// The line array of pass 1-2: every line's characters in storage the array owns.
#include <cstdint>
#include <cstring>
#include <utility>

#include "passes/Pass12.h"
#include "toolkit/File_IO.h"
#include "toolkit/Text.h"

namespace w4 {

namespace {
// The characters of line_Has.
constexpr std::pair<char, uint8_t> kHasChars[] = {{'J', kHasJ}, {'L', kHasL}, {'P', kHasP}, {'k', kHasK}};
}  // namespace

uint8_t line_Has(std::string_view line) {
    uint8_t has = 0;
    for (const auto& [c, bit] : kHasChars)
        if (line.find(c) != std::string_view::npos) has |= bit;
    if ((has & kHasJ) && contains(line, "JUMP")) has |= kHasJump;
    return has;
}

void Lines12::find_Has(std::string_view text, const std::vector<std::string_view>& lines) {
    has_.assign(lines.size(), 0);
    for (const auto& [c, bit] : kHasChars) mark_Lines(text, lines, std::string_view(&c, 1), bit, has_);
    for (size_t k = 0; k < lines.size(); ++k)
        if ((has_[k] & kHasJ) && contains(lines[k], "JUMP")) has_[k] |= kHasJump;
}

Lines12::Lines12(const TextLines& read) {
    // The text read is copied whole: every line stays in its place in it.
    const std::string_view text = read.text ? std::string_view(*read.text) : std::string_view();
    text_ = std::make_unique_for_overwrite<char[]>(text.size() + 1);
    end_ = text_.get() + text.size();
    if (!text.empty()) std::memcpy(text_.get(), text.data(), text.size());
    v_.reserve(read.lines.size());
    for (const std::string_view l : read.lines) v_.push_back({text_.get() + (l.data() - text.data()), l.size()});
    find_Has(text, read.lines);
}

Lines12::Lines12(const std::vector<std::string>& lines) {
    size_t chars = 0;
    for (const auto& l : lines) chars += l.size();
    text_ = std::make_unique_for_overwrite<char[]>(chars + 1);
    end_ = text_.get() + chars;
    char* w = text_.get();
    std::vector<std::string_view> views;
    for (const std::string& l : lines) {
        if (!l.empty()) std::memcpy(w, l.data(), l.size());
        v_.push_back({w, l.size()});
        views.push_back(v_.back().view());
        w += l.size();
    }
    find_Has({text_.get(), chars}, views);
}

void Lines12::set_From(size_t k, size_t at, std::string_view text) {
    Line12& l = v_[k];
    if (at + text.size() <= l.n) {
        if (!text.empty()) std::memmove(l.p + at, text.data(), text.size());
    } else {
        char* w = arena_.take(at + text.size());
        std::memcpy(w, l.p, at);
        std::memcpy(w + at, text.data(), text.size());
        l.p = w;
    }
    l.n = at + text.size();
}

void Lines12::rewrite_Pair(size_t k, std::initializer_list<std::string_view> a,
                           std::initializer_list<std::string_view> b) {
    pair_.clear();
    for (std::string_view q : a) pair_.append(q);
    const size_t na = pair_.size();
    for (std::string_view q : b) pair_.append(q);
    const size_t nb = pair_.size() - na;

    // The room of the two: from the first one's start to the second one's end, when both
    // lie in the block in their order. Lines in the block never overlap and stand in the
    // order of their lines, so nothing of another line is there.
    Line12& x = v_[k];
    Line12& y = v_[k + 1];
    const bool in_block = x.p >= text_.get() && x.p < y.p && y.p + y.n <= end_;
    char* w = in_block && static_cast<size_t>(y.p + y.n - x.p) >= na + nb ? x.p
              : na + nb                                                 ? arena_.take(na + nb)
                                                                        : nullptr;
    if (na + nb) std::memcpy(w, pair_.data(), na + nb);
    x = {w, na};
    y = {w + na, nb};
    // The pieces come from the two lines: their bits hold those of both new ones.
    const uint8_t both = (has_[k] | has_[k + 1]) & ~kHasJump;
    auto jump = [&](std::string_view t) { return (both & kHasJ) && contains(t, "JUMP") ? kHasJump : 0; };
    has_[k] = both | jump(x.view());
    has_[k + 1] = both | jump(y.view());
}

std::vector<std::string> Lines12::strings() const {
    std::vector<std::string> out;
    out.reserve(size());
    for (size_t k = 0; k < size(); ++k) out.emplace_back((*this)[k]);
    return out;
}

}  // namespace w4
