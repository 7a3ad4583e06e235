// "to mem": lays FW-W4-V1.BIN out as the memory image 8C000000.mem, in which the byte at
// offset N is the byte the device sees at 0x8C000000 + N.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/Host.h"

namespace w4 {

inline constexpr const char* kFirmwareName = "FW-W4-V1.BIN";
inline constexpr const char* kImageName = "8C000000.mem";
inline constexpr const char* kTestImageName = "8C000000.ram";
inline constexpr size_t kFirmwareSize = 1603952;
inline constexpr size_t kBootSize = 0x4000;
inline constexpr size_t kGapSize = 0xC000;
inline constexpr size_t kImageSize = kFirmwareSize + kGapSize + 2;  // 1,653,106

// The image of a firmware: kFirmwareSize bytes are used, a shorter one is padded with zeros.
std::vector<uint8_t> build_image(const std::vector<uint8_t>& firmware);

struct CommandFiles;  // in toolkit/Command.h
bool cmd_to_mem(Host& host, const CommandFiles& files);

}  // namespace w4
