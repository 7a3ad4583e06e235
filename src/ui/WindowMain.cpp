// The window's command line: the folder options of the batch front end, with the same
// defaults, then the window and its event loop.
#include <CLI/CLI.hpp>

#include <QApplication>

#include <iostream>

#include "app/Install.h"
#include "app/Runner.h"
#include "ui/Form1.h"

namespace w4 {

namespace {

struct FolderArgs {
    std::string dir, w4dir, cwd;
};

void add_folder_options(CLI::App& app, FolderArgs& a) {
    app.add_option("--dir", a.dir,
                   "program folder: stage files, instr.out, tabl_adr.* (default: the executable's folder in a build "
                   "tree, else the current directory)");
    app.add_option("--w4", a.w4dir, "firmware folder standing for d:\\w4\\ (default: w4 in the program folder)");
    app.add_option("--cwd", a.cwd, "current directory: BASIC files, list.sub (default: the process's own)");
}

Folders folders_from(const FolderArgs& a) {
    Folders f = default_folders();
    if (!a.dir.empty()) {
        f.program = a.dir;
        f.w4 = f.program / "w4";
    }
    if (!a.w4dir.empty()) f.w4 = a.w4dir;
    if (!a.cwd.empty()) f.current = a.cwd;
    return f;
}

}  // namespace

WindowOptions parse_window_options(const std::vector<std::string>& args) {
    CLI::App app{"Disasm W4: firmware to BASIC, the window"};
    app.name("disasm-w4");
    app.set_version_flag("--version", version_line("disasm-w4"));
    FolderArgs a;
    add_folder_options(app, a);
    WindowOptions o;
    std::vector<std::string> rev(args.rbegin(), args.rend());
    try {
        app.parse(rev);
    } catch (const CLI::CallForHelp&) {
        o.exit_code = 0;
        o.text = app.help();
        return o;
    } catch (const CLI::CallForVersion& e) {
        o.exit_code = 0;
        o.text = std::string(e.what()) + "\n";
        return o;
    } catch (const CLI::ParseError& e) {
        o.exit_code = 2;
        o.text = std::string("disasm-w4: error: ") + e.what() + "\nusage: see disasm-w4 --help\n";
        return o;
    }
    o.folders = folders_from(a);
    return o;
}

int run_window(int argc, char** argv) {
    // --help and --version work without a display: look for them before the window system starts.
    for (int i = 1; i < argc; ++i) {
        std::string_view s = argv[i];
        if (s == "--help" || s == "-h" || s == "--version") {
            WindowOptions o = parse_window_options({std::string(s)});
            std::cout << o.text;
            return 0;
        }
    }
    // Qt takes its own options (-platform, -style...) out of argv; the rest are ours.
    QApplication app(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    WindowOptions o = parse_window_options(args);
    if (o.exit_code >= 0) {
        (o.exit_code == 0 ? std::cout : std::cerr) << o.text;
        return o.exit_code;
    }
    Form1 form(o.folders);
    form.show();
    return app.exec();
}

}  // namespace w4
