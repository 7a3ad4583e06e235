// A work folder for runs of the batch front end in this process: the program folder with the
// shipped instr.out and one-line address tables, w4/ and cwd/ beside them.
#pragma once

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "app/Cli.h"
#include "disasm/MemImage.h"

namespace w4::test {

struct Outcome {
    int rc;
    std::string out, err;
};

// The batch front end in this process on these arguments.
inline Outcome run_w4(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    int rc = run_cli(args, out, err);
    return {rc, out.str(), err.str()};
}

class Work {
public:
    Work() {
        fs::create_directories(d_ / "w4");
        fs::create_directories(d_ / "cwd");
        fs::copy_file(fs::path(W4_SOURCE_DIR) / "data" / "instr.out", d_ / "instr.out");
        write_file(d_ / "tabl_adr.boot", "#8C000000\r\n");
        write_file(d_ / "tabl_adr.main", "#8C010000\r\n");
    }
    const fs::path& path() const { return d_.path(); }
    fs::path operator/(const std::string& n) const { return d_ / n; }

    // The batch front end over this folder: --dir and --cwd, then args.
    Outcome run(std::vector<std::string> args) const {
        std::vector<std::string> all = {"--dir", d_.path().string(), "--cwd", (d_ / "cwd").string()};
        all.insert(all.end(), args.begin(), args.end());
        return run_w4(all);
    }

    // A firmware of zeros with a small routine at the start of the boot half:
    //   addiu $sp,$sp,-24 / jr $ra / nop
    void firmware(size_t size = kFirmwareSize) const {
        std::string fw(size, '\0');
        const uint32_t words[] = {0x27BDFFE8, 0x03E00008, 0x00000000};
        for (size_t i = 0; i < 3 && 4 * i + 4 <= size; ++i)
            for (int b = 0; b < 4; ++b) fw[4 * i + b] = static_cast<char>((words[i] >> (8 * b)) & 0xFF);
        write_file(d_ / "w4" / kFirmwareName, fw);
    }

    // Every regular file of the folder by its path in it, with its content.
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> m;
        for (const auto& e : fs::recursive_directory_iterator(d_.path()))
            if (e.is_regular_file()) m[fs::relative(e.path(), d_.path()).string()] = read_file(e.path());
        return m;
    }

private:
    TempDir d_;
};

}  // namespace w4::test
