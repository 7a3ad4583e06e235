// File access by caller-chosen numbers, in the modes "input", "output", "binary", "add".
//
// Names given to open_File are relative to the program folder. Text lines are read up to
// CR LF (a lone LF also ends a line) and written followed by CR LF.
//
// An output ("output" and "add") is written to a side file of its own beside its final name,
// ".NAME.w4-XXXXXX" (six random letters and digits), created anew: never a file or a link
// that is already there. Once complete it takes the final name in one step (the two names are
// exchanged, and the earlier file is removed after), so the final name always holds either the
// earlier complete file or the new complete one, whatever happens meanwhile (a failed write, a
// stop, a kill, a second run at the same time). An output that is not put in place is removed,
// and the earlier file stays as it was.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/Host.h"

namespace w4 {

class Stop;

// The whole text of an input file, mapped into memory privately: whoever holds it may change
// its characters in place, and the file stays as it is. A text may also be a copy of one made
// in memory.
class FileText {
public:
    FileText(char* data, size_t size) : data_(data), size_(size) {}
    ~FileText();
    FileText(const FileText&) = delete;
    FileText& operator=(const FileText&) = delete;
    static std::shared_ptr<FileText> copy_of(std::string_view text);

    std::string_view view() const { return {data_, size_}; }
    char* data() { return data_; }
    size_t size() const { return size_; }

private:
    char* data_;
    size_t size_;
};

// Lines of a text as views into it, which they share.
struct TextLines {
    std::shared_ptr<FileText> text;
    std::vector<std::string_view> lines;
};

// The lines of text from cur on, at most max_lines of them, each handed to take as a view
// into text: the lines read_Lines gives (each up to its LF, without a CR at its end; a last
// line without an LF is a line too). Moves cur past the lines taken.
//   "a\r\nb\n\nc"  ->  "a", "b", "", "c"
template <class Take>
void split_Lines(std::string_view text, size_t& cur, size_t max_lines, Take take) {
    const char* base = text.data();
    for (size_t taken = 0; taken < max_lines && cur < text.size(); ++taken) {
        const void* nl = std::memchr(base + cur, '\n', text.size() - cur);
        const size_t end = nl ? static_cast<size_t>(static_cast<const char*>(nl) - base) : text.size();
        size_t stop = end;
        if (stop > cur && base[stop - 1] == '\r') --stop;
        take(std::string_view(base + cur, stop - cur));
        cur = nl ? end + 1 : text.size();
    }
}

// The lines of text appended to lines as views into it, at most max_lines of them, as
// split_Lines gives them.
void split_Text_Lines(std::string_view text, size_t max_lines, std::vector<std::string_view>& lines);

// True for the name of a side file (".00000.asm.2.w4-Ab3xQ9"): one left by a run that was
// killed is recognised by it, and is never read as an input.
bool is_side_file_name(std::string_view file_name);

// From now on SIGINT, SIGTERM and SIGHUP first remove the side files of this process, then
// end it as the signal would have. A signal that is ignored (nohup) stays ignored. SIGBUS (an
// input shortened by another program while it is read through its mapping) removes them too and
// ends the process with status 4 and a line on standard error.
void remove_side_files_on_signals();

// Large blocks a command frees stay with the process for the next command (`all`, the
// window) rather than going back to the system: fresh pages cost a fault and a clearing each.
void keep_freed_memory();

// Test seams: what a test sets to see how outputs behave at their edges.
struct FileSeams {
    // Called just before a complete side file takes its final name.
    void (*before_rename)(const char* side, const char* path) = nullptr;
    // The random part of the first side-file name tried, when set.
    const char* first_suffix = nullptr;
};
inline FileSeams file_seams;

class Files {
public:
    Files(Messenger& m, std::filesystem::path program_dir);
    // Outputs still open are removed; their earlier files stay.
    ~Files();
    Files(const Files&) = delete;
    Files& operator=(const Files&) = delete;

    // The path of a name in the program folder, with doubled separators reduced.
    std::filesystem::path path_of(std::string_view name) const;

    // Opens a file of the program folder. A missing file in mode "input" shows
    // "no File=" and the path and opens nothing; any other mode word opens nothing.
    // A folder, a pipe or a device where a file should be ends the run with a file error.
    void open_File(std::string_view name, int number, std::string_view mode);
    // Opens a file by its own path (the firmware, the images, BASIC files); same modes.
    void open_Path(const std::filesystem::path& path, int number, std::string_view mode, bool report_missing = true);

    bool is_open(int number) const;
    // Sequential text reading. A number that is not open ends the run with a file error.
    bool eof(int number);
    std::string read_Line(int number);
    // The remaining lines, at most max_lines of them.
    std::vector<std::string> read_Lines(int number, size_t max_lines);
    // The same lines as views into the file's text, which the result shares: nothing is
    // copied, and the views stay valid as long as the result lives. for_change: the holder
    // is to change nearly every line, and the text is copied whole at once.
    TextLines read_Text(int number, size_t max_lines, bool for_change = false);

    // Adds CR LF. Lines go into the output's buffer straight from here while it has room.
    void write_Line(int number, std::string_view line) {
        if (number == w_no_ && static_cast<size_t>(w_end_ - w_) >= line.size() + 2) {
            if (!line.empty()) std::memcpy(w_, line.data(), line.size());
            w_ += line.size();
            *w_++ = '\r';
            *w_++ = '\n';
            return;
        }
        write_Line_slow(number, line);
    }
    // Bytes as they stand, on an output opened in mode "output" or "add".
    void write_Raw(int number, const void* buf, size_t n);

    // Byte access at 1-based positions. Reading past the end gives fewer bytes.
    size_t read_Bytes(int number, uint64_t pos, void* buf, size_t n);
    uint64_t size(int number);
    void write_Bytes(int number, uint64_t pos, const void* buf, size_t n);

    // Closes one file; an output is put in place. An output that could not be written
    // completely ends the run with a file error and leaves the earlier file in place.
    void close(int number);
    void close_All();
    // Closes everything after a run-time stop (or any end but a halt): the outputs are
    // removed, their earlier files stay as they were; nothing is reported.
    void close_All_after_stop() noexcept;
    // Closes everything after the stop s: a halt keeps what the outputs hold so far (each is
    // put in place as it stands, as close_All does); a run-time stop removes them.
    void close_All_after_stop(const Stop& s);

    // The name a file was opened under, for reports.
    std::string name_of(int number) const;

private:
    struct Open;
    Open& get(int number, const char* what);
    std::string_view text_of(Open& o, bool for_change);
    void open_As(const std::filesystem::path& path, int number, std::string_view mode, const std::string& shown,
                 bool report_missing);
    Messenger& m_;
    std::filesystem::path dir_;
    std::map<int, std::unique_ptr<Open>> open_;
    // Numbers whose input file was missing: its path, and the name a read names in its stop.
    struct Missing {
        std::filesystem::path path;
        std::string shown;
    };
    std::map<int, Missing> missing_;
    void write_Line_slow(int number, std::string_view line);
    void attach(Open& o, int number);
    void detach();
    // The free part of the buffer of the output written last (number w_no_), which owns it.
    Open* w_open_ = nullptr;
    int w_no_ = -1;
    char* w_ = nullptr;
    char* w_end_ = nullptr;
};

}  // namespace w4
