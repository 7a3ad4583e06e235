// Pass 3-4: statement forms normalised while loading, then constants followed forward
// into their uses, onto calls, jumps and branches, and onto returns of $v registers.
#include "passes/Pass34.h"

#include "passes/Pass34Walk.h"
#include "toolkit/Command.h"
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

using namespace pass34;

// True when the line holds "if" (a branch with a condition).
bool has_if(std::string_view t) {
    for (size_t p = 0; p + 1 < t.size(); ++p)
        if (t[p] == 'i' && t[p + 1] == 'f') return true;
    return false;
}

// A plain "JMP" (no condition) is a jump.
bool plain_jmp(std::string_view line) {
    return line.size() >= 3 && line[0] == 'J' && line[1] == 'M' && line[2] == 'P' && !has_if(line);
}

// The triggers of norm_line's rules that the walk does not see, but for a plain "JMP".
bool rule_starts(std::string_view line) {
    return (line.size() == kRegCallRa.size() && match_Mask(line, kRegCallRa)) ||
           (line.size() == kZeroAssign.size() && match_Mask(line, kZeroAssign)) ||
           (line.size() >= 2 && line[0] == 'S' && line[1] == ':');
}

// norm_untouched for a line whose walk is known.
bool untouched(std::string_view line, uint8_t walk) {
    return !rule_starts(line) && !plain_jmp(line) && !(walk & (kHigh | kTrigger));
}

bool is_arg_reg(std::string_view r) { return r == "$a0" || r == "$a1" || r == "$a2" || r == "$a3"; }

}  // namespace

// Loading normalisation of one line:
//   $a0 = Stek000010  ->  $a0 = Stek0010        CALL $t9,$ra  ->  CALL $t9
//   $v0 = #8C19.0000  ->  $v0 = #8C190000       $v0 = 0       ->  $v0 = #00000000
//   JMP #8C000244     ->  JUMP #8C000244        $c0[12] = $a0 ->  save_c0(12), $a0
std::string norm_line(std::string line) {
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
    if (contains(line, "]") || contains(line, "[")) halt("a \"[\" or \"]\" that is no coprocessor 0 access");
    if (starts_with(line, "S:"))
        halt("a routine that is called more than once and also jumped to (label \"S\") is not supported");
    return line;
}

// The triggers of the rules of norm_line, each looked for once.
bool norm_untouched(std::string_view line) { return untouched(line, walk_line(line)); }

// The lines as read become the line array, each normalised:
//   $v0 = 0            ->  $v0 = #00000000
//   CALL $t9,$ra       ->  CALL $t9
// Text1 shows every hundredth line.
void load_lines(Lines34& l, std::vector<std::string_view> in, std::string_view file,
                const std::function<void(long)>& progress) {
    if (in.size() > kPass34MaxRead) in.resize(kPass34MaxRead);
    std::vector<std::string_view>& a = l.a;
    a = std::move(in);
    l.marks.assign(a.size() + 1, 0);
    for (size_t k = 0; k < a.size(); ++k) {
        const size_t i = k + 1;  // the line number
        if (k % 100 == 0 && progress) progress(static_cast<long>(k));
        std::string_view& line = a[k];
        const uint8_t walk = walk_line(line);
        l.marks[i] = walk & kMarks;
        if (i <= kPass34LastIndex && untouched(line, walk)) continue;
        at_line(file, static_cast<long>(i), line, [&] {
            // A stop names the line as read: a rule may halt before the capacity is checked.
            const std::string s = norm_line(std::string(line));
            if (i > kPass34LastIndex)
                runtime_stop("index beyond the line array: more than " + std::to_string(kPass34LastIndex) + " lines");
            line = l.arena.keep(s);
        });
        l.marks[i] = marks_line(line);
    }
}

std::vector<std::string> load_lines(std::vector<std::string> in, std::string_view file,
                                    const std::function<void(long)>& progress) {
    Lines34 l;
    load_lines(l, std::vector<std::string_view>(in.begin(), in.end()), file, progress);
    std::vector<std::string> a(1);  // index 0 stays empty
    a.insert(a.end(), l.a.begin(), l.a.end());
    return a;
}

namespace {

// The constants set on lines first..last followed forward (line j at lines[j - 1], marks[j]
// its marks); a scan goes on to the end of the lines when nothing stops it first.
// Text1 shows every thousandth line.
void propagate_lines(std::vector<std::string_view>& lines, std::vector<uint8_t>& marks, size_t first, size_t last,
                     TextArena& arena, Messenger& m, std::string_view file, const std::function<void(long)>& progress) {
    const size_t n = lines.size();
    auto a = [&](size_t j) -> std::string_view& { return lines[j - 1]; };
    auto keep = [&](std::initializer_list<std::string_view> parts) { return arena.join(parts); };

    for (size_t j = first; j <= last; ++j) {
        if (j % 1000 == 0 && progress) progress(static_cast<long>(j));
        std::string_view& s = a(j);
        if (s.size() != kJoinedHalves.size() && s.size() != kConst4.size() && s.size() != kConst8.size()) continue;
        // "$** = #" or "$** = b" starts every form looked for here.
        if (s[0] != '$' || s[3] != ' ' || s[4] != '=' || s[5] != ' ' || (s[6] != '#' && s[6] != 'b')) continue;
        at_line(file, static_cast<long>(j), s, [&] {
            if (match_Mask(s, kJoinedHalves)) s = keep({s.substr(0, 6), s.substr(12, 5), s.substr(29, 4)});
            if (match_Mask(s, kConst4))
                halt("a register set to a four-digit constant: only eight-digit constants are followed");
        });
        if (!match_Mask(s, kConst8)) continue;

        // s stays where it is (stage text or arena) after the line is deleted.
        const std::string_view reg = s.substr(0, 3), value = s.substr(6), assign = s.substr(0, 6);
        const bool survives_call = reg[1] == 's' || reg == "$fp";
        // " {$a0 = #8C191C70}", made when first written onto a line.
        std::string_view braces;
        uint8_t braces_marks = 0;
        auto add_braces = [&](std::string_view& t, uint8_t& f) {
            if (braces.empty()) {
                braces = keep({" {", s, "}"});
                braces_marks = marks_line(braces);
            }
            t = keep({t, braces});
            f |= braces_marks;
        };
        for (size_t k = j + 1;; ++k) {
            if (k > n) {
                s = {};
                break;
            }
            std::string_view& t = a(k);
            if (has_reg(t, reg)) {
                at_line(file, static_cast<long>(k), t, [&] { t = keep({subst_Reg(t, reg, value, m)}); });
                marks[k] = marks_line(t);
                if (contains(t, assign)) {  // set anew: the constant ends here
                    s = {};
                    break;
                }
            }
            const uint8_t f = marks[k];
            if (f & kLabel) break;  // reachable from elsewhere: the assignment stays
            if (f & kReturn) {
                if (reg[1] == 'v') {
                    const std::string_view piece = keep({" [", s, "]"});
                    t = keep({t, piece});
                    marks[k] |= marks_line(piece);
                }
                s = {};
                break;
            }
            if (f & kJump) {
                add_braces(t, marks[k]);
                s = {};
                break;
            }
            if (f & kBranch) {
                add_braces(t, marks[k]);
                continue;
            }
            if ((f & kCall) && !survives_call) {
                if (reg == "$gp") {
                    Stop stop(StopKind::halt, "a call follows a constant in $gp (set at line " + std::to_string(j) +
                                                  "), which cannot be carried into it");
                    stop.at(file, static_cast<long>(k), t);
                    throw stop;
                }
                if (is_arg_reg(reg)) add_braces(t, marks[k]);
                s = {};
                break;
            }
        }
    }
}

}  // namespace

// Follows each constant register forward to the next label, reassignment or transfer:
//   $a0 = #8C191C70                 ->  (deleted)
//   $v0 = load_wd32($a0 + #0010)    ->  $v0 = load_wd32(#8C191C80)
//   CALL #8C001234                  ->  CALL #8C001234 {$a0 = #8C191C70}
// A $v constant before a return is written onto it: JUMP (return) [$v0 = #00000001].
void propagate_const(Lines34& l, Messenger& m, std::string_view file, const std::function<void(long)>& progress) {
    // Line j at a[j - 1]: the index is the line number throughout.
    std::vector<std::string_view>& lines = l.a;
    if (lines.size() < kPass34FirstStart) return;
    if (l.marks.size() != lines.size() + 1) {
        l.marks.assign(lines.size() + 1, 0);
        for (size_t j = 1; j <= lines.size(); ++j) l.marks[j] = marks_line(lines[j - 1]);
    }
    propagate_lines(lines, l.marks, kPass34FirstStart, lines.size(), l.arena, m, file, progress);
}

void propagate_const(std::vector<std::string>& a, Messenger& m, std::string_view file,
                     const std::function<void(long)>& progress) {
    if (a.empty()) return;
    Lines34 l;
    l.a.assign(a.begin() + 1, a.end());
    // The views point into a: its lines are replaced only once the sweep is over or stopped.
    auto take_back = [&] {
        std::vector<std::string> out(1, a[0]);
        out.insert(out.end(), l.a.begin(), l.a.end());
        a = std::move(out);
    };
    try {
        propagate_const(l, m, file, progress);
    } catch (...) {
        take_back();
        throw;
    }
    take_back();
}

std::vector<std::string> pass34_lines(const std::vector<std::string>& in, Messenger& m) {
    Lines34 l;
    load_lines(l, std::vector<std::string_view>(in.begin(), in.end()));
    propagate_const(l, m);
    std::vector<std::string> out;
    for (std::string_view s : l.a) {
        s = trim_view(s);
        if (!s.empty()) out.emplace_back(s);
    }
    return out;
}

bool cmd_dop_obr_3_4(Host& host, const CommandFiles& f) {
    // The names come from the boxes as they stood when the pass started: the output always
    // belongs to the half that was read.
    const std::string &in_name = f.reads.at(0).name, &out_name = f.writes.at(0).name;
    Files files(host, host.folders().program);

    files.open_File(in_name, 1, "input");
    Lines34 l;
    TextLines t = files.read_Text(1, kPass34MaxRead);
    l.text = std::move(t.text);
    std::vector<std::string_view> in = std::move(t.lines);
    files.close(1);

    auto progress = [&](long n) { host.progress(n); };
    load_lines(l, std::move(in), in_name, progress);
    propagate_const(l, host, in_name, progress);
    const std::vector<std::string_view>& a = l.a;

    host.set_text1("saving..");
    files.open_File(out_name, 2, "output");
    // Text1 counts from 0 to the last line number, every hundredth.
    for (size_t k = 0; k <= a.size(); ++k) {
        if (k % 100 == 0) host.progress(static_cast<long>(k));
        if (k == 0) continue;
        const std::string_view s = trim_view(a[k - 1]);
        if (!s.empty()) files.write_Line(2, s);
    }
    files.close_All();
    host.message("ok-4");
    return true;
}

}  // namespace w4
