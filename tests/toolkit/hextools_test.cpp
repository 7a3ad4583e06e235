#include <gtest/gtest.h>

#include "TestSupport.h"
#include "toolkit/HexTools.h"
#include "toolkit/Stop.h"

using namespace w4;
using w4::test::RecordingHost;

namespace {

struct Sink : Messenger {
    std::vector<std::string> got;
    void message(std::string_view t) override { got.emplace_back(t); }
};

// True for a halt alone: a runtime stop gives false, as does a normal return, and other exceptions
// pass through to the test.
bool halts(const std::function<void()>& f) {
    try {
        f();
    } catch (const Stop& s) {
        return s.kind() == StopKind::halt;
    }
    return false;
}

}  // namespace

TEST(HexTools, FixedWidthHex) {
    EXPECT_EQ(hex2(10), "0A");
    EXPECT_EQ(hex2(255), "FF");
    EXPECT_EQ(hex8(255), "000000FF");
    EXPECT_EQ(hex8(-24), "FFFFFFE8");
    EXPECT_EQ(hex8(-1), "FFFFFFFF");
    EXPECT_EQ(hex8(INT32_MIN), "80000000");
    EXPECT_EQ(hex2_Byte(5), "05");
    Sink s;
    // One past each end of the range 0 to 255. Each call sends a message and returns instead of
    // stopping.
    hex2(256, &s);
    hex2(-1, &s);
    EXPECT_EQ(s.got, (std::vector<std::string>{"err hex2", "err hex2"}));
}

TEST(HexTools, HexToDec) {
    Sink s;
    struct Row {
        const char* text;
        int32_t v;
    } rows[] = {
        {"0000F000", 61440}, {"FFFFFFFF", -1}, {"8C000000", -1946157056}, {"0000FFFF", 65535},
        {"00008000", 32768}, {"00000000", 0},  {"8c000000", -1946157056},
    };
    for (auto r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(hex_to_dec(r.text, s), r.v);
    }
    EXPECT_TRUE(s.got.empty());
    EXPECT_EQ(hex_to_dec("1234", s), 0);
    EXPECT_EQ(s.got, std::vector<std::string>{"err hex_to_dec2"});
}

TEST(HexTools, Hex6AndHex2FromAColumn) {
    Sink s;
    EXPECT_EQ(hex6_to_dec("020344", 1, s), 131908);
    EXPECT_EQ(hex6_to_dec("#8C020344", 4, s), 0x020344);
    EXPECT_TRUE(halts([&] { hex6_to_dec("02034", 1, s); }));
    // Fewer than six characters from the start: the joined text is short, message and 0.
    EXPECT_EQ(hex6_to_dec("1234567", 4, s), 0);
    EXPECT_EQ(s.got, std::vector<std::string>{"err hex_to_dec2"});

    EXPECT_EQ(hex2_to_dec("E8FF", 1), 0xE8);
    EXPECT_EQ(hex2_to_dec("E8FF", 3), 0xFF);
    EXPECT_EQ(hex2_to_dec("E8F", 3), 0xF);  // one digit left
    EXPECT_EQ(hex2_to_dec("E8", 5), 0);     // none left
    EXPECT_TRUE(halts([] { hex2_to_dec("E", 1); }));
}

TEST(HexTools, BinaryTexts) {
    EXPECT_EQ(dec_to_bin(5), std::string(29, '0') + "101");
    EXPECT_EQ(dec_to_bin(-1), std::string(32, '1'));
    EXPECT_EQ(bin_to_dec("101"), 5);
    // With 32 digits the first one is the sign bit; 31 ones are still the largest positive value.
    EXPECT_EQ(bin_to_dec("1" + std::string(31, '0')), INT32_MIN);
    EXPECT_EQ(bin_to_dec(std::string(31, '1')), INT32_MAX);
    EXPECT_EQ(bin_to_dec(""), 0);
    EXPECT_TRUE(halts([] { bin_to_dec("12"); }));
}

TEST(HexTools, BitFields) {
    // The top six bits are 001001, which is 9, and the next five are 11101, which is 29. The low
    // half FFE8 comes out as 65512, without sign extension.
    const int32_t w = 0x27BDFFE8;
    EXPECT_EQ(get_Bits(w, 26, 31), 9);
    EXPECT_EQ(get_Bits(w, 21, 25), 29);
    EXPECT_EQ(get_Bits(w, 0, 15), 65512);
    EXPECT_EQ(get_Bits(w, 0, 31), w);
    EXPECT_EQ(get_Bits(-5, 0, 31), -5);
    // A single top bit comes down as 1, not as -1.
    EXPECT_EQ(get_Bits(INT32_MIN, 31, 31), 1);
    EXPECT_TRUE(halts([] { get_Bits(1, 5, 4); }));
    EXPECT_TRUE(halts([] { get_Bits(1, 32, 32); }));
    EXPECT_TRUE(halts([] { get_Bits(1, 0, 32); }));
}

TEST(HexTools, WordCharsAndNotHex) {
    // The lowest byte comes first: 0x61 is "a".
    EXPECT_EQ(word_Chars(0x64636261), "abcd");
    // The bytes in order are 0A, 00, 00 and 7C; the first three become dots and the bar 7C is
    // shown as "!".
    EXPECT_EQ(word_Chars(0x7C00000A), "...!");
    // 0x80 and 0x1F are not printable, the space and 0x7F are kept.
    EXPECT_EQ(word_Chars(0x7F1F2080), ". .\x7F");
    EXPECT_TRUE(not_Hex("a"));
    EXPECT_FALSE(not_Hex("7"));
    EXPECT_FALSE(not_Hex("F"));
    EXPECT_TRUE(not_Hex("G"));
    EXPECT_TRUE(not_Hex(""));
}
