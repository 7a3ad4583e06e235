// "dop obr 4-5": the last refinement pass. It loads the fourth stage file with its
// constants in short form, gives lost T: labels a kind, drops extra labels, marks loops
// and marks where each routine ends, then writes the fifth stage file.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/Host.h"
#include "toolkit/TextArena.h"

namespace w4 {

// "dop obr 4-5"
struct CommandFiles;  // in toolkit/Command.h
class FileText;       // in toolkit/File_IO.h
bool cmd_dop_obr_4_5(Host& host, const CommandFiles& files);

// Where a sweep reports to: Text1/Text2 of a host (none in tests) and the stage file
// named when a stop is raised.
struct Pass45Env {
    Host* host = nullptr;
    std::string file;
};

// What the sweeps look for at the start of a line, one code per line, so that a sweep
// walks the codes and reads only the lines that may concern it.
enum class LineStart : unsigned char {
    plain,      // none of the below
    jump,       // begins "JUMP" (and not "JUMP #8C")
    jump_addr,  // begins "JUMP #8C"
    jmp_addr,   // begins "JMP #8C"
    label,      // ":" second, after a character not listed here
    call_once,
    call_many,
    after_jump,
    table,
    jump_once,
    jump_many,
    local_n,
    calls_and_jumps,
};
inline LineStart start_of(std::string_view line);

// The line array of the pass as the command runs it: line[0] stays empty, the file's
// lines follow from index 1, so an index is the line number in the stage file. A line is
// a view: into the file's text as read (source), or into arena once a sweep rewrote it.
// ref[k] is set where the loaded line holds "#8C" (a firmware address); it is taken once
// at load and read by the first sweep.
struct MarkedLines {
    std::vector<std::string_view> line{std::string_view()};
    std::vector<unsigned char> ref{0};
    // kind[k] is the code of line k: the load and the sweeps keep it so, the sweeps make
    // it when it has another size than line (a MarkedLines whose lines were set by hand).
    std::vector<LineStart> kind;
    std::shared_ptr<const FileText> source;
    TextArena arena;

    long last() const { return static_cast<long>(line.size()) - 1; }  // N
    // Line k becomes the text of pieces, kept in the arena.
    void set(long k, std::initializer_list<std::string_view> pieces) {
        line[static_cast<size_t>(k)] = arena.join(pieces);
        kept(k);
    }
    // Character i of line k becomes c (i is inside the line).
    void put_char(long k, size_t i, char c) {
        std::string_view& s = line[static_cast<size_t>(k)];
        char* p = arena.take(s.size());
        std::memcpy(p, s.data(), s.size());
        p[i] = c;
        s = {p, s.size()};
        kept(k);
    }
    // The codes of all lines, unless they are there.
    void classify() {
        if (kind.size() == line.size()) return;
        kind.resize(line.size());
        for (size_t k = 0; k < line.size(); ++k) kind[k] = start_of(line[k]);
    }

private:
    void kept(long k) {
        if (kind.size() == line.size()) kind[static_cast<size_t>(k)] = start_of(line[static_cast<size_t>(k)]);
    }
};

// The same array with a string per line: what the tests and the benchmark build by hand.
struct MarkedStrings {
    std::vector<std::string> text{std::string()};
    std::vector<unsigned char> ref{0};
    long last() const { return static_cast<long>(text.size()) - 1; }  // N
};

// The most lines the array holds.
inline constexpr long kLines45 = 220000;

// Stack slots and constants of one line as it is loaded.
std::string load_line45(std::string_view line);
// Normalises lines 1..N as read, each in place, and sets their reference flags and codes;
// with a host, Text1 counts the lines every 500. A 220001st line is an index error.
void load_text45(MarkedLines& a, const Pass45Env& env = {});

// The same over the file's lines as strings.
MarkedStrings load_lines45(std::vector<std::string> file_lines, const Pass45Env& env = {});

// The sweeps, in the order the pass runs them. The array holds index 0 (empty) to N.
void restore_labels(MarkedLines& a, const Pass45Env& env = {});
void delete_labels(MarkedLines& a, const Pass45Env& env = {});
void mark_loops(MarkedLines& a, const Pass45Env& env = {});
void find_bounds(MarkedLines& a, const Pass45Env& env = {});

// The same sweeps over lines as strings.
void restore_labels(MarkedStrings& a, const Pass45Env& env = {});
void delete_labels(std::vector<std::string>& text, const Pass45Env& env = {});
void mark_loops(std::vector<std::string>& text, const Pass45Env& env = {});
void find_bounds(std::vector<std::string>& text, const Pass45Env& env = {});

// Lines as strings seen as views (which point into lines), and back.
MarkedLines views_of(const MarkedStrings& lines);
MarkedLines views_of(const std::vector<std::string>& text);
std::vector<std::string> strings_of(const MarkedLines& a);

// The four sweeps over a loaded array, then the lines to write (trimmed, empty ones dropped).
std::vector<std::string> run_sweeps45(MarkedStrings& a, const Pass45Env& env = {});

inline LineStart start_of(std::string_view s) {
    if (s.size() < 2) return LineStart::plain;
    if (s[1] == ':') {
        switch (s[0]) {
        case 'c':
            return LineStart::call_once;
        case 'C':
            return LineStart::call_many;
        case 'T':
            return LineStart::after_jump;
        case 't':
            return LineStart::table;
        case 'm':
            return LineStart::jump_once;
        case 'M':
            return LineStart::jump_many;
        case 'n':
            return LineStart::local_n;
        case 'S':
            return LineStart::calls_and_jumps;
        default:
            return LineStart::label;
        }
    }
    if (s[0] != 'J') return LineStart::plain;
    if (s.substr(0, 4) == "JUMP") return s.substr(0, 8) == "JUMP #8C" ? LineStart::jump_addr : LineStart::jump;
    return s.substr(0, 7) == "JMP #8C" ? LineStart::jmp_addr : LineStart::plain;
}

}  // namespace w4
