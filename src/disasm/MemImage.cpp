#include "disasm/MemImage.h"

#include <algorithm>
#include <filesystem>

#include "toolkit/Command.h"
#include "toolkit/File_IO.h"
#include "toolkit/Stop.h"

namespace w4 {

std::vector<uint8_t> build_image(const std::vector<uint8_t>& fw) {
    // boot half | zero gap | main half | CR LF; a firmware shorter than its size leaves
    // zeros where its bytes would be, bytes beyond the size are not used.
    std::vector<uint8_t> img(kImageSize, 0);
    const size_t n = std::min(fw.size(), kFirmwareSize);
    const size_t boot = std::min(n, kBootSize);
    std::copy(fw.begin(), fw.begin() + boot, img.begin());
    std::copy(fw.begin() + boot, fw.begin() + n, img.begin() + kBootSize + kGapSize);
    img[kImageSize - 2] = '\r';
    img[kImageSize - 1] = '\n';
    return img;
}

bool cmd_to_mem(Host& host, const CommandFiles& f) {
    const std::filesystem::path& fw_path = f.reads.at(0).path;
    std::error_code ec;
    if (!std::filesystem::exists(fw_path, ec)) {
        host.message(fw_path.string() + " нет");
        return false;
    }
    Files files(host, host.folders().program);
    files.open_Path(fw_path, 5, "binary");
    std::vector<uint8_t> fw(kFirmwareSize, 0);
    size_t got = files.read_Bytes(5, 1, fw.data(), fw.size());
    files.close(5);
    if (got < kFirmwareSize)
        host.message(fw_path.string() + ": " + std::to_string(got) + " bytes, shorter than " +
                     std::to_string(kFirmwareSize) + "; the rest of the image is zero");

    std::vector<uint8_t> img = build_image(fw);
    const std::filesystem::path& img_path = f.writes.at(0).path;
    // Written beside the image and put in place once complete.
    files.open_Path(img_path, 3, "output");
    files.write_Raw(3, img.data(), img.size());
    files.close_All();
    host.message("готово");
    return true;
}

}  // namespace w4
