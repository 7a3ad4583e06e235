// The formatter: one decoded word -> one line of stage file 1.
//   8C000A40 addiu $sp $sp #FFE8<TAB>| $sp = $sp + #FFFFFFE8
//   8C000A44 lui $v0 #8C01<TAB><TAB>| $v0 = #8C01.0000
//   8C000A4C <TAB><TAB><TAB>|                       (a zero word)
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <stdexcept>

#include "disasm/Disasm.h"
#include "disasm/Templates.h"
#include "toolkit/HexTools.h"
#include "toolkit/Stop.h"
#include "toolkit/Text.h"

namespace w4 {

namespace {

constexpr std::string_view kRegNames = "$00$at$v0$v1$a0$a1$a2$a3$t0$t1$t2$t3$t4$t5$t6$t7"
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
std::pair<int, uint32_t> field_Bits(Field f) {
    switch (f) {
        case Field::rs: return {21, 31};
        case Field::rt: return {16, 31};
        case Field::rd: return {11, 31};
        case Field::sa: return {6, 31};
        case Field::funct: return {0, 63};
        case Field::none: break;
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
};

struct Step {
    uint16_t at = 0, len = 0;  // the literal run: template characters [at, at + len)
    Piece piece = Piece::end;
};

// Literal runs up to this length are copied whole, as one fixed-size move: the text is kept
// with that many bytes of padding, and every part of a line has that much room to spare.
constexpr size_t kRunMove = Disasm::kSlack;

struct TemplateText {
    std::string src;  // the template, then kRunMove bytes of padding
    std::vector<Step> steps;
    size_t longest = 0;         // the most characters it can give
    int branches = 0;           // branch targets: the one piece that depends on the address
    bool may_spell = false;     // filled in, it could hold "reg" or "hex"
};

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
    {"Reg(p1)", Piece::reg_rs, 3},       {"Reg(p2)", Piece::reg_rt, 3},      {"Reg(p3)", Piece::reg_rd, 3},
    {"Reg(p4)", Piece::reg_sa, 3},       {"hex4_n2", Piece::imm4, 4},        {"hex8_n2_Zn", Piece::imm8_sign, 8},
    {"hex8_n2_00", Piece::imm8_zero, 8}, {"{B}", Piece::branch, 8},          {"{T}", Piece::jump, 8},
    {"{sa}", Piece::sa_dec, 3},          {"{rd}", Piece::rd_dec, 3},         {"{sa2}", Piece::sa_hex2, 2},
    {"{funct2}", Piece::funct_hex2, 2},
};

// The characters each position of a filled piece may hold, for register fields 0-31.
std::vector<std::string> piece_Positions(Piece p, size_t width) {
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
        case Piece::rd_dec: return std::vector<std::string>(width, std::string(kDec));
        case Piece::end: return {};
        default: return std::vector<std::string>(width, std::string(kHex));
    }
}

// Whether three neighbouring positions of a layout can spell "reg" or "hex", in any letter case.
bool may_Spell(const std::vector<std::string>& layout) {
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
void template_Layouts(std::string_view t, std::vector<std::vector<std::string>>& layouts) {
    layouts.assign(1, {});
    for (size_t i = 0; i < t.size();) {
        const PieceName* found = nullptr;
        for (const PieceName& n : kPieceNames)
            if (starts_with(t.substr(i), n.name)) {
                found = &n;
                break;
            }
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
                for (auto& p : piece_Positions(found->piece, w)) l.push_back(p);
                next.push_back(std::move(l));
            }
        layouts = std::move(next);
    }
}

}  // namespace

bool may_Spell_Reg_Hex(std::string_view tmpl) {
    std::vector<std::vector<std::string>> layouts;
    template_Layouts(tmpl, layouts);
    for (const auto& l : layouts)
        if (may_Spell(l)) return true;
    return false;
}

namespace {

// Placeholders are found left to right; the text they put in is never read again.
TemplateText read_Template(std::string_view t) {
    TemplateText r;
    r.src = std::string(t) + std::string(kRunMove, '\0');
    Step step;
    for (size_t i = 0; i < t.size();) {
        const PieceName* found = nullptr;
        for (const PieceName& n : kPieceNames)
            if (starts_with(t.substr(i), n.name)) {
                found = &n;
                break;
            }
        if (found) {
            step.piece = found->piece;
            r.steps.push_back(step);
            step = Step{static_cast<uint16_t>(i + found->name.size()), 0};
            if (found->piece == Piece::branch) ++r.branches;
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
    r.may_spell = may_Spell_Reg_Hex(t);
    return r;
}

// The templates read once, in the order of templates().
const std::vector<ReadTemplate>& read_Templates() {
    static const std::vector<ReadTemplate> all = [] {
        std::vector<ReadTemplate> v;
        for (const Template& t : templates()) {
            ReadTemplate r{read_Template(t.listing), read_Template(t.code), read_Template(t.alt1),
                           read_Template(t.alt2), read_Template(t.listing_alt)};
            for (const FlagCheck& f : t.flag) {
                if (f.field == Field::none) continue;
                const auto [shift, top] = field_Bits(f.field);
                r.flag_bits |= top << shift;
                r.flag_value |= (f.value & top) << shift;
            }
            v.push_back(std::move(r));
        }
        return v;
    }();
    return all;
}

// Writes the template with its placeholders filled from the current word; gives the end, and
// in *target where a branch target was written.
char* put_Template(char* p, const TemplateText& t, const Disasm& d, Messenger& m, char** target = nullptr) {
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
            case Piece::end: break;
            case Piece::reg_rs: p = reg(p, d.rs); break;
            case Piece::reg_rt: p = reg(p, d.rt); break;
            case Piece::reg_rd: p = reg(p, d.rd); break;
            case Piece::reg_sa: p = reg(p, d.sa); break;
            case Piece::imm4: p = put_hex4(p, imm); break;
            case Piece::imm8_sign:
                p = put_hex8(p, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(imm))));
                break;
            case Piece::imm8_zero: p = put_hex8(p, imm); break;
            case Piece::branch:
                if (target) *target = p;
                p = put_hex(p, d.branch_Target());
                break;
            case Piece::jump:
                // the top four bits are always 1000, whatever the current address
                p = put_hex(p, 0x80000000u + 4u * (u & 0x03FFFFFFu));
                break;
            case Piece::sa_dec: p = put_dec(p, d.sa); break;
            case Piece::rd_dec: p = put_dec(p, d.rd); break;
            case Piece::sa_hex2: p = put_hex2(p, d.sa); break;
            case Piece::funct_hex2: p = put_hex2(p, d.funct); break;
        }
    }
    return p;
}

// The stretches of data in the boot half, by word index from 8C000000.
enum class DataWord { none, hex, hex_and_chars };
DataWord data_Word(int32_t address) {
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

Disasm::Disasm(Messenger& m) : m_(m) {
    line_.reserve(line_buf_.size());
}

const Template* Disasm::find_Template(std::string_view mnemonic) const {
    for (const Template& t : templates())
        if (t.mnemonic == mnemonic) return &t;
    return nullptr;
}

char* Disasm::put_Line(char* const line, std::string_view text) {
    // "8C000A40 " and the listing part; the separator and the code part follow once the
    // listing's length is known.
    put_hex8(line, static_cast<uint32_t>(address));
    line[8] = ' ';
    char* const listing = line + 9;
    char* listing_end = listing;
    const TemplateText* listing_text = nullptr;  // set when the listing is a filled template
    const TemplateText* code_text = nullptr;
    bool recognised = false;
    bool plain = false;  // the line, past the address, follows from the word (and a branch target)
    char* target = nullptr;
    memo_target_ = kNotKept;

    const DataWord data = data_Word(address);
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
        plain = true;
    } else {
        const Template* t = nullptr;
        if (last_entry_ >= 0 && text.data() == entries_[size_t(last_entry_)].mnemonic.data())
            t = entry_template_[size_t(last_entry_)];
        else
            t = find_Template(text);
        if (!t) {
            m_.message("непонятно=" + std::string(text));
            *listing_end++ = '?';
        } else {
            switch (t->halt) {
                case HaltIf::never: break;
                case HaltIf::rs0:
                    if (rs == 0) halt(std::string(t->mnemonic) + " with $00 as source register is not handled");
                    break;
                case HaltIf::rs_not0:
                    if (rs != 0)
                        halt(std::string(t->mnemonic) + " with a source register other than $00 is not handled");
                    break;
                case HaltIf::always: halt(std::string(t->mnemonic) + " (trapping on overflow) is not handled"); break;
                case HaltIf::not_rfe_word:
                    if (word != kRfeWord) halt("rfe with an encoding other than 42000010 is not handled");
                    break;
            }
            const ReadTemplate& forms = read_Templates()[size_t(t - templates().data())];
            const TemplateText* listing_form = &forms.listing;
            code_text = &forms.code;
            switch (t->variant) {
                case Variant::none: break;
                case Variant::rs0:
                    if (rs == 0) code_text = &forms.alt1;
                    break;
                case Variant::rs31:
                    if (rs == 31) code_text = &forms.alt1;
                    break;
                case Variant::rs0_and_rt0:
                    if (rs == 0 && rt == 0) code_text = &forms.alt1;
                    break;
                case Variant::rt0_then_rs0:
                    if (rt == 0) code_text = &forms.alt1;
                    else if (rs == 0) code_text = &forms.alt2;
                    break;
                case Variant::rs0_then_rt0:
                    if (rs == 0) code_text = &forms.alt1;
                    else if (rt == 0) code_text = &forms.alt2;
                    break;
                case Variant::break_word:
                    if (word == kBreakWord) {
                        listing_form = &forms.listing_alt;
                        code_text = &forms.alt1;
                    }
                    break;
            }
            const bool flagged = (static_cast<uint32_t>(word) & forms.flag_bits) != forms.flag_value;
            if (flagged) {
                listing_end = std::copy(t->mnemonic.begin(), t->mnemonic.end(), listing);
                *listing_end++ = '?';
            } else {
                listing_text = listing_form;
                listing_end = put_Template(listing, *listing_text, *this, m_);
            }
            recognised = true;
            plain = !(listing_text && (listing_text->branches || listing_text->may_spell)) &&
                    code_text->branches <= 1 && !code_text->may_spell;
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
    if (l.size() < 15) *p++ = '\t';
    if (l.size() < 15 && l.size() + 1 < 8) *p++ = '\t';
    std::memcpy(p, "\t| ", 3);
    char* const code = p + 3;
    char* const code_end = code_text ? put_Template(code, *code_text, *this, m_, &target) : code;

    if (bad_listing ||
        (code_text && (code_text->may_spell || odd_fields) && has_placeholder_word(code, size_t(code_end - code))))
        halt("the line still holds \"reg\" or \"hex\": \"" + std::string(lead, ' ') + std::string(l) +
             std::string(trail, ' ') + " | " + std::string(code, code_end) + "\"");
    if (!recognised) m_.message("???" + std::string(text));

    std::string_view c = trimmed(code, code_end);
    if (c.data() != code) std::memmove(code, c.data(), c.size());
    char* const end = code + c.size();

    // Kept for the same word at other addresses: the branch target, if any, is written again
    // there, so it must have all eight digits and stay where it is.
    if (plain && (!target || (c.data() == code && target + 8 <= end && branch_Target() >= 0x10000000u)))
        memo_target_ = target ? static_cast<uint16_t>(target - listing) : LineMemo::kNoTarget;
    return end;
}

uint32_t Disasm::branch_Target() const {
    // next word + 4 * signed offset, in 32 bits
    const int32_t offset = static_cast<int16_t>(static_cast<uint32_t>(word) & 0xFFFF);
    return static_cast<uint32_t>(address) + 4u + 4u * static_cast<uint32_t>(offset);
}

char* Disasm::put_Word(char* const out, int32_t addr) {
    static_assert(LineMemo::kBlock <= kSlack);
    read_Word(addr);
    const uint32_t w = static_cast<uint32_t>(word);
    if (data_Word(addr) == DataWord::none) {
        const LineMemo::Known known = memo_.find(w);
        const bool with_target = known.target_at != LineMemo::kNoTarget;
        if (known.text.data() && (!with_target || branch_Target() >= 0x10000000u)) {
            put_hex8(out, static_cast<uint32_t>(addr));
            out[8] = ' ';
            char* end = LineMemo::copy(out + 9, known.text);
            if (with_target) put_hex8(out + 9 + known.target_at, branch_Target());
            return end;
        }
    }
    char* end = put_Line(out, find_Instr());
    if (memo_target_ != kNotKept) memo_.add(w, std::string_view(out + 9, size_t(end - out - 9)), memo_target_);
    return end;
}

const std::string& Disasm::exe_Bin(std::string_view text) {
    line_.assign(line_buf_.data(), put_Line(line_buf_.data(), text));
    return line_;
}

}  // namespace w4
