/*
 * Starts the windowed program and returns the window loop's result as exit code.
 */
#include "ui/Form1.h"

int main(int argc, char** argv) { return w4::run_window(argc, argv); }
