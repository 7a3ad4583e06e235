/*
 * Turns 32-bit values into hex, binary or character text and reads hex and binary text back. All
 * hex writing draws on one digit table, and all hex reading runs through one loop that halts on a
 * bad character. Signed values are cast to unsigned before they are shifted, so negative ones
 * appear as their two's complement pattern. No state is kept between calls.
 */
#include "toolkit/HexTools.h"

#include "toolkit/Stop.h"

namespace w4 {

namespace {
constexpr char kDigits[] = "0123456789ABCDEF";

std::string shortest_hex(uint32_t v) {
    std::string s;
    // The test comes after the first digit, so zero gives "0" and not an empty text.
    do {
        s.insert(s.begin(), kDigits[v & 15]);
        v >>= 4;
    } while (v);
    return s;
}
}  // namespace

std::string hex2(int32_t v, Messenger* m) {
    // The result can be longer than two characters here: 256 gives "100", -1 gives "FFFFFFFF".
    if (v < 0 || v > 255) {
        if (m) m->message("err hex2");
        return shortest_hex(static_cast<uint32_t>(v));
    }
    return hex2_Byte(static_cast<uint8_t>(v));
}

std::string hex2_Byte(uint8_t b) { return {kDigits[b >> 4], kDigits[b & 15]}; }

void append_hex8(std::string& out, uint32_t v) {
    char buf[8];
    for (int i = 7; i >= 0; --i, v >>= 4) buf[i] = kDigits[v & 15];
    out.append(buf, 8);
}

void append_hex4(std::string& out, uint32_t v) {
    char buf[4];
    for (int i = 3; i >= 0; --i, v >>= 4) buf[i] = kDigits[v & 15];
    out.append(buf, 4);
}

std::string hex8(int32_t v) {
    std::string s;
    s.reserve(8);
    append_hex8(s, static_cast<uint32_t>(v));
    return s;
}

// Checks digits but not length: an empty text gives 0, and callers pass at most eight digits,
// since more would shift the top ones out.
static uint32_t parse_hex(std::string_view t) {
    uint32_t v = 0;
    for (char c : t) {
        int d = hex_digit(c);
        if (d < 0) halt("not a hex digit in \"" + std::string(t) + "\"");
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    return v;
}

int32_t hex_to_dec(std::string_view text, Messenger& m) {
    if (text.size() != 8) {
        m.message("err hex_to_dec2");
        return 0;
    }
    return static_cast<int32_t>(parse_hex(text));
}

int32_t hex6_to_dec(std::string_view text, size_t start, Messenger& m) {
    if (text.size() < 6) halt("a hex address needs six digits: \"" + std::string(text) + "\"");
    std::string joined = "00";
    // A start outside the text, or fewer than six characters left, makes joined shorter than
    // eight, so hex_to_dec shows its message and gives 0.
    if (start >= 1 && start <= text.size()) joined += text.substr(start - 1, 6);
    return hex_to_dec(joined, m);
}

int32_t hex2_to_dec(std::string_view text, size_t start) {
    if (text.size() < 2) halt("a hex byte needs two digits: \"" + std::string(text) + "\"");
    if (start < 1 || start > text.size()) return 0;
    return static_cast<int32_t>(parse_hex(text.substr(start - 1, 2)));
}

std::string dec_to_bin(int32_t v) {
    std::string s(32, '0');
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 32; ++i)
        if (u & (1u << (31 - i))) s[i] = '1';
    return s;
}

int32_t bin_to_dec(std::string_view text) {
    if (text.size() > 32) halt("a binary text of more than 32 digits");
    uint32_t v = 0;
    for (char c : text) {
        if (c != '0' && c != '1') halt("not a binary digit in \"" + std::string(text) + "\"");
        v = (v << 1) | static_cast<uint32_t>(c == '1');
    }
    return static_cast<int32_t>(v);
}

int32_t get_Bits(int32_t v, int low, int high) {
    if (high < low || low > 31 || high > 31 || low < 0)
        halt("bit field " + std::to_string(high) + ".." + std::to_string(low) + " out of a word");
    uint32_t u = static_cast<uint32_t>(v) >> low;
    int width = high - low + 1;
    // A shift by 32 is undefined, so the full word skips the mask. Bits 31..26 of 8C010000 give
    // 35.
    if (width < 32) u &= (1u << width) - 1;
    return static_cast<int32_t>(u);
}

std::string word_Chars(int32_t w) {
    std::string s(4, '.');
    uint32_t u = static_cast<uint32_t>(w);
    for (int i = 0; i < 4; ++i) {
        // Lowest byte first: 44434241 gives "ABCD".
        unsigned b = (u >> (8 * i)) & 0xFF;
        char c = (b < 32 || b > 127) ? '.' : static_cast<char>(b);
        s[i] = c == '|' ? '!' : c;
    }
    return s;
}

bool not_Hex(std::string_view one) { return one.size() != 1 || not_Hex(one[0]); }

}  // namespace w4
