// Conversions between 32-bit values and their text forms: fixed-width upper-case hex,
// hex texts back to values, binary texts, bit fields of an instruction word, the printable
// characters of a data word. Values are 32-bit two's complement.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "toolkit/Host.h"

namespace w4 {

// Two hex digits; a value outside 0..255 shows "err hex2" (when a messenger is given) and
// gives its shortest hex form.
std::string hex2(int32_t v, Messenger* m = nullptr);
// Eight hex digits, two's complement for negative values ("FFFFFFE8" for -24).
std::string hex8(int32_t v);
std::string hex2_Byte(uint8_t b);
// Appends the eight digits of v to out (no allocation of its own).
void append_hex8(std::string& out, uint32_t v);
void append_hex4(std::string& out, uint32_t v);

// Exactly eight hex digits to their 32-bit value; another length shows "err hex_to_dec2"
// and gives 0. A character that is no hex digit halts.
int32_t hex_to_dec(std::string_view text, Messenger& m);
// Six digits from 1-based column start, read as "00" + digits; the text shorter than 6
// characters halts.
int32_t hex6_to_dec(std::string_view text, size_t start, Messenger& m);
// Two digits from 1-based column start; one remaining digit gives its own value, none 0;
// a text shorter than 2 characters halts.
int32_t hex2_to_dec(std::string_view text, size_t start);

std::string dec_to_bin(int32_t v);
// At most 32 characters "0"/"1"; the last one is bit 0; anything else halts.
int32_t bin_to_dec(std::string_view text);
// Bits high..low of v as a number; high < low or either above 31 halts.
int32_t get_Bits(int32_t v, int low, int high);
// Four characters of a little-endian word in memory order; non-printables as ".", "|" as "!".
std::string word_Chars(int32_t w);
// True when c is not one of "0"-"9", "A"-"F" (upper case only).
inline bool not_Hex(char c) { return !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')); }
bool not_Hex(std::string_view one);

// The value of each upper-case hex digit, -1 for every other character: one look-up, for
// walks that read many digits.
inline constexpr std::array<int8_t, 256> kHexValue = [] {
    std::array<int8_t, 256> t{};
    t.fill(-1);
    for (int c = '0'; c <= '9'; ++c) t[static_cast<size_t>(c)] = static_cast<int8_t>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) t[static_cast<size_t>(c)] = static_cast<int8_t>(c - 'A' + 10);
    return t;
}();

// Value of one hex digit, upper or lower case; -1 for any other character.
inline int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace w4
