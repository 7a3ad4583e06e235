#include "basic/AsmToBas.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

// The walk of the token translation takes sixteen characters at a time with SSE2; built with
// W4_NO_SIMD defined, it goes character by character (the same output, for checking it).
#if defined(__SSE2__) && !defined(W4_NO_SIMD)
#include <emmintrin.h>
#endif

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

std::string conv_Bin32_by_Steps(std::string_view in) {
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

namespace {

bool lower_or_digit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool digit(char c) { return c >= '0' && c <= '9'; }
// "$" and two of a-z, 0-9.
bool plain_Reg(std::string_view r) {
    return r.size() == 3 && r[0] == '$' && lower_or_digit(r[1]) && lower_or_digit(r[2]);
}

// Two to the power 0-16, the factor or divisor of a shift by a constant.
constexpr std::array<std::string_view, 17> kPowers{{
    "1", "2", "4", "8", "16", "32", "64", "128", "256", "512", "1024", "2048", "4096", "8192", "16384", "32768", "65536",
}};

// A short text built piece by piece in place, without a capacity check per piece; what
// would not fit is left off (the bit operations written with it stay far below its size).
// The pieces are a few characters each: they go character by character, without a call.
struct ShortText {
    char b[96];
    size_t n = 0;
    [[gnu::always_inline]] ShortText& operator<<(std::string_view s) {
        const size_t k = std::min(s.size(), sizeof b - n);
        for (size_t i = 0; i < k; ++i) b[n + i] = s[i];
        n += k;
        return *this;
    }
};

// conv_Bin32 for the shape nearly every bit operation has, written at once; empty for any
// other line. The shape: "$xx = bin32(X,OP,Y)", maybe " //(sign)" after a ">>", where X is a
// register ending in a digit, $fp or $at; OP one of & | ^ << >>; Y a register, one or two
// decimal digits, or "#" and 2, 4 or 8 upper-case hex digits (no shift by a constant in "#").
// In that shape every replacement of the steps meets only the text it was made for.
//   $v0 = bin32($a0,&,#FF)  ->  $v0 = and_FF($a0)
bool conv_Bin32_Plain(std::string_view in, std::string& out) {
    constexpr std::string_view kSign = " //(sign)";
    bool sign = false;
    if (ends_with(in, kSign)) {
        in.remove_suffix(kSign.size());
        sign = true;
    }
    if (in.size() < 20 || !plain_Reg(in.substr(0, 3)) || in.substr(3, 9) != " = bin32(" || in.back() != ')')
        return false;
    const std::string_view dest = in.substr(0, 3), args = in.substr(12, in.size() - 13);
    const size_t c1 = args.find(','), c2 = c1 == std::string_view::npos ? c1 : args.find(',', c1 + 1);
    if (c2 == std::string_view::npos) return false;  // x, OP and y are checked whole below
    const std::string_view x = args.substr(0, c1), ops = args.substr(c1 + 1, c2 - c1 - 1), y = args.substr(c2 + 1);
    if (!(x == "$fp" || x == "$at" || (x.size() == 3 && x[0] == '$' && x[1] >= 'a' && x[1] <= 'z' && digit(x[2]))))
        return false;
    std::string_view quoted;
    char op;
    if (ops == "&" || ops == "|" || ops == "^") {
        quoted = ops;
        op = ops[0];
    } else if (ops == "<<") {
        quoted = "<<";
        op = '<';
    } else if (ops == ">>") {
        quoted = sign ? ">>A" : ">>";
        op = sign ? 'A' : '>';
    } else {
        return false;
    }
    if (sign && op != 'A') return false;
    const bool shift = op == '<' || op == '>' || op == 'A';

    // The pieces go into a short buffer (no result is near its size), then out at once.
    ShortText t;
    t << dest << " = ";
    auto done = [&] {
        out.assign(t.b, t.n);
        return true;
    };
    auto call = [&](std::string_view name, std::string_view second) {
        t << name << x << ",\"" << quoted << "\"," << second << ")";
        return done();
    };
    if (plain_Reg(y)) return call("bin32r(", y);
    if ((y.size() == 1 || y.size() == 2) && digit(y[0]) && digit(y.back())) {
        const int n = y.size() == 1 ? y[0] - '0' : (y[0] - '0') * 10 + (y[1] - '0');
        if (!shift || n > 16) return call("bin32(", y);
        // Shifts by at most 16 become arithmetic that stops on a negative operand.
        t << (op == '<' ? "(" : "int(") << x << (op == '<' ? " * " : " / ");
        t << kPowers[n] << ") : if(" << x << " < 0) then stop";
        return done();
    }
    if (shift || y.size() < 3 || y[0] != '#' || !(y.size() == 3 || y.size() == 5 || y.size() == 9)) return false;
    for (char c : y.substr(1))
        if (not_Hex(c)) return false;
    const std::string_view digits = y.substr(1);
    if (op == '&' && (digits == "0F" || digits == "FF" || digits == "FFFF")) {
        t << "and_" << digits << "(" << x << ")";
        return done();
    }
    t << "bin32s(" << x << ",\"" << quoted << "\",\"" << digits << "\")";
    return done();
}

}  // namespace

void conv_Bin32_into(std::string_view in, std::string& out) {
    if (!conv_Bin32_Plain(in, out)) out = conv_Bin32_by_Steps(in);
}

std::string conv_Bin32(std::string_view in) {
    std::string s;
    conv_Bin32_into(in, s);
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
    trim_in_place(s);
    for (size_t k = 0; k < kTokenRules.size(); ++k) {
        const TokenRule& r = kTokenRules[k];
        if (present.has_all(r.from.chars) && replace_all_via(s, r.from.text, kBasTokens[k].second, scratch))
            present.add(r.to);
    }
    trim_in_place(s);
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

// Each word rule is found by one character of it, the anchor, chosen rare in the lines:
//   "S(s" "Stek" by "S", "L(s" by "L", "CALL $" "CALL #" by the first "L", "$sp -=" "$sp +="
//   by "p", "//" by the first "/", "m:" "M:" "t:" by ":", " -----" by the first "-", the
//   "JUMP" rules by "J", "break" by "k".
// The row of the word rule whose anchor stands at i, or -1; start gets where it begins.
int rule_By_Anchor(std::string_view s, size_t i, size_t& start) {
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
                case 'm': return 6;
                case 'M': return 7;
                case 't': return 8;
                default: return -1;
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
constexpr std::array<uint8_t, 256> kWalk = [] {
    std::array<uint8_t, 256> t{};
    t['~'] = kCharTilde;
    t['/'] = kCharSlash | kStopHere;
    t['x'] = kCharX;
    for (char c : {'S', 'L', 'p', ':', '-', 'J', 'k', '\'', 'g', 'A', 'f'}) t[static_cast<unsigned char>(c)] |= kStopHere;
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
// Each character as the walk writes it: "$" is "R" (row 16); "#" is "&" and the "h" after
// it (row 17), which the walk always writes and keeps only after "&".
constexpr std::array<char, 256> kOutChar = [] {
    std::array<char, 256> t{};
    for (size_t c = 0; c < 256; ++c) t[c] = static_cast<char>(c);
    t['$'] = 'R';
    t['#'] = '&';
    return t;
}();
constexpr std::array<uint8_t, 256> kOutLength = [] {
    std::array<uint8_t, 256> t{};
    for (size_t c = 0; c < 256; ++c) t[c] = 1;
    t['#'] = 2;
    return t;
}();

// Rows 16-19 on a whole text.
void put_Chars(std::string_view s, std::string& out) {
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

// The put-in text of each word rule after rows 16-19, in a fixed room of 32 characters, so
// that it is copied whole, without a call (none is longer than 18).
struct FinalPut {
    alignas(16) char text[32];
    size_t size;
};
// put_Chars lengthens a text by at most one character for each "#" ("&h"): every put-in
// text fits its room.
static_assert([] {
    for (size_t k = 0; k < kWordRules; ++k) {
        const std::string_view t = kBasTokens[k].second;
        size_t n = t.size();
        for (char c : t) n += c == '#';
        if (n > sizeof FinalPut{}.text) return false;
    }
    return true;
}());
// Made once when the program starts, so that a line does not ask whether they are made yet.
const std::array<FinalPut, kWordRules> kFinalPuts = [] {
    std::array<FinalPut, kWordRules> p{};
    for (size_t k = 0; k < kWordRules; ++k) {
        std::string t;
        put_Chars(kBasTokens[k].second, t);
        std::memcpy(p[k].text, t.data(), t.size());
        p[k].size = t.size();
    }
    return p;
}();
const std::array<FinalPut, kWordRules>& final_Puts() { return kFinalPuts; }

// The walks a line may take: character by character, sixteen characters at a time with SSE2,
// or the same with the byte shuffle of SSSE3 to move lanes and spread the "#"s, where the
// processor has it.
enum class Walk { by_char, sse2, shuffle };

#if defined(__SSE2__) && !defined(W4_NO_SIMD)
// Sixteen characters of a line at once: the chunk from i, and the number r of them that are
// the line's (the rest read as zero, which no rule looks for).
struct Chunk {
    __m128i v;
    size_t r;
};
// Two halves as one register, without a way through memory.
inline __m128i from_Halves(uint64_t lo, uint64_t hi) {
    return _mm_unpacklo_epi64(_mm_cvtsi64_si128(static_cast<long long>(lo)), _mm_cvtsi64_si128(static_cast<long long>(hi)));
}
inline uint64_t low_Half(__m128i v) { return static_cast<uint64_t>(_mm_cvtsi128_si64(v)); }
inline uint64_t high_Half(__m128i v) { return static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v))); }
inline __m128i load16(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
// Sixteen 0xFF then sixteen zeros: from 16 - r on, a mask that keeps r lanes.
alignas(32) constexpr uint8_t kKeepLanes[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// reach: where the text the line lies in ends (nullptr: at the line's end); the characters
// before it may be read, and those past the line read as zero.
[[gnu::always_inline]] inline Chunk load_Chunk(std::string_view s, size_t i, const char* reach) {
    const size_t r = std::min<size_t>(16, s.size() - i);
    const char* p = s.data() + i;
    // inside the text: one read, whatever the length
    if (reach && reach - p >= 16) return {_mm_and_si128(load16(p), load16(kKeepLanes + 16 - r)), r};
    if (r == 16) return {load16(p), 16};
    // Two overlapping reads of fixed size, put together in registers: nothing is read past
    // the line, and nothing goes through memory on the way.
    auto read = [p](size_t at, auto v) {
        std::memcpy(&v, p + at, sizeof v);
        return static_cast<uint64_t>(v);
    };
    uint64_t lo, hi = 0;
    if (r >= 8) {
        lo = read(0, uint64_t{});
        if (r > 8) hi = read(r - 8, uint64_t{}) >> ((16 - r) * 8);
    } else if (r >= 4) {
        lo = read(0, uint32_t{}) | read(r - 4, uint32_t{}) << ((r - 4) * 8);
    } else {
        lo = read(0, uint8_t{});
        if (r > 1) lo |= read(1, uint8_t{}) << 8;
        if (r > 2) lo |= read(2, uint8_t{}) << 16;
    }
    return {from_Halves(lo, hi), r};
}
inline __m128i eq(__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); }
inline int bits(__m128i v) { return _mm_movemask_epi8(v); }

// The byte shuffle: lane k of the result is lane idx[k] of v, or zero where idx[k] has its
// top bit. Written out, so that the walk that uses it is built for baseline x86-64 and
// taken only where the processor has it; a build for SSSE3 takes the compiler's own.
inline __m128i shuffle_Bytes(__m128i v, __m128i idx) {
#ifdef __SSSE3__
    return _mm_shuffle_epi8(v, idx);
#else
    __asm__("pshufb %1, %0" : "+x"(v) : "x"(idx));  // a memory operand would have to be aligned
    return v;
#endif
}
bool has_Shuffle() {
#ifdef __SSSE3__
    return true;
#elif defined(__GNUC__)
    __builtin_cpu_init();  // may be asked before the constructors have run
    return __builtin_cpu_supports("ssse3");
#else
    return false;
#endif
}
// From lane a on: the indices a, a+1, ..., then zeros.
alignas(64) constexpr uint8_t kFromLane[32] = {0,    1,    2,    3,    4,    5,    6,    7,
                                               8,    9,    10,   11,   12,   13,   14,   15,
                                               0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
                                               0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
// Eight lanes spread by the "#"s among them (bit k for lane k): each lane in turn, lane 8
// (an "h") after each "#". With the number of "#"s, the lanes each eight grow by.
struct Spread {
    alignas(16) uint8_t idx[16];
};
constexpr std::array<Spread, 256> kSpread = [] {
    std::array<Spread, 256> t{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        size_t o = 0;
        for (uint8_t k = 0; k < 8; ++k) {
            t[mask].idx[o++] = k;
            if (mask >> k & 1) t[mask].idx[o++] = 8;
        }
        while (o < 16) t[mask].idx[o++] = 0x80;
    }
    return t;
}();
constexpr std::array<uint8_t, 256> kHashCount = [] {
    std::array<uint8_t, 256> t{};
    for (unsigned mask = 0; mask < 256; ++mask)
        for (unsigned b = mask; b; b &= b - 1) ++t[mask];
    return t;
}();
// With the byte shuffle a chunk is told by classes rather than by a compare per character:
// a class is a set of characters whose low four bits and high four bits are each in a set
// of their own, and each character gets eight classes by two lookups of sixteen entries
// (one by its low four bits, one by its high four). A pair is a class of a character and a
// class of the one after it. The first pairs tell the stops; a class may hold a few more
// characters than its rule's (a stop at "Sx" or "d:" is told by step to be none), never fewer.
struct PairBit {
    std::string_view first, second;  // second empty: any character, or none, after it
};
constexpr std::string_view kAnyAfter = {};
// The pairs of the stops: bits 0-3 stop at their first character, 4-5 at their second,
// bit 6 (" -") followed by bit 7 ("--") at the "-" between.
constexpr PairBit kStopPairs[8] = {
    {"S", "(t"},   // "S(s", "Stek"
    {"L", "(L"},   // "L(s", "CALL"
    {"pJ", " U"},  // "$sp -=", "$sp +=", "JUMP"
    {"/", "/"},    // "//"
    {"mMt", ":"},  // "m:", "M:", "t:"
    {"a", "k"},    // "break"
    {" ", "-"},    // " -----"
    {"-", "-"},
};
// The pairs of the rare characters, each at its bit of LineChar, and the apostrophe (bit 6).
constexpr PairBit kRarePairs[8] = {
    {"~", kAnyAfter}, {"/", kAnyAfter}, {"x", kAnyAfter}, {"r", "f"}, {"g", "o"}, {"s", "A"}, {"'", kAnyAfter}, {},
};
static_assert(kCharTilde == 1 && kCharSlash == 2 && kCharX == 4 && kCharF == 8 && kCharGo == 16 && kCharSA == 32);
// The lookups of one side of eight pairs: lo by the low four bits, hi by the high four.
struct Classes {
    alignas(16) uint8_t lo[16];
    alignas(16) uint8_t hi[16];
};
constexpr Classes classes_Of(const PairBit (&pairs)[8], bool second) {
    Classes c{};
    for (unsigned b = 0; b < 8; ++b) {
        const std::string_view set = second ? pairs[b].second : pairs[b].first;
        const bool any = second && set.empty() && !pairs[b].first.empty();
        for (unsigned k = 0; k < 16; ++k) {
            if (any) {
                c.lo[k] |= static_cast<uint8_t>(1u << b);
                c.hi[k] |= static_cast<uint8_t>(1u << b);
            }
        }
        for (char ch : set) {
            const auto u = static_cast<unsigned char>(ch);
            c.lo[u & 15] |= static_cast<uint8_t>(1u << b);
            c.hi[u >> 4] |= static_cast<uint8_t>(1u << b);
        }
    }
    return c;
}
constexpr Classes kStopFirst = classes_Of(kStopPairs, false), kStopSecond = classes_Of(kStopPairs, true);
constexpr Classes kRareFirst = classes_Of(kRarePairs, false), kRareSecond = classes_Of(kRarePairs, true);
// A character a class holds by its two halves, as the lookups take it.
constexpr bool class_Holds(const Classes& c, unsigned b, unsigned char ch) {
    return (c.lo[ch & 15] >> b & 1) && (c.hi[ch >> 4] >> b & 1);
}
// The rare characters must be told exactly: each of their classes holds its own characters
// and no other.
static_assert([] {
    for (unsigned b = 0; b < 8; ++b)
        for (unsigned ch = 0; ch < 256; ++ch) {
            const auto c = static_cast<char>(ch);
            if (class_Holds(kRareFirst, b, ch) != (kRarePairs[b].first.find(c) != std::string_view::npos)) return false;
            const bool any = kRarePairs[b].second.empty() && !kRarePairs[b].first.empty();
            if (class_Holds(kRareSecond, b, ch) != (any || kRarePairs[b].second.find(c) != std::string_view::npos))
                return false;
        }
    return true;
}());
// The stops: every character of a rule is in its class (more may be).
static_assert([] {
    for (unsigned b = 0; b < 8; ++b) {
        for (char c : kStopPairs[b].first)
            if (!class_Holds(kStopFirst, b, static_cast<unsigned char>(c))) return false;
        for (char c : kStopPairs[b].second)
            if (!class_Holds(kStopSecond, b, static_cast<unsigned char>(c))) return false;
    }
    return true;
}());
// The characters whose pair began in the chunk before: at the first lane of a chunk, one of
// them is a stop to look at.
constexpr std::array<uint8_t, 256> kSecondStop = [] {
    std::array<uint8_t, 256> t{};
    for (size_t b = 4; b < 8; ++b)
        for (char c : kStopPairs[b].second) t[static_cast<unsigned char>(c)] = 1;
    return t;
}();

// The eight classes of each character of v.
inline __m128i classes_In(__m128i lo, __m128i hi, const Classes& c) {
    return _mm_and_si128(shuffle_Bytes(load16(c.lo), lo), shuffle_Bytes(load16(c.hi), hi));
}
// Lanes where any of the given bits is set.
inline unsigned lanes_With(__m128i v, uint8_t some) {
    return static_cast<unsigned>(
        bits(_mm_adds_epu8(_mm_and_si128(v, _mm_set1_epi8(static_cast<char>(some))), _mm_set1_epi8(0x7F))));
}
// The stops of a chunk and its rare characters; after is the character after the chunk (zero
// past the line), first_second whether the chunk's first lane ends a pair from before it.
struct Told {
    unsigned stop;
    uint8_t rare;
};
inline Told tell_By_Classes(__m128i v, int after, bool first_second) {
    const __m128i low4 = _mm_set1_epi8(0x0F);
    const __m128i next = _mm_or_si128(_mm_srli_si128(v, 1), _mm_slli_si128(_mm_cvtsi32_si128(after), 15));
    const __m128i lo = _mm_and_si128(v, low4), hi = _mm_and_si128(_mm_srli_epi16(v, 4), low4);
    const __m128i next_lo = _mm_and_si128(next, low4), next_hi = _mm_and_si128(_mm_srli_epi16(next, 4), low4);
    const __m128i stops = _mm_and_si128(classes_In(lo, hi, kStopFirst), classes_In(next_lo, next_hi, kStopSecond));
    const __m128i rare = _mm_and_si128(classes_In(lo, hi, kRareFirst), classes_In(next_lo, next_hi, kRareSecond));
    const unsigned dash_dash = static_cast<unsigned>(bits(stops));          // bit 7
    const unsigned space_dash = static_cast<unsigned>(bits(_mm_slli_epi16(stops, 1)));  // bit 6
    const unsigned apostrophes = static_cast<unsigned>(bits(_mm_slli_epi16(rare, 1)));  // bit 6
    unsigned stop = lanes_With(stops, 0x0F) | apostrophes |
                    ((lanes_With(stops, 0x30) | (space_dash & dash_dash >> 1)) << 1) | unsigned{first_second};
    Told t{stop & 0xFFFFu, 0};
    if (lanes_With(rare, 0x3F)) {  // seldom: the classes of every lane put together
        __m128i r = _mm_and_si128(rare, _mm_set1_epi8(0x3F));
        r = _mm_or_si128(r, _mm_srli_si128(r, 8));
        r = _mm_or_si128(r, _mm_srli_si128(r, 4));
        r = _mm_or_si128(r, _mm_srli_si128(r, 2));
        r = _mm_or_si128(r, _mm_srli_si128(r, 1));
        t.rare = static_cast<uint8_t>(_mm_cvtsi128_si32(r));
    }
    return t;
}
#endif

// A label line, "m:001250 -----" or the like with another letter before the colon, as a
// whole: nothing else in it matches, and its two rules go at once, without a stop.
//   m:001250 -----  ->  n_001250:        C:0114FC -----  ->  C:0114FC:
// Gives the length written, or npos for a line of another shape.
[[gnu::always_inline]] inline size_t label_Line(std::string_view s, char* buf, uint32_t& fired) {
    if (s.size() != 14 || s[1] != ':' || s.substr(8) != " -----") return std::string_view::npos;
    for (size_t k = 2; k < 8; ++k)
        if (not_Hex(s[k])) return std::string_view::npos;
    const char c = s[0];
    const int row = c == 'm' ? 6 : c == 'M' ? 7 : c == 't' ? 8 : -1;  // "m:" "M:" "t:"
    // any other letter stays, but "x", a rare character the emitter asks about
    if (row < 0 && (c == 'x' || !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))) return std::string_view::npos;
    if (row >= 0) {
        buf[0] = 'n';
        buf[1] = '_';
    } else {
        buf[0] = c;
        buf[1] = ':';
    }
    std::memcpy(buf + 2, s.data() + 2, 6);
    buf[8] = ':';  // " -----" is ": ", its space at the end taken off
    fired = (row >= 0 ? uint32_t{1} << row : 0) | uint32_t{1} << 9;
    return 9;
}

// The one walk, written into buf from its start (room for six times the line and 64: no
// put-in text is more than six times its rule, a put-in text goes as its room of 32, a chunk
// as 16 and its spread "#"s as 32); gives the length written, or npos when the line needs the
// rules one by one. fired gets a bit per row that matched, chars the rare characters of the
// line, space_end whether the translation may end in a space.
//
// Up to the next anchor or apostrophe, sixteen characters go at a time: their "$" and "#"
// turned at once, the anchors and rare characters told by a compare each (with the shuffle:
// by their classes). The character there, and the rest of a match, go one by one. A label
// line goes whole.
template <Walk kWalkBy>
[[gnu::always_inline]] inline size_t walk_Line(std::string_view s, [[maybe_unused]] const char* reach, char* buf, uint32_t& fired,
                                               uint8_t& chars, bool& space_end) {
    const auto& puts = final_Puts();
    const size_t n = s.size();
    size_t w = 0;
    size_t skip_to = 0;  // the characters before it belong to a match: not written
    bool any_hit = false;
    uint8_t m = 0;

    // The anchor or apostrophe c just written, i after it.
    auto at_Stop = [&](size_t& i, unsigned char c) __attribute__((always_inline)) {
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
        const int r = rule_By_Anchor(s, at_c, start);
        if (r < 0) return true;
        const size_t len = kBasTokens[r].first.size();
        if ((any_hit && start <= skip_to) ||
            (r >= 2 && r <= 4 && start >= 5 && (at(s, start - 5, "JUMP ") || at(s, start - 5, "CALL "))) ||
            (r == 3 && at(s, start + len, "----")) || (r == 13 && at(s, start + len, "reak")))
            return false;
        // The characters of the match up to the anchor went out one for one: take them back.
        w -= at_c - start + 1;
        const FinalPut& put = puts[r];
        std::memcpy(buf + w, put.text, sizeof put.text);  // the room holds it: see bas_Room
        w += put.size;
        fired |= uint32_t{1} << r;
        any_hit = true;
        skip_to = start + len;  // the rest of the match is still looked at for an overlapping one
        return true;
    };
    // One character at i, written unless inside a match; false when the line needs the rules
    // one by one.
    auto step = [&](size_t& i) __attribute__((always_inline)) {
        const auto c = static_cast<unsigned char>(s[i]);
        const uint8_t t = kWalk[c];
        m |= t & (kCharTilde | kCharSlash | kCharX);
        buf[w] = kOutChar[c];
        buf[w + 1] = 'h';
        const bool outside = i >= skip_to;
        w += outside ? kOutLength[c] : 0;
        ++i;
        if (!(t & kStopHere)) return true;
        const size_t at_c = i - 1;
        if (c == 'g') {
            if (at(s, i, "o")) m |= kCharGo;
            return true;
        }
        if (c == 'A' || c == 'f') {
            if (at_c > 0 && s[at_c - 1] == (c == 'A' ? 's' : 'r')) m |= c == 'A' ? kCharSA : kCharF;
            return true;
        }
        if (const char next = kAnchorNext[c]; next && (i == n || s[i] != next)) return true;
        return at_Stop(i, c);
    };
    // The same for a stop told by the classes: an anchor, a character of its class, or an
    // apostrophe, never "$", "#" or a rare one (those are told with the chunk).
    [[maybe_unused]] auto step_Told = [&](size_t& i) __attribute__((always_inline)) {
        const auto c = static_cast<unsigned char>(s[i]);
        buf[w] = static_cast<char>(c);
        w += i >= skip_to;
        ++i;
        return at_Stop(i, c);
    };

    size_t i = 0;
#if defined(__SSE2__) && !defined(W4_NO_SIMD)
    if constexpr (kWalkBy != Walk::by_char) {
        if (const size_t put = label_Line(s, buf, fired); put != std::string_view::npos) {
            chars = 0;
            space_end = false;
            return put;
        }
    }
    while (kWalkBy != Walk::by_char && i < n) {
        // The chunk from i is told once: its stops, its rare characters, its output. Between
        // the stops its lanes go out at once; each stop goes through step, which may pass
        // over the rest of a match (its lanes are not written) or an apostrophe's "#00".
        const size_t chunk = i;
        const auto [v, r] = load_Chunk(s, chunk, reach);
        unsigned stop;
        if constexpr (kWalkBy == Walk::shuffle) {
            const size_t after = chunk + 16;  // the character after the chunk, zero past the line
            const Told told = tell_By_Classes(
                v, static_cast<unsigned char>(s[after < n ? after : 0]) & -static_cast<int>(after < n),
                chunk > 0 && kSecondStop[static_cast<unsigned char>(s[chunk])]);
            stop = told.stop;
            m |= told.rare;
        } else {
            // Anchors with the neighbour their rule needs: "S(" "St", "L(" "LL" (the first of
            // "CALL"), "p ", "//", "m:" "M:" "t:", "--", "JU", "ak".
            const __m128i big_s = eq(v, 'S'), big_l = eq(v, 'L'), p = eq(v, 'p'), slash = eq(v, '/'),
                          colon = eq(v, ':'), minus = eq(v, '-'), j = eq(v, 'J'), k_ = eq(v, 'k');
            const __m128i tilde = eq(v, '~'), x = eq(v, 'x'), f = eq(v, 'f'), g = eq(v, 'g'), upper_a = eq(v, 'A');
            const __m128i next = _mm_srli_si128(v, 1);  // the character after each; none after the last
            const __m128i prev = _mm_slli_si128(v, 1);  // the character before each; the first's is outside
            const __m128i with_next = _mm_or_si128(
                _mm_or_si128(_mm_and_si128(big_s, _mm_or_si128(eq(next, '('), eq(next, 't'))),
                             _mm_and_si128(big_l, _mm_or_si128(eq(next, '('), eq(next, 'L')))),
                _mm_or_si128(_mm_or_si128(_mm_and_si128(p, eq(next, ' ')), _mm_and_si128(slash, eq(next, '/'))),
                             _mm_and_si128(j, eq(next, 'U'))));
            // " --": the first "-" of " -----" (the others of the run are no anchor)
            const __m128i with_prev = _mm_or_si128(
                _mm_or_si128(_mm_and_si128(colon, _mm_or_si128(_mm_or_si128(eq(prev, 'm'), eq(prev, 'M')), eq(prev, 't'))),
                             _mm_and_si128(k_, eq(prev, 'a'))),
                _mm_and_si128(_mm_and_si128(minus, eq(next, '-')), eq(prev, ' ')));
            stop = static_cast<unsigned>(bits(_mm_or_si128(_mm_or_si128(with_next, with_prev), eq(v, '\''))));
            // A neighbour outside the chunk is not known here: that character goes alone.
            if (r == 16)
                stop |= static_cast<unsigned>(bits(_mm_or_si128(_mm_or_si128(_mm_or_si128(big_s, big_l), _mm_or_si128(p, slash)),
                                                                _mm_or_si128(minus, j)))) & 0x8000u;
            if (chunk > 0) stop |= static_cast<unsigned>(bits(_mm_or_si128(_mm_or_si128(colon, k_), minus))) & 1u;
            // The rare characters of the whole chunk: no match or "#00" passed over holds one.
            // "g", "A" and "f" are common on their own ("$gp", hex digits, "$fp"): only a pair, or
            // one at an edge of the chunk, where its neighbour is outside, asks for a look.
            const __m128i pairs = _mm_or_si128(
                _mm_and_si128(g, eq(next, 'o')),
                _mm_or_si128(_mm_and_si128(upper_a, eq(prev, 's')), _mm_and_si128(f, eq(prev, 'r'))));
            const unsigned edges = (static_cast<unsigned>(bits(g)) & 0x8000u) |
                                   (static_cast<unsigned>(bits(_mm_or_si128(upper_a, f))) & 1u);
            if (bits(_mm_or_si128(_mm_or_si128(tilde, slash), _mm_or_si128(x, pairs))) | edges) {
                if (bits(tilde)) m |= kCharTilde;
                if (bits(slash)) m |= kCharSlash;
                if (bits(x)) m |= kCharX;
                // "go", "sA", "rf" (with the characters just outside the chunk)
                if (bits(_mm_and_si128(g, eq(next, 'o'))) || (r == 16 && (bits(g) & 0x8000) && chunk + 16 < n && s[chunk + 16] == 'o'))
                    m |= kCharGo;
                if (bits(_mm_and_si128(upper_a, eq(prev, 's'))) || ((bits(upper_a) & 1) && chunk > 0 && s[chunk - 1] == 's'))
                    m |= kCharSA;
                if (bits(_mm_and_si128(f, eq(prev, 'r'))) || ((bits(f) & 1) && chunk > 0 && s[chunk - 1] == 'r'))
                    m |= kCharF;
            }
        }
        const __m128i hash = eq(v, '#');
        const __m128i out = _mm_add_epi8(_mm_add_epi8(v, _mm_and_si128(eq(v, '$'), _mm_set1_epi8('R' - '$'))),
                                         _mm_and_si128(hash, _mm_set1_epi8('&' - '#')));
        const unsigned all_hashes = static_cast<unsigned>(bits(hash));
        // The lanes [a, k) written at w, each "&" with its "h".
        auto put_Lanes = [&](size_t a, size_t k) __attribute__((always_inline)) {
            unsigned hashes = (all_hashes & ((1u << k) - 1)) >> a;
            if constexpr (kWalkBy == Walk::shuffle) {
                // the lanes from a moved to the front, each eight spread by their "#"s
                const __m128i o = shuffle_Bytes(out, load16(kFromLane + a)), h = _mm_set1_epi8('h');
                const unsigned low = hashes & 0xFF, high = hashes >> 8;
                _mm_storeu_si128(reinterpret_cast<__m128i*>(buf + w),
                                 shuffle_Bytes(_mm_unpacklo_epi64(o, h), load16(kSpread[low].idx)));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(buf + w + 8 + kHashCount[low]),
                                 shuffle_Bytes(_mm_unpackhi_epi64(o, h), load16(kSpread[high].idx)));
                w += k - a + kHashCount[low] + kHashCount[high];
            } else {
                __m128i o = out;
                if (a > 0) {  // the lanes from a moved to the front
                    const unsigned __int128 both =
                        ((static_cast<unsigned __int128>(high_Half(out)) << 64) | low_Half(out)) >> (8 * a);
                    o = from_Halves(static_cast<uint64_t>(both), static_cast<uint64_t>(both >> 64));
                }
                _mm_storeu_si128(reinterpret_cast<__m128i*>(buf + w), o);
                if (hashes) {
                    // the lanes after each "&" written again one further on, moved in registers
                    const unsigned __int128 both = (static_cast<unsigned __int128>(high_Half(o)) << 64) | low_Half(o);
                    size_t shift = 0;
                    for (; hashes; hashes &= hashes - 1, ++shift) {
                        const size_t h = static_cast<size_t>(__builtin_ctz(hashes));
                        buf[w + h + shift + 1] = 'h';
                        if (h == 15) continue;  // nothing after it in the chunk
                        const unsigned __int128 rest = both >> (8 * (h + 1));
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(buf + w + h + shift + 2),
                                         from_Halves(static_cast<uint64_t>(rest), static_cast<uint64_t>(rest >> 64)));
                    }
                    w += shift;
                }
                w += k - a;
            }
        };
        for (;;) {
            // stops before i were passed over with a match or an apostrophe's "#00"
            if (i - chunk >= r) break;
            stop &= ~((1u << (i - chunk)) - 1);
            const size_t k = stop ? static_cast<size_t>(__builtin_ctz(stop)) : r;
            const size_t a = std::max(i, skip_to) - chunk;  // the lanes of a match are not written
            if (a < k) put_Lanes(a, k);
            i = chunk + k;
            if (!stop) break;
            stop &= stop - 1;
            if (!(kWalkBy == Walk::shuffle ? step_Told(i) : step(i))) return std::string_view::npos;
        }
    }
#endif
    while (i < n)
        if (!step(i)) return std::string_view::npos;
    chars = m;
    // Only " -----" puts in a space at the end (": "), and only when it ends the line: the line
    // itself ends in none.
    space_end = skip_to == n && (fired & (uint32_t{1} << 9));
    return w;
}

}  // namespace

uint8_t line_Chars(std::string_view line) {
    uint8_t m = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        m |= kWalk[static_cast<unsigned char>(c)] & (kCharTilde | kCharSlash | kCharX);
        if (c == 'g' && at(line, i + 1, "o")) m |= kCharGo;
        if (c == 'A' && i > 0 && line[i - 1] == 's') m |= kCharSA;
        if (c == 'f' && i > 0 && line[i - 1] == 'r') m |= kCharF;
    }
    return m;
}

namespace {

template <Walk kWalkBy>
std::string_view into_By(std::string_view in, char* out, std::string& scratch, uint32_t* fired, uint8_t* chars,
                         const char* reach) {
    const std::string_view s = trim_view(in);
    uint32_t f = 0;
    uint8_t m = 0;
    bool space_end = false;
    size_t w = walk_Line<kWalkBy>(s, reach, out, f, m, space_end);
    if (w == std::string_view::npos) {  // the rules one by one
        scratch.assign(s);
        std::string other;
        asm_to_Bas_in_place(scratch, other, CharSet(scratch));
        if (fired) *fired = ~uint32_t{0};
        if (chars) *chars = line_Chars(s);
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

using IntoFn = std::string_view (*)(std::string_view, char*, std::string&, uint32_t*, uint8_t*, const char*);
// Each walk's translation, in the order of bas_Walks.
constexpr IntoFn kIntoBy[] = {into_By<Walk::by_char>, into_By<Walk::sse2>, into_By<Walk::shuffle>};
// The one lines take: the fastest this processor has, unless a test or a measurement asks
// for another. The walk goes whole into each, so that what it finds stays in registers.
IntoFn g_into = [] {
#if defined(__SSE2__) && !defined(W4_NO_SIMD)
    return kIntoBy[static_cast<size_t>(has_Shuffle() ? Walk::shuffle : Walk::sse2)];
#else
    return kIntoBy[static_cast<size_t>(Walk::by_char)];
#endif
}();

}  // namespace

std::string_view asm_to_Bas_into(std::string_view in, char* out, std::string& scratch, uint32_t* fired,
                                 uint8_t* chars, const char* reach) {
    return g_into(in, out, scratch, fired, chars, reach);
}

std::span<const std::string_view> bas_Walks() {
    static constexpr std::string_view kNames[] = {"by char", "sse2", "shuffle"};
#if defined(__SSE2__) && !defined(W4_NO_SIMD)
    static const size_t count = has_Shuffle() ? 3 : 2;
#else
    constexpr size_t count = 1;
#endif
    return {kNames, count};
}

bool use_Bas_Walk(size_t k) {
    if (k >= bas_Walks().size()) return false;
    g_into = kIntoBy[k];
    return true;
}

uint32_t asm_to_Bas_append(std::string_view in, std::string& out, std::string& scratch, uint8_t* chars,
                           const char* reach) {
    const size_t at = out.size();
    out.resize(at + bas_Room(in.size()));
    uint32_t fired = 0;
    const std::string_view put = asm_to_Bas_into(in, out.data() + at, scratch, &fired, chars, reach);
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
