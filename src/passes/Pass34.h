#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/Host.h"
#include "toolkit/TextArena.h"

namespace w4 {

// "dop obr 3-4"
struct CommandFiles;  // in toolkit/Command.h
class FileText;       // in toolkit/File_IO.h
bool cmd_dop_obr_3_4(Host& host, const CommandFiles& files);

// Highest index of the line array of the pass (lines are stored from index 1).
inline constexpr size_t kPass34LastIndex = 280000;
// Most lines the pass reads.
inline constexpr size_t kPass34MaxRead = 290001;
// The first line a constant is followed from.
inline constexpr size_t kPass34FirstStart = 7;

// Brings one .asm.3 line into the shape the later sweeps expect (stack forms, register
// calls, high halves, zero, unconditional branches, coprocessor 0); halts on forms that
// are not supported from here on.
std::string norm_line(std::string line);
// True when no loading rule changes the line and none halts on it (it may say false for a
// line that would come through unchanged).
bool norm_untouched(std::string_view line);

// The line array of the pass: input line i at a[i - 1]. The lines are views into the stage
// text (kept alive by text) or, once rewritten, into the arena. marks[i] holds what the
// forward scan of a constant sees on line i (pass34::marks_line; index 0 unused): load_lines
// takes them from the walk it makes anyway, propagate_const makes them when they are missing.
struct Lines34 {
    std::shared_ptr<const FileText> text;
    TextArena arena;
    std::vector<std::string_view> a;
    std::vector<uint8_t> marks;
};

// Makes the lines as read (which must stay valid while l lives) the line array, normalising
// each one, with their marks. Stops are tagged with file and line.
void load_lines(Lines34& l, std::vector<std::string_view> in, std::string_view file = {},
                const std::function<void(long)>& progress = {});
// The same on owned lines: the line array as strings, index 0 empty.
std::vector<std::string> load_lines(std::vector<std::string> in, std::string_view file = {},
                                    const std::function<void(long)>& progress = {});

// Follows every constant register assignment from line 7 on forward through the
// straight-line code after it, in place (line j is l.a[j - 1]).
void propagate_const(Lines34& l, Messenger& m, std::string_view file = {},
                     const std::function<void(long)>& progress = {});
// The same on a line array of strings, index 0 empty (line j is a[j]).
void propagate_const(std::vector<std::string>& a, Messenger& m, std::string_view file = {},
                     const std::function<void(long)>& progress = {});

// The whole pass without files: the lines of .asm.4 as written.
std::vector<std::string> pass34_lines(const std::vector<std::string>& in, Messenger& m);

}  // namespace w4
