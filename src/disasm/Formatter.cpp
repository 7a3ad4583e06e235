// The formatter: one decoded word -> one line of stage file 1.
//   8C000A40 addiu $sp $sp #FFE8<TAB>| $sp = $sp + #FFFFFFE8
//   8C000A44 lui $v0 #8C01<TAB><TAB>| $v0 = #8C01.0000
//   8C000A4C <TAB><TAB><TAB>|                       (a zero word)
#include <charconv>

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

void append_hex(std::string& out, uint32_t v) {  // no leading zeros
    char buf[8];
    int n = 0;
    do {
        buf[n++] = kDigits[v & 15];
        v >>= 4;
    } while (v);
    while (n) out.push_back(buf[--n]);
}

void append_dec(std::string& out, unsigned v) {
    char buf[12];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void append_hex2(std::string& out, unsigned v) {
    out.push_back(kDigits[(v >> 4) & 15]);
    out.push_back(kDigits[v & 15]);
}

// Case-blind search for "reg" or "hex": a placeholder that was left unfilled.
bool has_placeholder_word(std::string_view s) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (size_t i = 0; i + 3 <= s.size(); ++i) {
        char a = lower(s[i]), b = lower(s[i + 1]), c = lower(s[i + 2]);
        if ((a == 'r' && b == 'e' && c == 'g') || (a == 'h' && b == 'e' && c == 'x')) return true;
    }
    return false;
}

uint8_t field_of(const Disasm& d, Field f) {
    switch (f) {
        case Field::rs: return d.rs;
        case Field::rt: return d.rt;
        case Field::rd: return d.rd;
        case Field::sa: return d.sa;
        case Field::funct: return d.funct;
        case Field::none: break;
    }
    return 0;
}

}  // namespace

std::string_view name_Reg(int n, Messenger* m) {
    if (n > 32 && m) m->message("err name_reg");
    if (n < 0 || n > 31) return {};
    return kRegNames.substr(size_t(n) * 3, 3);
}

Disasm::Disasm(Messenger& m) : m_(m) {
    listing_.reserve(64);
    code_.reserve(96);
    line_.reserve(160);
}

const Template* Disasm::find_Template(std::string_view mnemonic) const {
    for (const Template& t : templates())
        if (t.mnemonic == mnemonic) return &t;
    return nullptr;
}

// Appends tmpl with its placeholders filled from the current word.
void Disasm::fill(std::string& out, std::string_view t) {
    uint32_t u = static_cast<uint32_t>(word);
    uint32_t imm = u & 0xFFFF;
    for (size_t i = 0; i < t.size();) {
        std::string_view rest = t.substr(i);
        char c = t[i];
        if (c == 'R' && rest.size() >= 7 && starts_with(rest, "Reg(p") && rest[6] == ')' && rest[5] >= '1' &&
            rest[5] <= '4') {
            static constexpr uint8_t Disasm::*kRegField[] = {&Disasm::rs, &Disasm::rt, &Disasm::rd, &Disasm::sa};
            out += name_Reg(this->*kRegField[rest[5] - '1'], &m_);
            i += 7;
        } else if (c == 'h' && starts_with(rest, "hex4_n2")) {
            append_hex4(out, imm);
            i += 7;
        } else if (c == 'h' && starts_with(rest, "hex8_n2_Zn")) {
            append_hex8(out, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(imm))));
            i += 10;
        } else if (c == 'h' && starts_with(rest, "hex8_n2_00")) {
            append_hex8(out, imm);
            i += 10;
        } else if (c == '{' && starts_with(rest, "{B}")) {
            // next word + 4 * signed offset, in 32 bits
            int32_t simm = static_cast<int16_t>(imm);
            append_hex(out, static_cast<uint32_t>(address) + 4u + 4u * static_cast<uint32_t>(simm));
            i += 3;
        } else if (c == '{' && starts_with(rest, "{T}")) {
            // the top four bits are always 1000, whatever the current address
            append_hex(out, 0x80000000u + 4u * (u & 0x03FFFFFFu));
            i += 3;
        } else if (c == '{' && starts_with(rest, "{sa}")) {
            append_dec(out, sa);
            i += 4;
        } else if (c == '{' && starts_with(rest, "{rd}")) {
            append_dec(out, rd);
            i += 4;
        } else if (c == '{' && starts_with(rest, "{sa2}")) {
            append_hex2(out, sa);
            i += 5;
        } else if (c == '{' && starts_with(rest, "{funct2}")) {
            append_hex2(out, funct);
            i += 8;
        } else {
            out.push_back(c);
            ++i;
        }
    }
}

const std::string& Disasm::exe_Bin(std::string_view text) {
    listing_.assign("?");
    code_.clear();
    bool recognised = false;

    int32_t n = static_cast<int32_t>(static_cast<uint32_t>(address) - kImageBase) / 4;
    bool chars = (n >= 32 && n <= 38) || (n >= 2609 && n <= 2663);
    if (chars || (n >= 2428 && n <= 2608)) {
        // data in the boot half: "746F6F42 Boot" or "3C1C8C01"
        listing_.clear();
        append_hex8(listing_, static_cast<uint32_t>(word));
        if (chars) {
            listing_.push_back(' ');
            listing_ += word_Chars(word);
        }
        recognised = true;
    } else if (word == 0) {
        listing_.clear();
        recognised = true;
    } else {
        const Template* t = nullptr;
        if (last_entry_ >= 0 && text.data() == entries_[size_t(last_entry_)].mnemonic.data())
            t = entry_template_[size_t(last_entry_)];
        else
            t = find_Template(text);
        if (!t) {
            m_.message("непонятно=" + std::string(text));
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
            std::string_view listing = t->listing, code = t->code;
            switch (t->variant) {
                case Variant::none: break;
                case Variant::rs0:
                    if (rs == 0) code = t->alt1;
                    break;
                case Variant::rs31:
                    if (rs == 31) code = t->alt1;
                    break;
                case Variant::rs0_and_rt0:
                    if (rs == 0 && rt == 0) code = t->alt1;
                    break;
                case Variant::rt0_then_rs0:
                    if (rt == 0) code = t->alt1;
                    else if (rs == 0) code = t->alt2;
                    break;
                case Variant::rs0_then_rt0:
                    if (rs == 0) code = t->alt1;
                    else if (rt == 0) code = t->alt2;
                    break;
                case Variant::break_word:
                    if (word == kBreakWord) {
                        listing = t->listing_alt;
                        code = t->alt1;
                    }
                    break;
            }
            bool flagged = false;
            for (const FlagCheck& f : t->flag)
                if (f.field != Field::none && field_of(*this, f.field) != f.value) flagged = true;
            listing_.clear();
            if (flagged) {
                listing_ += t->mnemonic;
                listing_.push_back('?');
            } else {
                fill(listing_, listing);
            }
            fill(code_, code);
            recognised = true;
        }
    }

    if (has_placeholder_word(listing_) || has_placeholder_word(code_))
        halt("the line still holds \"reg\" or \"hex\": \"" + listing_ + " | " + code_ + "\"");
    if (!recognised) m_.message("???" + std::string(text));
    trim_in_place(listing_);
    trim_in_place(code_);

    // address, space, listing, 1 to 3 TABs, "| ", code
    line_.clear();
    append_hex8(line_, static_cast<uint32_t>(address));
    line_.push_back(' ');
    line_ += listing_;
    if (listing_.size() < 15) line_.push_back('\t');
    if (listing_.size() < 15 && listing_.size() + 1 < 8) line_.push_back('\t');
    line_ += "\t| ";
    line_ += code_;
    return line_;
}

}  // namespace w4
