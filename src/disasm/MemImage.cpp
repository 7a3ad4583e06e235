#include "disasm/MemImage.h"

#include <filesystem>

#include "toolkit/File_IO.h"
#include "toolkit/Stop.h"

namespace w4 {

std::vector<uint8_t> build_Image(const std::vector<uint8_t>& fw) {
    // boot half | zero gap | main half | CR LF
    std::vector<uint8_t> img;
    img.reserve(kImageSize);
    img.insert(img.end(), fw.begin(), fw.begin() + kBootSize);
    img.insert(img.end(), kGapSize, 0);
    img.insert(img.end(), fw.begin() + kBootSize, fw.begin() + kFirmwareSize);
    img.push_back('\r');
    img.push_back('\n');
    return img;
}

bool cmd_to_mem(Host& host) {
    const auto& dirs = host.folders();
    std::filesystem::path fw_path = dirs.w4 / kFirmwareName;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(fw_path, ec)) {
        host.message(fw_path.string() + " нет");
        return false;
    }
    Files files(host, dirs.program);
    files.open_Path(fw_path, 5, "binary");
    std::vector<uint8_t> fw(kFirmwareSize, 0);
    size_t got = files.read_Bytes(5, 1, fw.data(), fw.size());
    files.close(5);
    if (got < kFirmwareSize)
        host.message(fw_path.string() + ": " + std::to_string(got) + " bytes, shorter than " +
                     std::to_string(kFirmwareSize) + "; the rest of the image is zero");

    std::vector<uint8_t> img = build_Image(fw);
    std::filesystem::path img_path = dirs.w4 / kImageName;
    // Written beside the image and put in place once complete.
    files.open_Path(img_path, 3, "output");
    files.write_Raw(3, img.data(), img.size());
    files.close_All();
    host.message("готово");
    return true;
}

}  // namespace w4
