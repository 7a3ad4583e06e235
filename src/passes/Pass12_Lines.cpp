// The line array of pass 1-2: every line's characters in storage the array owns.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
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

EditableLines::EditableLines(std::shared_ptr<FileText> text, size_t max_lines) : text_(std::move(text)) {
    // The lines are changed in the text read, which the array takes over.
    if (!text_) return;
    char* base = text_->data();
    const std::string_view all = text_->view();
    v_.reserve(std::min(all.size(), max_lines));
    holds_.reserve(v_.capacity());
    // Where each character of line_holds is next found, from the line being split on: one
    // search over the text for each character, not one in every line.
    size_t next[std::size(kHeldChars)];
    for (size_t i = 0; i < std::size(kHeldChars); ++i) next[i] = all.find(kHeldChars[i].first);
    size_t cur = 0;
    split_Lines(all, cur, max_lines, [&](std::string_view l) {
        const size_t start = static_cast<size_t>(l.data() - base);
        uint8_t has = 0;
        for (size_t i = 0; i < std::size(kHeldChars); ++i) {
            if (next[i] < start) next[i] = all.find(kHeldChars[i].first, start);
            if (next[i] < start + l.size()) has |= kHeldChars[i].second;
        }
        if ((has & kHoldsJ) && contains(l, "JUMP")) has |= kHoldsJump;
        v_.push_back({base + start, l.size()});
        holds_.push_back(has);
    });
}

EditableLines::EditableLines(const std::vector<std::string>& lines) {
    std::string chars;
    for (const auto& l : lines) chars += l;
    text_ = FileText::copy_of(chars);
    char* w = text_->data();
    v_.reserve(lines.size());
    holds_.reserve(lines.size());
    for (const std::string& l : lines) {
        v_.push_back({w, l.size()});
        holds_.push_back(line_holds(l));
        w += l.size();
    }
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
    const char* begin = text_->data();
    const bool in_block = x.p >= begin && x.p < y.p && y.p + y.n <= begin + text_->size();
    char* w = in_block && static_cast<size_t>(y.p + y.n - x.p) >= na + nb ? x.p
              : na + nb                                                   ? arena_.take(na + nb)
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
