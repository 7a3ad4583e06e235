#include "basic/AsmToBas.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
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
    {"'&h", "'#"},  // a constant right after a comment mark stays in "#" form
    {"'#00", "'#"},
}};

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
    // The operators are looked for by their own character (key 1), rarer in the line than ",".
    replace_all(s, ",<<,", ",<,", 1);
    replace_all(s, ",>>,", ",>,", 1);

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
        halt("an operand of a bit operation has a form this translation does not know (first \"" + x + "\", second \"" +
             y + "\")");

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

    for (const auto& [from, to] : kQuotedOps) replace_all(s, from, to, 1);

    // Nothing of a register left in the expression: worth a look.
    if (instr(s, "$", 8) == 0) s += " '//???";
    return s;
}

namespace {

// The line rules of the token table (rows 0-15) are words; rows 16-19 only touch "$", "#"
// and what follows an apostrophe. Most lines hold a word rule at most once or twice, far
// apart, and then applying the rules one after the other is the same as replacing every
// match at once, in one walk. The walk is taken only where that is certain:
// - no two matches overlap or touch (one rule's match never eats into another's);
// - no text a rule puts in completes a later rule with the text around it. Only three can:
//     "JUMP Stek", "JUMP $sp -=", "CALL $sp +=" (put in "$sp" after "JUMP " / "CALL "),
//     "$sp -=----" (put in "$sp = $sp -" before "----" is " -----"),
//     "JUMP (return)reak" (put in "exit sub" before "reak" is "break").
// Rows 16-19 look at no text before a character and never past an apostrophe's "#00", and
// no word rule begins with or puts in "#" or "&" right after an apostrophe: so the walk
// writes the text of each rule in its final form and turns the characters between as it goes.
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

// Each word rule is found by one character of it, the anchor, chosen rare in the lines:
//   "S(s" "Stek" by "S", "L(s" by "L", "CALL $" "CALL #" by the first "L", "$sp -=" "$sp +="
//   by "p", "//" by the first "/", "m:" "M:" "t:" by ":", " -----" by the first "-", the
//   "JUMP" rules by "J", "break" by "k".
// The row of the word rule whose anchor stands at i, or -1; start gets where it begins.
int rule_by_anchor(std::string_view s, size_t i, size_t& start) {
    start = i;
    switch (s[i]) {
    case 'S':
        if (at(s, i, "S(s")) return 0;
        if (at(s, i, "Stek")) return 2;
        return -1;
    case 'L':
        if (at(s, i, "L(s")) return 1;
        if (i < 2 || !at(s, i - 2, "CALL ")) return -1;
        start = i - 2;
        if (at(s, i + 3, "$")) return 12;
        if (at(s, i + 3, "#")) return 14;
        return -1;
    case 'p':
        if (i < 2 || !at(s, i - 2, "$sp ")) return -1;
        start = i - 2;
        if (at(s, i + 2, "-=")) return 3;
        if (at(s, i + 2, "+=")) return 4;
        return -1;
    case '/':
        return at(s, i, "//") ? 5 : -1;
    case ':':
        if (i < 1) return -1;
        start = i - 1;
        switch (s[i - 1]) {
        case 'm':
            return 6;
        case 'M':
            return 7;
        case 't':
            return 8;
        default:
            return -1;
        }
    case '-':
        if (i < 1 || s[i - 1] != ' ' || !at(s, i, "-----")) return -1;
        start = i - 1;
        return 9;
    case 'J':
        if (!at(s, i, "JUMP ")) return -1;
        if (at(s, i + 5, "#8C")) return 10;
        if (at(s, i + 5, "$")) return 11;
        if (at(s, i + 5, "(return)")) return 13;
        return -1;
    case 'k':
        if (i < 4 || !at(s, i - 4, "break")) return -1;
        start = i - 4;
        return 15;
    default:
        return -1;
    }
}

// Per character: the rare characters the emitter asks about, and whether the walk stops
// at it (an anchor, or the apostrophe of rows 18-19).
constexpr uint8_t kStopHere = 128;
constexpr uint8_t kCharSingle = kCharTilde | kCharSlash | kCharX | kCharC;  // those of one character
constexpr std::array<uint8_t, 256> kWalk = [] {
    std::array<uint8_t, 256> t{};
    t['~'] = kCharTilde;
    t['/'] = kCharSlash | kStopHere;
    t['x'] = kCharX;
    t['c'] = kCharC;
    for (char c : {'S', 'L', 'p', ':', '-', 'J', 'k', '\'', 'g', 'f'})
        t[static_cast<unsigned char>(c)] |= kStopHere;
    return t;
}();
// The character an anchor needs right after it, where it needs one: most "-" of a line are
// a subtraction, not " -----".
constexpr std::array<char, 256> kAnchorNext = [] {
    std::array<char, 256> t{};
    t['p'] = ' ';
    t['-'] = '-';
    t['/'] = '/';
    t['J'] = 'U';
    return t;
}();
// Each character as the walk writes it: "$" as "R", "#" as "&".
constexpr std::array<char, 256> kOutChar = [] {
    std::array<char, 256> t{};
    for (size_t c = 0; c < 256; ++c) t[c] = static_cast<char>(c);
    t['$'] = 'R';
    t['#'] = '&';
    return t;
}();

// How many characters the walk keeps of what it wrote for each: two for "#" ("&h").
constexpr std::array<uint8_t, 256> kOutWidth = [] {
    std::array<uint8_t, 256> t{};
    for (auto& x : t) x = 1;
    t['#'] = 2;
    return t;
}();

// Rows 16-19 on a whole text.
void put_chars(std::string_view s, std::string& out) {
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '$') {
            out.push_back('R');
        } else if (c == '#') {
            out.append("&h", 2);
        } else if (c == '\'' && (at(s, i, "'#") || at(s, i, "'&h"))) {
            out.append("'#", 2);
            i += s[i + 1] == '#' ? 1 : 2;
            if (at(s, i + 1, "00")) i += 2;
        } else {
            out.push_back(c);
        }
    }
}

// What each word rule writes, with rows 16-19 already applied to it; made once when the
// program starts.
const std::array<std::string, kWordRules> kFinalPuts = [] {
    std::array<std::string, kWordRules> p;
    for (size_t k = 0; k < kWordRules; ++k) put_chars(kBasTokens[k].second, p[k]);
    return p;
}();

// The one walk, written into buf from its start (bas_space of the line); gives the
// length written, or npos when the line needs the rules one by one. fired gets a bit per row
// that matched, chars the rare characters of the line, space_end whether the translation may
// end in a space.
size_t walk_line(std::string_view s, char* buf, uint32_t& fired, uint8_t& chars, bool& space_end) {
    const size_t n = s.size();
    size_t w = 0;
    size_t skip_to = 0;  // the characters before it belong to a match: not written
    bool any_hit = false;
    uint8_t m = 0;

    // The anchor or apostrophe c just written, i after it; false when the line needs the
    // rules one by one.
    auto at_stop = [&](size_t& i, unsigned char c) {
        const size_t at_c = i - 1;
        if (c == '\'') {  // never inside a match: no word rule holds one
            size_t j = i;
            if (at(s, at_c, "'#"))
                j = at_c + 2;
            else if (at(s, at_c, "'&h"))
                j = at_c + 3;
            if (j == i) return true;
            buf[w++] = '#';
            if (at(s, j, "00")) j += 2;
            i = j;  // "#", "&h", "00": none of them rare or an anchor
            return true;
        }
        size_t start;
        const int r = rule_by_anchor(s, at_c, start);
        if (r < 0) return true;
        const size_t len = kBasTokens[r].first.size();
        if ((any_hit && start <= skip_to) ||
            (r >= 2 && r <= 4 && start >= 5 && (at(s, start - 5, "JUMP ") || at(s, start - 5, "CALL "))) ||
            (r == 3 && at(s, start + len, "----")) || (r == 13 && at(s, start + len, "reak")))
            return false;
        // The characters of the match up to the anchor went out one for one: take them back.
        w -= at_c - start + 1;
        const std::string& put = kFinalPuts[r];
        std::memcpy(buf + w, put.data(), put.size());
        w += put.size();
        fired |= uint32_t{1} << r;
        any_hit = true;
        skip_to = start + len;  // the rest of the match is still looked at for an overlapping one
        return true;
    };

    for (size_t i = 0; i < n;) {
        const auto c = static_cast<unsigned char>(s[i]);
        const uint8_t t = kWalk[c];
        m |= t & kCharSingle;
        // "$" is "R" (row 16), "#" is "&h" (row 17): the "h" is always written and kept only
        // after "&". Inside a match nothing is kept.
        buf[w] = kOutChar[c];
        buf[w + 1] = 'h';
        if (i >= skip_to) w += kOutWidth[c];
        ++i;
        if (!(t & kStopHere)) continue;
        const size_t at_c = i - 1;
        if (c == 'g') {
            if (at(s, i, "o")) m |= kCharGo;
            continue;
        }
        if (c == 'f') {
            if (at_c > 0 && s[at_c - 1] == 'r') m |= kCharF;
            continue;
        }
        if (const char next = kAnchorNext[c]; next && (i == n || s[i] != next)) continue;
        if (!at_stop(i, c)) return std::string_view::npos;
    }
    chars = m;
    // Only " -----" puts in a space at the end (": "), and only when it ends the line: the line
    // itself ends in none.
    space_end = skip_to == n && (fired & (uint32_t{1} << 9));
    return w;
}

// The table applied rule by rule, each to the result of the ones before it.
std::string by_rules(std::string_view line) {
    std::string s = trim(line);
    for (const auto& [from, to] : kBasTokens) replace_all(s, from, to);
    trim_in_place(s);
    return s;
}

}  // namespace

uint8_t line_chars(std::string_view line) {
    uint8_t m = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        m |= kWalk[static_cast<unsigned char>(c)] & kCharSingle;
        if (c == 'g' && at(line, i + 1, "o")) m |= kCharGo;
        if (c == 'f' && i > 0 && line[i - 1] == 'r') m |= kCharF;
    }
    return m;
}

std::span<const Pair> bas_tokens() { return kBasTokens; }

std::string_view asm_to_Bas_into(std::string_view in, char* out, std::string& scratch, uint32_t* fired,
                                 uint8_t* chars) {
    const std::string_view s = trim_view(in);
    uint32_t f = 0;
    uint8_t m = 0;
    bool space_end = false;
    size_t w = walk_line(s, out, f, m, space_end);
    if (w == std::string_view::npos) {  // the rules one by one
        scratch = by_rules(s);
        if (fired) *fired = ~uint32_t{0};
        if (chars) *chars = line_chars(s);
        return scratch;
    }
    if (fired) *fired = f;
    if (chars) *chars = m;
    // a rule may leave a space at either end:  m:001250 -----  ->  n_001250:
    size_t a = 0;
    if (space_end)
        while (w > 0 && out[w - 1] == ' ') --w;
    while (a < w && out[a] == ' ') ++a;
    return {out + a, w - a};
}

uint32_t asm_to_Bas_append(std::string_view in, std::string& out, std::string& scratch, uint8_t* chars) {
    const size_t at = out.size();
    out.resize(at + bas_space(in.size()));
    uint32_t fired = 0;
    const std::string_view put = asm_to_Bas_into(in, out.data() + at, scratch, &fired, chars);
    if (put.data() == scratch.data()) {
        out.resize(at);
        out.append(put);
    } else {
        std::memmove(out.data() + at, put.data(), put.size());  // after a space taken off the front
        out.resize(at + put.size());
    }
    return fired;
}

std::string asm_to_Bas(std::string_view in) {
    std::string s, scratch;
    asm_to_Bas_append(in, s, scratch);
    return s;
}

}  // namespace w4
