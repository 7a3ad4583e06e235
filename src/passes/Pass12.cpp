// "dop obr 1-2": reads .asm.1 into the line array, runs the five sweeps, writes .asm.2.
#include "passes/Pass12.h"
#include "passes/Pass12_Scan.h"

#include <charconv>
#include <cstring>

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

// Replaces every occurrence of from (at or after pos) in the n characters at d by a text no
// longer than it, in place; n becomes the new length. key is as for find_By. True when
// there was one.
bool shrink_all(char* d, size_t& n, size_t pos, std::string_view from, size_t key, std::string_view to) {
    size_t p = find_By({d, n}, pos, from, key);
    if (p == std::string_view::npos) return false;
    size_t w = p;  // write position, never ahead of the read position
    while (p != std::string_view::npos) {
        std::memcpy(d + w, to.data(), to.size());
        w += to.size();
        const size_t src = p + from.size();
        const size_t next = find_By({d, n}, src, from, key);
        const size_t end = next == std::string_view::npos ? n : next;
        std::memmove(d + w, d + src, end - src);
        w += end - src;
        p = next;
    }
    n = w;
    return true;
}

// True when the n characters at d hold what at position at.
bool holds(const char* d, size_t n, size_t at, std::string_view what) {
    return at + what.size() <= n && std::memcmp(d + at, what.data(), what.size()) == 0;
}

// code = s from pos on, every "$gp" in it replaced by the gp value.
void put_gp(std::string& code, std::string_view s, size_t pos, std::string_view gp) {
    code.clear();
    size_t last = pos;
    for (size_t p = find_By(s, pos, "$gp", 1); p != std::string_view::npos; p = find_By(s, last, "$gp", 1)) {
        code.append(s, last, p - last).append(gp);
        last = p + 3;
    }
    code.append(s.substr(last));
}

// The global pointer of the half, as text and as value.
struct Gp {
    std::string_view text;  // "#8C191C70"
    int32_t value;
};

// The usual $gp access, folded in place: «load_wd32($gp + #8010)» -> «load_wd32(#8C189C80)»,
// «save_byte($gp + #FE08),$a0» -> «save_byte(#8C191A78),$a0». Taken only when the code
// holds no other "#" or "$gp" and the access is its first parenthesis: then the general
// folding (fold_Const) gives the same text and cannot stop. False for any other shape.
bool fold_gp_access(char* d, size_t& n, size_t bar, const Gp& gp) {
    const std::string_view c(d + bar, n - bar);
    const size_t g = find_By(c, 0, "$gp + #", 1);
    if (g == std::string_view::npos || g == 0 || c[g - 1] != '(' || g + 12 > c.size() || c[g + 11] != ')')
        return false;
    for (size_t i = g + 7; i < g + 11; ++i)
        if (not_Hex(c[i])) return false;
    if (find_Char(c, 0, '(') != g - 1) return false;
    if (find_Char(c, 0, '#') != g + 6 || find_Char(c, g + 7, '#') != std::string_view::npos) return false;
    if (find_By(c, 0, "$gp", 1) != g || find_By(c, g + 3, "$gp", 1) != std::string_view::npos) return false;
    if (find_By(c, 0, "save_", 4) == std::string_view::npos && find_By(c, 0, "load_", 4) == std::string_view::npos)
        return false;
    uint32_t off = 0;
    for (size_t i = g + 7; i < g + 11; ++i) off = off << 4 | static_cast<uint32_t>(hex_digit(c[i]));
    const int64_t sum = int64_t{gp.value} + static_cast<int16_t>(off);
    if (sum < INT32_MIN || sum > INT32_MAX) return false;

    // "$gp + #HHHH" (eleven characters) becomes "#" and eight digits.
    static constexpr char kDigits[] = "0123456789ABCDEF";
    char* w = d + bar + g;
    w[0] = '#';
    uint32_t u = static_cast<uint32_t>(static_cast<int32_t>(sum));
    for (int i = 8; i >= 1; --i, u >>= 4) w[i] = kDigits[u & 15];
    std::memmove(w + 9, w + 11, n - (bar + g + 11));
    n -= 2;
    return true;
}

// Buffers the first sweep reuses from line to line.
struct FrameScratch {
    std::string before;  // a $gp line as read, for the report of a stop in its folding
    std::string code;    // its code with the gp value put in
    std::string line;    // the line with its folded code
};

// Rewrites line k of the first sweep.
void rewrite_line(Lines12& lines, size_t k, const Sweep12& sw, const Gp& gp, FrameScratch& f) {
    LineScan keys = scan_Line(lines[k]);
    Line12& l = lines.adopt(k, static_cast<uint8_t>(keys.has));
    const size_t bar = keys.bar;
    if (bar == std::string_view::npos) {
        lines.has(k) |= jump_Bit(l.view(), lines.has(k));
        return;
    }
    // Only the folding of a $gp line can stop after the line has changed.
    const bool folds = k > 10 && keys.gp;
    if (folds) f.before.assign(l.view());

    char* d = l.p;
    size_t n = l.n;
    // $sp adjustment: «| $sp = $sp + #FFFFFFE8» -> «| $sp -= 24»; nothing else is left to do
    // in such a code.
    if (k > 10 && keys.plus && n - bar == kSpAdjust.size() && match_Mask({d + bar, n - bar}, kSpAdjust)) {
        const int32_t v = hex_to_dec({d + bar + kSpDigits, 8}, sw.m);
        const long long m = v < 0 ? -static_cast<long long>(v) : v;
        std::memcpy(d + bar, v < 0 ? "| $sp -= " : "| $sp += ", 9);
        n = static_cast<size_t>(std::to_chars(d + bar + 9, d + n, m).ptr - d);
        keys.plus = 0;
    }
    // Stack slots and zero offsets: «load_wd32($sp + #0014)» -> «load_wd32(Stek14)»,
    // «load_wd32($a0 + #0000)» -> «load_wd32($a0)»; then, after the global pointer,
    // «CALL #8C001234 + NextInstr» -> «CALL #8C001234». Each holds a "+": with a single one
    // in the code, only the first of them found there applies.
    bool stek = false;
    bool next = keys.plus > 0;  // " + NextInstr" is still to be looked for
    if (keys.plus == 1 && !folds) {
        const size_t q = bar + keys.first_plus;
        if (q >= bar + 4 && holds(d, n, q - 4, "$sp + #00")) {
            shrink_At(d, n, q - 4, 9, "Stek");
            stek = true;
        } else if (holds(d, n, q - 1, " + #0000)")) {
            shrink_At(d, n, q - 1, 9, ")");
        } else if (holds(d, n, q - 1, " + NextInstr")) {
            shrink_At(d, n, q - 1, 12, "");
        }
        next = false;
    } else if (keys.plus) {
        stek = shrink_all(d, n, bar, "$sp + #00", 4, "Stek");
        shrink_all(d, n, bar, " + #0000)", 1, ")");
    }
    // Global pointer: «$v0 = load_wd32($gp + #8010)» -> «$v0 = load_wd32(#8C189C80)».
    if (folds && !fold_gp_access(d, n, bar, gp)) {
        put_gp(f.code, {d, n}, bar, gp.text);
        f.line.assign(d, bar);
        f.line += fold_Const(f.code, sw.m);
        l.n = n;
        lines.set(k, f.line);
        d = l.p;
        n = l.n;
    }
    // Label slot: "8C000A40 ..." -> "::000A40 ...".
    if (bar >= 2 && d[0] == '8' && d[1] == 'C') d[0] = d[1] = ':';
    if (next) shrink_all(d, n, bar, " + NextInstr", 3, "");
    // The code without trailing spaces (it starts with "|", so nothing leads).
    while (n > bar + 1 && d[n - 1] == ' ') --n;
    l.n = n;
    uint8_t& has = lines.has(k);
    if (stek) has |= kHasK;
    has = static_cast<uint8_t>((has & ~kHasJump) | jump_Bit(l.view(), has));
}

TextLines read_stage(Files& files, const std::string& name) {
    TextLines t = files.read_Text(1, kLines12 + 1);
    if (t.lines.size() > kLines12) {
        Stop s(StopKind::runtime, "index error: more than " + std::to_string(kLines12) +
                                      " lines; the line array of this pass ends at line " +
                                      std::to_string(kLines12));
        s.at(name, static_cast<long>(kLines12) + 1, t.lines[kLines12]);
        throw s;
    }
    return t;
}

}  // namespace

// First sweep ("zamena"): code parts rewritten, the address becomes the label slot:
//   8C000A40 addiu $sp $sp #FFE8→| $sp = $sp + #FFFFFFE8   ->  ::000A40 addiu $sp $sp #FFE8→| $sp -= 24
//   8C000A44 sw $sp $ra #0014→| save_wd32($sp + #0014),$ra  ->  ::000A44 sw $sp $ra #0014→| save_wd32(Stek14),$ra
//   8C000A48 jal #8C001234→→| CALL #8C001234 + NextInstr   ->  ::000A48 jal #8C001234→→| CALL #8C001234
// The first eleven lines keep their $sp adjustments and $gp registers. Text1 shows every
// hundredth line.
void rewrite_Frame(Lines12& lines, const Sweep12& s) {
    const std::string_view gp_text = s.half.gp();
    const Gp gp{gp_text, static_cast<int32_t>(std::strtoul(gp_text.data() + 1, nullptr, 16))};
    FrameScratch f;
    for (size_t k = 0; k < lines.size(); ++k) {
        if (k % 100 == 0 && s.progress) s.progress(static_cast<long>(k));
        f.before.clear();
        try {
            rewrite_line(lines, k, s, gp, f);
        } catch (Stop& st) {
            // A stop names the line as it was read.
            st.at(s.file, static_cast<long>(k) + 1, f.before.empty() ? lines[k] : std::string_view(f.before));
            throw;
        }
    }
}

// The line as it goes to .asm.2:
//   «::000150 lw $sp $ra #0014→| $ra = load_wd32(Stek14)»  ->  «::000150 lw $sp $ra #0014→| $ra = L(s14)»
//   «::000154 sw $sp $ra #0010→| save_wd32(Stek10),$ra»    ->  «::000154 sw $sp $ra #0010→| S(s10),$ra»
// Other widths keep "Stek": «load_byte(Stek10)».
std::string_view finish_Line(Line12& line, uint8_t has) {
    while (line.n > 0 && line.p[line.n - 1] == ' ') --line.n;
    while (line.n > 0 && line.p[0] == ' ') {
        ++line.p;
        --line.n;
    }
    if (!(has & kHasK)) return line.view();  // no "Stek"
    shrink_all(line.p, line.n, 0, "load_wd32(Stek", 13, "L(s");
    shrink_all(line.p, line.n, 0, "save_wd32(Stek", 13, "S(s");
    return line.view();
}

bool cmd_dop_obr_1_2(Host& host) {
    const Half half{host.check1()};
    Files files(host, host.folders().program);

    const std::string in_name = half.stage(1);
    files.open_File(in_name, 1, "input");
    Lines12 lines(read_stage(files, in_name));
    files.close(1);

    Sweep12 s{half, host, in_name, [&host](long k) { host.progress(k); }};

    host.set_text2("zamena");
    rewrite_Frame(lines, s);

    const std::string tabl = tabl_adr_name(half);
    files.open_File(tabl, 3, "input");
    const std::vector<std::string> table = files.read_Lines(3, kTablAdrLines);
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
        files.write_Line(2, finish_Line(lines.line(k), lines.has(k)));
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
    Lines12 l(lines);
    try {
        sweep(l);
    } catch (...) {
        lines = l.strings();
        throw;
    }
    lines = l.strings();
}
}  // namespace

void rewrite_Frame(std::vector<std::string>& lines, const Sweep12& s) {
    on_strings(lines, [&](Lines12& l) { rewrite_Frame(l, s); });
}
void mark_TablAdr(std::vector<std::string>& lines, const std::vector<std::string>& table, const Sweep12& s) {
    on_strings(lines, [&](Lines12& l) { mark_TablAdr(l, table, s); });
}
void mark_AfterJump(std::vector<std::string>& lines, const Sweep12& s) {
    on_strings(lines, [&](Lines12& l) { mark_AfterJump(l, s); });
}
void swap_DelaySlots(std::vector<std::string>& lines, const Sweep12& s) {
    on_strings(lines, [&](Lines12& l) { swap_DelaySlots(l, s); });
}
void set_LabelKinds(std::vector<std::string>& lines, const Sweep12& s) {
    on_strings(lines, [&](Lines12& l) { set_LabelKinds(l, s); });
}
void finish_Line(std::string& line) {
    Line12 l{line.data(), line.size()};
    std::string_view out = finish_Line(l, line_Has(line));
    line = std::string(out);
}

}  // namespace w4
