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

std::string asm_to_Bas(std::string_view in) {
    std::string s(trim_view(in)), scratch;
    asm_to_Bas_in_place(s, scratch, CharSet(s));
    return s;
}

}  // namespace w4
