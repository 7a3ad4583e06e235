// "to basic 5": the final stage file of a half as BASIC source, one sub per routine.
//
// Three sweeps over a line array: the read sweep splits off brace parts, the rewrite sweep
// turns bit operations into support calls, the write sweep opens and closes the subs and
// translates every line.
//   C:001234 -----                      ->  sub s8C001234()
//   CALL #8C005678 {$a0 = 5}            ->  :Ra0 = 5:
//                                           call s8C005678
//   JUMP (return) //end_sub_001234      ->  end sub '001234
//                                           '------------------
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/Host.h"
#include "toolkit/TextArena.h"

namespace w4 {

class FileText;  // in toolkit/File_IO.h

// The emitter's line array. Entry 0 stays empty; each entry remembers the 1-based line
// of the stage file it came from (a brace part and its line share one), for reports, and
// whether it may hold "bin32" (an entry not marked certainly does not). Entries are views:
// into the stage text the array shares, or into its own arena for text the sweeps made.
struct BasEntries {
    std::vector<std::string_view> text{std::string_view()};
    std::vector<int32_t> from{0};
    std::vector<uint8_t> bin32{0};
    std::shared_ptr<const FileText> stage;  // what views into the stage text point at
    TextArena arena;
};

// Highest entry index of the line array; most lines the read sweep reads.
constexpr size_t kBasEntriesMax = 250000;
constexpr long kBasReadMax = 290001;

// What the read sweep looks for in each line: a brace part ("[" or "{") and "bin32".
enum : uint8_t { kReadBrace = 1, kReadBin32 = 2 };
// The marks of lines that are views, in order, into text: each text looked for is found by
// one search over the whole text.
std::vector<uint8_t> read_marks(std::string_view text, const std::vector<std::string_view>& lines);

// Stores one stage-file line with its marks, its brace part first:
//   JUMP (return) [$v0 = 1] //end_sub_001234  ->  ":$v0 = 1: ", "JUMP (return) //end_sub_001234"
// A line without a brace part is stored as the view given, which must stay valid while e
// lives (a view into e.stage); a brace part and its line are kept in the array's arena. On a
// stop (the array is full) nothing is stored.
void split_line(BasEntries& e, std::string_view line, long line_no, uint8_t marks);
// The same for a line that finds its marks itself.
void split_line(BasEntries& e, std::string_view line, long line_no);
// The read sweep's line rules over lines already read (copied into the array's stage text).
BasEntries split_braces(const std::vector<std::string>& lines);

// Every entry holding "bin32" becomes its support-routine form; Text1 shows every 1000th
// entry.
//   $v0 = bin32($a0,&,#FF)  ->  $v0 = and_FF($a0)
void rewrite_bin32(BasEntries& e, Host* host, std::string_view file);

// Output lines kept as the bytes of the text file: each line followed by CR LF. A line can
// be written straight into the space at the end (write_space, then grow). With a sink, the bytes are
// handed on each time a line end brings them past 256 KB, and only what came after is
// kept: the buffer stays small and is used again.
class BasText {
public:
    std::function<void(std::string_view)> sink;

    template <class... Parts>
    void add(const Parts&... parts) {
        (put(std::string_view(parts)), ...);
        put("\r\n");
    }
    void put(std::string_view s) {
        if (s.empty()) return;
        std::memcpy(write_space(s.size()), s.data(), s.size());
        used_ += s.size();
    }
    // At least n characters to write into at the end; grow(k) keeps the first k of them.
    // The first storage already holds what is handed to a sink at a time (its pages are
    // touched only as it fills), so that the text is not copied as it grows.
    char* write_space(size_t n) {
        if (cap_ - used_ < n) reserve(std::max(2 * cap_, used_ + n + kPassAt));
        return buf_.get() + used_;
    }
    void grow(size_t n) { used_ += n; }
    // Keeps the first n bytes.
    void cut(size_t n) { used_ = std::min(n, used_); }
    void insert(size_t at, std::string_view s) {
        write_space(s.size());
        std::memmove(buf_.get() + at + s.size(), buf_.get() + at, used_ - at);
        std::memcpy(buf_.get() + at, s.data(), s.size());
        used_ += s.size();
    }
    size_t size() const { return used_; }
    std::string_view bytes() const { return {buf_.get(), used_}; }
    // Hands the bytes to the sink when there are enough of them (call between lines).
    void pass_on() {
        if (used_ >= kPassAt && sink) {
            sink(bytes());
            used_ = 0;
        }
    }
    // The lines without their ends.
    std::vector<std::string> lines() const;
    static constexpr size_t kPassAt = 1 << 18;  // small enough to stay in the processor's cache

private:
    // Storage for cap characters in all, the text kept (what is new is not cleared).
    void reserve(size_t cap) {
        auto b = std::make_unique_for_overwrite<char[]>(cap);
        if (used_) std::memcpy(b.get(), buf_.get(), used_);
        buf_ = std::move(b);
        cap_ = cap;
    }
    std::unique_ptr<char[]> buf_;  // bytes [0, used_) of cap_ are the text
    size_t cap_ = 0, used_ = 0;
};

// The whole BASIC text, from "Option Explicit" to the last "end sub"; Text1 shows every
// 200th entry. On a halt, out holds the lines written before it (after those handed to its
// sink).
void write_basic(const BasEntries& e, BasText& out, Host* host, std::string_view file);
// The same, line by line.
void write_basic(const BasEntries& e, std::vector<std::string>& out, Host* host, std::string_view file);

// The three sweeps over stage lines, without files.
std::vector<std::string> to_basic(const std::vector<std::string>& stage_lines);

// True for a plain file name of the program folder: not empty, no separator or drive
// colon, not "." or "..". The name that Text3 gives with Check2 set must be one.
bool plain_file_name(std::string_view name);

// "to basic 5"
struct CommandFiles;  // in toolkit/Command.h
bool cmd_to_basic_5(Host& host, const CommandFiles& files);

}  // namespace w4
