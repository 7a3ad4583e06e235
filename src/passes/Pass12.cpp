// "dop obr 1-2": reads .asm.1 into the line array, runs the five sweeps, writes .asm.2.
#include "passes/Pass12.h"
#include "passes/Pass12_Scan.h"

#include <algorithm>
#include <cstdlib>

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

// Replaces every occurrence of from (at or after pos) by a text no longer than it, in
// place: the line is compacted, nothing is allocated. key is as for find_By.
void shrink_all(std::string& s, size_t pos, std::string_view from, size_t key, std::string_view to) {
    size_t p = find_By(s, pos, from, key);
    if (p == std::string::npos) return;
    size_t w = p;  // write position, never ahead of the read position
    while (p != std::string::npos) {
        std::copy(to.begin(), to.end(), s.begin() + static_cast<std::ptrdiff_t>(w));
        w += to.size();
        size_t src = p + from.size();
        size_t next = find_By(s, src, from, key);
        size_t end = next == std::string::npos ? s.size() : next;
        std::copy(s.begin() + static_cast<std::ptrdiff_t>(src), s.begin() + static_cast<std::ptrdiff_t>(end),
                  s.begin() + static_cast<std::ptrdiff_t>(w));
        w += end - src;
        p = next;
    }
    s.resize(w);
}

// code = s from pos on, every "$gp" in it replaced by the gp value.
void put_gp(std::string& code, const std::string& s, size_t pos, std::string_view gp) {
    code.clear();
    size_t last = pos;
    for (size_t p = find_By(s, pos, "$gp", 1); p != std::string::npos; p = find_By(s, last, "$gp", 1)) {
        code.append(s, last, p - last).append(gp);
        last = p + 3;
    }
    code.append(s, last, std::string::npos);
}

// The magnitude of a 32-bit value in decimal, -2147483648 included.
std::string magnitude(int32_t v) {
    long long m = v;
    return std::to_string(m < 0 ? -m : m);
}

// What the code part of a line holds, from one look at each of its characters: the
// rewrites below are tried only where their key character is there.
struct CodeKeys {
    bool plus = false;  // "+": stack adjustments, stack slots, zero offsets, " + NextInstr"
    bool next = false;  // "N": " + NextInstr"
    bool gp = false;    // "$gp"
};

CodeKeys code_keys(std::string_view code) {
    CodeKeys c;
    for (size_t q = find_Any(code, 0, '+', 'N', 'g'); q != std::string_view::npos;
         q = find_Any(code, q + 1, '+', 'N', 'g')) {
        if (code[q] == '+') c.plus = true;
        else if (code[q] == 'N') c.next = true;
        else c.gp = c.gp || (q > 0 && code[q - 1] == '$' && q + 1 < code.size() && code[q + 1] == 'p');
    }
    return c;
}

// Buffers the first sweep reuses from line to line.
struct FrameScratch {
    std::string before;  // a $gp line as read, for the report of a stop in its folding
    std::string code;    // its code with the gp value put in
};

// Rewrites one line of the first sweep in place; k is its index.
void rewrite_line(std::string& s, size_t k, const Sweep12& sw, FrameScratch& f) {
    size_t bar = find_Char(s, 0, '|');
    if (bar == std::string::npos) return;
    const CodeKeys keys = code_keys(std::string_view(s).substr(bar));
    // Only the folding of a $gp line can stop after the line has changed.
    const bool folds = k > 10 && keys.gp;
    if (folds) f.before = s;

    // $sp adjustment: «| $sp = $sp + #FFFFFFE8» -> «| $sp -= 24».
    if (k > 10 && keys.plus && match_Mask(std::string_view(s).substr(bar), kSpAdjust)) {
        int32_t v = hex_to_dec(std::string_view(s).substr(bar + kSpDigits, 8), sw.m);
        std::string n = magnitude(v);
        s.resize(bar);
        s += v < 0 ? "| $sp -= " : "| $sp += ";
        s += n;
    }
    // Stack slots and zero offsets: «load_wd32($sp + #0014)» -> «load_wd32(Stek14)»,
    // «load_wd32($a0 + #0000)» -> «load_wd32($a0)».
    if (keys.plus) {
        shrink_all(s, bar, "$sp + #00", 4, "Stek");
        shrink_all(s, bar, " + #0000)", 1, ")");
    }
    // Global pointer: «$v0 = load_wd32($gp + #8010)» -> «$v0 = load_wd32(#8C189C80)».
    if (folds) {
        put_gp(f.code, s, bar, sw.half.gp());
        s.replace(bar, std::string::npos, fold_Const(f.code, sw.m));
    }
    // Label slot: "8C000A40 ..." -> "::000A40 ...".
    if (bar >= 2 && s[0] == '8' && s[1] == 'C') s[0] = s[1] = ':';
    if (keys.next) shrink_all(s, bar, " + NextInstr", 3, "");
    // The code without trailing spaces (it starts with "|", so nothing leads).
    size_t end = s.find_last_not_of(' ');
    if (end != std::string::npos && end >= bar) s.resize(end + 1);
}

std::vector<std::string> read_stage(Files& files, const std::string& name) {
    std::vector<std::string> lines;
    try {
        lines = files.read_Lines(1, kLines12 + 1);
    } catch (Stop& s) {
        s.in_file(name);
        throw;
    }
    if (lines.size() > kLines12) {
        Stop s(StopKind::runtime, "index error: more than " + std::to_string(kLines12) +
                                      " lines; the line array of this pass ends at line " +
                                      std::to_string(kLines12));
        s.at(name, static_cast<long>(kLines12) + 1, lines[kLines12]);
        throw s;
    }
    return lines;
}

}  // namespace

// First sweep ("zamena"): code parts rewritten, the address becomes the label slot:
//   8C000A40 addiu $sp $sp #FFE8→| $sp = $sp + #FFFFFFE8   ->  ::000A40 addiu $sp $sp #FFE8→| $sp -= 24
//   8C000A44 sw $sp $ra #0014→| save_wd32($sp + #0014),$ra  ->  ::000A44 sw $sp $ra #0014→| save_wd32(Stek14),$ra
//   8C000A48 jal #8C001234→→| CALL #8C001234 + NextInstr   ->  ::000A48 jal #8C001234→→| CALL #8C001234
// The first eleven lines keep their $sp adjustments and $gp registers.
void rewrite_Frame(std::vector<std::string>& lines, const Sweep12& s) {
    FrameScratch f;
    for (size_t k = 0; k < lines.size(); ++k) {
        if (k % 100 == 0 && s.progress) s.progress(static_cast<long>(k));
        std::string& line = lines[k];
        f.before.clear();
        try {
            rewrite_line(line, k, s, f);
        } catch (Stop& st) {
            // A stop names the line as it was read.
            st.at(s.file, static_cast<long>(k) + 1, f.before.empty() ? line : f.before);
            throw;
        }
    }
}

// The line as it goes to .asm.2:
//   «::000150 lw $sp $ra #0014→| $ra = load_wd32(Stek14)»  ->  «::000150 lw $sp $ra #0014→| $ra = L(s14)»
//   «::000154 sw $sp $ra #0010→| save_wd32(Stek10),$ra»    ->  «::000154 sw $sp $ra #0010→| S(s10),$ra»
// Other widths keep "Stek": «load_byte(Stek10)».
void finish_Line(std::string& line) {
    trim_in_place(line);
    if (find_Char(line, 0, 'k') == std::string::npos) return;  // no "Stek"
    shrink_all(line, 0, "load_wd32(Stek", 13, "L(s");
    shrink_all(line, 0, "save_wd32(Stek", 13, "S(s");
}

bool cmd_dop_obr_1_2(Host& host) {
    const Half half{host.check1()};
    Files files(host, host.folders().program);

    const std::string in_name = half.stage(1);
    files.open_File(in_name, 1, "input");
    std::vector<std::string> lines = read_stage(files, in_name);
    files.close(1);

    Sweep12 s{half, host, in_name, [&host](long k) { host.progress(k); }};

    host.set_text2("zamena");
    rewrite_Frame(lines, s);

    const std::string tabl = tabl_adr_name(half);
    files.open_File(tabl, 3, "input");
    std::vector<std::string> table;
    try {
        table = files.read_Lines(3, kTablAdrLines);
    } catch (Stop& st) {
        st.in_file(tabl);
        throw;
    }
    files.close(3);
    mark_TablAdr(lines, table, s);
    mark_AfterJump(lines, s);

    host.set_text2("перестановка JMP");
    swap_DelaySlots(lines, s);

    host.set_text2("set adres");
    set_LabelKinds(lines, s);

    host.set_text1("saving..");
    const std::string out_name = half.stage(2);
    files.open_File(out_name, 2, "output");
    for (size_t k = 0; k < lines.size(); ++k) {
        if (k % 100 == 0) host.progress(static_cast<long>(k));
        finish_Line(lines[k]);
        files.write_Line(2, lines[k]);
    }
    files.close(2);
    files.close_All();
    host.message("ok-2");
    return true;
}

}  // namespace w4
