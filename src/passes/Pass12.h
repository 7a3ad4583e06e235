// "dop obr 1-2": from .asm.1 to .asm.2.
//
// Five sweeps over the line array of the half, in this order: frame and line rewriting
// ("zamena"), the address table, the lines after an unconditional jump, the delay-slot
// exchange ("перестановка JMP"), the label kinds ("set adres"); then the lines are written
// with the short stack-slot forms. Line k always belongs to the address base + 4*k.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/Half.h"
#include "toolkit/Host.h"
#include "toolkit/TextArena.h"

namespace w4 {

struct TextLines;

// "dop obr 1-2"
bool cmd_dop_obr_1_2(Host& host);

// The line array holds indices 0..240000.
constexpr size_t kLines12 = 240001;
// At most this many lines of the address table are read.
constexpr size_t kTablAdrLines = 1000000;

// What every sweep needs besides the lines.
struct Sweep12 {
    Half half;
    Messenger& m;                        // "err hex_to_dec2", "не hex"
    std::string file;                    // the stage file named in stop reports
    std::function<void(long)> progress;  // Text1 at every 100th line; may be empty
};

// "tabl_adr.boot" / "tabl_adr.main"
inline std::string tabl_adr_name(const Half& h) { return h.boot ? "tabl_adr.boot" : "tabl_adr.main"; }

// Index of the line of address 0x8CHHHHHH (hhhhhh = its low 24 bits): HHHHHH / 4, less
// 16384 in the main half; a non-word address is rounded to the nearest line, a half to the
// even one. An address outside the line array is a run-time stop.
size_t line_Index(int32_t hhhhhh, const Half& half);

// One line of the array. Its characters belong to the array, so that a sweep may change
// them in place (the label kind in column 1, a shorter code).
struct Line12 {
    char* p;
    size_t n;
    std::string_view view() const { return {p, n}; }
};

// What a sweep looks for first, one bit each in Lines12::has: "JUMP"/"JMP" hold a "J",
// "CALL" an "L", references "L #" or "P #", stack slots "Stek" a "k"; and whether the line
// holds "JUMP" itself.
enum : uint8_t { kHasJ = 1, kHasL = 2, kHasP = 4, kHasK = 8, kHasJump = 16 };
uint8_t line_Has(std::string_view line);
// kHasJump for a line whose other bits are has.
uint8_t jump_Bit(std::string_view line, uint8_t has);

// Room for the line array, from the system in one piece, in large pages where the system
// offers them: the sweeps reach all over it, and small pages would cost a fault for every
// 4 KB and a translation miss at nearly every reference. Aligned for any object.
class Room12 {
public:
    explicit Room12(size_t n);
    std::byte* data() const { return p_; }

private:
    std::unique_ptr<std::byte[]> block_;
    std::byte* p_ = nullptr;  // inside block_
};

// The line array of the pass: the lines, their bits and their characters in one room of
// its own. Lines read from a file are taken into it as the first sweep reaches them (or
// when a line is first asked for to be changed): the copy and the first look at each line
// are one walk. A line that grows is given new room in the arena. No heap block per line.
// has(k) holds the bits of every character above that line k holds (a bit may stay set
// after its character has gone) and kHasJump exactly: set and rewrite_Pair renew it, a
// sweep that changes a line in place adds the bits of what it puts in and renews kHasJump.
// The label kinds hold none of these characters and make or break no "JUMP".
class Lines12 {
public:
    explicit Lines12(TextLines&& read);
    explicit Lines12(const std::vector<std::string>& lines);
    ~Lines12();
    Lines12(const Lines12&) = delete;
    Lines12& operator=(const Lines12&) = delete;

    size_t size() const { return n_; }
    std::string_view operator[](size_t k) const { return k < taken_ ? v_[k].view() : read_[k]; }
    // Line k in the array's own storage, to be changed in place.
    Line12& line(size_t k) {
        if (k >= taken_) take(k);
        return v_[k];
    }
    // The same for a sweep that has found the bits of line k itself (line_Has of it as
    // read): they are its bits when the line is taken now.
    Line12& adopt(size_t k, uint8_t has_read) {
        if (k == taken_ && k < n_) {
            take_one(has_read);
            return v_[k];
        }
        return line(k);
    }
    uint8_t& has(size_t k) {
        if (k >= taken_) take(k);
        return has_[k];
    }
    // Line k becomes text (which may lie in the line itself): in its own room when it fits.
    void set(size_t k, std::string_view text);

    // Lines k and k + 1 become the pieces of a and those of b, which may come from either
    // line; in the room the two had, when it holds them.
    void rewrite_Pair(size_t k, std::initializer_list<std::string_view> a, std::initializer_list<std::string_view> b);
    std::vector<std::string> strings() const;

private:
    // Room for lines lines of chars characters in all.
    void make_room(size_t lines, size_t chars);
    // Takes every line up to k.
    void take(size_t k);
    // Takes the next line, whose bits are has_read.
    void take_one(uint8_t has_read);
    // Line k copied into its place of the room, with its bits: its place in the text read, or
    // the next free one.
    void place(size_t k, uint8_t has_read);
    // Line l becomes text (which may lie in the line itself), its bits has with it: in its
    // own room when it fits, else in arena.
    static void put_Text(Line12& l, uint8_t& has, std::string_view text, TextArena& arena);

    std::unique_ptr<Room12> own_;
    size_t n_ = 0;
    Line12* v_ = nullptr;                  // in own_
    uint8_t* has_ = nullptr;               // in own_
    char* text_ = nullptr;                 // in own_: the characters of the lines taken
    char* end_ = nullptr;                  // where the next line taken goes (the room's end when placed)
    const char* base_ = nullptr;           // the text read, when lines keep their places in it
    size_t taken_ = 0;                     // lines 0 .. taken_-1 are the array's own
    std::unique_ptr<TextLines> source_;    // what the rest are read from, while there is a rest
    std::vector<std::string_view> read_;   // its lines
    TextArena arena_;
    std::string pair_;                     // the new texts of a pair while they are built
};

// The sweeps, each over the whole array.
void rewrite_Frame(Lines12& lines, const Sweep12& s);
void mark_TablAdr(Lines12& lines, const std::vector<std::string>& table, const Sweep12& s);
void mark_AfterJump(Lines12& lines, const Sweep12& s);
void swap_DelaySlots(Lines12& lines, const Sweep12& s);
void set_LabelKinds(Lines12& lines, const Sweep12& s);
// The line as written to .asm.2: trimmed, 32-bit stack accesses as L(sNN) / S(sNN).
// has: line_Has of the line, or more bits.
std::string_view finish_Line(Line12& line, uint8_t has);

// The same sweeps over lines held one string each (the array is copied in and back, also
// when a sweep stops).
void rewrite_Frame(std::vector<std::string>& lines, const Sweep12& s);
void mark_TablAdr(std::vector<std::string>& lines, const std::vector<std::string>& table,
                  const Sweep12& s);
void mark_AfterJump(std::vector<std::string>& lines, const Sweep12& s);
void swap_DelaySlots(std::vector<std::string>& lines, const Sweep12& s);
void set_LabelKinds(std::vector<std::string>& lines, const Sweep12& s);
void finish_Line(std::string& line);

// The kind a line gets when it is referenced, from the kind it has: 0 for a halt.
char next_Kind(char before, bool is_call);

}  // namespace w4
