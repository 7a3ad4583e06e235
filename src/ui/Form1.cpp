#include "ui/Form1.h"

#include <cstdio>

namespace w4 {

int run_window(int, char**) {
    std::fprintf(stderr, "disasm-w4: the window is not built yet\n");
    return 2;
}

}  // namespace w4
