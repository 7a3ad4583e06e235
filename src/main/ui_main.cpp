#include "toolkit/File_IO.h"
#include "ui/Form1.h"

int main(int argc, char** argv) {
    w4::remove_side_files_on_signals();
    w4::keep_freed_memory();
    return w4::run_window(argc, argv);
}
