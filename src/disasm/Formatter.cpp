// The formatter: one decoded word -> one line of stage file 1.
//   8C000A40 addiu $sp $sp #FFE8<TAB>| $sp = $sp + #FFFFFFE8
//   8C000A44 lui $v0 #8C01<TAB><TAB>| $v0 = #8C01.0000
//   8C000A4C <TAB><TAB><TAB>|                       (a zero word)
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "disasm/Disasm.h"
#include "disasm/Templates.h"
#include "toolkit/HexTools.h"
#include "toolkit/Stop.h"
#include "toolkit/Text.h"

namespace w4 {

namespace {

constexpr std::string_view kRegNames =
    "$00$at$v0$v1$a0$a1$a2$a3$t0$t1$t2$t3$t4$t5$t6$t7"
    "$s0$s1$s2$s3$s4$s5$s6$s7$t8$t9$k0$k1$gp$sp$fp$ra";
constexpr char kDigits[] = "0123456789ABCDEF";
constexpr int32_t kBreakWord = 0x0007000D;
constexpr int32_t kRfeWord = 0x42000010;

// "00" "01" ... "FF": a byte as two hex digits
constexpr auto kHexPairs = [] {
    std::array<char, 512> a{};
    for (int i = 0; i < 256; ++i) {
        a[size_t(2 * i)] = kDigits[i >> 4];
        a[size_t(2 * i + 1)] = kDigits[i & 15];
    }
    return a;
}();

char* put_hex2(char* p, unsigned v) {
    std::memcpy(p, &kHexPairs[2 * (v & 255)], 2);
    return p + 2;
}
char* put_hex4(char* p, uint32_t v) { return put_hex2(put_hex2(p, (v >> 8) & 255), v & 255); }
char* put_hex8(char* p, uint32_t v) { return put_hex4(put_hex4(p, v >> 16), v & 0xFFFF); }

char* put_hex(char* p, uint32_t v) {  // no leading zeros
    int n = v ? (32 - std::countl_zero(v) + 3) / 4 : 1;
    for (int i = n - 1; i >= 0; --i, v >>= 4) p[i] = kDigits[v & 15];
    return p + n;
}

char* put_dec(char* p, unsigned v) { return std::to_chars(p, p + 12, v).ptr; }

// Case-blind search for "reg" or "hex": a placeholder that was left unfilled.
bool has_placeholder_word(const char* s, size_t n) {
    for (size_t i = 1; i + 1 < n; ++i) {
        if ((s[i] | 0x20) != 'e') continue;
        const char a = char(s[i - 1] | 0x20), c = char(s[i + 1] | 0x20);
        if ((a == 'r' && c == 'g') || (a == 'h' && c == 'x')) return true;
    }
    return false;
}

// Where a field lies in the word: its shift and its largest value.
std::pair<int, uint32_t> field_bits(Field f) {
    switch (f) {
    case Field::rs:
        return {21, 31};
    case Field::rt:
        return {16, 31};
    case Field::rd:
        return {11, 31};
    case Field::sa:
        return {6, 31};
    case Field::funct:
        return {0, 63};
    case Field::none:
        break;
    }
    return {0, 0};
}

// A template text read once into steps, each a literal run and the placeholder after it:
//   "sw Reg(p1) Reg(p2) #hex4_n2"  ->  "sw " rs | " " rt | " #" imm16
enum class Piece : uint8_t {
    end,         // only the literal run
    reg_rs,      // Reg(p1)
    reg_rt,      // Reg(p2)
    reg_rd,      // Reg(p3)
    reg_sa,      // Reg(p4)
    imm4,        // hex4_n2
    imm8_sign,   // hex8_n2_Zn
    imm8_zero,   // hex8_n2_00
    branch,      // {B}
    jump,        // {T}
    sa_dec,      // {sa}
    rd_dec,      // {rd}
    sa_hex2,     // {sa2}
    funct_hex2,  // {funct2}
    separator,   // 1 to 3 TABs and "| " by the length of the listing before it (in a line)
};

struct Step {
    uint16_t at = 0, len = 0;  // the literal run: template characters [at, at + len)
    Piece piece = Piece::end;
};

// Literal runs up to this length are copied whole, as one fixed-size move: the text is kept
// with that many bytes of padding, and every part of a line has that much space to spare.
constexpr size_t kRunMove = Disasm::kSlack;

struct TemplateText {
    std::string src;  // the template, then kRunMove bytes of padding
    std::vector<Step> steps;
    size_t longest = 0;      // the most characters it can give (every time, when fixed)
    bool may_spell = false;  // filled in, it could hold "reg" or "hex"
    bool spaced = false;     // begins or ends with a space: filled in, it is trimmed
    bool fixed = true;       // it gives the same number of characters for every word
};

// The forms of a line: listing (0 listing, 1 listing_alt, 2 the mnemonic flagged) times
// code (0 code, 1 alt1, 2 alt2).
constexpr int kForms = 9;

struct ReadTemplate {
    TemplateText listing, code, alt1, alt2, listing_alt;
    // flagged when (word & flag_bits) != flag_value: a field differs from its value
    uint32_t flag_bits = 0, flag_value = 0;
};

struct PieceName {
    std::string_view name;
    Piece piece;
    size_t width;  // the most characters it gives
};
constexpr PieceName kPieceNames[] = {
    {"Reg(p1)", Piece::reg_rs, 3},       {"Reg(p2)", Piece::reg_rt, 3}, {"Reg(p3)", Piece::reg_rd, 3},
    {"Reg(p4)", Piece::reg_sa, 3},       {"hex4_n2", Piece::imm4, 4},   {"hex8_n2_Zn", Piece::imm8_sign, 8},
    {"hex8_n2_00", Piece::imm8_zero, 8}, {"{B}", Piece::branch, 8},     {"{T}", Piece::jump, 8},
    {"{sa}", Piece::sa_dec, 3},          {"{rd}", Piece::rd_dec, 3},    {"{sa2}", Piece::sa_hex2, 2},
    {"{funct2}", Piece::funct_hex2, 2},
};

// The placeholder that begins at position i of a template, or none.
const PieceName* piece_at(std::string_view t, size_t i) {
    for (const PieceName& n : kPieceNames)
        if (starts_with(t.substr(i), n.name)) return &n;
    return nullptr;
}

// The characters each position of a filled piece may hold, for register fields 0-31.
std::vector<std::string> piece_positions(Piece p, size_t width) {
    constexpr std::string_view kHex = "0123456789ABCDEF", kDec = "0123456789";
    switch (p) {
    case Piece::reg_rs:
    case Piece::reg_rt:
    case Piece::reg_rd:
    case Piece::reg_sa: {
        std::vector<std::string> pos(3);
        for (size_t i = 0; i < kRegNames.size(); ++i) pos[i % 3].push_back(kRegNames[i]);
        return pos;
    }
    case Piece::sa_dec:
    case Piece::rd_dec:
        return std::vector<std::string>(width, std::string(kDec));
    case Piece::end:
        return {};
    default:
        return std::vector<std::string>(width, std::string(kHex));
    }
}

// Whether three neighbouring positions of a layout can spell "reg" or "hex", in any letter case.
bool can_spell(const std::vector<std::string>& layout) {
    auto can = [](const std::string& set, char c) {
        return set.find(c) != std::string::npos || set.find(char(c - 'a' + 'A')) != std::string::npos;
    };
    for (size_t i = 0; i + 3 <= layout.size(); ++i)
        for (std::string_view w : {"reg", "hex"})
            if (can(layout[i], w[0]) && can(layout[i + 1], w[1]) && can(layout[i + 2], w[2])) return true;
    return false;
}

// The positions of a filled template, each with the characters it may hold. A piece of
// varying width (a target without leading zeros, a decimal field) is laid out at 1, 2 and 3
// characters, which covers every way three neighbouring positions can meet it.
void template_layouts(std::string_view t, std::vector<std::vector<std::string>>& layouts) {
    layouts.assign(1, {});
    for (size_t i = 0; i < t.size();) {
        const PieceName* found = piece_at(t, i);
        if (!found) {
            for (auto& l : layouts) l.push_back(std::string(1, t[i]));
            ++i;
            continue;
        }
        i += found->name.size();
        const bool varies = found->piece == Piece::branch || found->piece == Piece::jump ||
                            found->piece == Piece::sa_dec || found->piece == Piece::rd_dec;
        std::vector<std::vector<std::string>> next;
        for (size_t w = varies ? 1 : found->width; w <= (varies ? 3 : found->width); ++w)
            for (auto l : layouts) {
                for (auto& p : piece_positions(found->piece, w)) l.push_back(p);
                next.push_back(std::move(l));
            }
        layouts = std::move(next);
    }
}

}  // namespace

bool may_spell_reg_hex(std::string_view tmpl) {
    std::vector<std::vector<std::string>> layouts;
    template_layouts(tmpl, layouts);
    for (const auto& l : layouts)
        if (can_spell(l)) return true;
    return false;
}

namespace {

// Placeholders are found left to right; the text they put in is never read again.
TemplateText read_template(std::string_view t) {
    TemplateText r;
    r.src = std::string(t) + std::string(kRunMove, '\0');
    Step step;
    for (size_t i = 0; i < t.size();) {
        const PieceName* found = piece_at(t, i);
        if (found) {
            step.piece = found->piece;
            r.steps.push_back(step);
            step = Step{static_cast<uint16_t>(i + found->name.size()), 0};
            if (found->piece == Piece::branch || found->piece == Piece::sa_dec || found->piece == Piece::rd_dec)
                r.fixed = false;  // no leading zeros
            r.longest += found->width;
            i += found->name.size();
        } else {
            ++step.len;
            ++r.longest;
            ++i;
        }
    }
    if (step.len) r.steps.push_back(step);
    if (r.longest > Disasm::kPartMax) throw std::logic_error("template too long: " + std::string(t));
    r.may_spell = may_spell_reg_hex(t);
    r.spaced = !t.empty() && (t.front() == ' ' || t.back() == ' ');
    return r;
}

// The TABs and "| " after a listing of n characters: three below 7, two below 15, else one.
constexpr char kSeparators[3][8] = {"\t\t\t| ", "\t\t| ", "\t| "};
int separator_of(size_t n) { return n < 7 ? 0 : n < 15 ? 1 : 2; }
std::string_view separator_text(size_t n) { return kSeparators[separator_of(n)]; }

// Joins texts and pieces into one program, a literal run before each piece:
//   "lui " rt " #" imm4 + separator + rt " = #" imm4 ".0000"
class ProgramBuilder {
public:
    void literal(std::string_view s) {
        out_.src += s;
        step_.len = static_cast<uint16_t>(step_.len + s.size());
    }
    void piece(Piece p) {
        step_.piece = p;
        out_.steps.push_back(step_);
        step_ = Step{static_cast<uint16_t>(out_.src.size()), 0};
    }
    void text(const TemplateText& t) {
        for (const Step& s : t.steps) {
            literal(std::string_view(t.src).substr(s.at, s.len));
            if (s.piece != Piece::end) piece(s.piece);
        }
    }
    TemplateText done() {
        if (step_.len) out_.steps.push_back(step_);
        out_.src.append(kRunMove, '\0');
        return std::move(out_);
    }

private:
    TemplateText out_;
    Step step_;
};

// One form of a line as a program: the listing (a template, or the mnemonic and "?"), the
// separator (as text when the listing's length is fixed), the code.
//   lui, form 0:  "lui Reg(p2) #hex4_n2" "\t\t| " "Reg(p2) = #hex4_n2.0000"
TemplateText line_program(const TemplateText* listing, std::string_view flagged, const TemplateText& code) {
    ProgramBuilder b;
    size_t width = flagged.size();
    bool fixed = true;
    if (listing) {
        b.text(*listing);
        width = listing->longest;
        fixed = listing->fixed;
    } else {
        b.literal(flagged);
    }
    if (fixed)
        b.literal(separator_text(width));
    else
        b.piece(Piece::separator);
    b.text(code);
    return b.done();
}

// The facts about a word that its form and its halts depend on.
enum : unsigned { kRs0 = 1, kRt0 = 2, kRs31 = 4, kIsBreakWord = 8, kIsRfeWord = 16, kFactCombos = 32 };
unsigned word_facts(uint8_t rs, uint8_t rt, int32_t word) {
    return unsigned(rs == 0) | unsigned(rt == 0) << 1 | unsigned(rs == 31) << 2 | unsigned(word == kBreakWord) << 3 |
           unsigned(word == kRfeWord) << 4;
}

// Whether a word of this template halts the run, and with what condition.
bool halts(const Template& t, unsigned facts) {
    switch (t.halt) {
    case HaltIf::never:
        return false;
    case HaltIf::rs0:
        return facts & kRs0;
    case HaltIf::rs_not0:
        return !(facts & kRs0);
    case HaltIf::always:
        return true;
    case HaltIf::not_rfe_word:
        return !(facts & kIsRfeWord);
    }
    return false;
}
std::string halt_text(const Template& t) {
    switch (t.halt) {
    case HaltIf::rs0:
        return std::string(t.mnemonic) + " with $00 as source register is not handled";
    case HaltIf::rs_not0:
        return std::string(t.mnemonic) + " with a source register other than $00 is not handled";
    case HaltIf::always:
        return std::string(t.mnemonic) + " (trapping on overflow) is not handled";
    case HaltIf::not_rfe_word:
        return "rfe with an encoding other than 42000010 is not handled";
    case HaltIf::never:
        break;
    }
    return {};
}

// The form of the line a word gets (see kForms): the variant picks the code text (and for
// break the listing), a flagging field replaces the listing by the mnemonic and "?".
//   addiu $sp $sp #FFE8: 0 (code)    addiu $v0 $00 #0001: 1 (alt1)    jr with rt 1: 6 (flagged)
int line_form(const Template& t, unsigned facts, bool flagged) {
    const bool rs0 = facts & kRs0, rt0 = facts & kRt0;
    int listing = 0, code = 0;
    switch (t.variant) {
    case Variant::none:
        break;
    case Variant::rs0:
        code = rs0 ? 1 : 0;
        break;
    case Variant::rs31:
        code = facts & kRs31 ? 1 : 0;
        break;
    case Variant::rs0_and_rt0:
        code = rs0 && rt0 ? 1 : 0;
        break;
    case Variant::rt0_then_rs0:
        code = rt0 ? 1 : rs0 ? 2 : 0;
        break;
    case Variant::rs0_then_rt0:
        code = rs0 ? 1 : rt0 ? 2 : 0;
        break;
    case Variant::break_word:
        if (facts & kIsBreakWord) listing = code = 1;
        break;
    }
    if (flagged) listing = 2;
    return listing * 3 + code;
}

// The templates read once, in the order of templates().
const std::vector<ReadTemplate>& read_templates() {
    static const std::vector<ReadTemplate> all = [] {
        std::vector<ReadTemplate> v;
        for (const Template& t : templates()) {
            ReadTemplate r;
            r.listing = read_template(t.listing);
            r.code = read_template(t.code);
            r.alt1 = read_template(t.alt1);
            r.alt2 = read_template(t.alt2);
            r.listing_alt = read_template(t.listing_alt);
            for (const FlagCheck& f : t.flag) {
                if (f.field == Field::none) continue;
                const auto [shift, top] = field_bits(f.field);
                r.flag_bits |= top << shift;
                r.flag_value |= (f.value & top) << shift;
            }
            v.push_back(std::move(r));
        }
        return v;
    }();
    return all;
}

// Writes the template with its placeholders filled from the current word; gives the end.
char* put_template(char* p, const TemplateText& t, const Disasm& d, Messenger& m) {
    const uint32_t u = static_cast<uint32_t>(d.word);
    const uint32_t imm = u & 0xFFFF;
    auto reg = [&](char* q, uint8_t n) {
        if (n < 32) {
            std::memcpy(q, kRegNames.data() + size_t(n) * 3, 3);
            return q + 3;
        }
        name_Reg(n, &m);  // an empty name, and its message above 32
        return q;
    };
    for (const Step& s : t.steps) {
        if (s.len <= kRunMove)
            std::memcpy(p, t.src.data() + s.at, kRunMove);
        else
            std::memcpy(p, t.src.data() + s.at, s.len);
        p += s.len;
        switch (s.piece) {
        case Piece::end:
            break;
        case Piece::reg_rs:
            p = reg(p, d.rs);
            break;
        case Piece::reg_rt:
            p = reg(p, d.rt);
            break;
        case Piece::reg_rd:
            p = reg(p, d.rd);
            break;
        case Piece::reg_sa:
            p = reg(p, d.sa);
            break;
        case Piece::imm4:
            p = put_hex4(p, imm);
            break;
        case Piece::imm8_sign:
            p = put_hex8(p, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(imm))));
            break;
        case Piece::imm8_zero:
            p = put_hex8(p, imm);
            break;
        case Piece::branch:
            p = put_hex(p, d.branch_target());
            break;
        case Piece::jump:
            // the top four bits are always 1000, whatever the current address
            p = put_hex(p, 0x80000000u + 4u * (u & 0x03FFFFFFu));
            break;
        case Piece::sa_dec:
            p = put_dec(p, d.sa);
            break;
        case Piece::rd_dec:
            p = put_dec(p, d.rd);
            break;
        case Piece::sa_hex2:
            p = put_hex2(p, d.sa);
            break;
        case Piece::funct_hex2:
            p = put_hex2(p, d.funct);
            break;
        case Piece::separator:
            break;  // only in line programs
        }
    }
    return p;
}

// --- the usual word: the texts of all pieces made at once, then one line program ---

// Eight hex digits of x as characters, the first in the lowest byte:
//   0x8C012034 -> "8C012034"
uint64_t hex8_chars(uint32_t x) {
    uint64_t v = __builtin_bswap32(x);  // the highest byte first
    v = (v | v << 16) & 0x0000FFFF0000FFFFull;
    v = (v | v << 8) & 0x00FF00FF00FF00FFull;
    // each 16-bit lane holds one byte b: its low byte becomes b >> 4, its high byte b & 15
    v = ((v >> 4) & 0x000F000F000F000Full) | ((v & 0x000F000F000F000Full) << 8);
    // the digits above 9 skip the seven characters between '9' and 'A'
    const uint64_t letters = ((v + 0x0606060606060606ull) >> 4) & 0x0101010101010101ull;
    return v + 0x3030303030303030ull + letters * 7;
}

// "$00", "$at", ... a register name in the low three bytes
constexpr auto kRegChars = [] {
    std::array<uint32_t, 32> a{};
    for (size_t n = 0; n < 32; ++n)
        for (size_t i = 0; i < 3; ++i) a[n] |= uint32_t(uint8_t(kRegNames[3 * n + i])) << (8 * i);
    return a;
}();
// "0" ... "31"
constexpr auto kDecChars = [] {
    std::array<uint16_t, 32> a{};
    for (unsigned n = 0; n < 32; ++n)
        a[n] = n < 10 ? uint16_t('0' + n) : uint16_t(('0' + n / 10) | ('0' + n % 10) << 8);
    return a;
}();

constexpr size_t kPieceCount = size_t(Piece::separator) + 1;

// The text of every piece for one word (up to eight characters, the first in the lowest byte,
// zero past its end) and, for line programs, its length.
struct PieceTexts {
    std::array<uint64_t, kPieceCount> text;
    std::array<uint8_t, kPieceCount> len;
};

// the lengths of the pieces that do not vary
constexpr std::array<uint8_t, kPieceCount> kPieceLengths = {
    0,           // end
    3, 3, 3, 3,  // registers
    4, 8, 8,     // imm16 as 4 digits, 8 sign-extended, 8 zero-extended
    0, 8,        // branch target (varies), jump target
    0, 0,        // sa, rd in decimal (vary)
    2, 2,        // sa, funct as two digits
    0,           // separator (from the listing's length)
};

// What a line program needs beyond the pieces every word gets.
enum : uint8_t { kNeedsBranch = 1, kNeedsJump = 2 };

// The texts, for fields of 0-31, as put_template fills them; the branch and jump targets only
// when needed.
void piece_texts(const Disasm& d, uint8_t needs, PieceTexts& t) {
    const uint32_t u = static_cast<uint32_t>(d.word);
    t.text[size_t(Piece::end)] = 0;
    t.text[size_t(Piece::reg_rs)] = kRegChars[d.rs & 31];
    t.text[size_t(Piece::reg_rt)] = kRegChars[d.rt & 31];
    t.text[size_t(Piece::reg_rd)] = kRegChars[d.rd & 31];
    t.text[size_t(Piece::reg_sa)] = kRegChars[d.sa & 31];
    const uint64_t imm8 = hex8_chars(u & 0xFFFF);  // "0000FFE8"
    t.text[size_t(Piece::imm4)] = imm8 >> 32;
    t.text[size_t(Piece::imm8_zero)] = imm8;
    t.text[size_t(Piece::imm8_sign)] = u & 0x8000 ? (imm8 & 0xFFFFFFFF00000000ull) | 0x46464646u : imm8;  // "FFFF"
    if (needs & kNeedsBranch) {
        const uint32_t target = d.branch_target();
        const int digits = target ? (32 - std::countl_zero(target) + 3) / 4 : 1;
        t.text[size_t(Piece::branch)] = hex8_chars(target) >> (8 * (8 - digits));
    }
    if (needs & kNeedsJump) t.text[size_t(Piece::jump)] = hex8_chars(0x80000000u + 4u * (u & 0x03FFFFFFu));
    t.text[size_t(Piece::sa_dec)] = kDecChars[d.sa & 31];
    t.text[size_t(Piece::rd_dec)] = kDecChars[d.rd & 31];
    uint16_t pair;
    std::memcpy(&pair, &kHexPairs[2 * (d.sa & 31)], 2);
    t.text[size_t(Piece::sa_hex2)] = pair;
    std::memcpy(&pair, &kHexPairs[2 * d.funct], 2);
    t.text[size_t(Piece::funct_hex2)] = pair;
    t.text[size_t(Piece::separator)] = 0;
}

// The lengths, for line programs.
void piece_lengths(const Disasm& d, PieceTexts& t) {
    t.len = kPieceLengths;
    const uint32_t target = d.branch_target();
    t.len[size_t(Piece::branch)] = static_cast<uint8_t>(target ? (32 - std::countl_zero(target) + 3) / 4 : 1);
    t.len[size_t(Piece::sa_dec)] = d.sa < 10 ? 1 : 2;
    t.len[size_t(Piece::rd_dec)] = d.rd < 10 ? 1 : 2;
}

// A line program in the pools of LineKinds.
struct Program {
    uint16_t first = 0, count = 0;  // its steps
    uint8_t needs = 0;
    int16_t layout = -1;  // its layout, -1: none
};

// A line program whose pieces all have a fixed width, as the whole line with a hole for each
// piece: the text is moved in one go, then each hole is filled by one eight-character move of
// the text there (zero in the holes) joined with the piece's text, left to right, so that a
// move covers only holes still to come. A branch target counts as eight digits (a line whose
// target has fewer takes the steps). Unused holes stand at the end of the line.
//   "lui ___ #____\t\t| ___ = #____.0000"  holes at 4 (rt), 9 (imm4), 17 (rt), 24 (imm4)
constexpr size_t kLayoutText = 80, kHoles = 6;
struct Layout {
    std::array<char, kLayoutText + 8> text{};
    std::array<uint8_t, kHoles> at{};
    std::array<Piece, kHoles> piece{};
    uint8_t len = 0;
};

// What the usual word of a template needs, kept small and together: the form by its facts
// and flagging, and the program of each form.
//   lui $v0 #8C01 (facts: rs = 0) -> form 0 -> "lui " rt " #" imm4 "\t\t| " rt " = #" imm4 ".0000"
struct LineKind {
    uint32_t flag_bits = 0, flag_value = 0;
    // by flagged * 32 + facts: whether the form's program gives the line put_line gives (nothing
    // to trim, nothing that could spell "reg" or "hex") and the word does not halt
    uint64_t direct = 0;
    std::array<uint8_t, 2 * kFactCombos> form{};  // the form, by flagged * 32 + facts
    std::array<Program, kForms> program{};
};

struct LineKinds {
    std::vector<LineKind> kinds;  // in the order of templates()
    std::vector<Step> steps;
    std::string src;  // the literal runs of all programs, then kRunMove bytes of padding
    std::vector<Layout> layouts;
};

// The layout of a line program, when it has one.
std::optional<Layout> layout_of(const TemplateText& t) {
    Layout l;
    size_t n = 0, holes = 0;
    for (const Step& s : t.steps) {
        if (n + s.len > kLayoutText) return std::nullopt;
        std::memcpy(l.text.data() + n, t.src.data() + s.at, s.len);
        n += s.len;
        if (s.piece == Piece::end) continue;
        const size_t width = kPieceLengths[size_t(s.piece)] ? kPieceLengths[size_t(s.piece)]
                             : s.piece == Piece::branch     ? 8
                                                            : 0;
        if (!width || holes == kHoles || n + width > kLayoutText) return std::nullopt;
        l.at[holes] = static_cast<uint8_t>(n);
        l.piece[holes++] = s.piece;
        n += width;  // the text stays zero there
    }
    l.len = static_cast<uint8_t>(n);
    for (; holes < kHoles; ++holes) {
        l.at[holes] = l.len;
        l.piece[holes] = Piece::end;
    }
    return l;
}

// A program's steps and texts added to the pools.
Program add_program(LineKinds& pools, const TemplateText& t) {
    Program pr;
    pr.first = static_cast<uint16_t>(pools.steps.size());
    pr.count = static_cast<uint16_t>(t.steps.size());
    const size_t base = pools.src.size();
    for (Step s : t.steps) {
        if (s.piece == Piece::branch) pr.needs |= kNeedsBranch;
        if (s.piece == Piece::jump) pr.needs |= kNeedsJump;
        s.at = static_cast<uint16_t>(base + s.at);
        pools.steps.push_back(s);
    }
    pools.src.append(t.src, 0, t.src.size() - kRunMove);
    if (pools.src.size() > 0xFFFF || pools.steps.size() > 0xFFFF) throw std::logic_error("line programs too long");
    if (std::optional<Layout> l = layout_of(t)) {
        pr.layout = static_cast<int16_t>(pools.layouts.size());
        pools.layouts.push_back(*l);
    }
    return pr;
}

// Every template's line kind, built once from read_templates().
const LineKinds& line_kinds() {
    static const LineKinds all = [] {
        LineKinds pools;
        const auto& read = read_templates();
        for (size_t i = 0; i < read.size(); ++i) {
            const Template& t = templates()[i];
            const ReadTemplate& r = read[i];
            LineKind k;
            k.flag_bits = r.flag_bits;
            k.flag_value = r.flag_value;
            const std::string flagged = std::string(t.mnemonic) + "?";
            const TemplateText* listings[3] = {&r.listing, &r.listing_alt, nullptr};
            const TemplateText* codes[3] = {&r.code, &r.alt1, &r.alt2};
            std::array<bool, kForms> made{}, direct{};
            for (unsigned c = 0; c < 2 * kFactCombos; ++c) {
                const int form = line_form(t, c % kFactCombos, c >= kFactCombos);
                k.form[c] = static_cast<uint8_t>(form);
                if (!made[size_t(form)]) {
                    made[size_t(form)] = true;
                    const TemplateText* l = listings[form / 3];
                    const TemplateText& code = *codes[form % 3];
                    k.program[size_t(form)] = add_program(pools, line_program(l, flagged, code));
                    const bool listing_ok =
                        l ? !l->may_spell && !l->spaced
                          : !has_placeholder_word(flagged.data(), flagged.size()) && trim_view(flagged) == flagged;
                    direct[size_t(form)] = listing_ok && !code.may_spell && !code.spaced;
                }
                if (direct[size_t(form)] && !halts(t, c % kFactCombos)) k.direct |= uint64_t(1) << c;
            }
            pools.kinds.push_back(k);
        }
        pools.src.append(kRunMove, '\0');
        return pools;
    }();
    return all;
}

// Writes a layout from listing on; gives the end.
char* put_layout(char* const listing, const Layout& l, const PieceTexts& pieces) {
    std::memcpy(listing, l.text.data(), kLayoutText);
    for (size_t h = 0; h < kHoles; ++h) {
        uint64_t v;
        std::memcpy(&v, l.text.data() + l.at[h], 8);
        v |= pieces.text[size_t(l.piece[h])];
        std::memcpy(listing + l.at[h], &v, 8);
    }
    return listing + l.len;
}

// Writes a line program from listing on; gives the end. Every piece is moved as eight
// characters: the next run or the line's end overwrites what is past its length.
char* put_program(char* const listing, const LineKinds& pools, const Program& pr, const PieceTexts& pieces) {
    char* p = listing;
    const char* const src = pools.src.data();
    const Step* const steps = pools.steps.data() + pr.first;
    for (const Step& s : std::span(steps, pr.count)) {
        if (s.len <= kRunMove) [[likely]]
            std::memcpy(p, src + s.at, kRunMove);
        else
            std::memcpy(p, src + s.at, s.len);
        p += s.len;
        if (s.piece == Piece::separator) [[unlikely]] {
            const int sep = separator_of(size_t(p - listing));
            std::memcpy(p, kSeparators[sep], 8);
            p += 5 - sep;
            continue;
        }
        std::memcpy(p, &pieces.text[size_t(s.piece)], 8);
        p += pieces.len[size_t(s.piece)];
    }
    return p;
}

// The stretches of data in the boot half, by word index from 8C000000.
enum class DataWord { none, hex, hex_and_chars };
DataWord data_word(int32_t address) {
    int32_t n = static_cast<int32_t>(static_cast<uint32_t>(address) - kImageBase) / 4;
    if ((n >= 32 && n <= 38) || (n >= 2609 && n <= 2663)) return DataWord::hex_and_chars;
    if (n >= 2428 && n <= 2608) return DataWord::hex;
    return DataWord::none;
}

// [a, e) without leading and trailing spaces.
std::string_view trimmed(const char* a, const char* e) {
    while (a < e && *a == ' ') ++a;
    while (e > a && e[-1] == ' ') --e;
    return {a, size_t(e - a)};
}

}  // namespace

std::string_view name_Reg(int n, Messenger* m) {
    if (n > 32 && m) m->message("err name_reg");
    if (n < 0 || n > 31) return {};
    return kRegNames.substr(size_t(n) * 3, 3);
}

Disasm::Disasm(Messenger& m) : m_(m) { line_.reserve(line_buf_.size()); }

const Template* Disasm::find_template(std::string_view mnemonic) const {
    for (const Template& t : templates())
        if (t.mnemonic == mnemonic) return &t;
    return nullptr;
}

char* Disasm::put_line(char* const line, std::string_view text) {
    // "8C000A40 " and the listing part; the separator and the code part follow once the
    // listing's length is known.
    put_hex8(line, static_cast<uint32_t>(address));
    line[8] = ' ';
    char* const listing = line + 9;
    char* listing_end = listing;
    const TemplateText* listing_text = nullptr;  // set when the listing is a filled template
    const TemplateText* code_text = nullptr;
    bool recognised = false;

    const DataWord data = data_word(address);
    if (data != DataWord::none) {
        const bool chars = data == DataWord::hex_and_chars;
        // data in the boot half: "746F6F42 Boot" or "3C1C8C01"
        listing_end = put_hex8(listing, static_cast<uint32_t>(word));
        if (chars) {
            *listing_end++ = ' ';
            std::string c = word_Chars(word);
            listing_end = std::copy(c.begin(), c.end(), listing_end);
        }
        recognised = true;
    } else if (word == 0) {
        recognised = true;
    } else {
        const Template* t = nullptr;
        if (last_entry_ >= 0 && text.data() == entries_[size_t(last_entry_)].mnemonic.data()) {
            if (const int k = entry_template_[size_t(last_entry_)]; k >= 0) t = &templates()[size_t(k)];
        } else {
            t = find_template(text);
        }
        if (!t) {
            m_.message("непонятно=" + std::string(text));
            *listing_end++ = '?';
        } else {
            const unsigned facts = word_facts(rs, rt, word);
            if (halts(*t, facts)) halt(halt_text(*t));
            const ReadTemplate& forms = read_templates()[size_t(t - templates().data())];
            const int form = line_form(*t, facts, (static_cast<uint32_t>(word) & forms.flag_bits) != forms.flag_value);
            const TemplateText* listings[3] = {&forms.listing, &forms.listing_alt, nullptr};
            const TemplateText* codes[3] = {&forms.code, &forms.alt1, &forms.alt2};
            listing_text = listings[form / 3];
            code_text = codes[form % 3];
            if (!listing_text) {
                listing_end = std::copy(t->mnemonic.begin(), t->mnemonic.end(), listing);
                *listing_end++ = '?';
            } else {
                listing_end = put_template(listing, *listing_text, *this, m_);
            }
            recognised = true;
        }
    }
    // A placeholder left unfilled: sought where a filled template could spell one by chance,
    // and in every text that did not come from a template. (A register field above 31 only
    // comes from a word set by hand, and gives an empty name.)
    const bool odd_fields = (rs | rt | rd | sa) > 31;
    const bool bad_listing = (!listing_text || listing_text->may_spell || odd_fields) &&
                             has_placeholder_word(listing, size_t(listing_end - listing));

    // The listing without its surrounding spaces, then 1 to 3 TABs and "| ".
    std::string_view l = trimmed(listing, listing_end);
    const size_t lead = size_t(l.data() - listing), trail = size_t(listing_end - l.data()) - l.size();
    if (lead) std::memmove(listing, l.data(), l.size());
    char* p = listing + l.size();
    const std::string_view sep = separator_text(l.size());
    std::memcpy(p, sep.data(), sep.size());
    char* const code = p + sep.size();
    char* const code_end = code_text ? put_template(code, *code_text, *this, m_) : code;

    if (bad_listing ||
        (code_text && (code_text->may_spell || odd_fields) && has_placeholder_word(code, size_t(code_end - code))))
        halt("the line still holds \"reg\" or \"hex\": \"" + std::string(lead, ' ') + std::string(l) +
             std::string(trail, ' ') + " | " + std::string(code, code_end) + "\"");
    if (!recognised) m_.message("???" + std::string(text));

    std::string_view c = trimmed(code, code_end);
    if (c.data() != code) std::memmove(code, c.data(), c.size());
    return code + c.size();
}

uint32_t Disasm::branch_target() const {
    // next word + 4 * signed offset, in 32 bits
    const int32_t offset = static_cast<int16_t>(static_cast<uint32_t>(word) & 0xFFFF);
    return static_cast<uint32_t>(address) + 4u + 4u * static_cast<uint32_t>(offset);
}

char* Disasm::put_word(char* const out, int32_t addr) {
    read_word(addr);
    if (first_.empty() || data_word(addr) != DataWord::none) return put_line(out, find_instr());
    last_entry_ = match_entry();
    put_hex8(out, static_cast<uint32_t>(addr));
    out[8] = ' ';
    if (word == 0) {  // an empty listing and no code
        std::memcpy(out + 9, kSeparators[0], 8);
        return out + 9 + 5;
    }
    if (last_entry_ >= 0) {
        if (const int k = entry_template_[size_t(last_entry_)]; k >= 0) {
            const LineKinds& pools = line_kinds();
            const LineKind& kind = pools.kinds[size_t(k)];
            const bool flagged = (static_cast<uint32_t>(word) & kind.flag_bits) != kind.flag_value;
            const unsigned c = unsigned(flagged) * kFactCombos + word_facts(rs, rt, word);
            if (kind.direct >> c & 1) {
                const Program& pr = kind.program[kind.form[c]];
                PieceTexts pieces;
                piece_texts(*this, pr.needs, pieces);
                if (pr.layout >= 0 && (!(pr.needs & kNeedsBranch) || branch_target() >= 0x10000000u))
                    return put_layout(out + 9, pools.layouts[size_t(pr.layout)], pieces);
                piece_lengths(*this, pieces);
                return put_program(out + 9, pools, pr, pieces);
            }
        }
    }
    return put_line(out, last_entry_ >= 0 ? std::string_view(entries_[size_t(last_entry_)].mnemonic) : hex_text());
}

const std::string& Disasm::exe_Bin(std::string_view text) {
    line_.assign(line_buf_.data(), put_line(line_buf_.data(), text));
    return line_;
}

}  // namespace w4
