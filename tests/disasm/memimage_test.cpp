#include <gtest/gtest.h>

#include "TestSupport.h"
#include "app/Chain.h"
#include "disasm/MemImage.h"

using namespace w4;
using namespace w4::test;

namespace {
std::string firmware(size_t n) {
    std::string fw(n, '\0');
    // Because 7 is odd, 256 neighbouring bytes are all different, so a copy shifted by a few bytes
    // cannot match.
    for (size_t i = 0; i < n; ++i) fw[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    return fw;
}
}  // namespace

TEST(ToMem, LaysOutBothHalvesAroundAZeroGap) {
    RecordingHost host;
    std::string fw = firmware(kFirmwareSize + 100);  // bytes beyond the size are ignored
    write_file(host.w4(kFirmwareName), fw);
    ASSERT_TRUE(call_command(cmd_to_mem, host));
    EXPECT_EQ(host.messages, std::vector<std::string>{"готово"});
    std::string img = read_file(host.w4(kImageName));
    ASSERT_EQ(img.size(), 1653106u);
    EXPECT_EQ(img.substr(0, 0x4000), fw.substr(0, 0x4000));
    EXPECT_EQ(img.substr(0x4000, 0xC000), std::string(0xC000, '\0'));
    EXPECT_EQ(img.substr(0x10000, kFirmwareSize - 0x4000), fw.substr(0x4000, kFirmwareSize - 0x4000));
    EXPECT_EQ(img[0x10000], fw[0x4000]);
    EXPECT_EQ(img.substr(img.size() - 2), "\r\n");
}

TEST(ToMem, AShortFirmwareGetsAZeroTailAndAWord) {
    RecordingHost host;
    std::string fw = firmware(0x5000);
    write_file(host.w4(kFirmwareName), fw);
    ASSERT_TRUE(call_command(cmd_to_mem, host));
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_NE(host.messages[0].find("20480 bytes"), std::string::npos) << host.messages[0];
    EXPECT_EQ(host.messages[1], "готово");
    std::string img = read_file(host.w4(kImageName));
    ASSERT_EQ(img.size(), 1653106u);
    EXPECT_EQ(img.substr(0x10000, 0x1000), fw.substr(0x4000, 0x1000));
    EXPECT_EQ(img.substr(0x11000, 0x1000), std::string(0x1000, '\0'));
}

TEST(ToMem, AMissingFirmwareWritesNothingAndKeepsTheOldImage) {
    RecordingHost host;
    write_file(host.w4(kImageName), "old");
    EXPECT_FALSE(call_command(cmd_to_mem, host));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], host.w4(kFirmwareName).string() + " нет");
    EXPECT_EQ(read_file(host.w4(kImageName)), "old");
}

TEST(ToMem, BuildImageOfAnyLengthIsZeroPaddedOrCut) {
    struct Row {
        size_t n;
    } rows[] = {{0}, {0x100}, {0x4000}, {0x5000}, {kFirmwareSize}, {kFirmwareSize + 7}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.n);
        std::vector<uint8_t> fw(r.n);
        for (size_t i = 0; i < r.n; ++i) fw[i] = static_cast<uint8_t>(i * 13 + 1) | 1;  // never zero
        std::vector<uint8_t> img = build_image(fw);
        ASSERT_EQ(img.size(), kImageSize);
        std::vector<uint8_t> want(kImageSize, 0);
        for (size_t i = 0; i < std::min(r.n, kFirmwareSize); ++i) want[i < kBootSize ? i : i + kGapSize] = fw[i];
        want[kImageSize - 2] = '\r';
        want[kImageSize - 1] = '\n';
        EXPECT_TRUE(img == want);
    }
}
