// Label kinds of pass 1-2: the address table ("t"), the line after a jump's delay slot
// ("T"), and how each target of a direct call, jump or branch is reached (c C m M s S).
#include <string>

#include "passes/Pass12.h"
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
    {':', 'c', 'm'}, {'c', 'C', 's'}, {'C', 'C', 'S'},
    {'m', 's', 'M'}, {'M', 's', 'M'},                 // one call, however many jumps
    {'s', 'S', 's'}, {'S', 'S', 'S'}, {'t', 0, 'M'},  // a local label of the address table is never called
    {'T', 'c', 'm'},                                  // after a jump's delay slot, not yet reached: as ":"
};

std::string address_text(int32_t hhhhhh) { return "#8C" + hex8(hhhhhh).substr(2); }

// Line idx of the array, an empty text beyond the last line read; beyond the capacity of
// the array a run-time stop.
std::string_view line_at(const EditableLines& lines, size_t idx) {
    if (idx >= kLines12)
        runtime_stop("index error: line " + std::to_string(idx + 1) + " lies beyond the line array (" +
                     std::to_string(kLines12) + " lines)");
    return idx < lines.size() ? lines[idx] : std::string_view{};
}

char kind_of(std::string_view line) { return line.empty() ? '\0' : line[0]; }

std::string kind_shown(char c) { return c ? std::string("\"") + c + "\"" : "none (no line there)"; }

// The six digits that begin target, as hex6_to_dec reads them: here when they are six hex
// digits (nearly always), through hex6_to_dec and its halts otherwise.
int32_t target_value(std::string_view target, Messenger& m) {
    if (target.size() >= 6) {
        uint32_t v = 0;
        size_t i = 0;
        for (int d; i < 6 && (d = hex_digit(target[i])) >= 0; ++i) v = v << 4 | static_cast<uint32_t>(d);
        if (i == 6) return static_cast<int32_t>(v);
    }
    return hex6_to_dec(target, 1, m);
}

// One direct reference from a line to the address whose six digits begin target.
void reference(EditableLines& lines, std::string_view target, bool is_call, const SweepContext& s) {
    int32_t v = target_value(target, s.m);
    size_t idx = line_index(v, s.half);
    const std::string_view t = line_at(lines, idx);
    const char* what = is_call ? "call" : "jump";
    if (t.empty())
        halt("the " + std::string(what) + " target " + address_text(v) + " lies beyond the last line of the half");
    if (mid(t, 3, 6) != target) {
        if (target.size() > 6 && mid(t, 3, 6) == target.substr(0, 6))
            halt("the code goes on after the " + std::string(what) + " target " + address_text(v) + ": a direct " +
                 what + " must end with its address");
        halt("the " + std::string(what) + " target \"" + std::string(target) + "\" is not the address of line " +
             std::to_string(idx + 1) + " (\"" + std::string(mid(t, 3, 6)) + "\")");
    }
    char before = t[0];
    char after = next_kind(before, is_call);
    if (!after) {
        if (before == 't') halt("a call to " + address_text(v) + ", which the address table lists as a local label");
        halt("the " + std::string(what) + " target " + address_text(v) + " has the label kind " + kind_shown(before) +
             ", which no reference may change");
    }
    lines.line(idx).p[0] = after;
}

// Where the references of a line begin: the first "CALL #", "JUMP #" and " JMP #" or
// "{JMP #", npos for none. Every one ends in "L #" or "P #", so only an "L" or a "P" stops
// the search, and most lines hold no reference at all; has: the line's holds.
struct References {
    size_t call = std::string_view::npos, jump = std::string_view::npos, branch = std::string_view::npos,
           brace = std::string_view::npos;
    bool any() const { return (call & jump & branch & brace) != std::string_view::npos; }
};

References references(std::string_view line, uint8_t has) {
    constexpr size_t none = std::string_view::npos;
    References r;
    auto look = [&](size_t q) {
        if (q < 3 || q + 2 >= line.size() || line[q + 1] != ' ' || line[q + 2] != '#') return;
        const std::string_view head = line.substr(q - 3, 3);
        if (line[q] == 'L') {
            if (r.call == none && head == "CAL") r.call = q - 3;
        } else if (r.jump == none && head == "JUM") {
            r.jump = q - 3;
        } else if (head[1] == 'J' && head[2] == 'M') {
            if (r.branch == none && head[0] == ' ') r.branch = q - 3;
            if (r.brace == none && head[0] == '{') r.brace = q - 3;
        }
    };
    if (has & kHoldsL)
        for (size_t q = line.find('L'); q != none; q = line.find('L', q + 1)) look(q);
    if (has & kHoldsP)
        for (size_t q = line.find('P'); q != none; q = line.find('P', q + 1)) look(q);
    return r;
}

}  // namespace

char next_kind(char before, bool is_call) {
    for (const KindStep& r : kKindSteps)
        if (r.before == before) return is_call ? r.after_call : r.after_jump;
    return 0;
}

size_t line_index(int32_t hhhhhh, const Half& half) {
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
void mark_tabl_adr(EditableLines& lines, const std::vector<std::string>& table, const SweepContext& s) {
    const std::string tabl = tabl_adr_name(s.half);
    for (size_t i = 0; i < table.size() && i < kTablAdrLines; ++i) {
        const std::string& entry = table[i];
        try {
            int32_t v = hex6_to_dec(entry, 4, s.m);
            size_t idx = line_index(v, s.half);
            char kind = kind_of(line_at(lines, idx));
            if (kind == '\0') halt("the address " + address_text(v) + " lies beyond the last line of the half");
            if (kind == 't') halt("the address " + address_text(v) + " is listed twice");
            if (kind != ':') halt("the line of " + address_text(v) + " already has the label kind " + kind_shown(kind));
            lines.line(idx).p[0] = 't';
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
void mark_after_jump(EditableLines& lines, const SweepContext& s) {
    for (size_t k = 0; k < lines.size(); ++k) {
        if (!(lines.holds(k) & kHoldsJump)) continue;
        try {
            char kind = kind_of(line_at(lines, k + 2));
            if (kind == ':')
                lines.line(k + 2).p[0] = 'T';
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
void set_label_kinds(EditableLines& lines, const SweepContext& s) {
    for (size_t k = 0; k < lines.size(); ++k) {
        if (k % 100 == 0 && s.progress) s.progress(static_cast<long>(k));
        const uint8_t has = lines.holds(k);
        if (!(has & (kHoldsL | kHoldsP))) continue;
        std::string_view line = lines[k];
        const References r = references(line, has);
        if (!r.any()) continue;
        try {
            // «CALL #8C001234» and «JUMP #8C001234»: the digits run to the end of the line.
            if (r.call != std::string_view::npos) reference(lines, mid(line, r.call + 9), true, s);
            if (r.jump != std::string_view::npos) reference(lines, mid(line, r.jump + 9), false, s);
            // «JMP #8C000244 if(...)», also in the brace form «|{JMP #8C000244 if(...) ; ...».
            size_t p = r.branch != std::string_view::npos ? r.branch : r.brace;
            if (p != std::string_view::npos) reference(lines, mid(line, p + 9, 6), false, s);
        } catch (Stop& st) {
            st.at(s.file, static_cast<long>(k) + 1, lines[k]);
            throw;
        }
    }
}

}  // namespace w4
