/*
 * Starts the command-line program, handing its arguments and output streams to run_cli.
 */
#include <unistd.h>

#include <iostream>

#include "app/Cli.h"

int main(int argc, char** argv) {
    // Leaves out argv[0], the program name, so args[0] is the first real argument.
    std::vector<std::string> args(argv + 1, argv + argc);
    // Descriptor 2 is standard error, so the flag tells whether that stream, not standard output,
    // is a terminal.
    return w4::run_cli(args, std::cout, std::cerr, isatty(2) != 0);
}
