// The string lookup: the bytes of a firmware string as one line of text, the address forms
// typed into Text3, the end of the image, a missing image.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "analysis/StrLookup.h"
#include "app/Chain.h"
#include "disasm/MemImage.h"
#include "toolkit/Stop.h"

namespace w4 {
namespace {

using test::RecordingHost;

// Takes ints so that values above 0x7F and character literals can stand in one braced list; the
// cast keeps the low eight bits.
std::vector<uint8_t> bytes(std::initializer_list<int> b) {
    std::vector<uint8_t> v;
    for (int x : b) v.push_back(static_cast<uint8_t>(x));
    return v;
}

// An image that holds s at offset, zeros elsewhere, size bytes long.
void put_image(RecordingHost& host, size_t offset, const std::vector<uint8_t>& s, size_t size) {
    std::string img(size, '\0');
    // The second bound cuts s where the image ends: with offset 0x020344 and size 0x020346 only
    // two bytes of "ABCD" are written, and with size 0x000100 none.
    for (size_t i = 0; i < s.size() && offset + i < size; ++i) img[offset + i] = static_cast<char>(s[i]);
    test::write_file(host.w4(kLookupImageName), img);
}

Stop stop_of(RecordingHost& host) {
    try {
        call_command(cmd_str_po_adr, host);
    } catch (const Stop& s) {
        return s;
    }
    ADD_FAILURE() << "no stop for Text3 \"" << host.t3 << "\"";
    return Stop(StopKind::runtime, "none");
}

TEST(StrLookup, ImageNameIsTheOneToMemWrites) { EXPECT_STREQ(kLookupImageName, kImageName); }

struct BytesCase {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string text;
};

// The bytes stand at 0x020344 of the image, with more bytes after them; the text is what
// "str po adr" shows for the default address 8C020344.
TEST(StrLookup, BytesToText) {
    std::vector<uint8_t> a40(40, 0x41);
    std::vector<uint8_t> esc31 = a40;
    for (size_t i = 0; i < esc31.size(); ++i) esc31[i] = i % 2 ? 0xFF : 0x80;
    const BytesCase cases[] = {
        {"plain", bytes({0x41, 0x42, 0x00, 0x43}), "AB"},
        {"control byte", bytes({0x48, 0x0A, 0x49, 0x00}), "H#0AI"},
        {"cyrillic", bytes({0xC0, 0x00}), "#C0"},
        {"no end in 32", a40, std::string(32, 'A')},
        {"empty", bytes({0x00, 0x41}), ""},
        {"127 kept 31 escaped", bytes({0x7F, 0x1F, 0x20, 0x00}), "\x7F#1F "},
        {"escapes count bytes", esc31,
         [] {
             std::string s;
             for (int i = 0; i < 16; ++i) s += "#80#FF";
             return s;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHost host;
        put_image(host, 0x020344, c.bytes, 0x030000);
        host.set_text1("stale");
        EXPECT_TRUE(call_command(cmd_str_po_adr, host));
        EXPECT_EQ(host.text1, c.text);
        EXPECT_TRUE(host.messages.empty());
        EXPECT_EQ(str_from_bytes(c.bytes.data(), c.bytes.size()), c.text);
    }
}

TEST(StrLookup, AddressForms) {
    struct Row {
        const char* text3;
        size_t offset;
    };
    const Row rows[] = {
        {"8C020344", 0x020344}, {"#8C020344", 0x020344}, {"020344", 0x020344},
        {"#020344", 0x020344},  {"0A020344", 0x0A0203},  // another leading pair: the first six digits
        {"8c020344", 0x8C0203},                          // "8C" is dropped only in capitals
        {"8C000001", 0x000001},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text3);
        RecordingHost host;
        put_image(host, r.offset, bytes({'O', 'K', 0}), 0x8D0000);
        host.t3 = r.text3;
        ASSERT_TRUE(call_command(cmd_str_po_adr, host));
        EXPECT_EQ(host.text1, "OK");
    }
}

TEST(StrLookup, AddressesThatHalt) {
    // Offset 0 halts in each spelling. "8C0203" has six digits, but dropping "8C" leaves only
    // four; "xyz123" has the length but not the digits.
    for (const char* t3 : {"8C000000", "#8C000000", "000000", "#8C0203", "8C0203", "", "xyz123"}) {
        SCOPED_TRACE(t3);
        RecordingHost host;
        // Offset 0 holds a readable "A", so the halt for a zero address comes from the address
        // itself and not from an empty image.
        put_image(host, 0, bytes({'A', 0}), 64);
        host.t3 = t3;
        Stop s = stop_of(host);
        EXPECT_EQ(s.kind(), StopKind::halt) << s.what();
        EXPECT_EQ(host.text1, "0");
    }
}

TEST(StrLookup, NegativeOffsetHalts) {
    RecordingHost host;
    put_image(host, 0, bytes({'A', 0}), 64);
    Files files(host, host.folders().program);
    try {
        // Six hex digits cannot make a negative number, so this case calls the reader directly
        // instead of going through Text3.
        get_StrPr(-1, files, host.w4(kLookupImageName));
        ADD_FAILURE() << "no halt";
    } catch (const Stop& s) {
        EXPECT_EQ(s.kind(), StopKind::halt);
    }
}

TEST(StrLookup, ImageEndGivesOnlyTheBytesItHolds) {
    struct Row {
        const char* name;
        size_t size;
        std::string text;
    };
    // "ABCD" without an end at 0x020344; the image stops after 0, 2 and 4 of its bytes.
    const Row rows[] = {
        {"offset at the end", 0x020344, ""},
        {"two bytes left", 0x020346, "AB"},
        {"four bytes left", 0x020348, "ABCD"},
        {"offset beyond the end", 0x000100, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        RecordingHost host;
        put_image(host, 0x020344, bytes({'A', 'B', 'C', 'D'}), r.size);
        ASSERT_TRUE(call_command(cmd_str_po_adr, host));
        EXPECT_EQ(host.text1, r.text);
    }
}

TEST(StrLookup, MissingImageIsReportedAndNotCreated) {
    RecordingHost host;
    host.set_text1("earlier text");
    EXPECT_FALSE(call_command(cmd_str_po_adr, host));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].find(host.w4(kLookupImageName).string()), std::string::npos);
    EXPECT_NE(host.messages[0].find("to mem"), std::string::npos);
    EXPECT_EQ(host.text1, "");
    EXPECT_FALSE(std::filesystem::exists(host.w4(kLookupImageName)));

    Files files(host, host.folders().program);
    try {
        get_StrPr(0x100, files, host.w4(kLookupImageName));
        ADD_FAILURE() << "no stop";
    } catch (const Stop& s) {
        EXPECT_EQ(s.kind(), StopKind::runtime);
    }
    EXPECT_FALSE(std::filesystem::exists(host.w4(kLookupImageName)));
}

}  // namespace
}  // namespace w4
