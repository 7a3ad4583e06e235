// What the annotation of "analiz 5" looks for in a line, found in one look at it: the
// characters its rules start from and the texts at them that let a rule apply. A line with
// none of those texts stays as it stands. And the lines the stack sweep joins.
//   $v0 = load_wd16($a0 + 4)   ->  underscore, paren, plus, access (one load_ at 6)
//   CALL #8C0284EC             ->  hash, firmware (a "#8C" at 5)
//   S(s1C),$ra                 ->  stack save
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "toolkit/My_Lib.h"

namespace w4 {

// True when t stands in s at i. Meant for the short fixed texts of this unit: with t's
// length known where it is called, the comparison needs no library call.
inline bool text_At(std::string_view s, size_t i, std::string_view t) {
    return i <= s.size() && s.size() - i >= t.size() && std::char_traits<char>::compare(s.data() + i, t.data(), t.size()) == 0;
}

// A block of text that lines are views into (the stage text as read). A line that lies in
// it is looked at in whole pieces of 16 characters, which may reach past the end of the
// line but never past the end of the block.
struct TextBlock {
    const char* begin = nullptr;
    const char* end = nullptr;
    static TextBlock of(std::string_view text) { return {text.data(), text.data() + text.size()}; }
    // True when the n characters from the start of s lie in the block.
    bool holds(std::string_view s, size_t n) const {
        const auto p = reinterpret_cast<uintptr_t>(s.data());
        const auto b = reinterpret_cast<uintptr_t>(begin), e = reinterpret_cast<uintptr_t>(end);
        return begin != nullptr && p >= b && p <= e && e - p >= n;
    }
};

// True when the "#" at p begins a constant that dec_Const leaves as it stands and halts on
// nowhere: exactly eight upper-case hex digits, the first of them 8 to E (a value below
// -32768 as a signed word), and no hex digit after them.
//   #8C0F90C0  #A8002004  ->  kept      #00000010  #FFFFFFF0  #8C0F90C  #0010  ->  not known to be
inline bool kept_Constant_At(std::string_view s, size_t p) {
    // Per character: 1 for a hex digit, 2 for a first digit of a kept constant.
    static constexpr std::array<uint8_t, 256> kDigit = [] {
        std::array<uint8_t, 256> t{};
        for (int c = '0'; c <= '9'; ++c) t[c] = 1;
        for (int c = 'A'; c <= 'F'; ++c) t[c] = 1;
        for (int c : {'8', '9', 'A', 'B', 'C', 'D', 'E'}) t[c] |= 2;
        return t;
    }();
    if (s.size() - p < 9) return false;
    const auto* d = reinterpret_cast<const unsigned char*>(s.data() + p);
    unsigned ok = kDigit[d[1]] >> 1;
    for (size_t i = 2; i < 9; ++i) ok &= kDigit[d[i]];
    if (s.size() - p > 9) ok &= ~kDigit[d[9]];
    return ok & 1;
}
// True when every "#" of s begins a kept constant: dec_Const then changes at most the "+ -"s.
inline bool constants_Stay(std::string_view s) {
    for (size_t p = s.find('#'); p != std::string_view::npos; p = s.find('#', p + 9))
        if (!kept_Constant_At(s, p)) return false;
    return true;
}

enum class StackKind : uint8_t { none, save, load };

// "S(s**),$**" and "$** = L(s**)", the lines the stack sweep joins.
inline constexpr std::string_view kStackSave = "S(s**),$**";
inline constexpr std::string_view kStackLoad = "$** = L(s**)";
// A fixed mask of "*" (any character) and plain characters, 8 to 16 long, tested as
// match_Mask tests it but eight characters at a time: the first eight and the last eight
// (which may overlap).
class WordMask {
public:
    constexpr explicit WordMask(std::string_view mask)
        : size_(size_Of(mask)), head_(word_Of(mask, 0)), tail_(word_Of(mask, size_ - 8)) {}
    bool fits(std::string_view s) const {
        return s.size() == size_ && head_.fits(load8(s.data())) && tail_.fits(load8(s.data() + size_ - 8));
    }

private:
    struct Word {
        uint64_t care = 0, want = 0;  // the bytes that must be a character, and those characters
        bool fits(uint64_t w) const { return (w & care) == want; }
    };
    static constexpr size_t size_Of(std::string_view mask) {
        if (mask.size() < 8 || mask.size() > 16) throw "the two words cover 8 to 16 characters";
        return mask.size();
    }
    static constexpr Word word_Of(std::string_view mask, size_t from) {
        Word w;
        for (size_t i = 0; i < 8; ++i) {
            const char c = mask[from + i];
            if (c == '@') throw "a hex digit place is not tested here";
            if (c == '*') continue;
            const int shift = std::endian::native == std::endian::little ? static_cast<int>(8 * i) : static_cast<int>(8 * (7 - i));
            w.care |= uint64_t{0xFF} << shift;
            w.want |= uint64_t{static_cast<uint8_t>(c)} << shift;
        }
        return w;
    }
    static uint64_t load8(const char* p) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        return w;
    }
    size_t size_;
    Word head_, tail_;
};

inline constexpr WordMask kStackSaveMask{kStackSave};
inline constexpr WordMask kStackLoadMask{kStackLoad};

inline StackKind stack_Kind(std::string_view s) {
    if (kStackSaveMask.fits(s)) return StackKind::save;
    if (kStackLoadMask.fits(s)) return StackKind::load;
    return StackKind::none;
}

struct LineMarks {
    enum : uint8_t {
        hash = 1,          // "#"
        underscore = 2,    // "_"
        paren = 4,         // "("
        plus = 8,          // "+"
        firmware = 16,     // "#8C"
        bin32 = 32,        // "bin32("
        access = 64,       // "save_" or "load_"
        plus_minus = 128,  // "+ -"
    };
    // Lines up to this long have the places of their "#8C" as bits.
    static constexpr size_t kMaskedLength = 64;

    uint8_t bits = 0;
    // How many "save_" and "load_" the line holds (2: more than one), and where the first
    // of each stands.
    uint8_t saves = 0, loads = 0;
    uint32_t first_save = 0, first_load = 0;
    // Where the first "#8C" stands (npos: none), and in a line of at most kMaskedLength
    // characters bit i for each "#8C" at i.
    size_t first_firmware = std::string_view::npos;
    uint64_t firmware_at = 0;
    // Every "#" of the line begins a constant that dec_Const keeps (kept_Constant_At).
    bool constants_stay = true;

    bool has(uint8_t mark) const { return (bits & mark) != 0; }
    // A "#" always sends the line through dec_Const.
    bool may_change() const { return has(hash | bin32 | access | plus_minus); }
};

// The marks of s. A line that lies in block is looked at in whole pieces; any other line
// character by character, with the same result.
LineMarks line_Marks(std::string_view s, const TextBlock& block = {});

}  // namespace w4
