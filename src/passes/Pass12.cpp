// "dop obr 1-2": reads .asm.1 into the line array, runs the five sweeps, writes .asm.2.
#include "passes/Pass12.h"

#include <cstring>

#include "toolkit/Command.h"
#include "toolkit/File_IO.h"
#include "toolkit/HexTools.h"
#include "toolkit/My_Lib.h"
#include "toolkit/Stop.h"
#include "toolkit/Text.h"

namespace w4 {

namespace {

// The code part of a stack adjustment by an eight-digit constant, and where its digits are.
constexpr std::string_view kSpAdjust = "| $sp = $sp + #********";
constexpr size_t kSpDigits = 15;

// Buffers the first sweep reuses from line to line.
struct FrameScratch {
    std::string code;  // the code part being rewritten
};

// The pieces of a code the first sweep takes out, each found through its "+".
struct PlusPiece {
    std::string_view from, to;
    size_t plus;  // where its "+" is
};
constexpr PlusPiece kStekPiece{"$sp + #00", "Stek", 4};
constexpr PlusPiece kZeroPiece{" + #0000)", ")", 1};
constexpr PlusPiece kNextPiece{" + NextInstr", "", 1};

// Into out, code with every "$sp + #00" as "Stek", " + #0000)" as ")" and, with next,
// " + NextInstr" taken out, in one walk over its "+" signs from the first one, at first: as
// replacing them one after the other gives, for none of them puts in or leaves behind a part
// of another. stek: one was "$sp + #00". False, out untouched, when code holds none of them.
bool rewrite_plus(std::string_view code, size_t first, bool next, std::string& out, bool& stek) {
    size_t done = 0;  // code before done is in out
    auto at = [&](size_t plus, const PlusPiece& piece) {
        return plus >= done + piece.plus && code.substr(plus - piece.plus, piece.from.size()) == piece.from;
    };
    for (size_t p = first; p != std::string_view::npos; p = code.find('+', p + 1)) {
        const PlusPiece* piece = at(p, kStekPiece)           ? &kStekPiece
                                 : at(p, kZeroPiece)         ? &kZeroPiece
                                 : next && at(p, kNextPiece) ? &kNextPiece
                                                             : nullptr;
        if (!piece) continue;
        if (done == 0) out.clear();
        stek |= piece == &kStekPiece;
        out.append(code.substr(done, p - piece->plus - done));
        out.append(piece->to);
        done = p - piece->plus + piece->from.size();
        p = done - 1;
    }
    if (done == 0) return false;
    out.append(code.substr(done));
    return true;
}

// Rewrites line k of the first sweep. The line changes only once nothing can stop any more,
// so that a stop names it as it was read.
void rewrite_line(EditableLines& lines, size_t k, const SweepContext& sw, FrameScratch& f) {
    EditableLine& l = lines.line(k);
    const size_t bar = l.view().find('|');
    if (bar == std::string_view::npos) return;
    uint8_t& has = lines.holds(k);
    const std::string_view code = l.view().substr(bar);
    const size_t first_plus = code.find('+');
    const bool plus = first_plus != std::string_view::npos;
    const bool gp = k > 10 && find_by(code, "$gp", 0, 1) != std::string_view::npos;
    bool changed = false;
    if (k > 10 && plus && match_Mask(code, kSpAdjust)) {
        // $sp adjustment: «| $sp = $sp + #FFFFFFE8» -> «| $sp -= 24»
        const int32_t v = hex_to_dec(code.substr(kSpDigits, 8), sw.m);
        f.code.assign(v < 0 ? "| $sp -= " : "| $sp += ");
        f.code += std::to_string(v < 0 ? -static_cast<long long>(v) : v);
        changed = true;
    } else if (plus || gp) {
        // Stack slots and zero offsets: «load_wd32($sp + #0014)» -> «load_wd32(Stek14)»,
        // «load_wd32($a0 + #0000)» -> «load_wd32($a0)»; the global pointer:
        // «$v0 = load_wd32($gp + #8010)» -> «$v0 = load_wd32(#8C189C80)»; then
        // «CALL #8C001234 + NextInstr» -> «CALL #8C001234».
        bool stek = false;
        changed = plus && rewrite_plus(code, first_plus, !gp, f.code, stek);
        if (stek) has |= kHoldsK;
        if (gp) {
            if (!changed) f.code.assign(code);
            replace_all(f.code, "$gp", sw.half.gp(), 1);
            fold_Const(f.code, sw.m);
            replace_all(f.code, kNextPiece.from, kNextPiece.to, kNextPiece.plus);
            changed = true;
        }
    }
    if (changed) {
        lines.set_from(k, bar, f.code);
        // The rewriting may make or break a "JUMP" ("JU + NextInstrMP").
        has &= ~kHoldsJump;
        if ((has & kHoldsJ) && contains(l.view(), "JUMP")) has |= kHoldsJump;
    }
    // Label slot: "8C000A40 ..." -> "::000A40 ..."; and the code without trailing spaces
    // (it starts with "|", so nothing leads).
    if (bar >= 2 && l.p[0] == '8' && l.p[1] == 'C') l.p[0] = l.p[1] = ':';
    while (l.n > bar + 1 && l.p[l.n - 1] == ' ') --l.n;
}

// A stage file longer than the line array is a run-time stop.
void check_line_count(const EditableLines& lines, const std::string& name) {
    if (lines.size() <= kLines12) return;
    Stop s(StopKind::runtime, "index error: more than " + std::to_string(kLines12) +
                                  " lines; the line array of this pass ends at line " + std::to_string(kLines12));
    s.at(name, static_cast<long>(kLines12) + 1, lines[kLines12]);
    throw s;
}

}  // namespace

// First sweep ("zamena"): code parts rewritten, the address becomes the label slot:
//   8C000A40 addiu $sp $sp #FFE8→| $sp = $sp + #FFFFFFE8   ->  ::000A40 addiu $sp $sp #FFE8→| $sp -= 24
//   8C000A44 sw $sp $ra #0014→| save_wd32($sp + #0014),$ra  ->  ::000A44 sw $sp $ra #0014→| save_wd32(Stek14),$ra
//   8C000A48 jal #8C001234→→| CALL #8C001234 + NextInstr   ->  ::000A48 jal #8C001234→→| CALL #8C001234
// The first eleven lines keep their $sp adjustments and $gp registers. Text1 shows every
// hundredth line.
void rewrite_frame(EditableLines& lines, const SweepContext& s) {
    FrameScratch f;
    for (size_t k = 0; k < lines.size(); ++k) {
        if (k % 100 == 0 && s.progress) s.progress(static_cast<long>(k));
        at_line(s.file, static_cast<long>(k) + 1, lines[k], [&] { rewrite_line(lines, k, s, f); });
    }
}

// The line as it goes to .asm.2:
//   «::000150 lw $sp $ra #0014→| $ra = load_wd32(Stek14)»  ->  «::000150 lw $sp $ra #0014→| $ra = L(s14)»
//   «::000154 sw $sp $ra #0010→| save_wd32(Stek10),$ra»    ->  «::000154 sw $sp $ra #0010→| S(s10),$ra»
// Other widths keep "Stek": «load_byte(Stek10)».
std::string_view finish_line(EditableLine& line, uint8_t has) {
    while (line.n > 0 && line.p[line.n - 1] == ' ') --line.n;
    while (line.n > 0 && line.p[0] == ' ') {
        ++line.p;
        --line.n;
    }
    if (!(has & kHoldsK)) return line.view();  // no "Stek"
    // In one walk over the "_wd32(Stek" of the line, each with "load" or "save" before it.
    // The short forms are written over the line behind the place read: they are shorter.
    constexpr std::string_view slot = "_wd32(Stek";
    const std::string_view in = line.view();
    size_t w = 0, done = 0;  // the line up to done is written up to w
    for (size_t q = find_by(in, slot, 0, 9); q != std::string_view::npos; q = find_by(in, slot, q + slot.size(), 9)) {
        const std::string_view width = q >= 4 ? in.substr(q - 4, 4) : std::string_view();
        if (width != "load" && width != "save") continue;
        std::memmove(line.p + w, in.data() + done, q - 4 - done);
        w += q - 4 - done;
        line.p[w++] = width == "load" ? 'L' : 'S';
        line.p[w++] = '(';
        line.p[w++] = 's';
        done = q + slot.size();
    }
    if (done == 0) return line.view();
    std::memmove(line.p + w, in.data() + done, in.size() - done);
    line.n = w + in.size() - done;
    return line.view();
}

bool cmd_dop_obr_1_2(Host& host, const CommandFiles& f) {
    const Half half = f.half;
    Files files(host, host.folders().program);

    const std::string& in_name = f.reads.at(0).name;
    files.open_File(in_name, 1, "input");
    // Nearly every line is changed: the text is copied whole at once.
    EditableLines lines(files.read_Text(1, 0, true).text, kLines12 + 1);
    check_line_count(lines, in_name);
    files.close(1);

    SweepContext s{half, host, in_name, [&host](long k) { host.progress(k); }};

    host.set_text2("zamena");
    rewrite_frame(lines, s);

    const std::string& tabl = f.reads.at(1).name;
    files.open_File(tabl, 3, "input");
    const std::vector<std::string> table = files.read_Lines(3, kTablAdrLines);
    files.close(3);
    mark_tabl_adr(lines, table, s);
    mark_after_jump(lines, s);

    host.set_text2("перестановка JMP");
    swap_delay_slots(lines, s);

    host.set_text2("set adres");
    set_label_kinds(lines, s);

    host.set_text1("saving..");
    const std::string& out_name = f.writes.at(0).name;
    files.open_File(out_name, 2, "output");
    for (size_t k = 0; k < lines.size(); ++k) {
        if (k % 100 == 0) host.progress(static_cast<long>(k));
        files.write_Line(2, finish_line(lines.line(k), lines.holds(k)));
    }
    files.close(2);
    files.close_All();
    host.message("ok-2");
    return true;
}

// The sweeps over lines held one string each: the array is copied in, swept, copied back.
namespace {
template <class Sweep>
void on_strings(std::vector<std::string>& lines, Sweep&& sweep) {
    EditableLines l(lines);
    try {
        sweep(l);
    } catch (...) {
        lines = l.strings();
        throw;
    }
    lines = l.strings();
}
}  // namespace

void rewrite_frame(std::vector<std::string>& lines, const SweepContext& s) {
    on_strings(lines, [&](EditableLines& l) { rewrite_frame(l, s); });
}
void mark_tabl_adr(std::vector<std::string>& lines, const std::vector<std::string>& table, const SweepContext& s) {
    on_strings(lines, [&](EditableLines& l) { mark_tabl_adr(l, table, s); });
}
void mark_after_jump(std::vector<std::string>& lines, const SweepContext& s) {
    on_strings(lines, [&](EditableLines& l) { mark_after_jump(l, s); });
}
void swap_delay_slots(std::vector<std::string>& lines, const SweepContext& s) {
    on_strings(lines, [&](EditableLines& l) { swap_delay_slots(l, s); });
}
void set_label_kinds(std::vector<std::string>& lines, const SweepContext& s) {
    on_strings(lines, [&](EditableLines& l) { set_label_kinds(l, s); });
}
void finish_line(std::string& line) {
    EditableLine l{line.data(), line.size()};
    std::string_view out = finish_line(l, line_holds(line));
    line = std::string(out);
}

}  // namespace w4
