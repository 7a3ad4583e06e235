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

// "dop obr 2-3"
struct CommandFiles;  // in toolkit/Command.h
class FileText;       // in toolkit/File_IO.h
bool cmd_dop_obr_2_3(Host& host, const CommandFiles& files);

// Most lines the output array of the pass holds.
inline constexpr size_t kPass23Capacity = 270000;
// Most lines the pass reads.
inline constexpr size_t kPass23MaxRead = 270001;

// Text1 shows a number and the window may repaint.
using ProgressFn = std::function<void(long)>;

// Turns .asm.2 lines into statements and label lines, resolving the brace form of a
// branch whose delay slot overwrites the register it tests. The result still holds the
// empty lines of zero words and untrimmed text; finish_line makes each one ready for
// writing. Each output line is a string of its own. Stops are tagged with file and the
// 1-based input line. When from is given it receives, for every output line, the input
// line it came from.
std::vector<std::string> label_lines(std::vector<std::string> in, std::string_view file = {},
                                     const ProgressFn& progress = {}, std::vector<uint32_t>* from = nullptr);

// What writing must still do to a labelled line.
enum class Finish : uint8_t {
    none,   // ready as it stands
    zeros,  // trimmed, no TAB before "|": only each "$00" written as "0"
    full,   // finish_in_place (which may halt)
};

// The labelled lines as views: into the stage text (kept alive by text) or into the arena.
// from[i] is the input line that out[i] came from, finish[i] what writing must still do.
struct Lines23 {
    std::shared_ptr<const FileText> text;
    TextArena arena;
    std::vector<std::string_view> out;
    std::vector<uint32_t> from;
    std::vector<Finish> finish;
};
// label_lines on lines as read (which must stay valid while l lives).
void label_lines(Lines23& l, const std::vector<std::string_view>& in, std::string_view file = {},
                 const ProgressFn& progress = {});
// label_lines on the lines of text (at most max_lines, as Files::read_Lines gives them), which
// must stay valid while l lives.
void label_lines(Lines23& l, std::string_view text, size_t max_lines, std::string_view file = {},
                 const ProgressFn& progress = {});

// The three statements a brace-form code stands for, in the order they are written:
//   {JMP #8C000244 if($v0 <> 0) ; $v0 = $v0 + #00000001
//   ->  $at = $v0  /  $v0 = $v0 + #00000001  /  JMP #8C000244 if($at <> 0)
struct Brace {
    std::string save, slot, branch;
};
Brace resolve_brace(std::string_view code);

// A line as it is written: trimmed, "$00" as "0"; a TAB before "|" halts.
std::string finish_line(std::string_view line);
// The same on the line itself; a halt leaves it as it was.
void finish_in_place(std::string& line);

// The whole pass without files: the lines of .asm.3 as written.
std::vector<std::string> pass23_lines(const std::vector<std::string>& in);

}  // namespace w4
