// Pass 3-4: statement forms normalised while loading, then constants followed forward
// into their uses, onto calls, jumps and branches, and onto returns of $v registers.
#include "passes/Pass34.h"

#include <algorithm>
#include <cstring>

#include "toolkit/File_IO.h"
#include "toolkit/Half.h"
#include "toolkit/My_Lib.h"
#include "toolkit/Stop.h"
#include "toolkit/Text.h"

namespace w4 {

namespace {

constexpr std::string_view kRegCallRa = "CALL $**,$ra";
constexpr std::string_view kZeroAssign = "$** = 0";
constexpr std::string_view kJoinedHalves = "$** = bin32(#****0000,|,#0000****)";
constexpr std::string_view kConst4 = "$** = #****";
constexpr std::string_view kConst8 = "$** = #********";

// What a line is for the forward scan of a constant; found when the scan first reaches
// the line and renewed whenever the scan rewrites it.
enum : uint8_t {
    kLabel = 1,    // ":" anywhere: a label line, reachable from elsewhere
    kReturn = 2,   // "JUMP (return)"
    kJump = 4,     // "JUMP"
    kBranch = 8,   // "JMP"
    kCall = 16,    // "CALL"
    kUnknown = 128,
};

// The first position at or after from of a character of set (which holds no NUL), or
// s.size(). A NUL inside the line is passed over like any other character.
size_t find_Any(const std::string& s, const char* set, size_t from = 0) {
    while (from < s.size()) {
        from += std::strcspn(s.c_str() + from, set);
        if (from >= s.size() || s[from] != '\0') return from;
        ++from;
    }
    return s.size();
}

uint8_t line_Marks(const std::string& t) {
    uint8_t f = 0;
    for (size_t p = find_Any(t, ":JC"); p < t.size(); p = find_Any(t, ":JC", p + 1)) {
        std::string_view r = std::string_view(t).substr(p);
        if (r[0] == ':') {
            f |= kLabel;
        } else if (r[0] == 'J') {
            if (starts_with(r, "JUMP")) {
                f |= kJump;
                if (starts_with(r, "JUMP (return)")) f |= kReturn;
            } else if (starts_with(r, "JMP")) {
                f |= kBranch;
            }
        } else if (starts_with(r, "CALL")) {
            f |= kCall;
        }
    }
    return f;
}

// True when reg ("$" and two characters) occurs in t.
bool has_Reg(std::string_view t, std::string_view reg) {
    for (size_t p = 0; p + 3 <= t.size(); ++p)
        if (t[p + 1] == reg[1] && t[p + 2] == reg[2] && t[p] == '$') return true;
    return false;
}

bool is_arg_reg(std::string_view r) { return r == "$a0" || r == "$a1" || r == "$a2" || r == "$a3"; }

}  // namespace

// Loading normalisation of one line:
//   $a0 = Stek000010  ->  $a0 = Stek0010        CALL $t9,$ra  ->  CALL $t9
//   $v0 = #8C19.0000  ->  $v0 = #8C190000       $v0 = 0       ->  $v0 = #00000000
//   JMP #8C000244     ->  JUMP #8C000244        $c0[12] = $a0 ->  save_c0(12), $a0
std::string norm_Line(std::string line) {
    if (contains(line, "Stek")) {
        bool frame = contains(line, "Stek00");
        if (!frame && !contains(line, "save_") && !contains(line, "load_"))
            halt("a stack slot \"Stek\" outside a save_/load_ access");
        if (frame) replace_all(line, "Stek00", "Stek");
    }
    if (match_Mask(line, kRegCallRa)) line.resize(8);
    replace_all(line, ".0000", "0000");
    if (match_Mask(line, kZeroAssign)) line = line.substr(0, 6) + "#00000000";
    if (starts_with(line, "JMP") && !contains(line, "if")) line = "JU" + line.substr(1);
    if (contains(line, "]")) {
        if (starts_with(line, "$c0[")) {
            replace_all(line, "$c0[", "save_c0(");
            replace_all(line, "] =", "),");
        } else {
            replace_all(line, "= $c0[", "= load_c0(");
            replace_all(line, "]", ")");
        }
    }
    if (contains(line, "]") || contains(line, "["))
        halt("a \"[\" or \"]\" that is no coprocessor 0 access");
    if (starts_with(line, "S:"))
        halt("a routine that is called more than once and also jumped to (label \"S\") is not supported");
    return line;
}

// The triggers of the rules of norm_Line, each looked for once.
bool norm_Untouched(const std::string& line) {
    if (match_Mask(line, kRegCallRa) || match_Mask(line, kZeroAssign)) return false;
    if (starts_with(line, "S:") || (starts_with(line, "JMP") && !contains(line, "if"))) return false;
    for (size_t p = find_Any(line, ".[]S"); p < line.size(); p = find_Any(line, ".[]S", p + 1)) {
        if (line[p] == '[' || line[p] == ']') return false;
        if (line.compare(p, 5, ".0000") == 0 || line.compare(p, 4, "Stek") == 0) return false;
    }
    return true;
}

std::vector<std::string> load_Lines(std::vector<std::string> in, std::string_view file,
                                    const std::function<void(long)>& progress) {
    // The lines are normalised where they stand, one place further on: index 0 stays empty.
    if (in.size() > kPass34MaxRead) in.resize(kPass34MaxRead);
    std::vector<std::string> a = std::move(in);
    a.emplace(a.begin());
    for (size_t i = 1; i < a.size(); ++i) {
        if (progress && (i - 1) % 100 == 0) progress(static_cast<long>(i - 1));
        at_line(file, static_cast<long>(i), a[i], [&] {
            // A stop names the line as read: a line a rule may touch is normalised as a copy
            // and put in place once nothing can stop any more.
            const bool as_read = norm_Untouched(a[i]);
            std::string s = as_read ? std::string() : norm_Line(a[i]);
            if (i > kPass34LastIndex)
                runtime_stop("index beyond the line array: more than " + std::to_string(kPass34LastIndex) +
                             " lines");
            if (!as_read) a[i] = std::move(s);
        });
    }
    return a;
}

// Follows each constant register forward to the next label, reassignment or transfer:
//   $a0 = #8C191C70                 ->  (deleted)
//   $v0 = load_wd32($a0 + #0010)    ->  $v0 = load_wd32(#8C191C80)
//   CALL #8C001234                  ->  CALL #8C001234 {$a0 = #8C191C70}
// A $v constant before a return is written onto it: JUMP (return) [$v0 = #00000001].
void propagate_Const(std::vector<std::string>& a, Messenger& m, std::string_view file,
                     const std::function<void(long)>& progress) {
    if (a.size() <= kPass34FirstStart) return;
    const size_t n = a.size() - 1;
    std::vector<uint8_t> marks(a.size(), kUnknown);

    for (size_t j = kPass34FirstStart; j <= n; ++j) {
        if (progress && j % 1000 == 0) progress(static_cast<long>(j));
        std::string& s = a[j];
        if (s.size() != kJoinedHalves.size() && s.size() != kConst4.size() && s.size() != kConst8.size())
            continue;
        at_line(file, static_cast<long>(j), s, [&] {
            if (match_Mask(s, kJoinedHalves)) s = s.substr(0, 6) + s.substr(12, 5) + s.substr(29, 4);
            if (match_Mask(s, kConst4))
                halt("a register set to a four-digit constant: only eight-digit constants are followed");
        });
        if (!match_Mask(s, kConst8)) continue;

        const std::string reg = s.substr(0, 3), value = s.substr(6), assign = reg + " = ";
        const bool survives_call = reg[1] == 's' || reg == "$fp";
        const std::string braces = " {" + s + "}";
        const uint8_t braces_marks = line_Marks(braces);
        for (size_t k = j + 1;; ++k) {
            if (k > n) {
                s.clear();
                break;
            }
            std::string& t = a[k];
            if (has_Reg(t, reg)) {
                at_line(file, static_cast<long>(k), t, [&] { t = subst_Reg(t, reg, value, m); });
                marks[k] = line_Marks(t);
                if (contains(t, assign)) {  // set anew: the constant ends here
                    s.clear();
                    break;
                }
            }
            if (marks[k] == kUnknown) marks[k] = line_Marks(t);
            const uint8_t f = marks[k];
            if (f & kLabel) break;  // reachable from elsewhere: the assignment stays
            if (f & kReturn) {
                if (reg[1] == 'v') {
                    std::string piece = " [" + s + "]";
                    t += piece;
                    marks[k] |= line_Marks(piece);
                }
                s.clear();
                break;
            }
            if (f & kJump) {
                t += braces;
                marks[k] |= braces_marks;
                s.clear();
                break;
            }
            if (f & kBranch) {
                t += braces;
                marks[k] |= braces_marks;
                continue;
            }
            if ((f & kCall) && !survives_call) {
                if (reg == "$gp") {
                    Stop stop(StopKind::halt, "a call follows a constant in $gp (set at line " +
                                                  std::to_string(j) + "), which cannot be carried into it");
                    stop.at(file, static_cast<long>(k), t);
                    throw stop;
                }
                if (is_arg_reg(reg)) {
                    t += braces;
                    marks[k] |= braces_marks;
                }
                s.clear();
                break;
            }
        }
    }
}

std::vector<std::string> pass34_Lines(const std::vector<std::string>& in, Messenger& m) {
    std::vector<std::string> a = load_Lines(in);
    propagate_Const(a, m);
    std::vector<std::string> out;
    for (const std::string& l : a) {
        std::string s = trim(l);
        if (!s.empty()) out.push_back(std::move(s));
    }
    return out;
}

bool cmd_dop_obr_3_4(Host& host) {
    // The half is read once: the output always belongs to the half that was read.
    const Half half{host.check1()};
    const std::string in_name = half.stage(3), out_name = half.stage(4);
    Files files(host, host.folders().program);

    files.open_File(in_name, 1, "input");
    std::vector<std::string> in;
    try {
        in = files.read_Lines(1, kPass34MaxRead);
    } catch (Stop& s) {
        s.in_file(in_name);
        throw;
    }
    files.close(1);

    auto progress = [&](long n) { host.progress(n); };
    std::vector<std::string> a = load_Lines(std::move(in), in_name, progress);
    propagate_Const(a, host, in_name, progress);

    host.set_text1("saving..");
    files.open_File(out_name, 2, "output");
    for (size_t k = 0; k < a.size(); ++k) {
        if (k % 100 == 0) host.progress(static_cast<long>(k));
        std::string_view s = trim_view(a[k]);
        if (!s.empty()) files.write_Line(2, s);
    }
    files.close_All();
    host.message("ok-4");
    return true;
}

}  // namespace w4
