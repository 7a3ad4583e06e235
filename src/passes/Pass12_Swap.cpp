// Delay slots of pass 1-2: every branch changes places with the instruction after it, the
// order in which the processor runs them.
#include <string>

#include "passes/Pass12.h"
#include "toolkit/Stop.h"
#include "toolkit/Text.h"

namespace w4 {

namespace {

// True when the line holds "CALL", "JUMP" or "JMP": has tells of "JUMP" and of the
// characters they are looked for through, rare in the lines.
bool is_branch(std::string_view line, uint8_t has) {
    return (has & kHoldsJump) || ((has & kHoldsJ) && find_by(line, "JMP") != std::string_view::npos) ||
           ((has & kHoldsL) && find_by(line, "CALL", 0, 2) != std::string_view::npos);
}

// The three characters of a register name from 0-based position p, or "$$$" when none.
std::string_view reg_at(std::string_view line, size_t p) {
    return p == std::string_view::npos ? std::string_view("$$$") : line.substr(p, 3);
}

// True when the slot holds the assignment of reg ("| $v0 =") anywhere.
bool assigns(std::string_view slot, std::string_view reg) {
    if (reg == "$$$") return false;
    char pat[7] = {'|', ' '};
    size_t n = 2;
    for (char c : reg) pat[n++] = c;  // at most three characters
    pat[n++] = ' ';
    pat[n++] = '=';
    return slot.find(std::string_view(pat, n)) != std::string_view::npos;
}

}  // namespace

// Delay-slot exchange: the codes of a branch and its slot change places,
//   ::000120 jal #8C001234→→| CALL #8C001234           ->  ::000120 jal #8C001234→→| $a0 = #00000005
//   ::000124 addiu $a0 $00 #0005→| $a0 = #00000005     ->  ::000124 addiu $a0 $00 #0005→| CALL #8C001234
// unless the slot assigns a register the branch reads; then both go on the slot's line:
//   ::000200 bne $v0 $00 #0010→| JMP #8C000244 if($v0 <> 0)  ->  ::000200 bne $v0 $00 #0010→|
//   ::000204 addiu $v0 $v0 #0001→| $v0 = $v0 + #00000001      ->  ::000204 ...→|{JMP #8C000244 if($v0 <> 0) ; $v0 = $v0 + #00000001
// A branch in a delay slot goes with the slot; a slot that is exactly "." is left alone.
void swap_delay_slots(EditableLines& lines, const SweepContext& s) {
    for (size_t k = 0; k < lines.size(); ++k) {
        if (k % 100 == 0 && s.progress) s.progress(static_cast<long>(k));
        const std::string_view p = lines[k];
        if (!is_branch(p, lines.holds(k))) continue;
        if (k + 1 >= kLines12) {
            Stop st(StopKind::runtime, "index error: the delay slot of this branch lies beyond the line array (" +
                                           std::to_string(kLines12) + " lines)");
            st.at(s.file, static_cast<long>(k) + 1, p);
            throw st;
        }
        const std::string_view r = k + 1 < lines.size() ? lines[k + 1] : std::string_view{};
        if (r == ".") continue;

        size_t bp = p.find('|');
        size_t br = r.find('|');
        if (bp == std::string_view::npos) {
            Stop st(StopKind::halt, "a branch line without \"|\": its code cannot be told from its listing");
            st.at(s.file, static_cast<long>(k) + 1, p);
            throw st;
        }
        if (br == std::string_view::npos) {
            Stop st(StopKind::halt, k + 1 < lines.size()
                                        ? "the delay slot of the branch before it has no \"|\""
                                        : "a branch is the last line: its delay slot has no separator");
            if (k + 1 < lines.size())
                st.at(s.file, static_cast<long>(k) + 2, r);
            else
                st.at(s.file, static_cast<long>(k) + 1, p);
            throw st;
        }

        // The registers the branch reads: the first two named from its code on
        // («JMP #8C000244 if($v0 <> $a0)»: $v0, $a0); with none in the code, the second is
        // the first one of the whole line («jr $ra»→| JUMP (return): $$$, $ra).
        size_t e = p.find('$', bp);
        size_t f = p.find('$', e == std::string_view::npos ? 0 : e + 1);
        bool conflict = assigns(r, reg_at(p, e)) || assigns(r, reg_at(p, f));

        // A slot beyond the last line never gets here.
        if (!conflict)
            lines.rewrite_pair(k, {p.substr(0, bp), r.substr(br)}, {r.substr(0, br), p.substr(bp)});
        else
            lines.rewrite_pair(k, {p.substr(0, bp + 1)},
                               {r.substr(0, br + 1), "{", mid(p, bp + 3), " ; ", mid(r, br + 3)});
        ++k;
    }
}

}  // namespace w4
