#pragma once

namespace w4 {

int run_window(int argc, char** argv);

}  // namespace w4
