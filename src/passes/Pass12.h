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
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/Half.h"
#include "toolkit/Host.h"

namespace w4 {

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

// The sweeps, each over the whole array.
void rewrite_Frame(std::vector<std::string>& lines, const Sweep12& s);
void mark_TablAdr(std::vector<std::string>& lines, const std::vector<std::string>& table,
                  const Sweep12& s);
void mark_AfterJump(std::vector<std::string>& lines, const Sweep12& s);
void swap_DelaySlots(std::vector<std::string>& lines, const Sweep12& s);
void set_LabelKinds(std::vector<std::string>& lines, const Sweep12& s);
// The line as written to .asm.2: trimmed, 32-bit stack accesses as L(sNN) / S(sNN).
void finish_Line(std::string& line);

// The kind a line gets when it is referenced, from the kind it has: 0 for a halt.
char next_Kind(char before, bool is_call);

}  // namespace w4
