// Where the program runs from: its version, whether it is installed, where its shipped
// tables lie, and which program folder it takes by default.
//
// An installed program has its shipped tables in <prefix>/share/disasm-w4 beside
// <prefix>/bin. It never writes where it is installed: its program folder is the current
// directory. A program run from its build folder keeps the folder of its executable, as
// does any program whose folder is writable and has no share/disasm-w4 beside it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace w4 {

// "0.1": the project's version.
std::string_view program_version();
// "w4 (Disasm W4) 0.1"
std::string version_line(std::string_view program);

// The folder of the running executable; empty when it cannot be told.
std::filesystem::path exe_folder();
// <exe folder>/../share/disasm-w4 when it exists: the program is installed.
std::optional<std::filesystem::path> installed_data_folder();
// The shipped tables: those of the installation, else data/ of the source tree the
// program was built from, when it is still there.
std::optional<std::filesystem::path> shipped_data_folder();

// The program folder by default: the executable's folder for a program run from its build
// folder, else (installed, or its folder not writable) the current directory.
std::filesystem::path default_program_folder();

}  // namespace w4
