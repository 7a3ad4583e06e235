#include <unistd.h>

#include <iostream>

#include "app/Cli.h"
#include "toolkit/File_IO.h"

int main(int argc, char** argv) {
    w4::remove_side_files_on_signals();
    w4::keep_freed_memory();
    std::vector<std::string> args(argv + 1, argv + argc);
    return w4::run_cli(args, std::cout, std::cerr, isatty(2) != 0);
}
