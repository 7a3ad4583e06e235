#include "app/Install.h"

#include <unistd.h>

namespace w4 {

namespace fs = std::filesystem;

std::string_view program_version() { return W4_VERSION; }

std::string version_line(std::string_view program) {
    return std::string(program) + " (Disasm W4) " + std::string(program_version());
}

fs::path exe_folder() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

std::optional<fs::path> installed_data_folder() {
    const fs::path exe = exe_folder();
    if (exe.empty()) return std::nullopt;
    const fs::path share = exe.parent_path() / "share" / "disasm-w4";
    std::error_code ec;
    if (!fs::is_directory(share, ec)) return std::nullopt;
    return share.lexically_normal();
}

std::optional<fs::path> shipped_data_folder() {
    if (auto share = installed_data_folder()) return share;
    const fs::path source = W4_SOURCE_DATA;
    std::error_code ec;
    if (fs::is_regular_file(source / "instr.out", ec)) return source;
    return std::nullopt;
}

fs::path default_program_folder() {
    const fs::path exe = exe_folder();
    if (exe.empty() || installed_data_folder() || access(exe.c_str(), W_OK) != 0) return fs::current_path();
    return exe;
}

}  // namespace w4
