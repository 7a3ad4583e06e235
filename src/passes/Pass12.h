// "dop obr 1-2": from .asm.1 to .asm.2.
//
// Five sweeps over the line array of the half, in this order: frame and line rewriting
// ("zamena"), the address table, the lines after an unconditional jump, the delay-slot
// exchange ("перестановка JMP"), the label kinds ("set adres"); then the lines are written
// with the short stack-slot forms. Line k always belongs to the address base + 4*k.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/Half.h"
#include "toolkit/Host.h"
#include "toolkit/TextArena.h"

namespace w4 {

class FileText;

// "dop obr 1-2"
struct CommandFiles;  // in toolkit/Command.h
bool cmd_dop_obr_1_2(Host& host, const CommandFiles& files);

// The line array holds indices 0..240000.
constexpr size_t kLines12 = 240001;
// At most this many lines of the address table are read.
constexpr size_t kTablAdrLines = 1000000;

// What every sweep needs besides the lines.
struct SweepContext {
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
size_t line_index(int32_t hhhhhh, const Half& half);

// One line of the array. Its characters belong to the array, so that a sweep may change
// them in place (the label kind in column 1, a shorter code).
struct EditableLine {
    char* p;
    size_t n;
    std::string_view view() const { return {p, n}; }
    const char* data() const { return p; }
    size_t size() const { return n; }
};

// What a sweep looks for first, one bit each in EditableLines::has: "JUMP"/"JMP" hold a "J",
// "CALL" an "L", references "L #" or "P #", stack slots "Stek" a "k"; and whether the line
// holds "JUMP" itself.
enum LineHolds : uint8_t { kHoldsJ = 1, kHoldsL = 2, kHoldsP = 4, kHoldsK = 8, kHoldsJump = 16 };
uint8_t line_holds(std::string_view line);

// The line array of the pass: the lines' characters in the text read, which the array takes
// over, so that a sweep may change a line in place; a line that grows gets new storage
// in the arena. holds(k) has the bits of line_holds of line k, maybe more (a bit may stay set
// after its character has gone), and kHoldsJump exactly: rewrite_pair renews it, a sweep that
// changes a line otherwise adds the bits of what it puts in. The label kinds the sweeps put
// in column 1 hold none of these characters and make or break no "JUMP".
class EditableLines {
public:
    // The lines of text, at most max_lines of them, as Files::read_Lines gives them.
    EditableLines(std::shared_ptr<FileText> text, size_t max_lines);
    explicit EditableLines(const std::vector<std::string>& lines);
    EditableLines(const EditableLines&) = delete;
    EditableLines& operator=(const EditableLines&) = delete;

    size_t size() const { return v_.size(); }
    std::string_view operator[](size_t k) const { return v_[k].view(); }
    // Line k, to be changed in place.
    EditableLine& line(size_t k) { return v_[k]; }
    uint8_t& holds(size_t k) { return holds_[k]; }
    // The characters of line k from at on become text: in the line's own storage when they
    // fit; holds(k) stays as it is.
    void set_from(size_t k, size_t at, std::string_view text);
    // Lines k and k + 1 become the pieces of a and those of b, which may come from either
    // line; where the two stood, when they fit there.
    void rewrite_pair(size_t k, std::initializer_list<std::string_view> a, std::initializer_list<std::string_view> b);
    std::vector<std::string> strings() const;

private:
    std::vector<EditableLine> v_;
    std::vector<uint8_t> holds_;
    std::shared_ptr<FileText> text_;  // the characters of the lines, in their order
    TextArena arena_;
    std::string pair_;  // the new texts of a pair while they are built
};

// The sweeps, each over the whole array.
void rewrite_frame(EditableLines& lines, const SweepContext& s);
void mark_tabl_adr(EditableLines& lines, const std::vector<std::string>& table, const SweepContext& s);
void mark_after_jump(EditableLines& lines, const SweepContext& s);
void swap_delay_slots(EditableLines& lines, const SweepContext& s);
void set_label_kinds(EditableLines& lines, const SweepContext& s);
// The line as written to .asm.2: trimmed, 32-bit stack accesses as L(sNN) / S(sNN), in
// place. holds: line_holds of the line, or more bits.
std::string_view finish_line(EditableLine& line, uint8_t has);

// The same sweeps over lines held one string each (the array is copied in and back, also
// when a sweep stops).
void rewrite_frame(std::vector<std::string>& lines, const SweepContext& s);
void mark_tabl_adr(std::vector<std::string>& lines, const std::vector<std::string>& table, const SweepContext& s);
void mark_after_jump(std::vector<std::string>& lines, const SweepContext& s);
void swap_delay_slots(std::vector<std::string>& lines, const SweepContext& s);
void set_label_kinds(std::vector<std::string>& lines, const SweepContext& s);
void finish_line(std::string& line);

// The kind a line gets when it is referenced, from the kind it has: 0 for a halt.
char next_kind(char before, bool is_call);

}  // namespace w4
