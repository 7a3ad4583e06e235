// "w4 init DIR": a work folder in one step. The shipped tables go into DIR, which is both the
// program folder and the current directory of the commands that follow, and DIR/w4 is made
// for the firmware; files already there are kept as they are.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <filesystem>
#include <ostream>

#include "app/Install.h"
#include "app/Subcommands.h"

namespace w4 {

namespace {

namespace fs = std::filesystem;

// The tables the chain reads, as shipped: instr.out and tabl_adr.* in the program folder,
// list.sub in the current directory (both DIR).
constexpr std::array<const char*, 4> kTables{"instr.out", "tabl_adr.boot", "tabl_adr.main", "list.sub"};

bool present(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found;  // a dangling link counts
}

// How the commands that follow are typed: an installed w4 by its name, one run from its build
// folder by its path, with the work folder as its program folder.
std::string w4_command() {
    if (installed_data_folder()) return "w4";
    return (exe_folder() / "w4").string() + " --dir .";
}

}  // namespace

int run_init(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    CLI::App app{"Lays out a work folder: the shipped tables, and w4/ for the firmware"};
    app.name("w4 init");
    std::string dir_arg;
    app.add_option("DIR", dir_arg, "the work folder (made when it does not exist)")->required();
    if (auto status = parse_options(app, args, out, err, "w4: init: error: ", "w4 init DIR")) return *status;

    const auto shipped = shipped_data_folder();
    if (!shipped) {
        err << "w4: init: the shipped tables are not there: neither "
            << (exe_folder().parent_path() / "share/disasm-w4").string()
            << " nor the source tree's data/ (reinstall the package)\n";
        return 4;
    }
    std::error_code ec;
    const fs::path dir = fs::absolute(dir_arg, ec).lexically_normal();
    if (present(dir) && !fs::is_directory(dir, ec)) {
        err << "w4: init: " << dir.string() << " is there and is not a folder\n";
        return 2;
    }
    for (const fs::path& d : {dir, dir / "w4"}) {
        if (fs::is_directory(d, ec)) continue;
        if (!fs::create_directories(d, ec) && !fs::is_directory(d)) {
            err << "w4: init: could not make the folder " << d.string() << ": " << ec.message() << "\n";
            return 4;
        }
    }

    out << "work folder " << dir.string() << "\n";
    for (const char* name : kTables) {
        const fs::path to = dir / name;
        if (present(to)) {
            out << "  kept    " << name << " (already there, left as it is)\n";
            continue;
        }
        if (!fs::copy_file(*shipped / name, to, fs::copy_options::none, ec)) {
            err << "w4: init: could not copy " << (*shipped / name).string() << " to " << to.string() << ": "
                << ec.message() << "\n";
            return 4;
        }
        out << "  copied  " << name << " from " << shipped->string() << "\n";
    }
    out << "  w4/     for the firmware FW-W4-V1.BIN and its image\n";
    const std::string w4 = w4_command();
    // Each step with what it gives, the notes in one column.
    const std::pair<std::string, const char*> steps[] = {
        {"cd " + dir.string(), ""},
        {"cp /path/to/FW-W4-V1.BIN w4/", ""},
        {w4 + " all", "the boot half: 00000.asm.1 .. 00000.asm.5, 00000.a"},
        {w4 + " --main all", "the main half, its BASIC in all_out.bas"},
        {"cp all_out.bas 10000.bas", ""},
        {w4 + " --text3 8C020344 call-bas", "one routine and its callees: 8C020344.bas"},
        {w4 + " --text3 8C020344 call-graph --svg", "their call tree: 8C020344.dot, .svg"},
    };
    size_t width = 0;
    for (const auto& s : steps) width = std::max(width, s.first.size());
    out << "next:\n";
    for (const auto& [command, note] : steps) {
        out << "  " << command;
        if (*note) out << std::string(width - command.size() + 2, ' ') << "# " << note;
        out << "\n";
    }
    return 0;
}

}  // namespace w4
