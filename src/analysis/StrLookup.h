// "str po adr": the zero-terminated text stored at a firmware address, read straight out
// of the memory image and shown in Text1 as one line of printable text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "toolkit/File_IO.h"
#include "toolkit/Host.h"

namespace w4 {

// The memory image "to mem" writes under the firmware folder (its byte N is the byte the
// device sees at 0x8C000000 + N). Kept here so that the lookup does not depend on the
// disassembler unit.
inline constexpr const char* kLookupImageName = "8C000000.mem";
// At most this many bytes of a string are examined.
inline constexpr size_t kStrMaxBytes = 32;

// The printable form of the bytes of one string: it ends at the first byte 0 or after
// the first kStrMaxBytes bytes (or the n given, when fewer). Bytes 32..127 stand as
// themselves, every other byte as "#" and two hex digits:  48 0A 49 00  ->  H#0AI
std::string str_from_bytes(const uint8_t* bytes, size_t n);

// The text stored at a memory image offset; a negative offset halts. The image is opened
// as file 5 and closed again; near its end only the bytes it holds are used. A missing
// image ends the run with a file error (the command checks for it first).
std::string get_StrPr(int32_t offset, Files& files, const std::filesystem::path& image);

// The image offset an address typed into Text3 stands for: "8C020344", "#8C020344" and
// "020344" all give 0x020344; any other eight-digit text is read from its first six
// digits. Fewer than six characters left, or the offset 0, halt.
int32_t str_offset(std::string_view text3, Messenger& m);

// "str po adr"
struct CommandFiles;  // in toolkit/Command.h
bool cmd_str_po_adr(Host& host, const CommandFiles& files);

}  // namespace w4
