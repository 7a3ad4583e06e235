#include "basic/AsmToBas.h"

#include <array>
#include <cstdint>
#include <utility>

#include "toolkit/HexTools.h"
#include "toolkit/My_Lib.h"
#include "toolkit/Stop.h"
#include "toolkit/Text.h"

namespace w4 {

namespace {

using Pair = std::pair<std::string_view, std::string_view>;

// First operand forms that pass unchanged: a hex byte, a shift count, a register other than
// $sp / $ra / $gp (those end in no hex digit), an address-sized constant.
constexpr std::array<std::string_view, 7> kPlainX{{
    "#@@",
    "@",
    "@@",
    "$*@",
    "$fp",
    "$at",
    "#@@@@@@@@",
}};

// Second operand forms.
enum class YForm { none, number, reg, hex8, hex_short };

struct YMask {
    std::string_view mask;
    YForm form;
};
constexpr std::array<YMask, 6> kYMasks{{
    {"@", YForm::number},
    {"@@", YForm::number},
    {"$**", YForm::reg},
    {"#@@@@@@@@", YForm::hex8},
    {"#@@@@", YForm::hex_short},
    {"#@@", YForm::hex_short},
}};

// "&" with one of these constants is a call of its own routine.
struct AndMask {
    std::string_view y, call, removed;
};
constexpr std::array<AndMask, 3> kAndMasks{{
    {"#0F", "and_0F(", ",&,\"0F\""},
    {"#FF", "and_FF(", ",&,\"FF\""},
    {"#FFFF", "and_FFFF(", ",&,\"FFFF\""},
}};

// The one-character operators as the support routines take them.
constexpr std::array<Pair, 6> kQuotedOps{{
    {",<,", ",\"<<\","},
    {",>,", ",\">>\","},
    {",A,", ",\">>A\","},  // arithmetic right shift
    {",&,", ",\"&\","},
    {",|,", ",\"|\","},
    {",^,", ",\"^\","},
}};

// The final token translation, in this order.
constexpr std::array<Pair, 20> kBasTokens{{
    {"S(s", "Save_wd32($sp + #"},
    {"L(s", "Load_wd32($sp + #"},
    {"Stek", "$sp + #"},
    {"$sp -=", "$sp = $sp -"},
    {"$sp +=", "$sp = $sp +"},
    {"//", "'//"},
    {"m:", "n_"},
    {"M:", "n_"},
    {"t:", "n_"},
    {" -----", ": "},
    {"JUMP #8C", "goto n_"},
    {"JUMP $", "stop 'goto_tabl R"},
    {"CALL $", "stop 'call_tabl R"},
    {"JUMP (return)", "exit sub"},
    {"CALL #", "call s"},
    {"break", "stop 'break"},
    {"$", "R"},
    {"#", "&h"},
    {"'&h", "'#"},   // a constant right after a comment mark stays in "#" form
    {"'#00", "'#"},
}};

// The token table with the characters of each side, for the quick test of a line.
struct TokenRule {
    Needle from;
    CharSet to;
};
constexpr std::array<TokenRule, kBasTokens.size()> token_Rules() {
    std::array<TokenRule, kBasTokens.size()> r{};
    for (size_t k = 0; k < kBasTokens.size(); ++k) r[k] = {Needle(kBasTokens[k].first), CharSet(kBasTokens[k].second)};
    return r;
}
constexpr auto kTokenRules = token_Rules();

int32_t signed16(std::string_view four) {
    uint32_t u = 0;
    for (char c : four) u = (u << 4) | static_cast<uint32_t>(hex_digit(c));
    return static_cast<int16_t>(static_cast<uint16_t>(u));
}

}  // namespace

std::string conv_Bin32(std::string_view in) {
    std::string s(in);

    // An arithmetic shift carries the comment "//(sign)": the comment goes, the operator
    // becomes "A".   $v0 = bin32($a0,>>,2) //(sign)  ->  $v0 = bin32($a0,A,2)
    if (contains(s, "sign")) {
        size_t c = instr(s, "//(sign)");
        if (c == 0) halt("a bit operation mentions \"sign\" but has no comment \"//(sign)\"");
        s = trim(left(s, c - 1));
        if (!contains(s, ",>>,")) halt("a bit operation marked \"//(sign)\" is no right shift \">>\"");
        replace_all(s, ",>>,", ",A,");
    }
    replace_all(s, ",<<,", ",<,");
    replace_all(s, ",>>,", ",>,");

    // bin32(X,OP,Y)
    size_t p1 = instr(s, "(", 8);
    size_t p2 = p1 ? instr(s, ",", p1 + 1) : 0;
    size_t p3 = p2 ? instr(s, ",", p2 + 1) : 0;
    size_t p4 = p3 ? instr(s, ")", p3 + 1) : 0;
    if (p4 == 0) halt("a bit operation that is not of the form bin32(x,op,y)");
    const std::string x(mid(s, p1 + 1, p2 - p1 - 1));
    const char op = s[p2];  // the character after the first comma
    const std::string y(mid(s, p3 + 1, p4 - p3 - 1));

    int matches = 0;
    bool x_hex4 = false;
    for (auto m : kPlainX)
        if (match_Mask(x, m)) ++matches;
    if (match_Mask(x, "#@@@@")) {
        ++matches;
        x_hex4 = true;
        if (signed16(mid(x, 2, 4)) < 0)
            halt("the first operand " + x + " of a bit operation is a negative four-digit constant");
    }
    YForm yf = YForm::none;
    for (const auto& m : kYMasks)
        if (match_Mask(y, m.mask)) {
            ++matches;
            yf = m.form;
        }
    if (matches != 2)
        halt("an operand of a bit operation has a form this translation does not know (first \"" + x +
             "\", second \"" + y + "\")");

    // (#0010,  ->  (16,
    if (x_hex4) replace_all(s, "(" + x, "(" + std::to_string(signed16(mid(x, 2, 4))));

    switch (yf) {
        case YForm::reg:
            replace_all(s, "bin32(", "bin32r(");
            break;
        case YForm::hex8:  // only the "#" after a comma is quoted
            replace_all(s, "bin32(", "bin32s(");
            replace_all(s, ",#", ",\"");
            replace_all(s, ")", "\")");
            break;
        case YForm::hex_short:  // every "#" of the line is quoted
            replace_all(s, "bin32(", "bin32s(");
            replace_all(s, "#", "\"");
            replace_all(s, ")", "\")");
            break;
        default:
            break;
    }

    // bin32s($a0,&,"FF")  ->  and_FF($a0)
    if (op == '&')
        for (const auto& a : kAndMasks)
            if (y == a.y) {
                replace_all(s, "bin32s(", a.call);
                replace_all(s, a.removed, "");
            }

    // Shifts by at most 16 become arithmetic; the generated program stops on a negative
    // operand, where the arithmetic would differ from the bit shift.
    //   bin32($a0,<,2)  ->  ($a0 * 4) : if($a0 < 0) then stop
    int n = 0;
    for (size_t i = 0; i < y.size() && i < 4 && y[i] >= '0' && y[i] <= '9'; ++i) n = n * 10 + (y[i] - '0');
    if (yf != YForm::reg && n <= 16 && (op == '<' || op == '>' || op == 'A')) {
        const std::string power = std::to_string(1L << n);
        const std::string test = ") : if(" + x + " < 0) then stop";
        replace_all(s, "bin32(", "(");
        if (op == '<') {
            replace_all(s, ",<," + y, " * " + power);
        } else {
            replace_all(s, std::string(",") + op + "," + y, " / " + power);
            replace_all(s, "(", "int(");
        }
        replace_all(s, ")", test);
    }

    for (const auto& [from, to] : kQuotedOps) replace_all(s, from, to);

    // Nothing of a register left in the expression: worth a look.
    if (instr(s, "$", 8) == 0) s += " '//???";
    return s;
}

bool replace_all_via(std::string& s, std::string_view from, std::string_view to, std::string& scratch) {
    if (from.empty()) return false;
    size_t p = s.find(from);
    if (p == std::string::npos) return false;
    if (from.size() == 1 && to.size() == 1) {  // "$" -> "R": in place, without a branch per character
        const char f = from[0], t = to[0];
        for (size_t k = p; k < s.size(); ++k) s[k] = s[k] == f ? t : s[k];
        return true;
    }
    scratch.assign(s, 0, p);
    size_t last = p;
    while (p != std::string::npos) {
        scratch.append(s, last, p - last);
        scratch.append(to);
        last = p + from.size();
        p = s.find(from, last);
    }
    scratch.append(s, last, std::string::npos);
    s.swap(scratch);
    return true;
}

std::span<const Pair> bas_Tokens() { return kBasTokens; }

// A rule is searched for only when every character of its pattern may occur in the line;
// what a rule puts in joins the characters that may occur.
CharSet asm_to_Bas_in_place(std::string& s, std::string& scratch, CharSet present) {
    if (!s.empty() && (s.front() == ' ' || s.back() == ' ')) trim_in_place(s);
    for (size_t k = 0; k < kTokenRules.size(); ++k) {
        const TokenRule& r = kTokenRules[k];
        if (present.has_all(r.from.chars) && replace_all_via(s, r.from.text, kBasTokens[k].second, scratch))
            present.add(r.to);
    }
    if (!s.empty() && (s.front() == ' ' || s.back() == ' ')) trim_in_place(s);
    return present;
}

namespace {

// The line rules of the token table (rows 0-15) are words; rows 16-19 only touch "$", "#"
// and what follows an apostrophe. Most lines hold a word rule at most once or twice, far
// apart, and then applying the rules one after the other is the same as replacing every
// match at once, in one walk. The walk is taken only where that is certain:
// - no two matches overlap or touch (one rule's match never eats into another's);
// - no put-in text completes a later rule with the text around it. Only three can:
//     "JUMP Stek", "JUMP $sp -=", "CALL $sp +=" (put in "$sp" after "JUMP " / "CALL "),
//     "$sp -=----" (put in "$sp = $sp -" before "----" is " -----"),
//     "JUMP (return)reak" (put in "exit sub" before "reak" is "break").
// Rows 16-19 look at no text before a character and never past an apostrophe's "#00", and
// no word rule begins with or puts in "#" or "&" right after an apostrophe: so the walk
// writes each put-in text in its final form and turns the characters between as it goes.
// Any other line goes through the rules one by one.
constexpr size_t kWordRules = 16;

// p at i of s, compared character by character (p is a short literal).
template <size_t N>
bool at(std::string_view s, size_t i, const char (&p)[N]) {
    constexpr size_t n = N - 1;
    if (s.size() - i < n) return false;
    for (size_t k = 0; k < n; ++k)
        if (s[i + k] != p[k]) return false;
    return true;
}

// The row of the word rule matching at i, or -1.
int word_Rule_At(std::string_view s, size_t i) {
    switch (s[i]) {
        case 'S':
            if (at(s, i, "S(s")) return 0;
            if (at(s, i, "Stek")) return 2;
            return -1;
        case 'L':
            return at(s, i, "L(s") ? 1 : -1;
        case '$':
            if (!at(s, i, "$sp ")) return -1;
            if (at(s, i + 4, "-=")) return 3;
            if (at(s, i + 4, "+=")) return 4;
            return -1;
        case '/':
            return at(s, i, "//") ? 5 : -1;
        case 'm':
            return at(s, i, "m:") ? 6 : -1;
        case 'M':
            return at(s, i, "M:") ? 7 : -1;
        case 't':
            return at(s, i, "t:") ? 8 : -1;
        case ' ':
            return at(s, i, " -----") ? 9 : -1;
        case 'J':
            if (!at(s, i, "JUMP ")) return -1;
            if (at(s, i + 5, "#8C")) return 10;
            if (at(s, i + 5, "$")) return 11;
            if (at(s, i + 5, "(return)")) return 13;
            return -1;
        case 'C':
            if (!at(s, i, "CALL ")) return -1;
            if (at(s, i + 5, "$")) return 12;
            if (at(s, i + 5, "#")) return 14;
            return -1;
        case 'b':
            return at(s, i, "break") ? 15 : -1;
        default:
            return -1;
    }
}

// What the walk looks at: the first characters of the word rules, and those of rows 16-19.
enum : uint8_t { kWordStart = 1, kCharRule = 2 };
constexpr std::array<uint8_t, 256> kWalk = [] {
    std::array<uint8_t, 256> t{};
    for (size_t k = 0; k < kWordRules; ++k) t[static_cast<unsigned char>(kBasTokens[k].first[0])] |= kWordStart;
    for (char c : {'$', '#', '\''}) t[static_cast<unsigned char>(c)] |= kCharRule;
    return t;
}();

// Rows 16-19 on the characters at i, appended to out; gives the position after them.
//   "$" -> "R", "#" -> "&h"; "'#" and "'&h" -> "'#", losing a "00" right after.
size_t put_Char_Rule(std::string_view s, size_t i, std::string& out) {
    const char c = s[i];
    if (c == '$') {
        out.push_back('R');
        return i + 1;
    }
    if (c == '#') {
        out.append("&h", 2);
        return i + 1;
    }
    size_t j = i + 1;  // an apostrophe
    if (at(s, i, "'#"))
        j = i + 2;
    else if (at(s, i, "'&h"))
        j = i + 3;
    if (j == i + 1) {
        out.push_back('\'');
        return j;
    }
    out.append("'#", 2);
    return at(s, j, "00") ? j + 2 : j;
}

// Rows 16-19 on a whole text.
void put_Chars(std::string_view s, std::string& out) {
    size_t from = 0;
    for (size_t i = 0; i < s.size();) {
        if (!(kWalk[static_cast<unsigned char>(s[i])] & kCharRule)) {
            ++i;
            continue;
        }
        out.append(s.data() + from, i - from);
        i = from = put_Char_Rule(s, i, out);
    }
    out.append(s.data() + from, s.size() - from);
}

// The put-in text of each word rule after rows 16-19.
const std::array<std::string, kWordRules>& final_Puts() {
    static const std::array<std::string, kWordRules> puts = [] {
        std::array<std::string, kWordRules> p;
        for (size_t k = 0; k < kWordRules; ++k) put_Chars(kBasTokens[k].second, p[k]);
        return p;
    }();
    return puts;
}

// The one walk, appended to out; false (out as it was) when the line needs the rules one
// by one. fired gets a bit per row that matched.
bool walk_Line(std::string_view s, std::string& out, uint32_t& fired) {
    const auto& puts = final_Puts();
    const size_t start = out.size();
    size_t from = 0;      // s[from, i) is still to copy as it stands
    size_t hit_end = 0;   // just after the last word match
    bool any_hit = false;
    for (size_t i = 0; i < s.size();) {
        const uint8_t w = kWalk[static_cast<unsigned char>(s[i])];
        if (!w) {
            ++i;
            continue;
        }
        if (w & kWordStart) {
            const int r = word_Rule_At(s, i);
            if (r >= 0) {
                const size_t len = kBasTokens[r].first.size();
                const bool ok = !(any_hit && i <= hit_end) &&
                                !(r >= 2 && r <= 4 && i >= 5 && (at(s, i - 5, "JUMP ") || at(s, i - 5, "CALL "))) &&
                                !(r == 3 && at(s, i + len, "----")) && !(r == 13 && at(s, i + len, "reak"));
                if (!ok) {
                    out.resize(start);
                    return false;
                }
                if (i >= from) out.append(s.data() + from, i - from);
                out.append(puts[r]);
                fired |= uint32_t{1} << r;
                any_hit = true;
                hit_end = i + len;
                from = hit_end;
                ++i;  // the characters inside the match are looked at for an overlapping one
                continue;
            }
        }
        if (i < from || !(w & kCharRule)) {
            ++i;
            continue;
        }
        out.append(s.data() + from, i - from);
        i = from = put_Char_Rule(s, i, out);
    }
    if (s.size() > from) out.append(s.data() + from, s.size() - from);
    return true;
}

}  // namespace

uint32_t asm_to_Bas_append(std::string_view in, std::string& out, std::string& scratch) {
    const std::string_view s = trim_view(in);
    const size_t start = out.size();
    uint32_t fired = 0;
    if (!walk_Line(s, out, fired)) {  // the rules one by one
        scratch.assign(s);
        std::string other;
        asm_to_Bas_in_place(scratch, other, CharSet(scratch));
        out.append(scratch);
        return ~uint32_t{0};
    }
    // a rule may leave a space at either end:  m:001250 -----  ->  n_001250:
    size_t b = out.size();
    while (b > start && out[b - 1] == ' ') --b;
    out.resize(b);
    size_t a = start;
    while (a < out.size() && out[a] == ' ') ++a;
    if (a > start) out.erase(start, a - start);
    return fired;
}

std::string asm_to_Bas(std::string_view in) {
    std::string s, scratch;
    asm_to_Bas_append(in, s, scratch);
    return s;
}

}  // namespace w4
