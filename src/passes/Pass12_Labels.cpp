// Label kinds of pass 1-2: the address table ("t"), the line after a jump's delay slot
// ("T"), and how each target of a direct call, jump or branch is reached (c C m M s S).
#include <string>

#include "passes/Pass12.h"
#include "passes/Pass12_Scan.h"
#include "toolkit/HexTools.h"
#include "toolkit/Stop.h"
#include "toolkit/Text.h"

namespace w4 {

namespace {

// How a reference changes the kind of its target line; 0: the reference halts.
struct KindStep {
    char before, after_call, after_jump;
};
constexpr KindStep kKindSteps[] = {
    {':', 'c', 'm'},
    {'c', 'C', 's'},
    {'C', 'C', 'S'},
    {'m', 's', 'M'},
    {'M', 's', 'M'},  // one call, however many jumps
    {'s', 'S', 's'},
    {'S', 'S', 'S'},
    {'t', 0, 'M'},    // a local label of the address table is never called
    {'T', 'c', 'm'},  // after a jump's delay slot, not yet reached: as ":"
};

std::string address_text(int32_t hhhhhh) {
    return "#8C" + hex8(hhhhhh).substr(2);
}

// Line idx of the array, an empty text beyond the last line read; beyond the capacity of
// the array a run-time stop.
const std::string& line_at(const std::vector<std::string>& lines, size_t idx) {
    static const std::string none;
    if (idx >= kLines12)
        runtime_stop("index error: line " + std::to_string(idx + 1) + " lies beyond the line array (" +
                     std::to_string(kLines12) + " lines)");
    return idx < lines.size() ? lines[idx] : none;
}

char kind_of(const std::string& line) { return line.empty() ? '\0' : line[0]; }

std::string kind_shown(char c) { return c ? std::string("\"") + c + "\"" : "none (no line there)"; }

// One direct reference from a line to the address whose six digits begin target.
void reference(std::vector<std::string>& lines, std::string_view target, bool is_call,
               const Sweep12& s) {
    int32_t v = hex6_to_dec(target, 1, s.m);
    size_t idx = line_Index(v, s.half);
    const std::string& t = line_at(lines, idx);
    const char* what = is_call ? "call" : "jump";
    if (t.empty())
        halt("the " + std::string(what) + " target " + address_text(v) + " lies beyond the last line of the half");
    if (mid(t, 3, 6) != target) {
        if (target.size() > 6 && mid(t, 3, 6) == target.substr(0, 6))
            halt("the code goes on after the " + std::string(what) + " target " + address_text(v) +
                 ": a direct " + what + " must end with its address");
        halt("the " + std::string(what) + " target \"" + std::string(target) + "\" is not the address of line " +
             std::to_string(idx + 1) + " (\"" + std::string(mid(t, 3, 6)) + "\")");
    }
    char before = t[0];
    char after = next_Kind(before, is_call);
    if (!after) {
        if (before == 't')
            halt("a call to " + address_text(v) + ", which the address table lists as a local label");
        halt("the " + std::string(what) + " target " + address_text(v) + " has the label kind " +
             kind_shown(before) + ", which no reference may change");
    }
    lines[idx][0] = after;
}

// True when an "L" or a "P" of the line is followed by " #": every line with "CALL #",
// "JUMP #", " JMP #" or "{JMP #" passes, nearly every other one does not.
bool may_reference(std::string_view line) {
    for (size_t q = find_Any(line, 0, 'L', 'P'); q != std::string_view::npos; q = find_Any(line, q + 1, 'L', 'P'))
        if (q + 2 < line.size() && line[q + 1] == ' ' && line[q + 2] == '#') return true;
    return false;
}

}  // namespace

char next_Kind(char before, bool is_call) {
    for (const KindStep& r : kKindSteps)
        if (r.before == before) return is_call ? r.after_call : r.after_jump;
    return 0;
}

size_t line_Index(int32_t hhhhhh, const Half& half) {
    // Nearest line, a half to the even one: 2 -> 0, 6 -> 2, 10 -> 2, 3 -> 1.
    long long v = hhhhhh;
    long long q = v >= 0 ? v / 4 : -((-v + 3) / 4);  // floor
    long long r = v - 4 * q;
    if (r == 3 || (r == 2 && (q & 1))) ++q;
    long long idx = q - (half.boot ? 0 : 0x10000 / 4);
    if (idx < 0 || idx >= static_cast<long long>(kLines12))
        runtime_stop("index error: the address " + address_text(hhhhhh) + " lies outside the line array of the " +
                     (half.boot ? "boot" : "main") + " half (index " + std::to_string(idx) + ")");
    return static_cast<size_t>(idx);
}

// Address-table sweep: the listed address becomes a local label "t":
//   table «#8C010000»:  ::010000 addiu $sp $sp #FFE8→| $sp -= 24  ->  t:010000 addiu ...
// A repeated address, or one whose line is already labelled or missing, halts.
void mark_TablAdr(std::vector<std::string>& lines, const std::vector<std::string>& table,
                  const Sweep12& s) {
    const std::string tabl = tabl_adr_name(s.half);
    for (size_t i = 0; i < table.size() && i < kTablAdrLines; ++i) {
        const std::string& entry = table[i];
        try {
            int32_t v = hex6_to_dec(entry, 4, s.m);
            size_t idx = line_Index(v, s.half);
            char kind = kind_of(line_at(lines, idx));
            if (kind == '\0')
                halt("the address " + address_text(v) + " lies beyond the last line of the half");
            if (kind == 't') halt("the address " + address_text(v) + " is listed twice");
            if (kind != ':')
                halt("the line of " + address_text(v) + " already has the label kind " + kind_shown(kind));
            lines[idx][0] = 't';
        } catch (Stop& st) {
            st.at(tabl, static_cast<long>(i) + 1, entry);
            throw;
        }
    }
}

// Jump-follow sweep, before the exchange (line k + 1 is still the delay slot):
//   ::000300 jr $ra→→| JUMP (return)
//   ::000304 ...       (delay slot)
//   ::000308 ...   ->  T:000308 ...
void mark_AfterJump(std::vector<std::string>& lines, const Sweep12& s) {
    for (size_t k = 0; k < lines.size(); ++k) {
        if (find_By(lines[k], 0, "JUMP", 0) == std::string_view::npos) continue;
        try {
            char kind = kind_of(line_at(lines, k + 2));
            if (kind == ':')
                lines[k + 2][0] = 'T';
            else if (kind == '\0')
                halt("a jump among the last two lines of the half: no line follows its delay slot");
            else if (kind != 't')
                halt("the line after this jump's delay slot already has the label kind " + kind_shown(kind));
        } catch (Stop& st) {
            st.at(s.file, static_cast<long>(k) + 1, lines[k]);
            throw;
        }
    }
}

// Label-kind sweep ("set adres"), after the exchange (the call stands on the slot's line):
//   ::000124 addiu $a0 $00 #0005→| CALL #8C001234   makes   ::001234 ...  ->  c:001234 ...
//   a second call makes it "C", a jump or branch to it then "S".
void set_LabelKinds(std::vector<std::string>& lines, const Sweep12& s) {
    for (size_t k = 0; k < lines.size(); ++k) {
        if (k % 100 == 0 && s.progress) s.progress(static_cast<long>(k));
        std::string_view line = lines[k];
        if (!may_reference(line)) continue;
        try {
            // «CALL #8C001234» and «JUMP #8C001234»: the digits run to the end of the line.
            if (size_t p = line.find("CALL #"); p != std::string_view::npos)
                reference(lines, mid(line, p + 9), true, s);
            if (size_t p = line.find("JUMP #"); p != std::string_view::npos)
                reference(lines, mid(line, p + 9), false, s);
            // «JMP #8C000244 if(...)», also in the brace form «|{JMP #8C000244 if(...) ; ...».
            size_t p = line.find(" JMP #");
            if (p == std::string_view::npos) p = line.find("{JMP #");
            if (p != std::string_view::npos) reference(lines, mid(line, p + 9, 6), false, s);
        } catch (Stop& st) {
            st.at(s.file, static_cast<long>(k) + 1, lines[k]);
            throw;
        }
    }
}

}  // namespace w4
