#include "analysis/StrLookup.h"

#include <system_error>

#include "toolkit/Command.h"
#include "toolkit/HexTools.h"
#include "toolkit/Stop.h"
#include "toolkit/Text.h"

namespace w4 {

std::string str_from_bytes(const uint8_t* bytes, size_t n) {
    if (n > kStrMaxBytes) n = kStrMaxBytes;
    std::string r;
    r.reserve(n * 3);
    for (size_t i = 0; i < n; ++i) {
        uint8_t b = bytes[i];
        if (b == 0) break;
        if (b >= 32 && b <= 127) {
            r += static_cast<char>(b);
        } else {
            r += '#';
            r += hex2_Byte(b);
        }
    }
    return r;
}

std::string get_StrPr(int32_t offset, Files& files, const std::filesystem::path& image) {
    if (offset < 0) halt("a negative memory image offset (" + std::to_string(offset) + ")");
    std::error_code ec;
    // Opening for byte access would create a missing image: look first.
    if (!std::filesystem::exists(image, ec))
        runtime_stop("file error: the memory image " + image.string() + " is missing");
    uint8_t buf[kStrMaxBytes] = {};
    files.open_Path(image, 5, "binary");
    size_t got = files.read_Bytes(5, static_cast<uint64_t>(offset) + 1, buf, kStrMaxBytes);
    files.close(5);
    return str_from_bytes(buf, got);
}

int32_t str_offset(std::string_view text3, Messenger& m) {
    std::string_view s = text3;
    if (starts_with(s, "#")) s.remove_prefix(1);
    if (starts_with(s, "8C")) s.remove_prefix(2);
    int32_t n = hex6_to_dec(s, 1, m);
    if (n <= 0)
        halt("the address \"" + std::string(text3) +
             "\" gives the memory image offset 0: type an address above 8C000000");
    return n;
}

bool cmd_str_po_adr(Host& host, const CommandFiles& f) {
    std::string typed = host.text3();
    int32_t offset = str_offset(typed, host);
    const std::filesystem::path& image = f.reads.at(0).path;
    std::error_code ec;
    if (!std::filesystem::exists(image, ec)) {
        // No stale text from an earlier lookup stays in view.
        host.set_text1("");
        host.message("no File=" + image.string() + ": the memory image is missing; make it with \"to mem\"");
        return false;
    }
    Files files(host, host.folders().program);
    std::string text = get_StrPr(offset, files, image);
    files.close_All();
    host.set_text1(text);
    return true;
}

}  // namespace w4
