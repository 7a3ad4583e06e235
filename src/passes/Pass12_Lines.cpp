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

uint8_t line_Has(std::string_view line) { return static_cast<uint8_t>(has_Chars(line, 'J', 'L', 'P', 'k')); }

Room12::Room12(size_t n) {
    // Large pages are 2 MB: the room starts on such a boundary and asks for them (a hint:
    // without them it works the same).
    constexpr size_t kLarge = size_t{2} << 20;
    const bool large = n >= kLarge;
    block_ = std::make_unique_for_overwrite<char[]>(large ? n + kLarge : n + 1);
    p_ = block_.get();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (large) {
        const auto at = reinterpret_cast<uintptr_t>(p_);
        p_ = reinterpret_cast<char*>((at + kLarge - 1) / kLarge * kLarge);
        const size_t whole = (at + n + kLarge - reinterpret_cast<uintptr_t>(p_)) / kLarge * kLarge;
        madvise(p_, whole, MADV_HUGEPAGE);  // only whole large pages inside the block
    }
#endif
}

Lines12::Lines12(TextLines&& read) : source_(std::make_unique<TextLines>(std::move(read))) {
    read_ = std::move(source_->lines);
    v_.resize(read_.size());
    has_.resize(read_.size());
    // The lines lie in the text read, so it is room enough for all of them.
    size_t room = 0;
    if (source_->text)
        room = source_->text->size();
    else
        for (std::string_view l : read_) room += l.size();
    own_ = std::make_unique<Room12>(room);
    end_ = own_->data();
    if (read_.empty()) source_.reset();
}

Lines12::Lines12(const std::vector<std::string>& lines) {
    size_t total = 0;
    for (const auto& l : lines) total += l.size();
    own_ = std::make_unique<Room12>(total);
    end_ = own_->data();
    read_.assign(lines.begin(), lines.end());
    v_.resize(lines.size());
    has_.resize(lines.size());
    if (!lines.empty()) take(lines.size() - 1);
}

Lines12::~Lines12() = default;

void Lines12::take(size_t k) {
    if (k >= v_.size()) return;  // the caller's own index check follows
    for (; taken_ <= k; ++taken_) {
        const std::string_view l = read_[taken_];
        if (!l.empty()) std::memcpy(end_, l.data(), l.size());
        v_[taken_] = {end_, l.size()};
        has_[taken_] = line_Has(l);
        end_ += l.size();
    }
    if (taken_ == v_.size()) {
        // Every line is the array's own: the text read is no longer needed.
        read_ = {};
        source_.reset();
    }
}

void Lines12::set(size_t k, std::string_view text) {
    Line12& l = line(k);
    if (text.size() <= l.n) {
        if (!text.empty()) std::memmove(l.p, text.data(), text.size());
        l.n = text.size();
    } else {
        char* w = arena_.take(text.size());
        std::memcpy(w, text.data(), text.size());
        l = {w, text.size()};
    }
    has_[k] = line_Has(l.view());
}

void Lines12::join(size_t k, std::initializer_list<std::string_view> parts) {
    if (k >= taken_) take(k);
    size_t n = 0;
    for (std::string_view q : parts) n += q.size();
    char* out = n ? arena_.take(n) : nullptr;
    char* w = out;
    for (std::string_view q : parts) {
        if (!q.empty()) std::memcpy(w, q.data(), q.size());
        w += q.size();
    }
    v_[k] = {out, n};
    has_[k] = line_Has(v_[k].view());
}

std::vector<std::string> Lines12::strings() const {
    std::vector<std::string> out;
    out.reserve(v_.size());
    for (size_t k = 0; k < size(); ++k) out.emplace_back((*this)[k]);
    return out;
}

}  // namespace w4
