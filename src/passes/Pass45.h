// "dop obr 4-5": the last refinement pass. It loads the fourth stage file with its
// constants in short form, gives lost T: labels a kind, drops extra labels, marks loops
// and marks where each routine ends, then writes the fifth stage file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "toolkit/Host.h"

namespace w4 {

// "dop obr 4-5"
bool cmd_dop_obr_4_5(Host& host);

// Where a sweep reports to: Text1/Text2 of a host (none in tests) and the stage file
// named when a stop is raised.
struct Pass45Env {
    Host* host = nullptr;
    std::string file;
};

// The line array of the pass: text[0] stays empty, the file's lines follow from index 1,
// so an index is the line number in the stage file. ref[k] is set where the loaded line
// holds "#8C" (a firmware address); it is taken once at load and read by the first sweep.
struct Lines45 {
    std::vector<std::string> text{std::string()};
    std::vector<unsigned char> ref{0};
    long last() const { return static_cast<long>(text.size()) - 1; }  // N
};

// The most lines the array holds.
inline constexpr long kLines45 = 220000;

// Stack slots and constants of one line as it is loaded.
std::string load_Line45(std::string_view line);
// Takes the file's lines as read, each normalised in place, and sets their reference
// flags; with a host, Text1 counts the lines every 500. A 220001st line is an index error.
Lines45 load_Lines45(std::vector<std::string> file_lines, const Pass45Env& env = {});

// The sweeps, in the order the pass runs them. The array holds index 0 (empty) to N.
void restore_Labels(Lines45& a, const Pass45Env& env = {});
void delete_Labels(std::vector<std::string>& text, const Pass45Env& env = {});
void mark_Loops(std::vector<std::string>& text, const Pass45Env& env = {});
void find_Bounds(std::vector<std::string>& text, const Pass45Env& env = {});

// The four sweeps over a loaded array, then the lines to write (trimmed, empty ones dropped).
std::vector<std::string> run_Sweeps45(Lines45& a, const Pass45Env& env = {});

}  // namespace w4
