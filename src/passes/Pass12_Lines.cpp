// The line array of pass 1-2: every line's characters in storage the array owns.
#include <cstdint>
#include <cstring>
#include <utility>

#include "passes/Pass12.h"
#include "toolkit/File_IO.h"
#include "toolkit/Text.h"

namespace w4 {

namespace {
// The characters of line_holds.
constexpr std::pair<char, uint8_t> kHeldChars[] = {{'J', kHoldsJ}, {'L', kHoldsL}, {'P', kHoldsP}, {'k', kHoldsK}};
}  // namespace

uint8_t line_holds(std::string_view line) {
    uint8_t has = 0;
    for (const auto& [c, bit] : kHeldChars)
        if (line.find(c) != std::string_view::npos) has |= bit;
    if ((has & kHoldsJ) && contains(line, "JUMP")) has |= kHoldsJump;
    return has;
}

void EditableLines::find_has(std::string_view text, const std::vector<std::string_view>& lines) {
    holds_.assign(lines.size(), 0);
    for (const auto& [c, bit] : kHeldChars) mark_lines(text, lines, std::string_view(&c, 1), bit, holds_);
    for (size_t k = 0; k < lines.size(); ++k)
        if ((holds_[k] & kHoldsJ) && contains(lines[k], "JUMP")) holds_[k] |= kHoldsJump;
}

EditableLines::EditableLines(const TextLines& read) {
    // The text read is copied whole: every line stays in its place in it.
    const std::string_view text = read.text ? std::string_view(*read.text) : std::string_view();
    text_ = std::make_unique_for_overwrite<char[]>(text.size() + 1);
    end_ = text_.get() + text.size();
    if (!text.empty()) std::memcpy(text_.get(), text.data(), text.size());
    v_.reserve(read.lines.size());
    for (const std::string_view l : read.lines) v_.push_back({text_.get() + (l.data() - text.data()), l.size()});
    find_has(text, read.lines);
}

EditableLines::EditableLines(const std::vector<std::string>& lines) {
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
    find_has({text_.get(), chars}, views);
}

void EditableLines::set_from(size_t k, size_t at, std::string_view text) {
    EditableLine& l = v_[k];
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

void EditableLines::rewrite_pair(size_t k, std::initializer_list<std::string_view> a,
                           std::initializer_list<std::string_view> b) {
    pair_.clear();
    for (std::string_view q : a) pair_.append(q);
    const size_t na = pair_.size();
    for (std::string_view q : b) pair_.append(q);
    const size_t nb = pair_.size() - na;

    // Where the two stand: from the first one's start to the second one's end, when both
    // lie in the block in their order. Lines in the block never overlap and stand in the
    // order of their lines, so nothing of another line is there.
    EditableLine& x = v_[k];
    EditableLine& y = v_[k + 1];
    const bool in_block = x.p >= text_.get() && x.p < y.p && y.p + y.n <= end_;
    char* w = in_block && static_cast<size_t>(y.p + y.n - x.p) >= na + nb ? x.p
              : na + nb                                                 ? arena_.take(na + nb)
                                                                        : nullptr;
    if (na + nb) std::memcpy(w, pair_.data(), na + nb);
    x = {w, na};
    y = {w + na, nb};
    // The pieces come from the two lines: their bits hold those of both new ones.
    const uint8_t both = (holds_[k] | holds_[k + 1]) & ~kHoldsJump;
    auto jump = [&](std::string_view t) { return (both & kHoldsJ) && contains(t, "JUMP") ? kHoldsJump : 0; };
    holds_[k] = both | jump(x.view());
    holds_[k + 1] = both | jump(y.view());
}

std::vector<std::string> EditableLines::strings() const {
    std::vector<std::string> out;
    out.reserve(size());
    for (size_t k = 0; k < size(); ++k) out.emplace_back((*this)[k]);
    return out;
}

}  // namespace w4
