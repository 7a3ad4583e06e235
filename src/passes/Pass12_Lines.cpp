// The line array of pass 1-2: every line's characters in storage the array owns.
#include <cstdint>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "passes/Pass12.h"
#include "passes/Pass12_Scan.h"
#include "toolkit/File_IO.h"

namespace w4 {

uint8_t jump_Bit(std::string_view line, uint8_t has) {
    return (has & kHasJ) && find_By(line, 0, "JUMP", 0) != std::string_view::npos ? kHasJump : 0;
}

uint8_t line_Has(std::string_view line) {
    const auto has = static_cast<uint8_t>(has_Chars(line, 'J', 'L', 'P', 'k'));
    return has | jump_Bit(line, has);
}

Room12::Room12(size_t n) {
    // Large pages are 2 MB: the room starts on such a boundary, asks for them and has its
    // pages made at once, one call instead of a fault for every page (hints: without them
    // it works the same).
    constexpr size_t kLarge = size_t{2} << 20;
    const bool large = n >= kLarge;
    block_ = std::make_unique_for_overwrite<std::byte[]>(large ? n + kLarge : n + 1);
    p_ = block_.get();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (large) {
        const auto at = reinterpret_cast<uintptr_t>(p_);
        p_ = reinterpret_cast<std::byte*>((at + kLarge - 1) / kLarge * kLarge);
        const size_t whole = (at + n + kLarge - reinterpret_cast<uintptr_t>(p_)) / kLarge * kLarge;
        madvise(p_, whole, MADV_HUGEPAGE);  // only whole large pages inside the block
#if defined(MADV_POPULATE_WRITE)
        madvise(p_, whole, MADV_POPULATE_WRITE);  // older systems refuse it: pages come as used
#endif
    }
#endif
}

void Lines12::make_room(size_t lines, size_t chars) {
    const size_t line_bytes = lines * sizeof(Line12);
    own_ = std::make_unique<Room12>(line_bytes + lines + chars);
    n_ = lines;
    v_ = reinterpret_cast<Line12*>(own_->data());  // the lines first: the room is aligned
    has_ = reinterpret_cast<uint8_t*>(own_->data() + line_bytes);
    text_ = end_ = reinterpret_cast<char*>(own_->data() + line_bytes + lines);
}

Lines12::Lines12(TextLines&& read) : source_(std::make_unique<TextLines>(std::move(read))) {
    read_ = std::move(source_->lines);
    // The lines lie in the text read, so it is room enough for all of them, each in its place.
    size_t chars = 0;
    if (source_->text)
        chars = source_->text->size();
    else
        for (std::string_view l : read_) chars += l.size();
    make_room(read_.size(), chars);
    if (source_->text) {
        base_ = source_->text->data();
        end_ = text_ + chars;
    }
    if (read_.empty()) source_.reset();
}

Lines12::Lines12(const std::vector<std::string>& lines) {
    size_t chars = 0;
    for (const auto& l : lines) chars += l.size();
    make_room(lines.size(), chars);
    read_.assign(lines.begin(), lines.end());
    if (!lines.empty()) take(lines.size() - 1);
}

Lines12::~Lines12() = default;

void Lines12::take(size_t k) {
    if (k >= n_) return;  // the caller's own index check follows
    while (taken_ <= k) take_one(line_Has(read_[taken_]));
}

void Lines12::place(size_t k, uint8_t has_read) {
    const std::string_view l = read_[k];
    char* at = base_ ? text_ + (l.data() - base_) : end_;
    if (!l.empty()) std::memcpy(at, l.data(), l.size());
    v_[k] = {at, l.size()};
    has_[k] = has_read;
    if (!base_) end_ += l.size();
}

void Lines12::take_one(uint8_t has_read) {
    place(taken_, has_read);
    if (++taken_ == n_) {
        // Every line is the array's own: the text read is no longer needed.
        read_ = {};
        source_.reset();
    }
}

void Lines12::put_Text(Line12& l, uint8_t& has, std::string_view text, TextArena& arena) {
    if (text.size() <= l.n) {
        if (!text.empty()) std::memmove(l.p, text.data(), text.size());
        l.n = text.size();
    } else {
        char* w = arena.take(text.size());
        std::memcpy(w, text.data(), text.size());
        l = {w, text.size()};
    }
    has = line_Has(l.view());
}

void Lines12::set(size_t k, std::string_view text) {
    if (k >= taken_) {
        const std::string copy(text);  // text may lie in the text read
        take(k);
        set(k, copy);
        return;
    }
    put_Text(v_[k], has_[k], text, arena_);
}

void Lines12::rewrite_Pair(size_t k, std::initializer_list<std::string_view> a,
                           std::initializer_list<std::string_view> b) {
    pair_.clear();
    for (std::string_view q : a) pair_.append(q);
    const size_t na = pair_.size();
    for (std::string_view q : b) pair_.append(q);
    const size_t nb = pair_.size() - na;
    if (k + 1 >= taken_) take(k + 1);  // after the copy: the pieces may lie in the text read

    // The room of the two: from the first one's start to the second one's end, when both
    // lie in the block in their order. Lines in the block never overlap and stand in the
    // order of their lines, so nothing of another line is there.
    Line12& x = v_[k];
    Line12& y = v_[k + 1];
    const bool in_block = x.p >= text_ && x.p < y.p && y.p + y.n <= end_;
    char* w = in_block && static_cast<size_t>(y.p + y.n - x.p) >= na + nb ? x.p
              : na + nb                                                 ? arena_.take(na + nb)
                                                                        : nullptr;
    if (na + nb) std::memcpy(w, pair_.data(), na + nb);
    x = {w, na};
    y = {w + na, nb};
    has_[k] = line_Has(x.view());
    has_[k + 1] = line_Has(y.view());
}

std::vector<std::string> Lines12::strings() const {
    std::vector<std::string> out;
    out.reserve(n_);
    for (size_t k = 0; k < size(); ++k) out.emplace_back((*this)[k]);
    return out;
}

}  // namespace w4
